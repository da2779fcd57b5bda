#include "products/PositionCompare.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"
#include "net/ApplicationOTC_Client.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeNames.h"

#include <cstdio>
#include <map>
#include <set>
#include <tuple>

QString OtherFundRow::InsertSql() const
{
    return QStringLiteral("insert into other_fund values ('") + QString::number(Date) + QStringLiteral("','") +
           QString::number(Account) + QStringLiteral("',") + SqlLiteral(AccountTypeName) + QLatin1Char(',') +
           SqlLiteral(Kind) + QLatin1Char(',') + SqlQuotedNumber(Amount, 2) + QLatin1Char(',') + SqlLiteral(Remark) +
           QStringLiteral(");");
}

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

namespace PositionCompare {

namespace {

// Stock funds compare by balance, the others by dynamic equity.
double ComparedAmount(const Fund& f)
{
    return f.AccountType == AT_Stock ? f.Balance : f.DynamicEquity;
}

} // namespace

void CollectFunds(std::vector<FundCompareRow>& out)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return;
    std::vector<Fund> counter, local;
    store->CounterAccounts().CopyFunds(counter);
    store->LocalAccounts().CopyFunds(local);
    std::map<std::pair<int32_t, uint8_t>, FundCompareRow> rows;
    for (const Fund& f : counter) {
        if (!IsNonZero(f.Balance))
            continue;
        FundCompareRow row;
        row.account = f.Account;
        row.kind = f.AccountType;
        row.counter = ComparedAmount(f);
        rows.emplace(std::make_pair(f.Account, f.AccountType), row);
    }
    for (const Fund& f : local) {
        auto found = rows.find({f.Account, f.AccountType});
        if (found == rows.end()) {
            FundCompareRow row;
            row.account = f.Account;
            row.kind = f.AccountType;
            found = rows.emplace(std::make_pair(f.Account, f.AccountType), row).first;
        }
        found->second.system += ComparedAmount(f);
    }
    for (auto& entry : rows) {
        entry.second.difference = entry.second.counter - entry.second.system;
        out.push_back(entry.second);
    }
}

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
        found->second.system += p.Total;
    }
    for (auto& entry : rows) {
        entry.second.difference = entry.second.counter - entry.second.system;
        out.push_back(entry.second);
    }
}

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
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return QueryResult::NoStore;
    ApplicationOTC_Client* client = ApplicationOTC_Client::Current();
    if (!client || !client->IsConnected())
        return QueryResult::NotConnected;
    std::vector<Fund> funds;
    store->LocalAccounts().CopyFunds(funds);
    std::set<int32_t> accounts;
    for (const Fund& f : funds)
        accounts.insert(f.Account);
    if (accounts.empty())
        return QueryResult::NoAccounts;
    for (int32_t account : accounts)
        SendCounterRequest(selector, account);
    return QueryResult::Sent;
}

void CorrectFund(int32_t account, const QString& typeName, double x)
{
    Fund fund;
    fund.Account = account;
    fund.AccountType = static_cast<uint8_t>(AccountTypeOfName(typeName));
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
    const QByteArray text = ToLocal8(QString::asprintf("账户%d资金变动%.2f元", account, x));
    SysInfo info(2, 5, text.constData());
    info.Level = 2;
    SysInfo::Post(info);
}

void CorrectPosition(int32_t account, const QString& slotName, const QString& code, int32_t q)
{
    Position1 position;
    position.Slot = static_cast<uint8_t>(PositionSlotOfName(slotName));
    position.Account = account;
    position.Instrument = InstrumentIdOfQString(code);
    position.Total = position.Available = q;
    if (ApplicationOTC_Client* client = ApplicationOTC_Client::Current())
        client->SendPosition(position);
    const QByteArray text = ToLocal8(QString::asprintf("账户%d仓位变动%d", account, q));
    SysInfo info(2, 5, text.constData());
    info.Level = 2;
    SysInfo::Post(info);
}

} // namespace PositionCompare
