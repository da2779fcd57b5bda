/*
 * Sets up the funds, orders and exchange handlers that trading tests run on. The handlers
 * installed by the constructor record an order and file it in the fixture's own store;
 * UseRealDispatch() replaces them with ones that pass records on through OTCClient and the funds
 * panel target. Both sets capture the fixture, so they must not outlive it.
 */
#include "DeskFixture.h"

#include "AccountLines.h"

#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "stores/SimulatedExchange.h"

namespace DeskTest {

Fund MakeFund(int32_t account, uint8_t kind, double amount)
{
    Fund fund;
    fund.Account = account;
    fund.AccountType = kind;
    fund.InitialEquity = amount;
    fund.Balance = amount;
    fund.Available = amount;
    fund.DynamicEquity = amount;
    return fund;
}

Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price, int32_t quantity)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = instrument;
    order.Direction = direction;
    order.Offset = offset;
    order.Price = price;
    order.Quantity = quantity;
    return order;
}

Desk::Desk()
{
    accounts.LocalAccounts().AddFund(MakeFund(kAccount, AT_Stock, 1000000.0));
    accounts.LocalAccounts().AddFund(MakeFund(kAccount, AT_Futures, 2000000.0));
    ExchangeHandlers handlers;
    handlers.order = [this](const Order& order) {
        submitted.push_back(order);
        orders.UpdateOrder(order);
    };
    InstallExchangeHandlers(handlers);
}

Desk::~Desk()
{
    // Runs before the members are destroyed, since the installed handlers write to `submitted` and
    // `orders`.
    ResetExchangeHandlers();
    // The process-wide pointer is cleared while `ticks` still owns the store, and left alone if
    // UseTickStore() was not called.
    if (ticks)
        TickStore::SetInstance(nullptr);
}

void Desk::UseRealDispatch()
{
    // This state is static, so it would otherwise carry over from an earlier test.
    OTCClient::ClearHandledTrades();
    ExchangeHandlers handlers;
    handlers.order = [this](const Order& order) {
        submitted.push_back(order);
        OTCClient::HandleOrder(order);
    };
    handlers.trade = &OTCClient::HandleTrade;
    handlers.orderError = &OTCClient::HandleOrderError;
    handlers.fund = [](Fund* fund) { DispatchTargets::FundsPanel().Call(fund); };
    handlers.position = &OTCClient::HandlePositionChanged;
    InstallExchangeHandlers(handlers);
}

void Desk::UseTickStore()
{
    ticks = std::make_unique<TickStore>();
    TickStore::SetInstance(ticks.get());
}

Fund Desk::FundOf(uint8_t kind)
{
    return AccountLines::FundOf(accounts, kAccount, kind);
}

Position1 Desk::PositionOf(INSTRUMENT instrument, uint8_t slot)
{
    return AccountLines::PositionOf(accounts, kAccount, instrument, slot);
}

Order Desk::StoredOrder(ORDER_ID id)
{
    Order order;
    orders.CopyOrder(id, order);
    return order;
}

} // namespace DeskTest
