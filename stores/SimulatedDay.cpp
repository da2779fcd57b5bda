// The turn of the simulated day: the start, the take-up of a new trading
// day the desk announces, an owed take-up, all by one turn of each account.
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include "app/AppThreadFlush.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/DailySettlement.h"
#include "stores/DayTurn.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/LineSettlement.h"
#include "stores/OrderEffects.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickStore.h"
#include "stores/TradeAmounts.h"
#include "stores/StatusNames.h"
#include "stores/TradeNames.h"
#include "stores/TradingHours.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

using namespace DayParts;

namespace DayParts {

// The trading day this run took up (0 before a start did), and whether a
// take-up waits on the application's thread.
std::atomic<int32_t> runningDay{0};
std::atomic<bool> takeUpQueued{false};
// A day announced while no database was open: taken up once one is.
std::atomic<int32_t> owedDay{0};
// The day of a start whose reads failed: the start is made again once the
// database answers.
std::atomic<int32_t> startOwed{0};
// The database that day was taken up on: another one (a login elsewhere) is
// not this run's desk. Written on the application's thread only.
QString runningDatabase;

QString DatabaseIdentity(DatabaseManager& db)
{
    return db.Connection().hostName() + QLatin1Char('/') + db.Connection().databaseName();
}

} // namespace DayParts

namespace {

void TellOwedDayTakenUp(int32_t tradingDay, int32_t date);

} // namespace

namespace DayParts {

std::set<int32_t> LocalLineAccounts(AccountManager& accounts)
{
    std::vector<Fund> funds;
    std::vector<Position1> positions;
    accounts.LocalAccounts().CopyFunds(funds);
    accounts.LocalAccounts().CopyPositions(positions);
    std::set<int32_t> ids;
    for (const Fund& fund : funds)
        ids.insert(fund.Account);
    for (const Position1& position : positions)
        ids.insert(position.Account);
    return ids;
}

} // namespace DayParts

namespace {

const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

// What the account's fund lines saved of their day: the futures line's
// 静态权益 (NaN when none was saved, a line of an earlier version), 平仓盈亏
// and fees, the stock line's fees.
struct SavedFundDay
{
    double startOfDay = std::nan("");
    bool futures = false;
    FundDayFigures futuresFigures;
    bool stock = false;
    FundDayFigures stockFigures;
};

StoreRead<SavedFundDay> ReadFundDay(DatabaseManager& db, int32_t account)
{
    StoreRead<SavedFundDay> read;
    SavedFundDay& day = read.rows;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query,
                     QStringLiteral("select BalanceBeginPerDay, PLPerDay, Commission from fund_account_fut_opt "
                                    "where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), account}))
        return read;
    if (query.next()) {
        const double start = query.value(0).isNull() ? 0.0 : query.value(0).toDouble();
        if (start != 0.0)
            day.startOfDay = start;
        day.futures = true;
        day.futuresFigures.closeProfit = query.value(1).toDouble();
        day.futuresFigures.fees = query.value(2).toDouble();
    }
    query.finish();
    if (!RunPrepared(db, query,
                     QStringLiteral("select TotalFee from fund_account_stock where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), account}))
        return read;
    if (query.next()) {
        day.stock = true;
        day.stockFigures.fees = query.value(0).toDouble();
    }
    read.whole = true;
    return read;
}

// A price for contracts saved without their cost (by an earlier version):
// the previous day's settlement, else the last tick; 0 without either.
double PriceForUncosted(INSTRUMENT instrument)
{
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(instrument))
            if (std::isfinite(quote->Settle) && quote->Settle > 0.0)
                return quote->Settle;
    Tick tick;
    const TickStore* ticks = TickStore::Instance();
    if (ticks && ticks->Get(instrument, tick) && std::isfinite(tick.Last) && tick.Last > 0.0)
        return tick.Last;
    return 0.0;
}

// The costs, margins and marks saved with the account's running futures and
// options lines.
StoreRead<std::vector<LineCostDelta>> SavedLineCosts(DatabaseManager& db, int32_t account)
{
    StoreRead<std::vector<LineCostDelta>> read;
    std::vector<LineCostDelta>& lines = read.rows;
    read.whole = ReadPreparedRows(
        db,
        QStringLiteral("select SecuCode, Direction, Hedge, Position, Margin, Cost, MarketValue from "
                       "position_fut_opt where TradeDate=? and Account=?"),
        {QStringLiteral("0"), QString::number(account)}, [&](const QSqlQuery& query) {
        const INSTRUMENT instrument = GetInstrumentId(ToLocal8(query.value(0).toString()).constData());
        const SecuInfo* security = FindSecurity(instrument);
        const double quantity = query.value(3).toDouble();
        if (!security || !(quantity >= 1.0 && quantity < 2e9) ||
            (security->SecurityClass != SECU_FUTURES && security->SecurityClass != SECU_OPTION))
            return;
        LineCostDelta line;
        line.account = account;
        line.instrument = instrument;
        line.slot = static_cast<uint8_t>(
            PositionSlotOfDirectionHedge(query.value(1).toString(), query.value(2).toString()));
        line.marked = security->SecurityClass == SECU_FUTURES;
        line.fundKind = security->SecurityClass == SECU_OPTION &&
                                (security->Market == MARKET_SSE || security->Market == MARKET_SZSE)
                            ? AT_EtfOption
                            : AT_Futures;
        line.multiplier = std::max(GetContractMultiplier(instrument), 1);
        line.quantity = static_cast<int32_t>(quantity);
        line.margin = query.value(4).toDouble();
        line.cost = query.value(5).toDouble();
        const double value = query.value(6).toDouble();
        line.price = value > 0.0 ? value / (line.quantity * line.multiplier) : 0.0;
        if (!(line.cost > 0.0)) {
            const double price = line.price > 0.0 ? line.price : PriceForUncosted(instrument);
            if (!(price > 0.0)) {
                LOG_WARN("The running line of %s in account %d has no cost and no price: its margin is not known",
                         security->Code, account);
                return;
            }
            line.price = price;
            line.cost = price * line.quantity * line.multiplier;
            const bool takesMargin = line.marked || !IsLongSlot(line.slot);
            line.margin = takesMargin ? CalcMargin(account, instrument, line.quantity, price) : 0.0;
        }
        lines.push_back(line);
    });
    return read;
}

} // namespace

namespace DayParts {

// What a start found of the lines' days: the accounts whose lines came with
// today's parts (their shares bought today held back as saved), and those
// whose new day's fills the turn took off and applied again (held back then).
struct TakenUp
{
    std::set<int32_t> withParts;
    std::set<int32_t> fillsAgain;
};

} // namespace DayParts

namespace {

std::atomic<bool> owedRetryQueued{false};
// The day whose take-up was last said to fail for want of a read.
std::atomic<int32_t> notReadSaid{0};

// Says once a day why the take-up did not go through: a log line and a notice
// of the desk, which a change of user leaves standing.
void SayTakeUpNotDone(int32_t day, const QString& why)
{
    if (notReadSaid.exchange(day) == day)
        return;
    const QString text = QStringLiteral("%1交易日未能接续：%2，持仓与资金保持不变，稍后重试").arg(day).arg(why);
    LOG_WARN("%s", text.toUtf8().constData());
    SysInfo info(SIS_PS, 5 /* 系统 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::PostForDesk(info);
}

// What it could not read.
void SayTakeUpNotRead(int32_t day, const QString& what)
{
    SayTakeUpNotDone(day, QStringLiteral("读取%1失败").arg(what));
}

// What a turn reads of a save whose commit met a lost link.
const QString kUnknownOutcomes = QStringLiteral("提交结果未知的成交");

// The settlement prices a turn to `today` reads are the trading day's before
// it; a read that failed before it found that day names it by today.
QString PricesOf(const SettlementPrices& prices, int32_t today)
{
    return prices.Day() > 0 ? QStringLiteral("%1的结算价").arg(prices.Day())
                            : QStringLiteral("%1前一交易日的结算价").arg(today);
}

} // namespace

namespace DayParts {

// Tries the owed day, then an owed late settlement, again a while later, on
// the application's thread.
void RetryOwedDayLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || owedRetryQueued.exchange(true))
        return;
    QTimer::singleShot(10000, app, [] {
        owedRetryQueued.store(false);
        if (SimulatedDayOwed() && !TakeUpOwedTradingDay()) {
            RetryOwedDayLater();
            return;
        }
        if (LateSettlementOwed() && (SettleLateLines(), LateSettlementOwed()))
            RetryOwedDayLater();
    });
}

} // namespace DayParts

namespace {

// What a turn of the day reads of one account before it acts on any: its
// day stamp, the fills the day tables keep for it of the new day or a later
// one, its stored lines with their costs, the figures of their day and
// today's parts.
struct AccountRead
{
    RunningDayStamp stamp;
    // Orders or fills of the new day are kept for it (lines without a stamp
    // that hold them are that day's).
    bool dayRecords = false;
    std::vector<KeptFill> fills;
    AccountManager::StoredAccountLines lines;
    std::vector<LineCostDelta> costs;
    SavedFundDay fundDay;
    std::vector<TodaysPart> parts;
};

// Whether a fill can be taken off the lines it was stored with: a futures or
// options fill that opened, or one that closed with what it took off its line
// kept (a row of an earlier version kept none).
bool TakesOff(const KeptFill& fill)
{
    const SecuInfo* security = FindSecurity(fill.trade.Instrument);
    if (security && IsCashSecurityClass(security->SecurityClass))
        return true;  // a share's line keeps no cost to put back
    return security && (fill.trade.Offset == OF_Open || fill.tookKept)
           && (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION);
}

// The turn's view of a fill: the day it is kept under, when it was made,
// and whether it can be taken off the lines it was stored with.
TurnFill TurnFillOf(const Trade& trade, bool takesOff)
{
    TurnFill fill;
    fill.day = DayOfRecord(trade.Instrument, trade.TradeTime);
    fill.made = trade.TradeTime.GetDate();
    fill.ms = trade.TradeTime.GetMsOfDay();
    fill.takesOff = takesOff;
    return fill;
}

// Whether a fill moves a line the turn moves: a futures or options line (what
// a settlement settles), or a stock or fund line (what sells from the next day).
bool OfTurnedLine(const Trade& trade)
{
    const SecuInfo* security = FindSecurity(trade.Instrument);
    return security
           && (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION
               || IsCashSecurityClass(security->SecurityClass));
}

// The fills the day tables keep for the account of `day` or a later trading
// day (a night session's belong to the next one).
StoreRead<std::vector<KeptFill>> ReadFillsFrom(DatabaseManager& db, int32_t account, int32_t day)
{
    return ReadKeptFills(db, QStringLiteral("where TradeDate>=? and Account=? order by TradeDate, Source, TradeNo"),
                         {day, account});
}

// Reads one account for a turn to `today`; failed names what was not read.
bool ReadAccount(DatabaseManager& db, int32_t account, int32_t today, AccountRead& out, QString& failed)
{
    const QString of = QStringLiteral("账户%1").arg(account);
    if (dayTablesUsable.load()) {
        const StoreRead<RunningDayStamp> stamp = ReadRunningDay(db, account);
        StoreRead<std::vector<KeptFill>> fills = ReadFillsFrom(db, account, today);
        if (!stamp.whole || !fills.whole) {
            failed = of + QStringLiteral("的当日记录");
            return false;
        }
        out.stamp = stamp.rows;
        out.fills = std::move(fills.rows);
        // A night session's fill, made the evening before, is no record of the date.
        for (const KeptFill& fill : out.fills)
            out.dayRecords = out.dayRecords || !(fill.trade.TradeTime.GetDate() > 0
                                                 && fill.trade.TradeTime.GetDate() < today);
    }
    StoreRead<AccountManager::StoredAccountLines> lines = AccountManager::ReadAccountLines(0, account, QString());
    StoreRead<std::vector<LineCostDelta>> costs;
    StoreRead<SavedFundDay> fundDay;
    if (lines.whole)
        costs = SavedLineCosts(db, account);
    if (costs.whole)
        fundDay = ReadFundDay(db, account);
    if (!fundDay.whole) {
        failed = of + QStringLiteral("的资金与持仓");
        return false;
    }
    out.lines = std::move(lines.rows);
    out.costs = std::move(costs.rows);
    out.fundDay = fundDay.rows;
    // Today's parts are saved only by a version that stamps the day.
    if (dayTablesUsable.load() && out.stamp.day >= today) {
        StoreRead<std::vector<TodaysPart>> parts = ReadTodaysParts(db, account, today);
        if (!parts.whole) {
            failed = of + QStringLiteral("的今日持仓");
            return false;
        }
        out.parts = std::move(parts.rows);
    }
    return true;
}

// What the turn reads of the account, as the turn's rule sees it: its own
// unstored fills (mine) in their order.
AccountTurnRead TurnReadOf(const AccountRead& read, const std::vector<const DayTrade*>& mine, int32_t today)
{
    AccountTurnRead turn;
    turn.today = today;
    turn.keepsDays = dayTablesUsable.load();
    turn.stampDay = read.stamp.day;
    turn.dayRecords = read.dayRecords;
    // A fill of another kind of security stays in the lines.
    for (const KeptFill& fill : read.fills)
        turn.stored.push_back(OfTurnedLine(fill.trade) ? TurnFillOf(fill.trade, TakesOff(fill)) : TurnFill());
    for (const DayTrade* fill : mine)
        turn.unstored.push_back(TurnFillOf(fill->trade, true));
    return turn;
}

// What the money of the turn reads of the account: what was read of it and
// this run's fills of it that no save stored (mine), in their order.
AccountLinesRead LinesReadOf(int32_t account, const AccountRead& read, const std::vector<const DayTrade*>& mine,
                             int32_t today)
{
    AccountLinesRead out;
    out.account = account;
    out.turn = TurnReadOf(read, mine, today);
    for (const KeptFill& fill : read.fills) {
        TurnTrade trade;
        trade.trade = fill.trade;
        trade.closed = fill.closed;
        trade.tookKept = fill.tookKept;
        trade.took = fill.took;
        out.stored.push_back(trade);
    }
    for (const DayTrade* fill : mine) {
        TurnTrade trade;
        trade.trade = fill->trade;
        trade.closed = fill->forCounter ? fill->closed : -1;
        trade.tookKept = fill->tookKept;
        trade.took = fill->took;
        out.unstored.push_back(trade);
    }
    out.lines = read.lines;
    out.costs = read.costs;
    out.startOfDay = read.fundDay.startOfDay;
    if (read.fundDay.futures)
        out.dayFigures[AT_Futures] = read.fundDay.futuresFigures;
    if (read.fundDay.stock)
        out.dayFigures[AT_Stock] = read.fundDay.stockFigures;
    out.parts = read.parts;
    out.settledDay = read.stamp.settledDay;
    return out;
}

// This run's fills of the account no save stored, in their order.
std::vector<const DayTrade*> FillsOf(int32_t account, const std::vector<DayTrade>& unstored)
{
    std::vector<const DayTrade*> mine;
    for (const DayTrade& fill : unstored)
        if (fill.trade.Account == account)
            mine.push_back(&fill);
    return mine;
}

// Lines the turn put in place as stored and changed in nothing: not written again.
bool StandsAsStored(const AccountTurnDone& done)
{
    return done.plan.road != TurnRoad::Settle && done.plan.earlier.empty() && done.plan.later.empty()
           && !done.linesRepaired && !done.late.moved;
}

// What a turn did beside the account's lines, kept once they are in place:
// its settled day, what a start gathers of the lines' day; lines put in place
// as stored are this store's stored lines, with no claim of this desk's.
void KeepTurnDone(int32_t account, const AccountTurnDone& done, TakenUp* start)
{
    if (done.plan.road != TurnRoad::Settle)
        DropPendingClaim(account);  // nothing of this desk's settlement stands
    if (done.settledDay >= 0)
        NoteSettledDay(account, done.settledDay);
    if (start) {
        if (done.withParts)
            start->withParts.insert(account);
        if (done.plan.road == TurnRoad::Settle && !done.plan.takeOff.empty())
            start->fillsAgain.insert(account);
    }
    // Lines this run's fills moved since they were read wait for the next save.
    if (StandsAsStored(done))
        NoteLinesStored(account);
}

// Another workstation took the day up for the account and stored its lines:
// read again, with this run's fills no save stored (below).
bool ReloadTakenUpAccount(DatabaseManager& db, AccountManager& accounts, int32_t account, int32_t today,
                          TakenUp* start = nullptr);

} // namespace

namespace DayParts {

std::set<int32_t> StoreClaims(DatabaseManager& db, AccountManager& accounts, size_t rounds, TakenUp* takenUp)
{
    // Claims and stamps of accounts whose lines this desk no longer holds (a
    // former user's) go: reading such an account as stored would put that
    // user's lines on this desk, and its rows stand as their store left them.
    const std::set<int32_t> held = LocalLineAccounts(accounts);
    std::vector<int32_t> notHeld;
    for (int32_t account : AccountsWaitingToStore())
        if (!held.count(account))
            notHeld.push_back(account);
    if (!notHeld.empty()) {
        DayKeeping none = KeepingOf(notHeld);
        none.claims.clear();
        none.stamps.clear();
        PutKeepingBack(notHeld, none);
    }
    std::set<int32_t> readAsStored;
    for (size_t round = 0; round <= rounds; ++round) {
        const TakenUpDayStore stored = SaveClaimedLines();
        if (stored == TakenUpDayStore::Failed)
            LOG_WARN("The settlement of the running lines was not stored: the next save claims it again");
        if (stored != TakenUpDayStore::TakenElsewhere)
            break;
        const std::set<int32_t> reloaded = ReadTakenElsewhere(db, accounts, takenUp);
        readAsStored.insert(reloaded.begin(), reloaded.end());
        if (reloaded.empty())
            break;  // the stamps moved under the claims again: they wait for the next save
    }
    return readAsStored;
}

std::set<int32_t> ReadTakenElsewhere(DatabaseManager& db, AccountManager& accounts, TakenUp* takenUp)
{
    std::set<int32_t> readAsStored;
    for (const auto& claim : PendingClaims()) {
        if (!ClaimStoredElsewhere(db, claim.first, claim.second)
            || !ReloadTakenUpAccount(db, accounts, claim.first, claim.second.day, takenUp))
            continue;
        readAsStored.insert(claim.first);
    }
    // Accounts this desk only stamped, settled elsewhere since it read them.
    for (const auto& behind : TakeStampsBehind()) {
        if (!ReloadTakenUpAccount(db, accounts, behind.first, behind.second, takenUp))
            continue;
        readAsStored.insert(behind.first);
    }
    return readAsStored;
}

TakenUpDayStore SaveCopyAlone(AccountManager& copy, const std::vector<int32_t>& ids,
                              const std::function<void()>& whileTakenElsewhere)
{
    std::vector<int32_t> others;
    for (int32_t account : AccountsWaitingToStore())
        if (std::find(ids.begin(), ids.end(), account) == ids.end())
            others.push_back(account);
    const DayKeeping aside = KeepingOf(others);
    DayKeeping cleared = aside;
    cleared.claims.clear();
    cleared.stamps.clear();
    PutKeepingBack(others, cleared);
    const TakenUpDayStore stored = SaveTurnedLines(copy);
    if (stored == TakenUpDayStore::TakenElsewhere && whileTakenElsewhere)
        whileTakenElsewhere();
    PutKeepingBack(others, aside);
    return stored;
}

// Says a working order that ended with its trading day, with what it released.
void SayExpiredOrder(const Order& order, int32_t day, double releasedFunds, int32_t releasedQuantity)
{
    QString released = QStringLiteral("释放冻结资金%1").arg(releasedFunds, 0, 'f', 2);
    if (releasedQuantity > 0)
        released += QStringLiteral("、冻结数量%1").arg(releasedQuantity);
    const QString text = QStringLiteral("委托%1（账户%2 %3 %4%5 %6@%7，未成交%8）已随%9交易日结束失效，%10")
                             .arg(order.OrderId)
                             .arg(order.Account)
                             .arg(FromLocal8(GetSecuCode(order.Instrument)))
                             .arg(FromLocal8(OrderSideName(static_cast<int8_t>(order.Direction))))
                             .arg(FromLocal8(OffsetFlagLabel(static_cast<int8_t>(order.Offset))))
                             .arg(order.Quantity)
                             .arg(order.Price, 0, 'f', 2)
                             .arg(order.Unfilled)
                             .arg(day)
                             .arg(released);
    LOG_WARN("%s", text.toUtf8().constData());
    SysInfo info(SIS_PS, 2 /* 订单 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::Post(info);
}

} // namespace DayParts

namespace {

// The accounts' lines turned to `today`, each by the turn's one rule
// (PlanAccountTurn, TurnAccountLines) from what was read of it: computed on a
// copy of what the desk holds of the accounts, then put in place of it. start:
// a start's own turn (the lines as the login loaded them, nothing of this
// run's book frozen on them yet; today's parts are gathered there; its orders
// tie up again after). The accounts settled here, and those whose stamp moves
// to `today` with their lines as stored.
struct TurnDone
{
    std::vector<int32_t> settled;
    std::vector<int32_t> stamped;
};

// The turn of every account read, on a copy of the desk's lines; running
// while it lives.
struct ComputedTurn
{
    std::shared_ptr<void> running{nullptr, [](void*) {}};
    std::unique_ptr<AccountManager> lines;
    std::vector<std::pair<int32_t, AccountTurnDone>> accounts;
    // Copied as the desk holds them, so that the store writes what waits of
    // each with its lines.
    std::vector<int32_t> besides;
};

// The prices of today the desk's feed marked the account's lines at.
std::map<INSTRUMENT, double> MarksOfToday(const AccountManager& desk, int32_t account)
{
    std::map<INSTRUMENT, double> marks;
    for (const LineCostDelta& line : desk.CopyLineCosts(account)) {
        const LineCost held = desk.ReadLineCost(account, line.instrument, line.slot);
        if (held.marked && held.markOfToday && held.mark > 0.0)
            marks[line.instrument] = held.mark;
    }
    return marks;
}

// Which day the prices the desk's feed marked its lines at are of.
enum class DeskMarks
{
    OfToday,         // the turn's own day: a late settlement leaves the lines at them
    OfTheEndedDay,   // the take-up's: no price of the new day
};

ComputedTurn ComputeTurn(AccountManager& accounts, const std::map<int32_t, AccountRead>& reads,
                         const SettlementPrices* prices, const std::vector<DayTrade>& unstored, int32_t today,
                         bool start, DeskMarks marks, const std::set<int32_t>& besides = {})
{
    ComputedTurn turn;
    turn.running = HoldTurn();
    turn.lines = AccountManager::ScratchOf(accounts);
    for (const auto& item : reads) {
        AccountLinesRead read = LinesReadOf(item.first, item.second, FillsOf(item.first, unstored), today);
        if (marks == DeskMarks::OfToday)
            read.marksOfToday = MarksOfToday(accounts, item.first);
        accounts.CopyAccountInto(item.first, *turn.lines);
        turn.accounts.emplace_back(item.first, TurnAccountLines(*turn.lines, read, prices, start));
    }
    for (int32_t account : besides) {
        if (reads.count(account))
            continue;
        accounts.CopyAccountInto(account, *turn.lines);
        turn.besides.push_back(account);
    }
    TurnCopied();
    return turn;
}

// The computed turn put in place of what the desk holds, and said.
TurnDone PutTurnInPlace(AccountManager& accounts, const ComputedTurn& turn, const SettlementPrices* prices,
                        int32_t today, TakenUp* start, bool savedFromCopy = false)
{
    TurnDone done;
    std::vector<UnsettledLine> unsettled;
    for (const auto& item : turn.accounts) {
        const int32_t account = item.first;
        const AccountTurnDone& one = item.second;
        // A save of the copy noted what it stored as the store's.
        accounts.TakeAccountFrom(*turn.lines, account, one.reloaded && !savedFromCopy);
        KeepTurnDone(account, one, start);
        switch (one.plan.road) {
        case TurnRoad::TakenAsToday:
            LOG_WARN("The running lines of account %d carry no day but records of %d: taken as that day's, "
                     "not settled again",
                     account, today);
            done.stamped.push_back(account);
            break;
        case TurnRoad::AsStored:
            LOG_INFO("The lines of account %d were taken up for %d already: put in place as stored", account, today);
            if (one.late.moved && prices)
                LOG_INFO("Account %d settled at the settlement prices of %d, stored after the day was taken up%s",
                         account, prices->Day(), one.late.missing ? " (in part: a line waits for its price)" : "");
            break;
        case TurnRoad::Settle:
            done.settled.push_back(account);
            unsettled.insert(unsettled.end(), one.unsettled.begin(), one.unsettled.end());
            break;
        }
    }
    if (savedFromCopy)
        for (int32_t account : turn.besides)
            accounts.TakeAccountFrom(*turn.lines, account, false);
    if (prices && !done.settled.empty()) {
        SayUnsettled(unsettled, prices->Day());
        LOG_INFO("The running lines of %d accounts settled for the day of %d at the settlement prices of %d",
                 static_cast<int>(done.settled.size()), today, prices->Day());
    }
    return done;
}

// The computed turn stored from its copy, with the claim of the day for the
// accounts it settled and the stamps of those it took as the day's, in one
// transaction; put in place only once stored. Otherwise the settled days,
// claims and stamps are put back as they were: nothing of the turn stands.
TakenUpDayStore StoreTurn(AccountManager& accounts, const ComputedTurn& turn, const SettlementPrices* prices,
                          int32_t today, TakenUp* start = nullptr)
{
    std::vector<int32_t> ids;
    std::vector<int32_t> settled;
    for (const auto& item : turn.accounts)
        ids.push_back(item.first);
    ids.insert(ids.end(), turn.besides.begin(), turn.besides.end());
    const DayKeeping kept = KeepingOf(ids);
    // What the store writes the stamps and claims from.
    for (const auto& item : turn.accounts) {
        const AccountTurnDone& one = item.second;
        if (one.settledDay >= 0)
            NoteSettledDay(item.first, one.settledDay);
        if (one.plan.road == TurnRoad::Settle)
            settled.push_back(item.first);
        else
            DropPendingClaim(item.first);
        if (one.plan.road == TurnRoad::TakenAsToday)
            StampRunningDay({item.first}, today);
    }
    if (!settled.empty())
        KeepClaimPending(settled, today, 0, false);
    // A late settlement claims the ended day's settlement of the lines, and
    // each line it booked, so that another workstation books none of it again.
    for (const auto& item : turn.accounts) {
        const LateSettled& late = item.second.late;
        if (!prices || !late.owed || (late.missing && late.booked.empty()))
            continue;
        PendingClaim claim;
        claim.day = today;
        claim.settledDay = prices->Day();
        claim.late = true;
        claim.partly = late.missing;
        claim.lines = late.booked;
        KeepClaimPending(item.first, claim);
    }
    // Lines that stand as stored are not written again (another workstation
    // may have stored since they were loaded).
    for (const auto& item : turn.accounts)
        if (StandsAsStored(item.second))
            NoteLinesStoredOn(*turn.lines, item.first);
    const TakenUpDayStore stored = SaveCopyAlone(*turn.lines, ids);
    if (stored != TakenUpDayStore::Stored) {
        PutKeepingBack(ids, kept);
        if (stored == TakenUpDayStore::Failed)
            LOG_WARN("The settlement of the day of %d was not stored: the lines stay as they were, the day owed",
                     today);
        return stored;
    }
    PutTurnInPlace(accounts, turn, prices, today, start, true);
    return stored;
}

// Another workstation took the day up for the account and stored its lines.
// They are read and turned by the turn's one rule with this run's fills that
// no save stored (the save that met the other's claim or stamp kept them for
// the next group): put in place as stored, those fills applied again, an
// earlier day's settled at its prices. Lines with such fills are stored with
// their records in one transaction before the desk's change. A read or a
// store that fails leaves the account as it was (said): false.
bool ReloadTakenUpAccount(DatabaseManager& db, AccountManager& accounts, int32_t account, int32_t today,
                          TakenUp* start)
{
    std::map<int32_t, AccountRead> reads;
    QString failed;
    if (!SettleUnknownOutcomes(db)) {
        LOG_WARN("The lines of account %d taken up for %d elsewhere wait: the fills of a save whose outcome is "
                 "unknown could not be read",
                 account, today);
        return false;
    }
    const std::vector<DayTrade> unstored = UnstoredFills();
    const std::vector<const DayTrade*> mine = FillsOf(account, unstored);
    std::unique_ptr<SettlementPrices> prices;
    if (ReadAccount(db, account, today, reads[account], failed)
        && !PlanAccountTurn(TurnReadOf(reads[account], mine, today)).earlier.empty()) {
        prices.reset(new SettlementPrices(db, today));
        if (!prices->Whole())
            failed = PricesOf(*prices, today);
    }
    if (!failed.isEmpty()) {
        LOG_WARN("The lines of account %d taken up for %d elsewhere could not be read: kept as they are", account,
                 today);
        return false;
    }
    const ComputedTurn turn =
        ComputeTurn(accounts, reads, prices.get(), unstored, today, false,
                    runningDay.load() == today ? DeskMarks::OfToday : DeskMarks::OfTheEndedDay);
    if (mine.empty()) {
        PutTurnInPlace(accounts, turn, prices.get(), today, start);
    } else if (StoreTurn(accounts, turn, prices.get(), today, start) != TakenUpDayStore::Stored) {
        LOG_WARN("The lines of account %d taken up for %d elsewhere were not stored with this run's fills: kept "
                 "as they are",
                 account, today);
        return false;
    }
    LOG_INFO("The lines of account %d were taken up for %d by another workstation: loaded again", account, today);
    return true;
}

} // namespace

namespace DayParts {

LateTurnDone TurnLateLines(DatabaseManager& db, AccountManager& accounts, const SettlementPrices& prices,
                           const std::set<int32_t>& due, int32_t today)
{
    LateTurnDone done;
    if (!SettleUnknownOutcomes(db)) {
        LOG_WARN("The late settlement at the prices of %d could not read the fills of a save whose outcome is "
                 "unknown: owed, tried again",
                 prices.Day());
        done.owed = true;
        return done;
    }
    // This run's fills no save stored wait for the turn's store with their lines.
    HoldWaitingDayRecordsForGroup();
    const std::vector<DayTrade> unstored = UnstoredFills();
    for (size_t round = 0; round <= due.size(); ++round) {
        std::map<int32_t, AccountRead> reads;
        QString failed;
        for (int32_t account : due) {
            AccountRead read;
            if (!ReadAccount(db, account, today, read, failed)) {
                LOG_WARN("The late settlement at the prices of %d could not read %s: owed, tried again",
                         prices.Day(), failed.toUtf8().constData());
                done.owed = true;
                return done;
            }
            // Lines not stored for the day yet are the take-up's to turn.
            if (PlanAccountTurn(TurnReadOf(read, FillsOf(account, unstored), today)).road == TurnRoad::AsStored)
                reads.emplace(account, std::move(read));
        }
        if (reads.empty())
            return done;
        const ComputedTurn turn =
            ComputeTurn(accounts, reads, &prices, unstored, today, false, DeskMarks::OfToday,
                        LocalLineAccounts(accounts));
        bool stores = !unstored.empty();
        bool readElsewhere = false;
        for (const auto& item : turn.accounts) {
            stores = stores || !StandsAsStored(item.second);
            readElsewhere = readElsewhere || item.second.settledDay >= prices.Day();
        }
        if (!stores) {
            // Nothing of this desk's to store; lines another workstation
            // settled since stand here as stored.
            if (readElsewhere) {
                PutTurnInPlace(accounts, turn, &prices, today, nullptr);
                done.changed = true;
            }
            return done;
        }
        const TakenUpDayStore stored = StoreTurn(accounts, turn, &prices, today);
        if (stored == TakenUpDayStore::Stored) {
            done.changed = true;
            for (const auto& item : turn.accounts)
                if (item.second.late.owed && !item.second.late.missing)
                    ++done.settledHere;
            return done;
        }
        if (stored == TakenUpDayStore::Failed)
            break;
        // Another workstation stored first: read again.
    }
    done.owed = true;
    return done;
}

} // namespace DayParts

namespace {

// The start's turn from what it read (every account's read whole, the
// settlement prices when one settles), as the take-up's: computed on a copy
// of the lines as loaded, stored with its claims and stamps in one
// transaction, put in place only once stored. An account another
// workstation took up meanwhile is read again and the turn made again.
// False when it was not stored (`failed` names a read that failed): the
// lines stay as loaded. madeAgain: an owed start made again, whose lines the
// login loaded before what was stored since.
bool StoreStartTurn(DatabaseManager& db, AccountManager& accounts, std::map<int32_t, AccountRead>& reads,
                    const SettlementPrices* prices, const std::vector<DayTrade>& unstored, TakenUp& takenUp,
                    bool madeAgain, QString& failed)
{
    const int32_t today = GetToday();
    for (size_t round = 0; round <= reads.size(); ++round) {
        if (round > 0)
            for (auto& item : reads)
                if (!ReadAccount(db, item.first, today, item.second, failed))
                    return false;
        // Lines read again are no longer those the login loaded.
        const ComputedTurn turn =
            ComputeTurn(accounts, reads, prices, unstored, today, round == 0 && !madeAgain, DeskMarks::OfToday);
        bool settles = !unstored.empty();
        for (const auto& item : turn.accounts)
            settles = settles || !StandsAsStored(item.second);
        // Lines that stand as stored are stamped for the day; the stamp of an
        // account nothing else is stored for waits for the next save, which
        // finds one another workstation settled since and reads it again.
        for (const auto& item : turn.accounts)
            if (item.second.plan.road != TurnRoad::Settle)
                StampRunningDay({item.first}, today);
        if (!settles) {
            PutTurnInPlace(accounts, turn, prices, today, &takenUp);
            return true;
        }
        const TakenUpDayStore stored = StoreTurn(accounts, turn, prices, today, &takenUp);
        if (stored == TakenUpDayStore::Stored)
            return true;
        if (stored == TakenUpDayStore::Failed)
            return false;
    }
    return false;
}

// A turn where the day tables could not be made (no claims, no stamps): its
// lines stored from the copy, put in place only once stored. False when the
// store failed: the desk holds what it held.
bool StoreTurnWithoutDayTables(AccountManager& accounts, const ComputedTurn& turn, const SettlementPrices* prices,
                               int32_t today, TakenUp* start, bool unstoredFills)
{
    // Lines that stand as stored are not written again.
    bool settles = unstoredFills;
    std::vector<int32_t> ids;
    for (const auto& item : turn.accounts) {
        ids.push_back(item.first);
        settles = settles || !StandsAsStored(item.second);
        if (StandsAsStored(item.second))
            NoteLinesStoredOn(*turn.lines, item.first);
    }
    if (!settles) {
        PutTurnInPlace(accounts, turn, prices, today, start);
        return true;
    }
    if (SaveCopyAlone(*turn.lines, ids) != TakenUpDayStore::Stored) {
        LOG_WARN("The settlement of the day of %d was not stored: the lines stay as they were, the day owed", today);
        return false;
    }
    PutTurnInPlace(accounts, turn, prices, today, start, true);
    return true;
}

// The records of the day a statement reads; false when it failed.
template <class Record>
bool LoadRecords(DatabaseManager& db, const QString& sql, int32_t today, std::vector<Record>& out)
{
    return ReadPreparedRows(db, sql, {today}, [&](const QSqlQuery& query) {
        Record record;
        if (FromBytes(query.value(0).toByteArray(), record))
            out.push_back(record);
        else
            LOG_ERROR("A stored record of the day has %d bytes: left out", query.value(0).toByteArray().size());
    });
}

// The running lines are saved with the whole holding sellable, as a later
// day finds it; a cash security bought today sells only from tomorrow.
void HoldBackTodaysBuy(AccountManager& accounts, const Trade& trade)
{
    const SecuInfo* security = FindSecurity(trade.Instrument);
    if (!security || !AddsHoldingSellableLater(security->SecurityClass, trade.Direction, trade.Offset))
        return;
    Position1 delta;
    delta.Account = trade.Account;
    delta.Instrument = trade.Instrument;
    delta.Slot = PS_Stock;
    delta.Available = -trade.MatchedQuantity;
    int32_t available = 0;
    if (accounts.AddSellDelta(delta, trade.MatchedQuantity, available))
        return;
    // The saved line holds less sellable than today's buys (its last save
    // failed): none of it sells today, and the quantity never goes below 0.
    if (available > 0) {
        delta.Available = -available;
        accounts.AddPositionDelta(delta);
    }
    LOG_WARN("Restored fill %d: today's buy of %d %s is more than the %d sellable the saved position holds; "
             "sellable set to 0",
             trade.TradeNo, trade.MatchedQuantity, GetSecuCode2(trade.Instrument), available);
}

// The working orders kept of days before `today`, each with its day.
StoreRead<std::vector<std::pair<int32_t, Order>>> ReadEarlierWorkingOrders(DatabaseManager& db, int32_t today)
{
    StoreRead<std::vector<std::pair<int32_t, Order>>> read;
    read.whole = ReadPreparedRows(db,
                                  QStringLiteral("select TradeDate, Record from sim_day_order where TradeDate<? "
                                                 "order by TradeDate, OrderId"),
                                  {today}, [&](const QSqlQuery& query) {
                                      Order order;
                                      if (FromBytes(query.value(1).toByteArray(), order)
                                          && IsAcceptedWorkingStatus(order.Status) && order.Unfilled > 0)
                                          read.rows.emplace_back(query.value(0).toInt(), order);
                                  });
    return read;
}

// Day orders end with their day, as at an exchange: the working orders of an
// earlier day are gone at the first start of a later one, and what their
// unfilled parts tied up is free again (the running lines were saved without
// it). Each is said, with what it released.
void SayExpiredOrders(const std::vector<std::pair<int32_t, Order>>& earlier)
{
    int expired = 0;
    double releasedFunds = 0.0;
    for (const auto& kept : earlier) {
        const Order& order = kept.second;
        const int32_t day = kept.first;
        // A close-first order froze margin for the part it opened: split as
        // the exchange splits it, from what the saved lines may close.
        Fund funds;
        std::vector<Position1> quantities;
        if (const SecuInfo* security = FindSecurity(order.Instrument))
            RestTiedUpNow(order, *security, funds, quantities);
        int32_t closing = 0;
        for (const Position1& part : quantities)
            closing += std::max(part.Frozen, 0);
        ++expired;
        releasedFunds += funds.Frozen;
        SayExpiredOrder(order, day, funds.Frozen, closing);
    }
    if (expired > 0)
        LOG_INFO("%d working orders of an earlier day expired, %.2f of frozen funds released", expired,
                 releasedFunds);
}

// The running desk takes each new day up from the desk's announcement, and a
// day's settlement prices when they are stored.
void SubscribeToDeskDay()
{
    static bool subscribed = false;
    if (subscribed)
        return;
    subscribed = true;
    DeskDay& desk = DeskDay::Instance();
    QObject::connect(&desk, &DeskDay::NewTradingDay, &desk, [](int32_t day, int32_t) { TakeUpNewTradingDay(day); });
    // A closed date settles the ended day as a start on it would: the lines
    // stand for that date, settled at the ended day's prices.
    QObject::connect(&desk, &DeskDay::DateMovedOn, &desk, [](int32_t date, int32_t) { TakeUpNewTradingDay(date); });
    QObject::connect(&desk, &DeskDay::ClosesStored, &desk, [](int32_t) { SettleLateLines(); });
}

} // namespace

int RestoreSimulatedDay()
{
    SubscribeToDeskDay();
    DatabaseManager* db = OpenDatabase();
    OrderStore* store = OrderStore::Instance();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !store || !accounts)
        return 0;
    const int32_t startDay = GetToday();
    const bool madeAgain = startOwed.load() != 0;
    runningDatabase = DatabaseIdentity(*db);
    const QStringList failed = AddDayTables(*db);
    dayTablesUsable.store(failed.isEmpty());
    // Said once a run: an owed start made again meets the same tables.
    if (!failed.isEmpty() && !madeAgain)
        TellDayTablesFailed(failed);
    Flush();  // nothing of this run waits behind the restore
    const int32_t today = startDay;

    // Everything the start acts on is read first: a read that fails leaves
    // the lines as loaded, the rows and stamps as stored, and the day owed.
    QString notRead;
    const StoreRead<std::vector<std::pair<int32_t, Order>>> earlier = ReadEarlierWorkingOrders(*db, today);
    std::vector<Order> orders;
    std::vector<Trade> trades;
    std::vector<TradeError> errors;
    bool recordsRead = earlier.whole;
    // A night session's records are kept under the trading day it belongs to,
    // a later one than the date.
    recordsRead =
        LoadRecords(*db, QStringLiteral("select Record from sim_day_order where TradeDate>=? order by OrderId"), today,
                    orders)
        && recordsRead;
    StoreRead<std::vector<KeptFill>> kept =
        ReadKeptFills(*db, QStringLiteral("where TradeDate>=? order by Source, TradeNo"), {today});
    recordsRead = kept.whole && recordsRead;
    recordsRead =
        LoadRecords(*db, QStringLiteral("select Record from sim_day_error where TradeDate>=? order by OrderId"), today,
                    errors)
        && recordsRead;
    // Day tables that could not be made were said; what they hold is read as far as it goes.
    if (!recordsRead && dayTablesUsable.load())
        notRead = QStringLiteral("模拟交易所的当日委托与成交");
    // Filed as they came: the fills list shows them in the order of their times.
    std::stable_sort(kept.rows.begin(), kept.rows.end(), [](const KeptFill& a, const KeptFill& b) {
        const int32_t dateA = a.trade.TradeTime.GetDate();
        const int32_t dateB = b.trade.TradeTime.GetDate();
        return dateA != dateB ? dateA < dateB : a.trade.TradeTime.GetMsOfDay() < b.trade.TradeTime.GetMsOfDay();
    });
    for (const KeptFill& fill : kept.rows)
        trades.push_back(fill.trade);
    // Lines without a day stamp (an earlier version's) are today's by the
    // account's own orders of the date.
    std::map<int32_t, AccountRead> reads;
    for (const Order& order : orders)
        if (order.OrderTime.GetDate() >= today)
            reads[order.Account].dayRecords = true;
    const std::set<int32_t> ids = LocalLineAccounts(*accounts);
    for (auto it = reads.begin(); it != reads.end();)
        it = ids.count(it->first) ? std::next(it) : reads.erase(it);
    if (notRead.isEmpty() && !SettleUnknownOutcomes(*db))
        notRead = kUnknownOutcomes;
    // This run's fills that no save stored (made while the start was owed, or
    // before a login again) wait for the start's store, never written alone.
    if (notRead.isEmpty())
        HoldWaitingDayRecordsForGroup();
    const std::vector<DayTrade> unstored = UnstoredFills();
    // Lines stored for today stand settled at the trading day before it
    // (their stamp's settled day); short of it they wait for its price. Where
    // the calendar cannot tell that day, the prices are read to know it.
    const int32_t dayBefore = CalendarDayBefore(today);
    bool settles = false;
    for (auto it = ids.begin(); notRead.isEmpty() && it != ids.end(); ++it) {
        AccountRead& read = reads[*it];
        if (!ReadAccount(*db, *it, today, read, notRead))
            break;
        std::vector<const DayTrade*> mine;
        for (const DayTrade& fill : unstored)
            if (fill.trade.Account == *it)
                mine.push_back(&fill);
        const AccountTurn turn = PlanAccountTurn(TurnReadOf(read, mine, today));
        // Lines stored for the day short of its settlement settle late in
        // the start's own turn, should the price have come since.
        settles = settles || turn.road == TurnRoad::Settle || !turn.earlier.empty()
                  || (turn.road == TurnRoad::AsStored && (dayBefore == 0 || read.stamp.settledDay < dayBefore));
    }
    // The rates the turn's margins and the day's fees are taken at: lines
    // settled or filled without them would take every margin at 100 % and
    // book no fee.
    FeeMarginStore* rates = FeeMarginStore::Instance();
    if (notRead.isEmpty() && rates && !rates->TakeUpDay(today))
        notRead = QStringLiteral("%1的保证金与手续费率").arg(today);
    std::unique_ptr<SettlementPrices> prices;
    if (notRead.isEmpty() && settles) {
        prices.reset(new SettlementPrices(*db, today));
        if (!prices->Whole())
            notRead = PricesOf(*prices, today);
    }
    if (notRead.isEmpty()) {
        // A second login on a later day: this run's book still holds the
        // earlier day's orders, and the reloaded lines nothing for them.
        // They end before the turn's store, which would write them working.
        GroupedDayWrites grouped;
        ForgetWaitingOrders(ExpireWorkingOrdersBefore(today, false));
    }
    // The turn is stored before anything else of the start changes the
    // lines or the rows: one not stored leaves both as they were.
    TakenUp takenUp;
    const bool keepsDays = dayTablesUsable.load();
    const bool stored =
        !notRead.isEmpty()
        || (keepsDays ? StoreStartTurn(*db, *accounts, reads, prices.get(), unstored, takenUp, madeAgain, notRead)
                      : StoreTurnWithoutDayTables(*accounts,
                                                  ComputeTurn(*accounts, reads, prices.get(), unstored, today,
                                                              !madeAgain, DeskMarks::OfToday),
                                                  prices.get(), today, &takenUp, !unstored.empty()));
    if (!notRead.isEmpty() || !stored) {
        // Nothing below runs on what was not read or stored; the start is
        // made again once the database answers.
        runningDay.store(0);
        startOwed.store(today);
        if (notRead.isEmpty())
            SayTakeUpNotDone(today, QStringLiteral("结算未能保存"));
        else
            SayTakeUpNotRead(today, notRead);
        RetryOwedDayLater();
        return 0;
    }
    startOwed.store(0);
    runningDay.store(startDay);  // the start takes the day up: nothing below takes it up again
    // A start takes an owed day up as well; what waited for it is told below.
    const int32_t owedBefore = owedDay.load();
    const bool owedTakenUp = owedBefore != 0 && owedBefore <= startDay;
    if (owedBefore <= startDay)
        owedDay.store(0);

    SayExpiredOrders(earlier.rows);
    Exec(*db, QStringLiteral("delete from sim_day_order where TradeDate<?"), {today});
    // A fill of an earlier day the counter has not answered stays until it does.
    Exec(*db, QStringLiteral("delete from sim_day_trade where TradeDate<? and ForCounter<>?"),
         {today, kForCounterWaiting});
    Exec(*db, QStringLiteral("delete from sim_day_error where TradeDate<?"), {today});
    if (keepsDays) {
        Exec(*db, QStringLiteral("delete from sim_day_line where TradeDate<?"), {today});
        Exec(*db, QStringLiteral("delete from sim_late_line where TradeDate<?"), {today});
    }
    int filed = 0;
    for (const Order& order : orders) {
        KeepLocalNumbersAbove(order.OrderId);
        const bool known = store->FindOrder(order.OrderId) != nullptr;
        if (!known) {
            store->UpdateOrder(order);
            ++filed;
        }
        // Only an order this book accepted works here; another user's order
        // ties up nothing of the logged-in user's accounts.
        if (!IsAcceptedWorkingStatus(order.Status) || order.Unfilled <= 0 || !accounts->IsAccountLoaded(order.Account))
            continue;
        const SecuInfo* security = FindSecurity(order.Instrument);
        if (!security) {
            LOG_ERROR("Working order %lld of the day hit INVALID instrument:%lld",
                      static_cast<long long>(order.OrderId), static_cast<long long>(order.Instrument));
            continue;
        }
        Fund fundDelta;
        std::vector<Position1> positionDeltas;
        TieUpWorkingRest(order, *security, !known, fundDelta, positionDeltas);
        accounts->AddFundDelta(fundDelta);
        // A second login keeps the quantities of its own working orders.
        if (!known)
            for (const Position1& delta : positionDeltas)
                accounts->AddPositionDelta(delta);
    }
    // A refused order keeps its reason (状态信息).
    std::set<ORDER_ID> dayOrders;
    for (const Order& order : orders)
        dayOrders.insert(order.OrderId);
    for (const TradeError& error : errors) {
        OrderEntryCopy entry;
        if (dayOrders.count(error.OrderId) && !(store->CopyEntry(error.OrderId, entry) && entry.hasError))
            store->SetOrderError(error);
    }
    int fills = 0;
    for (const Trade& trade : trades) {
        if (trade.Source == FS_Local)
            KeepLocalTradeNumbersAbove(trade.TradeNo);
        if (store->AddTrade(trade) == nullptr)
            continue;  // a second login: its lines kept what this run held back
        ++fills;
        // Lines saved with today's parts hold back today's buys already;
        // another user's fill is his lines' affair.
        if (!takenUp.withParts.count(trade.Account) && !takenUp.fillsAgain.count(trade.Account)
            && accounts->IsAccountLoaded(trade.Account))
            HoldBackTodaysBuy(*accounts, trade);
    }
    if (filed > 0 || fills > 0)
        LOG_INFO("The day of %d restored: %d orders, %d fills", today, filed, fills);
    // A start made again after it was owed stands on the clock's day, which
    // nothing took up while it was owed (the date may have moved on).
    if (owedTakenUp || madeAgain)
        TellOwedDayTakenUp(startDay, startDay);
    return filed;
}

namespace {

std::function<void(int32_t)>& OwedDayHook()
{
    static auto* const hook = new std::function<void(int32_t)>;
    return *hook;
}

// What waited for an owed day takes it up, the previous closes of a new
// trading day first (their reading at the announcement found no database);
// the hook gets the date, a closed one too, as a start on it would take it.
void TellOwedDayTakenUp(int32_t tradingDay, int32_t date)
{
    if (tradingDay != 0)
        PrevDayQuoteStore::TakeUpDay(tradingDay);
    if (OwedDayHook())
        OwedDayHook()(date);
}

} // namespace

void DropWaitingDayRecordsForTests()
{
    DropJournalForTests();
    runningDay.store(0);
    owedDay.store(0);
    startOwed.store(0);
    lateSettlementOwed.store(false);
    notReadSaid.store(0);
    runningDatabase.clear();
}

int32_t SimulatedRunningDay()
{
    return runningDay.load();
}

bool SimulatedDayOwed()
{
    return owedDay.load() != 0 || startOwed.load() != 0;
}

bool SimulatedStartOwed()
{
    return startOwed.load() != 0;
}

void SetOwedDayTakenUpHook(std::function<void(int32_t day)> hook)
{
    OwedDayHook() = std::move(hook);
}

bool TakeUpOwedTradingDay()
{
    if (startOwed.load() != 0) {
        // The start itself, made again on the application's thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [] { TakeUpOwedTradingDay(); }, Qt::QueuedConnection);
            return false;
        }
        if (!OpenDatabase())
            return false;
        RestoreSimulatedDay();
        if (startOwed.load() != 0)
            return false;
        ShowLocalLines();
        return true;
    }
    int32_t day = owedDay.load();
    const int32_t running = runningDay.load();
    if (day != 0 && running != 0 && day <= running) {
        // Taken up already (a start on it): nothing waits for it.
        owedDay.compare_exchange_strong(day, 0);
        return false;
    }
    return day != 0 && TakeUpNewTradingDay(day);
}

bool TakeUpNewTradingDay(int32_t today)
{
    int32_t day = runningDay.load();
    if (day == 0 || today <= day)
        return false;
    // The database and the windows belong to the application's thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        if (!takeUpQueued.exchange(true))
            QMetaObject::invokeMethod(
                app,
                [today] {
                    takeUpQueued.store(false);
                    TakeUpNewTradingDay(today);
                },
                Qt::QueuedConnection);
        return false;
    }
    DatabaseManager* db = OpenDatabase();
    // A turn storing meanwhile (a box's event loop within its store) would be
    // undone by it, or undo this one: the day waits for it to end.
    if (!db || SimulatedTurnRunning()) {
        // Settled in memory alone, the day would never be stored settled:
        // it waits for the database.
        int32_t owed = owedDay.load();
        while (owed < today && !owedDay.compare_exchange_weak(owed, today)) {
        }
        LOG_WARN("The day of %d is not taken up yet: %s", today, db ? "a turn is storing" : "no open database");
        RetryOwedDayLater();
        return false;
    }
    if (DatabaseIdentity(*db) != runningDatabase)
        return false;
    if (!runningDay.compare_exchange_strong(day, today))
        return false;
    int32_t owed = owedDay.load();
    while (owed != 0 && owed <= today && !owedDay.compare_exchange_weak(owed, 0)) {
    }
    // What waited for an owed day takes up the date; the previous closes
    // only a trading day skipped, if any.
    const int32_t tradingDay = DeskDay::OpenDayAtOrBefore(today);
    const int32_t skippedDay = tradingDay > day ? tradingDay : 0;
    const bool wasOwed = owed != 0 && owed <= today;

    AccountManager* accounts = AccountManager::Instance();
    // Everything the take-up acts on is read first: a read that fails leaves
    // the day owed and the lines, orders and stamps as they were, and the
    // take-up is tried again.
    const std::set<int32_t> ids = accounts ? LocalLineAccounts(*accounts) : std::set<int32_t>();
    std::map<int32_t, AccountRead> reads;
    QString failed;
    const SettlementPrices prices(*db, today);
    if (!prices.Whole())
        failed = PricesOf(prices, today);
    for (auto it = ids.begin(); failed.isEmpty() && it != ids.end(); ++it)
        ReadAccount(*db, *it, today, reads[*it], failed);
    FeeMarginStore* rates = FeeMarginStore::Instance();
    // The margins of the new day's rows are what the settled lines take.
    if (failed.isEmpty() && rates && !rates->TakeUpDay(today))
        failed = QStringLiteral("%1的保证金与手续费率").arg(today);
    if (failed.isEmpty() && !SettleUnknownOutcomes(*db))
        failed = kUnknownOutcomes;
    if (!failed.isEmpty()) {
        runningDay.store(day);
        int32_t owedNow = owedDay.load();
        while (owedNow < today && !owedDay.compare_exchange_weak(owedNow, today)) {
        }
        SayTakeUpNotRead(today, failed);
        RetryOwedDayLater();
        return false;
    }
    LOG_INFO("The trading day turned from %d to %d under a running desk: taken up", day, today);
    // This run's fills its saves never stored: the tables lack them, so each
    // is applied again to the stored lines, an earlier day's before the
    // settlement, one of the new day (made while the day was owed) after it.
    // Their records wait for the take-up's store, never written alone.
    HoldWaitingDayRecordsForGroup();
    const std::vector<DayTrade> unstored = UnstoredFills();

    std::vector<ExpiredOrder> expired;
    {
        GroupedDayWrites grouped;
        expired = ExpireWorkingOrdersBefore(today, true);
        ForgetWaitingOrders(expired);
    }
    for (const ExpiredOrder& gone : expired)
        SayExpiredOrder(gone.order, gone.day, gone.releasedFunds, gone.releasedQuantity);

    if (!accounts) {
        LOG_WARN("The day of %d is not settled: no accounts", today);
        if (wasOwed)
            TellOwedDayTakenUp(skippedDay, today);
        return true;
    }
    // The day is settled from the stored lines, as a start settles it: this
    // run's copy may lack what another workstation stored since. Each round
    // computes the turn on a copy of the desk's lines and stores it, with the
    // claim of the day for the accounts it settled, in one transaction; only
    // a stored turn is put in place. An account another workstation claimed
    // meanwhile is read again in the next round; a store that fails leaves
    // the desk as it was and the day owed, to be tried again.
    bool turned = false;
    for (size_t round = 0; round <= ids.size(); ++round) {
        if (round > 0) {
            // Read again: another workstation stored meanwhile.
            reads.clear();
            for (auto it = ids.begin(); failed.isEmpty() && it != ids.end(); ++it)
                ReadAccount(*db, *it, today, reads[*it], failed);
            if (!failed.isEmpty())
                break;
        }
        const ComputedTurn turn =
            ComputeTurn(*accounts, reads, &prices, unstored, today, false, DeskMarks::OfTheEndedDay);
        if (!dayTablesUsable.load()) {
            turned = StoreTurnWithoutDayTables(*accounts, turn, &prices, today, nullptr, !unstored.empty());
            break;
        }
        const TakenUpDayStore stored = StoreTurn(*accounts, turn, &prices, today);
        if (stored == TakenUpDayStore::Stored) {
            turned = true;
            break;
        }
        if (stored == TakenUpDayStore::Failed)
            break;
    }
    if (!turned) {
        runningDay.store(day);
        int32_t owedNow = owedDay.load();
        while (owedNow < today && !owedDay.compare_exchange_weak(owedNow, today)) {
        }
        if (failed.isEmpty())
            SayTakeUpNotDone(today, QStringLiteral("结算未能保存"));
        else
            SayTakeUpNotRead(today, failed);
        RetryOwedDayLater();
        return false;
    }
    // Rows of earlier days go; one left by a failed statement goes next time.
    for (const char* table : {"sim_day_order", "sim_day_error", "sim_day_line", "sim_late_line"})
        Exec(*db, QStringLiteral("delete from %1 where TradeDate<?").arg(QLatin1String(table)), {today});
    // A fill the counter has not answered stays, whoever's it is, until it does.
    Exec(*db, QStringLiteral("delete from sim_day_trade where TradeDate<? and ForCounter<>?"),
         {today, kForCounterWaiting});
    ShowLocalLines();
    if (wasOwed)
        TellOwedDayTakenUp(skippedDay, today);
    return true;
}
