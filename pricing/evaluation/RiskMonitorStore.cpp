/*
 * Keeps a net view of what each trading account holds and works out how large each holding is
 * against its account. LoadAccounts fills the account map, and Recalculate then nets positions,
 * sums cash, values the holdings and finally derives the shares. CollectRows and
 * GetAccountHoldings only sort and hand out what the last Recalculate left, so they show zeros
 * until it has run. The pointers they return belong to the account entries and dangle once
 * LoadAccounts replaces those entries.
 */
#include "pricing/evaluation/RiskMonitorStore.h"

#include "app/Facade.h"
#include "app/records/ProductInfoRow.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "stores/AccountManager.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Largest share first. A share that is not a number (an account total of 0)
// sorts last, so the order stays a strict weak order.
bool LargerShare(const Holding* a, const Holding* b)
{
    const double x = std::isnan(a->share) ? -std::numeric_limits<double>::infinity() : a->share;
    const double y = std::isnan(b->share) ? -std::numeric_limits<double>::infinity() : b->share;
    return x > y;
}

void SortedHoldings(const MonitorAccount& entry, std::vector<Holding*>& out)
{
    // Callers may pass a vector that already has elements, so only the tail appended here is
    // sorted.
    const size_t first = out.size();
    for (const auto& holding : entry.holdings)
        out.push_back(holding.second.get());
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), LargerShare);
}

bool Usable(double price)
{
    // Zero, negative, infinite and NaN prices all fail, which sends HoldingPrice on to its next
    // source.
    return std::isfinite(price) && price > 0;
}

// The last trade, else the previous close (the tick's, else the stored
// previous day's); NaN when none. A tick the market has not set up carries
// no price: without a close the holding keeps its last value.
double HoldingPrice(const TickStore* ticks, INSTRUMENT instrument)
{
    Tick tick;
    if (ticks && ticks->Get(instrument, tick) && tick.Status != 255) {
        if (Usable(tick.Last))
            return tick.Last;
        if (Usable(tick.PreClose))
            return tick.PreClose;
    }
    // The shared pointer keeps the store alive while the quote found in it is being read.
    if (const std::shared_ptr<const PrevDayQuoteStore> closes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* close = closes->Find(instrument))
            if (Usable(close->Close))
                return close->Close;
    return std::numeric_limits<double>::quiet_NaN();
}

// The name comes from the first row whose BookAccount matches; a failed load or no match gives an
// empty string.
QString ProductNameOfAccount(int account)
{
    ProductInfoTable products;
    const QString sql = QLatin1String("select * from ") + QLatin1String("product_info") + QLatin1String(" ")
                        + BuildWhereClause({QString::number(account)}, {QStringLiteral("BookAccount")})
                        + QLatin1String(";");
    if (!products.LoadSql(sql) || products.empty())
        return QString();
    return products.front().ProductName;
}

} // namespace

RiskMonitorStore& RiskMonitorStore::Instance()
{
    static RiskMonitorStore store;
    return store;
}

void RiskMonitorStore::LoadAccounts()
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return;
    std::vector<TradeAccount*> tradeAccounts;
    store->LocalAccounts().GetTradeAccounts(tradeAccounts);
    for (TradeAccount* tradeAccount : tradeAccounts) {
        auto entry = std::make_unique<MonitorAccount>();
        entry->account = tradeAccount->Id();
        entry->tradeAccount = tradeAccount;
        entry->name = ProductNameOfAccount(entry->account);
        // Assigning over an existing id frees the old entry together with its holdings. The new
        // one has no holdings and a zero total until Recalculate runs.
        accounts[entry->account] = std::move(entry);
    }
}

void RiskMonitorStore::Recalculate()
{
    // Quantities and totals are accumulated with += and -= below, so they must restart at zero or
    // each run would add to the last. Value is left alone because a holding without a price keeps
    // its previous one.
    for (auto& entry : accounts) {
        entry.second->total = 0;
        for (auto& holding : entry.second->holdings)
            holding.second->netQuantity = 0;
    }

    for (auto& item : accounts) {
        MonitorAccount& entry = *item.second;
        if (!entry.tradeAccount)
            continue;
        std::vector<Position1> positions;
        entry.tradeAccount->CopyPositions(positions);
        for (const Position1& position : positions) {
            // Positions of one instrument share a single Holding, created when first met: a long
            // 500 and a short 200 net to 300, and a short alone goes negative.
            std::unique_ptr<Holding>& holding = entry.holdings[position.Instrument];
            if (!holding) {
                holding = std::make_unique<Holding>();
                holding->account = entry.account;
                holding->instrument = position.Instrument;
            }
            if (IsLongSlot(position.Slot))
                holding->netQuantity += position.Total;
            else
                holding->netQuantity -= position.Total;
        }
        std::vector<Fund> funds;
        entry.tradeAccount->CopyFunds(funds);
        for (const Fund& fund : funds)
            if (fund.AccountType == 0 || fund.AccountType == 1)
                entry.total += fund.Balance;
    }

    const SecuInfoManager* securities = GetSecuInfoManager();
    TickStore* ticks = TickStore::Instance();
    for (auto& item : accounts) {
        MonitorAccount& entry = *item.second;
        for (auto& pair : entry.holdings) {
            Holding& holding = *pair.second;
            const SecuInfo* security = securities ? securities->Find(holding.instrument) : nullptr;
            if (!security) {
                LOG_ERROR("NOT secu info for %lld", static_cast<long long>(holding.instrument));
                continue;
            }
            // A repo needs no price: a net quantity of 50 is valued at 5000. Other instruments are
            // subscribed once across all accounts, and a subscription that does not return a
            // positive number is tried again on the next run.
            if (IsRepo(holding.instrument)) {
                holding.value = static_cast<double>(holding.netQuantity) * 100;
            } else {
                // Held stocks have no ticks until a window asks for them.
                if (!subscribed.count(holding.instrument) && SubscribeTick(holding.instrument) > 0)
                    subscribed.insert(holding.instrument);
                const double price = HoldingPrice(ticks, holding.instrument);
                if (std::isnan(price)) {
                    LOG_ERROR("NOT price for %s", GetSecuCodeText(holding.instrument));
                } else {
                    // Without class data the multiplier is 1. A net -2 at a price of 10 with
                    // multiplier 100 gives -2000, so short holdings have negative values.
                    const int multiplier = security->Class ? security->Class->Multiplier : 1;
                    holding.value = static_cast<double>(holding.netQuantity) * price * multiplier;
                }
            }
            // Other security classes get a value and a share but do not enter the total, so a
            // share can exceed 1.
            if (security->SecurityClass == SECU_FUND || security->SecurityClass == SECU_STOCK)
                entry.total += holding.value;
        }
    }

    // Shares need a separate pass because the total is complete only after the account's last
    // holding is valued. A value of -3000 against a total of 12000 gives 0.25.
    for (auto& item : accounts) {
        MonitorAccount& entry = *item.second;
        for (auto& pair : entry.holdings)
            pair.second->share = std::fabs(pair.second->value / entry.total);
    }
}

void RiskMonitorStore::CollectRows(std::vector<MonitorRow>& out)
{
    // Rows are appended to out in the map's unspecified order. An account with three holdings
    // leaves the last two slots null.
    for (auto& item : accounts) {
        const MonitorAccount& entry = *item.second;
        std::vector<Holding*> sorted;
        SortedHoldings(entry, sorted);
        MonitorRow row;
        row.account = entry.account;
        row.name = entry.name;
        row.total = entry.total;
        for (size_t i = 0; i < sorted.size() && i < 5; ++i)
            row.holdings[i] = sorted[i];
        out.push_back(row);
    }
}

void RiskMonitorStore::GetAccountHoldings(int account, std::vector<Holding*>& out)
{
    const auto it = accounts.find(account);
    if (it == accounts.end()) {
        LOG_ERROR("严重错误：试图获取未初始化的账户详情:%d。", account);
        return;
    }
    SortedHoldings(*it->second, out);
}

MonitorAccount* RiskMonitorStore::FindAccount(int account)
{
    // Using find rather than operator[] keeps an unknown id from inserting a null entry, which the
    // loops above would dereference.
    const auto it = accounts.find(account);
    return it == accounts.end() ? nullptr : it->second.get();
}
