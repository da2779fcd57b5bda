#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class TradeAccount;
using INSTRUMENT = int64_t;

// One net holding of an account.
struct Holding
{
    int account = 0;
    INSTRUMENT instrument = 0;
    int32_t netQuantity = 0;
    double value = 0;
    double share = 0;  // |value / account total|
};

struct MonitorAccount
{
    int account = 0;
    QString name;       // ProductName of the account's product, empty when none
    double total = 0;   // cash plus fund and stock holdings
    TradeAccount* tradeAccount = nullptr;
    std::unordered_map<INSTRUMENT, std::unique_ptr<Holding>> holdings;
};

// One display row: the account and its five largest holdings by share
// (empty slots null).
struct MonitorRow
{
    int account = 0;
    QString name;
    double total = 0;
    Holding* holdings[5] = {};
};

// The net holdings of every trading account of the logged-in user, valued at
// the last prices (the previous close before a first trade), with each holding's share of its account's cash plus fund
// and stock holdings. GUI thread only: no locks of its own (the account and
// tick stores are read through their copying readers).
class RiskMonitorStore
{
public:
    RiskMonitorStore() = default;
    RiskMonitorStore(const RiskMonitorStore&) = delete;
    RiskMonitorStore& operator=(const RiskMonitorStore&) = delete;

    // The process-wide store of the risk monitor.
    static RiskMonitorStore& Instance();

    // One entry per trading account (ids 10001 and above) of the account
    // store, named after its product; a second load replaces the entries.
    void LoadAccounts();
    void Recalculate();
    void CollectRows(std::vector<MonitorRow>& out);
    // Every holding of the account, largest share first; an account the
    // store does not hold is logged and leaves out unchanged.
    void GetAccountHoldings(int account, std::vector<Holding*>& out);

    MonitorAccount* FindAccount(int account);
    size_t AccountCount() const { return accounts.size(); }

private:
    std::unordered_map<int, std::unique_ptr<MonitorAccount>> accounts;
    std::set<INSTRUMENT> subscribed;
};
