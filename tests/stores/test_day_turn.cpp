// The one rule by which an account's lines turn to a new trading day, a row
// per case the start, the take-up, an owed take-up and an owed start meet.
// Dates: Thursday 20210603 ended, Friday 20210604 the new day; the holiday
// row New Year's Eve 20261231 and the closed New Year's Day 20270101.
#include "AccountLines.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "stores/DayTurn.h"
#include "stores/FeeMarginStore.h"
#include "support/SessionFaults.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kThursday = 20210603;
constexpr int32_t kFriday = 20210604;

int32_t At(int hour, int minute)
{
    return (hour * 60 + minute) * 60 * 1000;
}

// A fill of `day` made at `made` (its date), `ms`.
TurnFill FillOf(int32_t day, int32_t made, int32_t ms, bool takesOff = true)
{
    TurnFill fill;
    fill.day = day;
    fill.made = made;
    fill.ms = ms;
    fill.takesOff = takesOff;
    return fill;
}

struct TurnCase
{
    std::string name;
    AccountTurnRead read;
    TurnRoad road;
    std::vector<size_t> takeOff;
    std::vector<size_t> earlier;
    std::vector<size_t> later;
};

AccountTurnRead Read(int32_t today, int32_t stamp, std::vector<TurnFill> stored, std::vector<TurnFill> unstored,
                     bool dayRecords = false)
{
    AccountTurnRead read;
    read.today = today;
    read.stampDay = stamp;
    read.dayRecords = dayRecords || !stored.empty();
    read.stored = std::move(stored);
    read.unstored = std::move(unstored);
    return read;
}

std::vector<TurnCase> Cases()
{
    std::vector<TurnCase> cases;
    // Stamped Friday (another workstation, or this desk, took Friday up): as
    // stored, its Friday fill in it; nothing taken off.
    cases.push_back({"AsStored", Read(kFriday, kFriday, {FillOf(kFriday, kFriday, At(9, 30))}, {}),
                     TurnRoad::AsStored, {}, {}, {}});
    // No stamp (an earlier version kept none) and a record of Friday: that day's.
    cases.push_back({"TakenAsToday", Read(kFriday, 0, {}, {}, true), TurnRoad::TakenAsToday, {}, {}, {}});
    // No stamp and no record of Friday: Thursday's lines settle.
    cases.push_back({"NoStampNoRecord", Read(kFriday, 0, {}, {}), TurnRoad::Settle, {}, {}, {}});
    // Stamped Thursday, holding the 3,520 another workstation bought Friday
    // 09:30 before any take-up: taken off (fill 0), Thursday settles, applied
    // again; this desk's Thursday 3,450 whose save failed (unstored 0) goes
    // with Thursday's lines.
    cases.push_back({"AnotherWorkstationsNewDayFill",
                     Read(kFriday, kThursday, {FillOf(kFriday, kFriday, At(9, 30))},
                          {FillOf(kThursday, kThursday, At(14, 0))}),
                     TurnRoad::Settle, {0}, {0}, {}});
    // A night close of Thursday 21:30, Friday's, kept with what it took: taken off.
    cases.push_back({"NightClose", Read(kFriday, kThursday, {FillOf(kFriday, kThursday, At(21, 30))}, {}),
                     TurnRoad::Settle, {0}, {}, {}});
    // The same close kept by an earlier version, without what it took: the
    // lines settle as they stand, nothing taken off.
    cases.push_back({"NightCloseOfAnEarlierVersion",
                     Read(kFriday, kThursday, {FillOf(kFriday, kThursday, At(21, 30), false)}, {}),
                     TurnRoad::Settle, {}, {}, {}});
    // The day owed (no database at midnight), Friday's 3,520 made meanwhile
    // and not stored: Thursday settles, the fill after.
    cases.push_back({"OwedDay", Read(kFriday, kThursday, {}, {FillOf(kFriday, kFriday, At(9, 30))}),
                     TurnRoad::Settle, {}, {}, {0}});
    // The start owed (a read failed), Thursday's 3,450 of a failed save
    // (unstored 0) and Friday's 3,520 made while it was owed (unstored 1),
    // neither written alone: the first with Thursday's lines, the second after.
    cases.push_back({"OwedStart",
                     Read(kFriday, kThursday, {},
                          {FillOf(kThursday, kThursday, At(14, 0)), FillOf(kFriday, kFriday, At(9, 30))}),
                     TurnRoad::Settle, {}, {0}, {1}});
    // A save failed on Thursday (unstored 0); another workstation took Friday
    // up first: as stored, the 3,450 settled with Thursday on top of it.
    cases.push_back({"FailedSaveAfterAnotherTookTheDayUp",
                     Read(kFriday, kFriday, {}, {FillOf(kThursday, kThursday, At(14, 0))}), TurnRoad::AsStored, {},
                     {0}, {}});
    // Day order #6 filled at 00:00:43 on New Year's Day, a closed date, its
    // lines stored stamped New Year's Eve: the take-up of the date takes it
    // off, settles New Year's Eve, applies it again.
    cases.push_back({"HolidayFill", Read(20270101, 20261231, {FillOf(20270101, 20270101, 43000)}, {}),
                     TurnRoad::Settle, {0}, {}, {}});
    // Two of Friday's fills in the lines, read night fill last: taken off in
    // the order they were made (the night's 21:30 first).
    cases.push_back({"TakenOffInTheirOrder",
                     Read(kFriday, kThursday,
                          {FillOf(kFriday, kFriday, At(9, 30)), FillOf(kFriday, kThursday, At(21, 30))}, {}),
                     TurnRoad::Settle, {1, 0}, {}, {}});
    // Day tables that could not be made keep no stamp: Thursday's lines settle.
    {
        AccountTurnRead read = Read(kFriday, kFriday, {}, {});
        read.keepsDays = false;
        cases.push_back({"NoDayTables", read, TurnRoad::Settle, {}, {}, {}});
    }
    return cases;
}

class DayTurn : public ::testing::TestWithParam<TurnCase>
{
};

TEST_P(DayTurn, EachAccountTurnsByTheOneRule)
{
    const TurnCase& c = GetParam();
    const AccountTurn turn = PlanAccountTurn(c.read);
    EXPECT_EQ(static_cast<int>(turn.road), static_cast<int>(c.road));
    EXPECT_EQ(turn.takeOff, c.takeOff) << "the stored fills taken off";
    EXPECT_EQ(turn.earlier, c.earlier) << "this run's fills with the ended day's lines";
    EXPECT_EQ(turn.later, c.later) << "this run's fills after the settlement";
}

INSTANTIATE_TEST_SUITE_P(Cases, DayTurn, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

} // namespace

// The money of the same rule: one account's lines of the new day computed
// from what was read, on a copy of the desk's lines, figures by hand. IF2106:
// multiplier 300, margin 12 % for 10001 (margin_rates.sql), fee 0.000023 of
// the amount, 0.00023 to close a contract opened that day. Thursday's lines as
// stored (unless a row says otherwise): 1 IF bought at 3,400 (cost 1,020,000,
// margin 122,400, fee 23.46), marked at 3,480; 期初权益 1,000,000, balance
// 999,976.54. Thursday settles at 3,500.
namespace {

constexpr int32_t kAccount = 10001;
constexpr double kMultiplier = 300.0;

PackedDateTime MadeAt(int32_t date, int32_t ms)
{
    PackedDateTime made;
    made.SetYear(date / 10000);
    made.SetMonth(date / 100 % 100);
    made.SetDay(date % 100);
    made.SetHour(ms / 3600000);
    made.SetMinute(ms / 60000 % 60);
    made.SetSecond(ms / 1000 % 60);
    made.SetMillisecond(ms % 1000);
    return made;
}

// A fill of 1 IF of account 10001.
TurnTrade IfFill(int32_t no, uint8_t direction, uint8_t offset, double price, int32_t made, int32_t ms)
{
    TurnTrade fill;
    fill.trade.TradeNo = no;
    fill.trade.Source = FS_Local;
    fill.trade.Account = kAccount;
    fill.trade.Instrument = TradingTest::kFutures;
    fill.trade.Direction = direction;
    fill.trade.Offset = offset;
    fill.trade.HedgeFlag = HF_Speculation;
    fill.trade.MatchedPrice = price;
    fill.trade.MatchedQuantity = 1;
    fill.trade.TradeTime = MadeAt(made, ms);
    return fill;
}

// A buy of 2,000 600000.SH at 10.50 by account 10001: 21,000, fee 5.25.
TurnTrade StockBuy(int32_t no, int32_t made, int32_t ms)
{
    TurnTrade fill = IfFill(no, Side_Buy, OF_Open, 10.5, made, ms);
    fill.trade.Instrument = TradingTest::kStock;
    fill.trade.HedgeFlag = HF_None;
    fill.trade.MatchedQuantity = 2000;
    return fill;
}

// A stored position line of account 10001 with its cost, margin and mark:
// IF2106 marked daily, the 50ETF call (multiplier 10,000) not.
void AddLine(AccountLinesRead& read, INSTRUMENT instrument, uint8_t slot, int32_t quantity, double cost,
             double margin, double mark)
{
    const bool futures = instrument == TradingTest::kFutures;
    Position1 line;
    line.Account = kAccount;
    line.Instrument = instrument;
    line.Slot = slot;
    line.Total = line.Available = quantity;
    read.lines.positions.push_back(line);
    LineCostDelta costs;
    costs.account = kAccount;
    costs.instrument = instrument;
    costs.slot = slot;
    costs.fundKind = futures ? AT_Futures : AT_EtfOption;
    costs.marked = futures;
    costs.multiplier = futures ? kMultiplier : 10000.0;
    costs.quantity = quantity;
    costs.cost = cost;
    costs.margin = margin;
    costs.price = mark;
    read.costs.push_back(costs);
}

// Stored lines: the futures fund line (balance, 期初权益) and `lots` IF long
// costing `cost`, marked at `mark`.
AccountLinesRead StoredLines(int32_t today, int32_t stamp, double balance, double startOfDay, int32_t lots,
                             double cost, double mark)
{
    AccountLinesRead read;
    read.account = kAccount;
    read.turn.today = today;
    read.turn.stampDay = stamp;
    // Lines taken up for the new day were settled at Thursday's prices then.
    if (stamp >= today)
        read.settledDay = kThursday;
    Fund fund;
    fund.Account = kAccount;
    fund.AccountType = AT_Futures;
    fund.Balance = fund.InitialEquity = fund.DynamicEquity = fund.Available = balance;
    read.lines.funds.push_back(fund);
    read.startOfDay = startOfDay;
    if (lots > 0)
        AddLine(read, TradingTest::kFutures, PS_LongSpeculation, lots, cost, cost * 0.12, mark);
    return read;
}

AccountLinesRead Thursdays(int32_t today = kFriday)
{
    return StoredLines(today, kThursday, 999976.54, 1000000.0, 1, 1020000.0, 3480.0);
}

// Beside them a stock fund line of `balance` and `shares` 600000.SH, all
// sellable as stored.
void WithStock(AccountLinesRead& read, double balance, int32_t shares)
{
    Fund fund;
    fund.Account = kAccount;
    fund.AccountType = AT_Stock;
    fund.Balance = fund.InitialEquity = fund.DynamicEquity = fund.Available = balance;
    read.lines.funds.push_back(fund);
    Position1 line;
    line.Account = kAccount;
    line.Instrument = TradingTest::kStock;
    line.Slot = PS_Stock;
    line.Total = line.Available = shares;
    read.lines.positions.push_back(line);
}

// The fill as the road sees it.
void KeepStored(AccountLinesRead& read, const TurnTrade& fill, int32_t day)
{
    read.stored.push_back(fill);
    read.turn.stored.push_back(
        FillOf(day, fill.trade.TradeTime.GetDate(), fill.trade.TradeTime.GetMsOfDay(),
               fill.trade.Offset == OF_Open || fill.tookKept));
    read.turn.dayRecords = true;
}

void KeepUnstored(AccountLinesRead& read, const TurnTrade& fill, int32_t day)
{
    read.unstored.push_back(fill);
    read.turn.unstored.push_back(FillOf(day, fill.trade.TradeTime.GetDate(), fill.trade.TradeTime.GetMsOfDay()));
}

struct Figures
{
    double startOfDay;  // 期初权益
    double margin;      // 占用保证金
    double available;   // 可用
    int32_t lots;
    double cost;         // the lots' open value
    double closeProfit;  // 平仓盈亏 of the new day
    double fees;         // 手续费 of the new day
};

// The stock line and fund line of 600000.SH, when the row holds them.
struct StockFigures
{
    bool held = false;
    int32_t total = 0;
    int32_t sellable = 0;
    double balance = 0.0;
    double fees = 0.0;  // 手续费 of the new day
};

struct MoneyCase
{
    std::string name;
    AccountLinesRead read;
    int32_t settledDay;  // the ended day whose prices settle it
    TurnRoad road;
    Figures figures;
    StockFigures stock{};
    bool start = false;        // a start's own turn: the lines as the login loaded them
    bool priced = true;        // the ended day has a price for IF2106
    double optionMargin = -1;  // the short 50ETF call line's margin (-1: none held)
    bool late = false;         // the ended day's price came after the take-up: settled late, in full
};

std::vector<MoneyCase> MoneyCases()
{
    std::vector<MoneyCase> cases;
    // Stamped Friday by another workstation that bought 1 at 3,520 on Friday
    // (fee 3,520 x 300 x 0.000023 = 24.29): 2 lots costing 1,050,000 +
    // 1,056,000, margin 126,000 + 126,720, balance 1,029,976.54 - 24.29,
    // marked at 3,520 (floating 2,112,000 - 2,106,000 = 6,000): as stored,
    // 可用 1,029,952.25 + 6,000 - 252,720 = 783,232.25, its fee the day's.
    {
        AccountLinesRead read = StoredLines(kFriday, kFriday, 1029952.25, 1029976.54, 2, 2106000.0, 3520.0);
        read.costs[0].margin = 252720.0;
        read.dayFigures[AT_Futures].fees = 24.29;
        KeepStored(read, IfFill(1, Side_Buy, OF_Open, 3520.0, kFriday, At(9, 30)), kFriday);
        cases.push_back({"AsStored", read, kThursday, TurnRoad::AsStored,
                         {1029976.54, 252720.0, 783232.25, 2, 2106000.0, 0.0, 24.29}});
    }
    // No stamp, a record of Friday: Thursday's lines stand as Friday's, not
    // settled: floating (3,480 - 3,400) x 300 = 24,000, 可用 999,976.54 +
    // 24,000 - 122,400 = 901,576.54, the fee as stored.
    {
        AccountLinesRead read = Thursdays();
        read.turn.stampDay = 0;
        read.turn.dayRecords = true;
        read.dayFigures[AT_Futures].fees = 23.46;
        cases.push_back({"TakenAsToday", read, kThursday, TurnRoad::TakenAsToday,
                         {1000000.0, 122400.0, 901576.54, 1, 1020000.0, 0.0, 23.46}});
    }
    // Thursday settles: + (3,500 - 3,400) x 300 = 30,000: 期初权益
    // 1,029,976.54, 126,000 taken at 3,500, 可用 903,976.54; Thursday's fee
    // is no figure of Friday.
    {
        AccountLinesRead read = Thursdays();
        read.dayFigures[AT_Futures].fees = 23.46;
        cases.push_back({"Settled", read, kThursday, TurnRoad::Settle,
                         {1029976.54, 126000.0, 903976.54, 1, 1050000.0, 0.0, 0.0}});
    }
    // Another workstation bought 1 at 3,520 on Friday 09:30 into Thursday's
    // lines (balance - 24.29) before any take-up; this desk's Thursday buy at
    // 3,440 (fee 23.74, margin 123,840) was never stored. Taken off, the
    // 3,440 applied, Thursday settles: + (3,500 x 2 x 300 - 1,020,000 -
    // 1,032,000) = 48,000: 期初权益 999,976.54 - 23.74 + 48,000 =
    // 1,047,952.80; the 3,520 again: balance 1,047,928.51, 3 lots costing
    // 2,100,000 + 1,056,000, margin 378,720, marked at 3,520 (floating
    // 12,000): 可用 1,047,928.51 + 12,000 - 378,720 = 681,208.51.
    {
        AccountLinesRead read = StoredLines(kFriday, kThursday, 999952.25, 1000000.0, 2, 2076000.0, 3520.0);
        read.costs[0].margin = 249120.0;
        KeepStored(read, IfFill(2, Side_Buy, OF_Open, 3520.0, kFriday, At(9, 30)), kFriday);
        KeepUnstored(read, IfFill(1, Side_Buy, OF_Open, 3440.0, kThursday, At(14, 0)), kThursday);
        cases.push_back({"AnotherWorkstationsNewDayFill", read, kThursday, TurnRoad::Settle,
                         {1047952.80, 378720.0, 681208.51, 3, 3156000.0, 0.0, 24.29}});
    }
    // Thursday 21:30, a night session's (Friday's), sold 1 of 2 lots bought
    // Thursday at 3,400 at 3,520: then it closed a lot of the day, + 36,000,
    // fee 3,520 x 300 x 0.00023 = 242.88, stored with what it took. Taken
    // off, Thursday settles both lots: 999,953.08 + 60,000 = 1,059,953.08;
    // closed again from the lot settled at 3,500: (3,520 - 3,500) x 300 =
    // 6,000, fee 24.29: balance 1,065,928.79, the lot left at 1,050,000
    // marked at 3,520 (floating 6,000): 可用 1,071,928.79 - 126,000 =
    // 945,928.79.
    {
        AccountLinesRead read = StoredLines(kFriday, kThursday, 1035710.20, 1000000.0, 1, 1020000.0, 3520.0);
        TurnTrade close = IfFill(3, Side_Sell, OF_Close, 3520.0, kThursday, At(21, 30));
        close.tookKept = true;
        close.took.quantity = 1;
        close.took.cost = 1020000.0;
        close.took.margin = 122400.0;
        close.took.todayQuantity = 1;
        close.took.todayCost = 1020000.0;
        close.took.todayMargin = 122400.0;
        KeepStored(read, close, kFriday);
        cases.push_back({"NightClose", read, kThursday, TurnRoad::Settle,
                         {1059953.08, 126000.0, 945928.79, 1, 1050000.0, 6000.0, 24.29}});
    }
    // The day owed, Friday's buy at 3,520 made meanwhile and not stored:
    // Thursday settles (1,029,976.54), the buy after: balance 1,029,952.25,
    // 2 lots costing 2,106,000, margin 252,720, floating 6,000 at 3,520:
    // 可用 783,232.25, the day's fee 24.29.
    {
        AccountLinesRead read = Thursdays();
        KeepUnstored(read, IfFill(2, Side_Buy, OF_Open, 3520.0, kFriday, At(9, 30)), kFriday);
        cases.push_back({"OwedDay", read, kThursday, TurnRoad::Settle,
                         {1029976.54, 252720.0, 783232.25, 2, 2106000.0, 0.0, 24.29}});
    }
    // The start owed: Thursday's 3,440 of a failed save and Friday's 3,520
    // made while it was owed, neither stored: the figures of the row of
    // another workstation's fill, by another road.
    {
        AccountLinesRead read = Thursdays();
        KeepUnstored(read, IfFill(1, Side_Buy, OF_Open, 3440.0, kThursday, At(14, 0)), kThursday);
        KeepUnstored(read, IfFill(2, Side_Buy, OF_Open, 3520.0, kFriday, At(9, 30)), kFriday);
        cases.push_back({"OwedStart", read, kThursday, TurnRoad::Settle,
                         {1047952.80, 378720.0, 681208.51, 3, 3156000.0, 0.0, 24.29}});
    }
    // Thursday's 3,440 whose save failed; another workstation took Friday up
    // first (1 lot settled: 1,029,976.54, cost 1,050,000): the 3,440 is
    // settled with Thursday, + (3,500 - 3,440) x 300 = 18,000 less its fee
    // 23.74 in 期初权益: 1,047,952.80, 2 lots at 2,100,000, 252,000 taken,
    // 可用 795,952.80; Friday's figures as stored (none).
    {
        AccountLinesRead read = StoredLines(kFriday, kFriday, 1029976.54, 1029976.54, 1, 1050000.0, 3500.0);
        KeepUnstored(read, IfFill(1, Side_Buy, OF_Open, 3440.0, kThursday, At(14, 0)), kThursday);
        cases.push_back({"FailedSave", read, kThursday, TurnRoad::AsStored,
                         {1047952.80, 252000.0, 795952.80, 2, 2100000.0, 0.0, 0.0}});
    }
    // Day order #6 sold the lot at 3,700 at 00:00:43 on New Year's Day, a
    // closed date, into New Year's Eve's lines: + 90,000, fee 3,700 x 300 x
    // 0.000023 = 25.53, stored with what it took. Taken off, New Year's Eve
    // settles at 3,500 (1,029,976.54); closed again from there: (3,700 -
    // 3,500) x 300 = 60,000, fee 25.53: nothing held, 可用 = balance
    // 1,089,951.01.
    {
        AccountLinesRead read = StoredLines(20270101, 20261231, 1089951.01, 1000000.0, 0, 0.0, 0.0);
        TurnTrade close = IfFill(6, Side_Sell, OF_Close, 3700.0, 20270101, 43000);
        close.tookKept = true;
        close.took.quantity = 1;
        close.took.cost = 1020000.0;
        close.took.margin = 122400.0;
        KeepStored(read, close, 20270101);
        cases.push_back({"HolidayFill", read, 20261231, TurnRoad::Settle,
                         {1029976.54, 0.0, 1089951.01, 0, 0.0, 60000.0, 25.53}});
    }
    // The ended day has no price for IF2106: nothing settles, the line keeps
    // its cost and its mark 3,480: 期初权益 = the balance 999,976.54, 122,400
    // taken, floating 24,000: 可用 901,576.54; the day stays unsettled.
    {
        MoneyCase c{"NoSettlementPrice", Thursdays(), kThursday, TurnRoad::Settle,
                    {999976.54, 122400.0, 901576.54, 1, 1020000.0, 0.0, 0.0}};
        c.priced = false;
        cases.push_back(c);
    }
    // Beside Thursday's IF (settled as in "Settled"), 2 short 50ETF calls
    // sold for 5,000 and stored taking 8,000: an option is not marked, its
    // premium stays, its margin is taken again at 5,000 a contract: 10,000.
    {
        AccountLinesRead read = Thursdays();
        AddLine(read, TradingTest::kShOption, PS_ShortSpeculation, 2, 5000.0, 8000.0, 0.25);
        MoneyCase c{"OptionLine", read, kThursday, TurnRoad::Settle,
                    {1029976.54, 126000.0, 903976.54, 1, 1050000.0, 0.0, 0.0}};
        c.optionMargin = 10000.0;
        cases.push_back(c);
    }
    // Beside Thursday's IF, 300 600000.SH of earlier days; another
    // workstation bought 2,000 at 10.50 on Friday 09:30 into Thursday's lines
    // (the stock fund 997,000 - 21,000 - 5.25 = 975,994.75, 2,300 held, all
    // stored sellable). Taken off, Thursday settles, applied again: 2,300
    // held, 300 sellable (the 2,000 only from Monday), the fee 5.25 the day's.
    const auto storedBuyOfFriday = [] {
        AccountLinesRead read = Thursdays();
        WithStock(read, 975994.75, 2300);
        KeepStored(read, StockBuy(4, kFriday, At(9, 30)), kFriday);
        return read;
    };
    const Figures settled{1029976.54, 126000.0, 903976.54, 1, 1050000.0, 0.0, 0.0};
    const StockFigures heldBack{true, 2300, 300, 975994.75, 5.25};
    cases.push_back({"Stock", storedBuyOfFriday(), kThursday, TurnRoad::Settle, settled, heldBack});
    // The same lines met by a start's own turn, as the login loaded them.
    {
        MoneyCase c{"StartsOwnTurn", storedBuyOfFriday(), kThursday, TurnRoad::Settle, settled, heldBack};
        c.start = true;
        cases.push_back(c);
    }
    // Another workstation took Friday up (as in "FailedSave", 300 shares
    // beside, the stock fund at 997,000); this desk's Thursday buy of 2,000
    // at 10.50 was never stored: applied to them, Thursday's, it sells on
    // Friday (2,300 sellable) and its fee is no figure of Friday:
    // 997,000 - 21,005.25 = 975,994.75, 手续费 0.
    {
        AccountLinesRead read = StoredLines(kFriday, kFriday, 1029976.54, 1029976.54, 1, 1050000.0, 3500.0);
        WithStock(read, 997000.0, 300);
        KeepUnstored(read, StockBuy(1, kThursday, At(14, 0)), kThursday);
        cases.push_back({"EarlierDaysStockBuyAsStored", read, kThursday, TurnRoad::AsStored, settled,
                         {true, 2300, 2300, 975994.75, 0.0}});
    }
    // Friday taken up as stored without Thursday's price (期初权益 999,976.54,
    // Thursday's lot at 3,400 unsettled), 1 bought Friday at 3,520 (fee
    // 24.29, margin 126,720, today's part); 3,500 stored late settles
    // Thursday's lot alone: + 30,000: 期初权益 1,029,976.54, balance
    // 1,029,952.25, cost 1,050,000 + 1,056,000, margin 126,000 + 126,720,
    // marked at 3,520 (floating 6,000): 可用 783,232.25, the fee the day's.
    {
        AccountLinesRead read = StoredLines(kFriday, kFriday, 999952.25, 999976.54, 2, 2076000.0, 3520.0);
        read.costs[0].margin = 249120.0;
        read.dayFigures[AT_Futures].fees = 24.29;
        read.parts.push_back({TradingTest::kFutures, PS_LongSpeculation, 1, 1056000.0, 126720.0});
        read.settledDay = 0;
        MoneyCase c{"LateSettlement", read, kThursday, TurnRoad::AsStored,
                    {1029976.54, 252720.0, 783232.25, 2, 2106000.0, 0.0, 24.29}};
        c.late = true;
        cases.push_back(c);
        // The same lines met by a start's own turn, as the login loaded them
        // (the price came while no desk ran): settled in the same pass.
        c.name = "StartMeetsALatePrice";
        c.start = true;
        cases.push_back(c);
    }
    return cases;
}

class DayTurnMoney : public ::testing::TestWithParam<MoneyCase>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<StoreTest::InstalledDb>(TestDb::Backend::SQLite, QStringList{"margin_rates.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        QSqlQuery query(GetDatabase()->Connection());
        for (const char* row : {"(10001, '20210601', 0, 'IF2106', 0, 0.000023, 0, 0.00023)",
                                "(10001, '20210601', 0, '600000', 0, 0.00025, 0, 0)"})
            ASSERT_TRUE(query.exec(QStringLiteral("insert into info_fee (Account, Date, Type, Security, Method, "
                                                  "Fee1, Fee2, Fee3) values ")
                                   + QLatin1String(row)))
                << query.lastError().text().toStdString();
        ASSERT_TRUE(rates.LoadMargins());
        ASSERT_TRUE(rates.LoadFees());
    }

    TradingTest::Securities securities;
    FeeMarginStore rates;
    std::unique_ptr<StoreTest::InstalledDb> db;
    AccountManager desk{QString(), false};
};

// What the desk holds of the account, as a turn on a copy must leave it.
struct HeldLines
{
    Fund fund;
    Position1 position;
    LineCost cost;
    FundDayFigures day;
};

HeldLines HeldBy(AccountManager& desk)
{
    return {AccountLines::FundOf(desk, kAccount, AT_Futures),
            AccountLines::PositionOf(desk, kAccount, TradingTest::kFutures, PS_LongSpeculation),
            desk.ReadLineCost(kAccount, TradingTest::kFutures, PS_LongSpeculation),
            desk.ReadDayFigures(kAccount, AT_Futures)};
}

// The desk holds the lines the turn read, as it does when it turns them.
void GiveDesk(AccountManager& desk, const AccountLinesRead& read)
{
    for (const Fund& fund : read.lines.funds)
        desk.LocalAccounts().SetFund(fund);
    for (const Position1& line : read.lines.positions)
        desk.LocalAccounts().SetPosition(line);
    desk.RestoreLineCosts(kAccount, read.costs, read.startOfDay);
    for (const auto& day : read.dayFigures)
        desk.SetDayFigures(kAccount, day.first, day.second);
}

void ExpectUntouched(const HeldLines& before, const HeldLines& after)
{
    const char* const why = "the desk's own lines untouched";
    EXPECT_EQ(after.fund.InitialEquity, before.fund.InitialEquity) << why;
    EXPECT_EQ(after.fund.Balance, before.fund.Balance) << why;
    EXPECT_EQ(after.fund.Available, before.fund.Available) << why;
    EXPECT_EQ(after.fund.Margin, before.fund.Margin) << why;
    EXPECT_EQ(after.fund.Frozen, before.fund.Frozen) << why;
    EXPECT_EQ(after.fund.DynamicEquity, before.fund.DynamicEquity) << why;
    EXPECT_EQ(after.position.Total, before.position.Total) << why;
    EXPECT_EQ(after.position.Available, before.position.Available) << why;
    EXPECT_EQ(after.cost.quantity, before.cost.quantity) << why;
    EXPECT_EQ(after.cost.cost, before.cost.cost) << why;
    EXPECT_EQ(after.cost.margin, before.cost.margin) << why;
    EXPECT_EQ(after.cost.mark, before.cost.mark) << why;
    EXPECT_EQ(after.day.closeProfit, before.day.closeProfit) << why;
    EXPECT_EQ(after.day.fees, before.day.fees) << why;
}

TEST_P(DayTurnMoney, TheNewDaysLinesFromWhatWasRead)
{
    const MoneyCase& c = GetParam();
    GiveDesk(desk, c.read);
    const HeldLines held = HeldBy(desk);
    ASSERT_NE(held.fund.Balance, 0.0) << "the desk holds the account's fund line";
    std::unordered_map<INSTRUMENT, double> closes;
    if (c.priced)
        closes[TradingTest::kFutures] = 3500.0;
    const SettlementPrices prices(c.settledDay, closes);
    const std::unique_ptr<AccountManager> lines = AccountManager::ScratchOf(desk);
    if (c.start)
        lines->TakeAccountLines(0, kAccount, c.read.lines);  // as the login loaded them
    TestDb::FailingStatement statements;  // counts
    const AccountTurnDone done = TurnAccountLines(*lines, c.read, &prices, c.start);
    EXPECT_EQ(statements.Count(), 0) << "no database inside";
    if (c.late) {
        EXPECT_EQ(done.settledDay, c.settledDay) << "settled late in full";
    }
    EXPECT_EQ(static_cast<int>(done.plan.road), static_cast<int>(c.road));
    const Fund fund = AccountLines::FundOf(*lines, kAccount, AT_Futures);
    EXPECT_NEAR(fund.InitialEquity, c.figures.startOfDay, 0.005) << "期初权益";
    EXPECT_NEAR(fund.Margin, c.figures.margin, 0.005) << "占用保证金";
    EXPECT_NEAR(fund.Available, c.figures.available, 0.005) << "可用";
    EXPECT_EQ(AccountLines::PositionOf(*lines, kAccount, TradingTest::kFutures, PS_LongSpeculation).Total,
              c.figures.lots);
    EXPECT_NEAR(lines->ReadLineCost(kAccount, TradingTest::kFutures, PS_LongSpeculation).cost, c.figures.cost, 0.005)
        << "the lots' open value";
    const FundDayFigures day = lines->ReadDayFigures(kAccount, AT_Futures);
    EXPECT_NEAR(day.closeProfit, c.figures.closeProfit, 0.005) << "平仓盈亏";
    EXPECT_NEAR(day.fees, c.figures.fees, 0.005) << "手续费";
    EXPECT_EQ(done.unsettled.size(), c.priced ? 0u : 1u) << "lines the ended day had no price for";
    if (c.optionMargin >= 0.0) {
        EXPECT_NEAR(lines->ReadLineCost(kAccount, TradingTest::kShOption, PS_ShortSpeculation).margin,
                    c.optionMargin, 0.005)
            << "the short option's margin";
    }
    if (c.stock.held) {
        const Position1 shares = AccountLines::PositionOf(*lines, kAccount, TradingTest::kStock, PS_Stock);
        EXPECT_EQ(shares.Total, c.stock.total) << "shares held";
        EXPECT_EQ(shares.Available, c.stock.sellable) << "shares sellable today";
        EXPECT_NEAR(AccountLines::FundOf(*lines, kAccount, AT_Stock).Balance, c.stock.balance, 0.005)
            << "the stock fund";
        EXPECT_NEAR(lines->ReadDayFigures(kAccount, AT_Stock).fees, c.stock.fees, 0.005) << "the stock's 手续费";
    }
    ExpectUntouched(held, HeldBy(desk));
}

INSTANTIATE_TEST_SUITE_P(Cases, DayTurnMoney, ::testing::ValuesIn(MoneyCases()),
                         [](const ::testing::TestParamInfo<MoneyCase>& info) { return info.param.name; });

} // namespace
