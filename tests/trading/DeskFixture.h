#pragma once

#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "stores/TickStore.h"

#include <memory>

#include <vector>

namespace DeskTest {

constexpr int32_t kAccount = 10001;

Fund MakeFund(int32_t account, uint8_t kind, double amount);
Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price, int32_t quantity);

// A trading day without a server: securities, an order store, an account store
// with a stock and a futures fund of account 10001, and the local book filing
// into the stores. Orders the book accepted are recorded.
class Desk
{
public:
    Desk();
    ~Desk();

    // The local book hands its records to the server-message handlers, as in
    // the running program, so the views registered as targets see them.
    void UseRealDispatch();
    // A tick store of the fixture's own, as the process's.
    void UseTickStore();

    Fund FundOf(uint8_t kind);
    Position1 PositionOf(INSTRUMENT instrument, uint8_t slot);
    Order StoredOrder(ORDER_ID id);

    FreshStart start;
    TradingTest::Securities securities;
    OrderStore orders;
    AccountManager accounts{QString(), false};
    std::unique_ptr<TickStore> ticks;
    std::vector<Order> submitted;  // every order the book handed on, in order
};

} // namespace DeskTest
