// The notice a start gives of a working order of an earlier day that expired:
// the order named as the order form offers it, the offset included.
#include "AccountLines.h"
#include "FreshStart.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginStore.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TradingTest;
using StoreTest::InstalledDb;

namespace {

constexpr int32_t kAccount = 10001;

// The expiry notices of the order, by their text.
QStringList NoticesOf(ORDER_ID id)
{
    QStringList found;
    const QString prefix = QStringLiteral("委托%1（").arg(id);
    SysInfoLog::ForEach([&](const SysInfo& info) {
        const QString text = FromLocal8(info.Text);
        if (text.startsWith(prefix))
            found << text;
    });
    return found;
}

} // namespace

// IF2106, 4 short held: a buy 先平 of 3 and a buy 平今 of 1, both at 3,400,
// are left working on Thursday. Friday's start names each with its offset,
// never "买-".
TEST(ExpiredOrders, TheNoticeNamesTheOrdersOffset)
{
    FreshStart start;
    Securities securities;
    auto db = std::make_unique<InstalledDb>(TestDb::Backend::SQLite, QStringList{"margin_rates.sql"});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    FeeMarginStore rates;
    ASSERT_TRUE(rates.LoadMargins());
    SetToday(20210603);
    std::unique_ptr<OrderStore> orders = std::make_unique<OrderStore>();
    std::unique_ptr<AccountManager> accounts = std::make_unique<AccountManager>(QString(), false);
    Fund fund;
    fund.Account = kAccount;
    fund.AccountType = AT_Futures;
    fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
    ASSERT_TRUE(accounts->LocalAccounts().AddFund(fund));
    Position1 held;
    held.Account = kAccount;
    held.Instrument = kFutures;
    held.Slot = PS_ShortSpeculation;
    held.Total = held.Available = 4;
    ASSERT_TRUE(accounts->LocalAccounts().AddPosition(held));

    struct Case
    {
        uint8_t offset;
        int32_t quantity;
        const char* named;
    };
    const Case cases[] = {{OF_CloseOldFirst, 3, "买先平 3@3400.00"}, {OF_CloseToday, 1, "买平今 1@3400.00"}};
    std::vector<ORDER_ID> ids;
    for (const Case& c : cases) {
        Order order;
        order.Account = kAccount;
        order.Instrument = kFutures;
        order.Direction = Side_Buy;
        order.Offset = c.offset;
        order.Price = 3400.0;
        order.Quantity = c.quantity;
        order.HedgeFlag = HF_Speculation;
        MockSubmitOrder(order);
        ASSERT_EQ(order.Status, OS_Reported) << c.named;
        ids.push_back(order.OrderId);
    }
    SaveLocalFundsAndPositions();

    SetToday(20210604);
    start.Restart();
    accounts.reset();
    orders.reset();
    orders = std::make_unique<OrderStore>();
    accounts = std::make_unique<AccountManager>(QString(), false);
    accounts->LoadAccountFundsAndPositions(0, kAccount, QString());
    RestoreSimulatedDay();
    for (size_t i = 0; i < ids.size(); ++i) {
        const QStringList notices = NoticesOf(ids[i]);
        ASSERT_EQ(notices.size(), 1) << cases[i].named;
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(cases[i].named))) << notices[0].toStdString();
    }
    SetToday(0);
}

// IF2106 at 12 % margin, a buy 先平 at 3,400 left working on Thursday. What
// Friday's start says it released is what the order tied up when it was
// accepted: the margin of the part it opens (2 × 3,400 × 300 × 12 % =
// 244,800), the short contracts of the part it closes.
TEST(ExpiredOrders, TheNoticeReleasesWhatTheCloseFirstOrderTiedUp)
{
    struct Case
    {
        const char* name;
        int32_t shortHeld;
        int32_t quantity;
        double funds;      // frozen at acceptance
        int32_t closing;   // contracts frozen at acceptance
    };
    const Case cases[] = {
        {"nothing held: all of it opens", 0, 2, 244800.0, 0},
        {"one held: one closes, two open", 1, 3, 244800.0, 1},
        {"three held: all of it closes", 3, 2, 0.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart start;
        Securities securities;
        auto db = std::make_unique<InstalledDb>(TestDb::Backend::SQLite, QStringList{"margin_rates.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        FeeMarginStore rates;
        ASSERT_TRUE(rates.LoadMargins());
        SetToday(20210603);
        std::unique_ptr<OrderStore> orders = std::make_unique<OrderStore>();
        std::unique_ptr<AccountManager> accounts = std::make_unique<AccountManager>(QString(), false);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Futures;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
        ASSERT_TRUE(accounts->LocalAccounts().AddFund(fund));
        if (c.shortHeld > 0) {
            Position1 held;
            held.Account = kAccount;
            held.Instrument = kFutures;
            held.Slot = PS_ShortSpeculation;
            held.Total = held.Available = c.shortHeld;
            ASSERT_TRUE(accounts->LocalAccounts().AddPosition(held));
        }
        Order order;
        order.Account = kAccount;
        order.Instrument = kFutures;
        order.Direction = Side_Buy;
        order.Offset = OF_CloseOldFirst;
        order.Price = 3400.0;
        order.Quantity = c.quantity;
        order.HedgeFlag = HF_Speculation;
        MockSubmitOrder(order);
        ASSERT_EQ(order.Status, OS_Reported);
        EXPECT_NEAR(AccountLines::FundOf(*accounts, kAccount, AT_Futures).Frozen, c.funds, 0.005);
        EXPECT_EQ(AccountLines::PositionOf(*accounts, kAccount, kFutures, PS_ShortSpeculation).Frozen, c.closing);
        SaveLocalFundsAndPositions();

        SetToday(20210604);
        start.Restart();
        accounts.reset();
        orders.reset();
        orders = std::make_unique<OrderStore>();
        accounts = std::make_unique<AccountManager>(QString(), false);
        accounts->LoadAccountFundsAndPositions(0, kAccount, QString());
        // The log keeps the earlier cases' notices of the same order number.
        const int said = NoticesOf(order.OrderId).size();
        RestoreSimulatedDay();
        const QStringList notices = NoticesOf(order.OrderId).mid(said);
        ASSERT_EQ(notices.size(), 1);
        QString released = QStringLiteral("释放冻结资金%1").arg(c.funds, 0, 'f', 2);
        if (c.closing > 0)
            released += QStringLiteral("、冻结数量%1").arg(c.closing);
        EXPECT_TRUE(notices[0].endsWith(released)) << notices[0].toStdString();
        SetToday(0);
    }
}
