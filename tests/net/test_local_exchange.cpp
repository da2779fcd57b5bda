/*
 * Checks that orders and fills made locally, without a server link, reach the windows, the engines
 * and the account books through the dispatch that also serves the server's pushes. The fixture
 * sets up one stock, a fund and a working directory of its own, then starts order numbering
 * afresh. One test submits an order, fills it and repeats the fill; the other removes the
 * application object first and finds the order only in the store.
 */
#include "ClientTestSupport.h"

#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace ClientTest;

namespace {

constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr int32_t kAccount = 10001;

// The application object with the dispatch as the local exchange's handlers:
// no server link, a security table, a stock fund, and a working directory of
// its own for the start counter file.
class LocalExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // Done after the directory change, since the start counter file belongs to the working
        // directory. The fixed numbers expected below, order 1 and trade 900000001, rely on this
        // fresh start.
        ResetOrderNumberingForTests();
        env.reset(new ClientEnv(ClientOptions{}));
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        securities.LoadBuiltinClasses();
        SecuInfo pufa;
        pufa.Id = kPufa;
        std::strcpy(pufa.Code, "600000");
        pufa.SecurityClass = SECU_STOCK;
        pufa.Market = MARKET_SSE;
        // The lookup needs the built-in classes loaded above.
        pufa.Class = securities.FindClass(SECU_TYPE_STOCK);
        securities.AddSecuInfo(pufa);
        // Kept for TearDown, because the manager installed next is a member of this fixture and
        // dies with it.
        previousSecurities = GetSecuInfoManager();
        InstallSecuInfoManager(&securities);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Stock;
        fund.Balance = fund.Available = fund.InitialEquity = 100000.0;
        AccountManager::Instance()->LocalAccounts().SetFund(fund);
    }
    void TearDown() override
    {
        InstallSecuInfoManager(previousSecurities);
        env.reset();
        ResetOrderNumberingForTests();
        // Leaves the temporary directory before the destructor of dir removes it.
        QDir::setCurrent(saved);
    }

    // Gives 0 when there is no position yet, so a missing position and an empty one look the same
    // to the caller.
    int32_t Total()
    {
        AccountMap& local = AccountManager::Instance()->LocalAccounts();
        Position1* position = local.GetOrCreate(kAccount)->FindPosition(kPufa, PS_Stock);
        return position ? local.Read(*position).Total : 0;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives all the
    // others.
    QTemporaryDir dir;
    QString saved;
    TargetRecorder targets;
    ScopedEngines engines;
    SecuInfoManager securities;
    SecuInfoManager* previousSecurities = nullptr;
    std::unique_ptr<ClientEnv> env;
};

} // namespace

TEST_F(LocalExchange, OrdersAndFillsTakeTheRoadOfTheServersPushes)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = kPufa;
    order.Direction = Side_Buy;
    order.Offset = OF_Open;
    order.Price = 10.0;
    order.Quantity = 100;
    SubmitOrder(order);
    // Number and status are written back into the caller's order before SubmitOrder returns; the
    // windows are told separately, hence the waits below.
    EXPECT_EQ(order.OrderId, 1);
    EXPECT_EQ(order.Status, OS_Reported);

    ASSERT_TRUE(targets.WaitFor("orders"));
    // The windows receive the address of the order held in the store, not of the local variable
    // above.
    EXPECT_EQ(targets.Of("orders")[0].pointer, OrderStore::Instance()->FindOrder(1));
    ASSERT_TRUE(targets.WaitFor("funds"));
    EXPECT_EQ(targets.Of("funds")[0].pointer, AccountManager::Instance()->LocalAccounts().FindFund(kAccount, AT_Stock));
    ASSERT_TRUE(targets.WaitFor("positions"));
    EXPECT_EQ(engines.algo.orders.load(), 1);
    EXPECT_EQ(engines.desk.orders.load(), 1);

    // Fills the whole order in one trade of 100, which brings the position from nothing to 100.
    MockOrderSuccess(order);
    ASSERT_TRUE(targets.WaitFor("deals"));
    EXPECT_EQ(engines.algo.trades.load(), 1);
    EXPECT_EQ(engines.risk.trades.load(), 1);
    OrderEntryCopy entry;
    ASSERT_TRUE(OrderStore::Instance()->CopyEntry(1, entry));
    EXPECT_EQ(entry.order.Status, OS_Filled);
    ASSERT_EQ(entry.trades.size(), 1u);
    EXPECT_EQ(entry.trades[0].TradeNo, 900000001);
    EXPECT_EQ(Total(), 100);

    // The same fill once more (a manual deal of that number): the dispatch
    // refuses it, and neither the books nor the engines count it twice.
    ApplyManualTrade(entry.trades[0]);
    EXPECT_EQ(Total(), 100);
    EXPECT_EQ(engines.algo.trades.load(), 1);
    EXPECT_EQ(targets.Of("deals").size(), 1u);
}

TEST_F(LocalExchange, TheHandlersGoWithTheApplicationObject)
{
    env.reset();
    Order order;
    order.Account = kAccount;
    order.Instrument = kPufa;
    order.Price = 10.0;
    order.Quantity = 1;
    OrderStore own;  // the defaults file orders in the store, nothing reaches the windows
    MockSubmitOrder(order);
    EXPECT_NE(own.FindOrder(order.OrderId), nullptr);
    // The fixture's recorders are still in place, so their silence shows that nothing was
    // dispatched.
    EXPECT_TRUE(targets.Of("orders").empty());
    EXPECT_EQ(engines.algo.orders.load(), 0);
}
