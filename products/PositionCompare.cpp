/*
 * Sets the counter's funds and positions beside the system's own and books corrections for the
 * gap. AccountManager holds both sides: the Send functions ask the counter for its figures, and
 * the Collect functions copy both sides and merge them into rows by key. CorrectFund acts only
 * when CorrectionRefusedText returns an empty text, which takes a counter line for the account
 * and, except for stock funds, equal known settlement days. A fund correction is sent to the
 * server, written to other_fund and announced through SysInfo; a position correction is sent and
 * announced.
 */
#include "products/PositionCompare.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"
#include "net/ApplicationOTC_Client.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeNames.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

// The statement names no columns, so the order of the values here must match the column order of
// other_fund. The amount is written with two decimals.
QString OtherFundRow::InsertSql() const
{
    return QStringLiteral("insert into other_fund values ('") + QString::number(Date) + QStringLiteral("','") +
           QString::number(Account) + QStringLiteral("',") + SqlLiteral(AccountTypeName) + QLatin1Char(',') +
           SqlLiteral(Kind) + QLatin1Char(',') + SqlQuotedNumber(Amount, 2) + QLatin1Char(',') + SqlLiteral(Remark) +
           QStringLiteral(");");
}

// The sign moves into Kind and the amount is stored without it: -250.5 becomes 红冲 with 250.5, and
// 250.5 becomes 蓝补 with the same amount.
OtherFundRow OtherFundRow::ForCorrection(int32_t date, int32_t account, const QString& typeName, double x)
{
    OtherFundRow row;
    row.Date = date;
    row.Account = account;
    row.AccountTypeName = typeName;
    row.Kind = x > 0 ? QStringLiteral("蓝补") : QStringLiteral("红冲");
    row.Amount = x > 0 ? x : -x;
    row.Remark = QStringLiteral("开盘对账");
    return row;
}

// Stock funds are exempt from the day check. For the others a day of 0 or less on either side
// gives Unknown, tested before the comparison so that two missing days never count as SameDay.
FundCompareRow::Settled FundCompareRow::Settlement() const
{
    if (kind == AT_Stock)
        return Settled::NotSettled;
    if (counterSettled <= 0 || systemSettled <= 0)
        return Settled::Unknown;
    return counterSettled == systemSettled ? Settled::SameDay : Settled::Apart;
}

namespace PositionCompare {

namespace {

// The close the counter says the account's lines settled at (its fund reply's
// SettledDay, never the line's day); 0 when it said none.
int32_t CounterSettledDay(int32_t account, uint8_t kind)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return 0;
    std::vector<Fund> funds;
    store->CounterAccounts().CopyFunds(funds);
    // The first line matching both account and kind decides; without a match the result is the
    // same 0 as for a day not given.
    for (const Fund& f : funds)
        if (f.Account == account && f.AccountType == kind)
            return f.SettledDay;
    return 0;
}

// 持仓盈亏 of a fund: what its marks add to 静态权益 and 平仓盈亏. A stock
// fund compares by its balance and has none.
double FloatingOf(const Fund& f)
{
    // With a balance of 1,000 and a dynamic equity of 1,050 the floating part is 50.
    return f.AccountType == AT_Stock ? 0.0 : f.DynamicEquity - f.Balance;
}

} // namespace

// Appends to out without clearing it. Rows come out ordered by account, then kind, because the map
// is keyed that way. An account known to one side only still gets a row, with 0 for the other
// side's balance.
void CollectFunds(std::vector<FundCompareRow>& out)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return;
    std::vector<Fund> counter, local;
    store->CounterAccounts().CopyFunds(counter);
    store->LocalAccounts().CopyFunds(local);
    // Each side's 静态权益 and 平仓盈亏 (the stock balance), apart from the marks.
    struct Sides
    {
        FundCompareRow row;
        double counterBalance = 0;
        double systemBalance = 0;
    };
    std::map<std::pair<int32_t, uint8_t>, Sides> rows;
    // Finds the pair's entry or creates one with just its key fields set, so either side may be
    // the first to mention an account. Map references stay valid when later entries are inserted.
    auto sidesOf = [&rows](const Fund& f) -> Sides& {
        auto found = rows.find({f.Account, f.AccountType});
        if (found == rows.end()) {
            Sides sides;
            sides.row.account = f.Account;
            sides.row.kind = f.AccountType;
            found = rows.emplace(std::make_pair(f.Account, f.AccountType), sides).first;
        }
        return found->second;
    };
    for (const Fund& f : counter) {
        // Counter lines with a zero balance open no row of their own; the system side can still
        // open one for that account.
        if (!IsNonZero(f.Balance))
            continue;
        Sides& sides = sidesOf(f);
        sides.counterBalance = f.Balance;
        sides.row.counterFloating = FloatingOf(f);
        sides.row.counterSettled = f.SettledDay;
    }
    for (const Fund& f : local) {
        Sides& sides = sidesOf(f);
        // System funds of the same account and kind are summed, while a counter line is assigned
        // above.
        sides.systemBalance += f.Balance;
        // Shown as 104 shows it; the sides still compare at the counter's marks.
        sides.row.systemFloating += FundHoldingPL(f, store->ReadDayFigures(f.Account, f.AccountType));
        sides.row.systemSettled = SettledDayOf(f.Account);
    }
    // Both marked at the counter's prices: what is left is no mark.
    for (auto& entry : rows) {
        FundCompareRow& row = entry.second.row;
        // The counter's floating part is added to both sides, so it cancels out of the difference.
        // With balances of 1,000 and 980 and a counter floating of 50, the row shows 1,050 against
        // 1,030 and a difference of 20. The system's own floating is kept for display and never
        // enters the comparison.
        row.counter = entry.second.counterBalance + row.counterFloating;
        row.system = entry.second.systemBalance + row.counterFloating;
        row.difference = entry.second.counterBalance - entry.second.systemBalance;
        out.push_back(row);
    }
}

// Appends one row per account, instrument and slot, in that order; the slot in the key keeps
// holdings in different slots of one instrument apart. The difference is counter minus system.
void CollectPositions(std::vector<PositionCompareRow>& out)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return;
    std::vector<Position1> counter, local;
    store->CounterAccounts().CopyPositions(counter);
    store->LocalAccounts().CopyPositions(local);
    using Key = std::tuple<int32_t, INSTRUMENT, uint8_t>;
    std::map<Key, PositionCompareRow> rows;
    auto rowOf = [](const Position1& p) {
        PositionCompareRow row;
        row.instrument = p.Instrument;
        row.account = p.Account;
        row.slot = p.Slot;
        return row;
    };
    for (const Position1& p : counter) {
        if (p.Total == 0)
            continue;
        PositionCompareRow row = rowOf(p);
        row.counter = p.Total;
        rows.emplace(Key{p.Account, p.Instrument, p.Slot}, row);
    }
    for (const Position1& p : local) {
        auto found = rows.find(Key{p.Account, p.Instrument, p.Slot});
        if (found == rows.end())
            found = rows.emplace(Key{p.Account, p.Instrument, p.Slot}, rowOf(p)).first;
        // System lines with the same key add up: 3 and 2 against a counter total of 4 give a
        // difference of -1. Zero totals are not skipped on this side, so a flat system position
        // still has a row.
        found->second.system += p.Total;
    }
    for (auto& entry : rows) {
        entry.second.difference = entry.second.counter - entry.second.system;
        out.push_back(entry.second);
    }
}

// Funds and positions take two requests per account, one for each value of the second argument.
// Selectors other than 1, 2 and 5 send nothing, and neither does a call without a client.
void SendCounterRequest(int selector, int32_t account)
{
    ApplicationOTC_Client* client = ApplicationOTC_Client::Current();
    if (!client)
        return;
    switch (selector) {
    case 1:
        client->QueryCounterFunds(account, 0);
        client->QueryCounterFunds(account, 1);
        break;
    case 2:
        client->QueryCounterPositions(account, 0);
        client->QueryCounterPositions(account, 1);
        break;
    case 5:
        client->QueryCounterAccount(account);
        break;
    default:
        break;
    }
}

QueryResult SendCounterQueries(int selector)
{
    // The checks run in this order, so the caller learns the first obstacle: no store, no
    // connection, then no accounts. Nothing is sent unless all three pass.
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return QueryResult::NoStore;
    ApplicationOTC_Client* client = ApplicationOTC_Client::Current();
    if (!client || !client->IsConnected())
        return QueryResult::NotConnected;
    std::vector<Fund> funds;
    store->LocalAccounts().CopyFunds(funds);
    // An account can have several funds, one per kind; the set makes sure it is asked for once.
    std::set<int32_t> accounts;
    for (const Fund& f : funds)
        accounts.insert(f.Account);
    if (accounts.empty())
        return QueryResult::NoAccounts;
    for (int32_t account : accounts)
        SendCounterRequest(selector, account);
    // Says that the requests were made, not that the counter has answered; the Collect functions
    // show whatever counter data the store holds when they are called.
    return QueryResult::Sent;
}

// Uses the same limit as Settlement, so a day that counts as unknown there also reads as unknown
// in the message.
QString SettledDayText(int32_t day)
{
    return day > 0 ? QString::number(day) : QStringLiteral("结算日未知");
}

namespace {

// Whether the counter answered with any line of the account: a side it never
// replied for reads 0 in the table, which is no figure of the counter's.
bool CounterHoldsAccount(int32_t account, int kind)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return false;
    std::vector<Fund> funds;
    store->CounterAccounts().CopyFunds(funds);
    for (const Fund& f : funds)
        if (f.Account == account && (kind < 0 || f.AccountType == kind))
            return true;
    if (kind >= 0)
        return false;
    std::vector<Position1> positions;
    store->CounterAccounts().CopyPositions(positions);
    for (const Position1& p : positions)
        if (p.Account == account)
            return true;
    return false;
}

// The argument what names the missing data and refused the adjustment being turned down. Both are
// filled in by one arg call, so a percent sign inside the first text is not taken for a
// placeholder.
QString NotAtTheCounterText(int32_t account, const QString& what, const QString& refused)
{
    return QStringLiteral("柜台未返回账户%1的%2（柜台无此账户，或尚未查询），不作%3调整；请先查询柜台，柜台返回该账户后再核对。")
        .arg(account)
        .arg(what, refused);
}

} // namespace

// An empty result means the correction may go ahead; otherwise it is the text to show the user.
// The counter line is checked first, since without one there is no settlement day to compare.
QString CorrectionRefusedText(int32_t account, const QString& typeName)
{
    if (!CounterHoldsAccount(account, AccountTypeOfName(typeName)))
        return NotAtTheCounterText(account, typeName + QStringLiteral("资金"), QStringLiteral("资金"));
    // A scratch row with just the fields Settlement reads, so the rule here is the same one the
    // comparison rows use. The days are read afresh from the store, not taken from a table on
    // screen.
    FundCompareRow row;
    row.account = account;
    row.kind = static_cast<uint8_t>(AccountTypeOfName(typeName));
    row.counterSettled = CounterSettledDay(account, row.kind);
    row.systemSettled = SettledDayOf(account);
    const FundCompareRow::Settled settled = row.Settlement();
    if (settled == FundCompareRow::Settled::Unknown) {
        return QStringLiteral("账户%1%2：柜台%3，系统%4。无法判断两边是否结算至同一日，差值可能含一方未做的结算，"
                              "不作资金调整；请查询柜台资金，两边结算日均已知且一致时再核对。")
            .arg(account)
            .arg(typeName)
            .arg(SettledDayText(row.counterSettled))
            .arg(SettledDayText(row.systemSettled));
    }
    // SameDay and NotSettled both pass, the second being how stock funds skip the day rule.
    if (settled != FundCompareRow::Settled::Apart)
        return QString();
    return QStringLiteral("账户%1%2：柜台已结算至%3，系统结算至%4。两边结算日不同，差值含一方未做的结算，"
                          "不作资金调整；请同步日行情后重新登录，两边结算日一致时再核对。")
        .arg(account)
        .arg(typeName)
        .arg(row.counterSettled)
        .arg(row.systemSettled);
}

// The sign does not matter: 0.004 and -0.004 are no difference, 0.01 and -0.01 are.
bool IsFundDifference(double difference)
{
    // What rounds to 0.00 on screen is none.
    return std::abs(difference) >= 0.005;
}

FundDifferenceColour FundDifferenceColourOf(double difference)
{
    // By the figure shown: 1,000.00 made of binary noise is no more than 1,000.
    const double shown = std::round(difference * 100.0) / 100.0;
    if (shown > 1000.0)
        return FundDifferenceColour::Red;
    if (shown < -1000.0)
        return FundDifferenceColour::Green;
    return FundDifferenceColour::None;
}

// The amount x is the change to apply, not the new balance. False means refused, and only then is
// the reason written to refused, which may be null. A difference too small to show returns true
// before the refusal check is even made.
bool CorrectFund(int32_t account, const QString& typeName, double x, QString* refused)
{
    if (!IsFundDifference(x))
        return true;  // nothing to correct: never a movement of 0.00
    // Asked before anything is sent or written, so a refusal leaves no trace but the log line.
    const QString reason = CorrectionRefusedText(account, typeName);
    if (!reason.isEmpty()) {
        LOG_WARN("Fund correction of %.2f for account %d refused: %s", x, account, reason.toUtf8().constData());
        if (refused)
            *refused = reason;
        return false;
    }
    Fund fund;
    fund.Account = account;
    fund.AccountType = static_cast<uint8_t>(AccountTypeOfName(typeName));
    // All three amounts carry the signed change; only the database row splits it into kind and
    // absolute amount.
    fund.InitialEquity = fund.Balance = fund.Available = x;
    if (ApplicationOTC_Client* client = ApplicationOTC_Client::Current())
        client->SendFund(fund);
    const OtherFundRow row = OtherFundRow::ForCorrection(GetToday(), account, typeName, x);
    if (DatabaseManager* db = GetDatabase()) {
        db->Exec(row.InsertSql());
    } else {
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
    }
    // Held in a named variable because constData points into it, and a temporary would be gone
    // before the notice is posted.
    const QByteArray text = ToLocal8(QString::asprintf("账户%d资金变动%.2f元", account, x));
    SysInfo info(2, 5, text.constData());
    info.Level = 2;
    SysInfo::Post(info);
    return true;
}

// Any fund or position line from the counter is enough, because an account without holdings may
// return funds alone. Settlement days play no part for positions.
QString PositionCorrectionRefusedText(int32_t account)
{
    if (CounterHoldsAccount(account, -1))
        return QString();
    return NotAtTheCounterText(account, QStringLiteral("资金与持仓"), QStringLiteral("持仓"));
}

// The refusal check is a separate call, PositionCorrectionRefusedText, and is not repeated here.
// Unlike CorrectFund this writes no database row and returns no result.
void CorrectPosition(int32_t account, const QString& slotName, const QString& code, int32_t q)
{
    Position1 position;
    position.Slot = static_cast<uint8_t>(PositionSlotOfName(slotName));
    position.Account = account;
    position.Instrument = InstrumentIdOfQString(code);
    // Total and available get the same signed quantity, which the notice below words as a change
    // in the position.
    position.Total = position.Available = q;
    if (ApplicationOTC_Client* client = ApplicationOTC_Client::Current())
        client->SendPosition(position);
    const QByteArray text = ToLocal8(QString::asprintf("账户%d仓位变动%d", account, q));
    SysInfo info(2, 5, text.constData());
    info.Level = 2;
    SysInfo::Post(info);
}

} // namespace PositionCompare
