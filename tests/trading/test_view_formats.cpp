/*
 * Checks the texts that fund, position, trade, order and quote records turn into for display.
 * Records are filled by hand, passed to a formatting function and compared with the expected
 * strings, mostly by column number, so moving a column in a row function breaks these tests. One
 * case first runs held and newly opened lots through AccountManager, so that the figures shown
 * come from its bookkeeping. The previous-close case also depends on a today and a calendar set
 * outside the function it calls, and resets both when it ends.
 */
#include "DeskFixture.h"

#include "trading/ViewFormats.h"

#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace DeskTest;
using namespace TradingTest;

namespace {

TEST(ViewFormats, FundRows)
{
    Fund stock = MakeFund(kAccount, AT_Stock, 1234567.891);
    // Zero here shows that cell 6 of a stock line is taken from Balance and not from this field.
    stock.DynamicEquity = 0.0;
    QStringList texts = FundRowTexts(stock);
    ASSERT_EQ(texts.size(), 12);
    EXPECT_EQ(texts[0], "10001");
    EXPECT_EQ(texts[1], "股票");
    EXPECT_EQ(texts[2], "1,234,567.89");
    EXPECT_EQ(texts[6], "1,234,567.89") << "a stock line shows its balance as dynamic equity";
    EXPECT_EQ(texts[8], "-") << "no 平仓盈亏 of a stock line";
    EXPECT_EQ(texts[9], "-") << "no 持仓盈亏 of a stock line";
    EXPECT_EQ(texts[11], "-");

    Fund futures = MakeFund(kAccount, AT_Futures, 0.0);
    futures.Margin = 50000.0;
    futures.DynamicEquity = 200000.0;
    // Of 今日盈亏: 30,000 平仓盈亏 booked, 45,000 持仓盈亏 (200,000 - 155,000), 12.34 手续费.
    futures.Balance = 155000.0;
    // 30,000 + 45,000 - 12.34 = 74,987.66. No field holds the 45,000 expected in cell 9: it
    // follows from equity less balance, and equally from 74,987.66 - 30,000 + 12.34, so changing
    // one of these inputs means changing the others with it.
    futures.TodayPL = 74987.66;
    FundDayFigures day;
    day.closeProfit = 30000.0;
    day.fees = 12.34;
    texts = FundRowTexts(futures, day);
    EXPECT_EQ(texts[1], "期货");
    EXPECT_EQ(texts[4], "50,000.00");
    EXPECT_EQ(texts[6], "200,000.00");
    EXPECT_EQ(texts[8], "30,000.00");
    EXPECT_EQ(texts[9], "45,000.00");
    EXPECT_EQ(texts[10], "12.34");
    // Margin over dynamic equity: 50,000 / 200,000. With the negative equity set next the ratio
    // has no meaning and the cell shows a dash.
    EXPECT_EQ(texts[11], "25.00%");
    futures.DynamicEquity = -5.0;
    EXPECT_EQ(FundRowTexts(futures)[11], "-");
}

// Two lots of IF long at 3,450 when the day began, marked to 3,460, and one
// lot opened today at 3,455 with a fee of 5 (multiplier 300). By hand:
// 今日盈亏 = 2 x 10 x 300 + 5 x 300 - 5 = 7,495; 持仓盈亏 7,500; 平仓盈亏 0.
// The same whether yesterday's settlement re-based the lines at 3,450, or no
// close of yesterday was stored: the lines keep their open cost of 3,400 and
// 期初权益 counts them at their last mark, 3,450.
TEST(ViewFormats, AFundRowAddsUpWithOrWithoutYesterdaysClose)
{
    // The second case starts 2 x 50 x 300 = 30,000 higher because its lines still cost 3,400 while
    // their last mark is 3,450. That gain belongs to an earlier day, and counting it in the
    // starting equity keeps it out of today's result.
    const struct
    {
        const char* day;
        double lineCost;   // per contract, of the two held from yesterday
        double startOfDay; // 期初权益
    } days[] = {
        {"settled at 3,450", 3450.0, 1000000.0},
        {"no close of yesterday", 3400.0, 1000000.0 + 2 * 50.0 * 300.0},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.day);
        // Built anew for each case, so that no position or day figure of the first reaches the
        // second.
        AccountManager accounts(QString(), false);
        accounts.LocalAccounts().AddFund(MakeFund(kAccount, AT_Futures, 1000000.0));
        LineCostDelta held;
        held.account = kAccount;
        held.instrument = kFutures;
        held.slot = PS_LongSpeculation;
        held.marked = true;
        held.multiplier = 300.0;
        held.quantity = 2;
        // Cost is money for the whole line, not a price per lot: 2 x 3,450 x 300 = 2,070,000 in
        // the first case and 2,040,000 in the second. The price below is the last mark, the same
        // in both.
        held.cost = 2 * d.lineCost * 300.0;
        held.price = 3450.0;
        accounts.RestoreLineCosts(kAccount, {held}, d.startOfDay);

        // The copy keeps account, instrument, slot and multiplier, so the new lot joins the line
        // already held. Setting the today fields equal to the totals makes all of it today's: one
        // lot costing 3,455 x 300 = 1,036,500.
        LineCostDelta opened = held;
        opened.quantity = opened.todayQuantity = 1;
        opened.cost = opened.todayCost = 3455.0 * 300.0;
        opened.price = 3455.0;
        Fund fee;
        fee.Account = kAccount;
        fee.AccountType = AT_Futures;
        // The fee goes in with both signs: -5 as a change of money here, and +5 in the day
        // figures, where the row shows it as 5.00.
        fee.Balance = fee.Available = -5.0;
        FundDayFigures figures;
        figures.fees = 5.0;
        std::vector<Position1*> lines;
        accounts.AddFillDeltas(fee, {}, {opened}, lines, figures);
        std::vector<Fund*> changed;
        // Marked after the fill so that all three lots move: 2 x 10 x 300 = 6,000 on the held ones
        // and 5 x 300 = 1,500 on the new one, together 7,500.
        accounts.MarkPrice(kFutures, 3460.0, changed);

        const Fund* fund = accounts.LocalAccounts().FindFund(kAccount, AT_Futures);
        ASSERT_NE(fund, nullptr);
        const QStringList texts = FundRowTexts(*fund, accounts.ReadDayFigures(kAccount, AT_Futures));
        EXPECT_EQ(texts[7], "7,495.00") << "今日盈亏";
        EXPECT_EQ(texts[8], "0.00") << "平仓盈亏";
        EXPECT_EQ(texts[9], "7,500.00") << "持仓盈亏";
        EXPECT_EQ(texts[10], "5.00") << "手续费";
        auto number = [&](int column) { return QString(texts[column]).remove(',').toDouble(); };
        EXPECT_DOUBLE_EQ(number(8) + number(9) - number(10), number(7)) << texts.join(' ').toStdString();
    }
}

// A quote's 昨收盘 says whose close it is: the trading day before the quote's
// own day, and that the quote is of another day when it is not today's (a
// feed still on 12-15 seen on the desk's 12-16 carries 12-14's close).
TEST(ViewFormats, AQuoteSaysWhichDayItsPreviousCloseIsOf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("calendar.csv");
    {
        // The inner block closes the file, which flushes it to disk before LoadCsv opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 12-12 and 12-13 are absent, so the trading day before 12-14 is 12-11, as the weekend
        // case expects.
        file.write("iTradeDay\n20261211\n20261214\n20261215\n20261216\n");
    }
    Calendar calendar(1);
    ASSERT_TRUE(calendar.LoadCsv(path));
    InstallCalendar(&calendar);
    const struct
    {
        const char* name;
        int32_t stamped;  // 0: no stamp
        int32_t today;
        const char* note;
    } cases[] = {
        {"today's quote", 20261216, 20261216, "昨收盘为2026-12-15的收盘价（行情日期2026-12-16）"},
        {"after a weekend", 20261214, 20261214, "昨收盘为2026-12-11的收盘价（行情日期2026-12-14）"},
        {"a quote of the day before", 20261215, 20261216,
         "昨收盘为2026-12-14的收盘价（行情日期2026-12-15），行情日期不是今日2026-12-16"},
        {"no stamp", 0, 20261216, ""},
    };
    for (const auto& c : cases) {
        SetToday(c.today);
        Tick tick;
        tick.Instrument = kFutures;
        // Without a stamp the tick keeps its default UpdateTime, and the note must then be empty,
        // since no day can be named.
        if (c.stamped != 0)
            tick.UpdateTime.Set(c.stamped, 10 * 3600000);
        EXPECT_EQ(PreCloseDayNote(tick), QString::fromUtf8(c.note)) << c.name;
    }
    // The installed pointer refers to the local calendar, so it must be cleared before that object
    // is destroyed. A failed EXPECT_EQ does not leave the function, so these resets are still
    // reached.
    SetToday(0);
    InstallCalendar(nullptr);
}

TEST(ViewFormats, PositionRows)
{
    Securities securities;
    Position1 p;
    p.Account = kAccount;
    p.Instrument = kFutures;
    p.Slot = PS_ShortSpeculation;
    p.Total = 2500000;
    p.Available = -1500;
    EXPECT_EQ(PositionRowTexts(p),
              QStringList({"10001", "IF2106", "IF2106", "空仓投机", "2,500,000", "-1,500", "0", "0"}));
    // An instrument id with no security behind it still gives a full row, with INV_SECU in both
    // the code and the name cell.
    p.Instrument = 180000000000699999LL;
    const QStringList unknown = PositionRowTexts(p);
    EXPECT_EQ(unknown[1], "INV_SECU");
    EXPECT_EQ(unknown[2], "INV_SECU");
}

TEST(ViewFormats, TradeRows)
{
    Securities securities;
    Trade t;
    t.Account = kAccount;
    t.TradeNo = 7;
    t.OrderId = 20000001;
    t.Instrument = kStock;
    t.MatchedQuantity = 12000;
    t.MatchedPrice = 10.5;
    std::strcpy(t.CounterTradeId, "C7");
    QStringList texts = TradeRowTexts(t);
    ASSERT_EQ(texts.size(), 14);
    EXPECT_EQ(texts[5], "浦发银行");
    EXPECT_EQ(texts[7], "N") << "a default trade has no direction";
    EXPECT_EQ(texts[8], "-");
    EXPECT_EQ(texts[10], "12,000");
    EXPECT_EQ(texts[11], "10.50");
    EXPECT_EQ(texts[12], "-");
    EXPECT_EQ(texts[13], "C7");
    // A price of zero shows as a dash, not as 0.00.
    t.MatchedPrice = 0.0;
    EXPECT_EQ(TradeRowTexts(t)[11], "-");
    t.Instrument = kBareFutures;  // no class record: six decimals
    t.MatchedPrice = 70000.0;
    // Prices carry no group separators, unlike quantities such as 12,000 above.
    EXPECT_EQ(TradeRowTexts(t)[11], "70000.000000");
}

TEST(ViewFormats, OrderRowsAndUnfilledLook)
{
    Securities securities;
    Order o = MakeOrder(kFutures, Side_Sell, OF_Close, 3500.2, 1500);
    o.OrderId = 42;
    o.Status = OS_Reported;
    o.HedgeFlag = HF_Hedge;
    o.Unfilled = 1500;
    const QStringList texts = OrderRowTexts(o);
    ASSERT_EQ(texts.size(), 18);
    EXPECT_EQ(texts[4], "42");
    EXPECT_EQ(texts[7], "已报");
    EXPECT_EQ(texts[8], "S");
    EXPECT_EQ(texts[9], "C");
    EXPECT_EQ(texts[10], "套保");
    EXPECT_EQ(texts[11], "1,500");
    EXPECT_EQ(texts[12], "3500.2");
    EXPECT_EQ(texts[17], "-");
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::Working);
    o.CancelFlag = '1';
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::CancelPending);
    // CancelFlag is still '1' here, so Plain shows that having nothing left to fill outranks a
    // pending cancel.
    o.Unfilled = 0;
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::Plain);
    o.SourceOrderId = 41;
    EXPECT_EQ(OrderRowTexts(o)[17], "41");
}

TEST(ViewFormats, TickRowsLeaveUnwrittenCellsAlone)
{
    Securities securities;
    Tick t;
    t.Instrument = kStock;
    t.PreClose = 10.0;
    t.PreSettle = 0.0;
    t.Settle = 0.0;
    t.Last = 10.5;
    t.AskVolume[0] = 0;
    t.BidVolume[0] = 0;
    t.Volume = 0;
    t.OpenInterest = -1;
    t.Status = MS_LimitUp;
    // A null QString means the cell is to be left as it is. That differs from an empty text, so
    // the check below uses isNull; isEmpty would also pass for a cell that gets blanked.
    std::vector<QString> cells = TickRowTexts(t);
    for (int column : {0, 5, 7, 9, 12, 15})
        EXPECT_TRUE(cells[column].isNull()) << "column " << column;
    EXPECT_EQ(cells[6], "10.50");
    // PreSettle is zero, so the change is measured from PreClose: (10.5 - 10.0) / 10.0.
    EXPECT_EQ(cells[13], "5.00%");
    EXPECT_EQ(cells[14], "-");
    EXPECT_EQ(cells[17], "涨停");
    // Zero open interest is a real value and is shown, while -1 above gave a dash. Volume differs:
    // its zero left cell 15 unwritten.
    t.OpenInterest = 0;
    t.Volume = 1234567;
    cells = TickRowTexts(t);
    EXPECT_EQ(cells[14], "0");
    EXPECT_EQ(cells[15], "1,234,567");
}

} // namespace
