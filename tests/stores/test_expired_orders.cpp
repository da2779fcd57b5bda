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

// Thursday 20210603: account 10001 with 1,000,000 and shortHeld IF2106
// short, buy orders of IF2106 at 3,400 left working; Friday's start.
struct ThursdayDesk
{
    explicit ThursdayDesk(int32_t shortHeld)
    {
        EXPECT_TRUE(db->ok()) << db->error().toStdString();
        EXPECT_TRUE(rates.LoadMargins());
        SetToday(20210603);
        orders = std::make_unique<OrderStore>();
        accounts = std::make_unique<AccountManager>(QString(), false);
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Futures;
        fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1000000.0;
        EXPECT_TRUE(accounts->LocalAccounts().AddFund(fund));
        if (shortHeld > 0) {
            Position1 held;
            held.Account = kAccount;
            held.Instrument = kFutures;
            held.Slot = PS_ShortSpeculation;
            held.Total = held.Available = shortHeld;
            EXPECT_TRUE(accounts->LocalAccounts().AddPosition(held));
        }
    }
    ~ThursdayDesk() { SetToday(0); }

    // A buy at 3,400, accepted and working (its status tells).
    Order Buy(uint8_t offset, int32_t quantity)
    {
        Order order;
        order.Account = kAccount;
        order.Instrument = kFutures;
        order.Direction = Side_Buy;
        order.Offset = offset;
        order.Price = 3400.0;
        order.Quantity = quantity;
        order.HedgeFlag = HF_Speculation;
        MockSubmitOrder(order);
        return order;
    }
    // Friday's start on what Thursday saved, up to the day's take-up.
    void StartFriday()
    {
        SaveLocalFundsAndPositions();
        SetToday(20210604);
        start.Restart();
        accounts.reset();
        orders.reset();
        orders = std::make_unique<OrderStore>();
        accounts = std::make_unique<AccountManager>(QString(), false);
        accounts->LoadAccountFundsAndPositions(0, kAccount, QString());
    }

    FreshStart start;
    Securities securities;
    std::unique_ptr<InstalledDb> db =
        std::make_unique<InstalledDb>(TestDb::Backend::SQLite, QStringList{"margin_rates.sql"});
    FeeMarginStore rates;
    std::unique_ptr<OrderStore> orders;
    std::unique_ptr<AccountManager> accounts;
};

} // namespace

// IF2106, 4 short held: a buy 先平 of 3 and a buy 平今 of 1, both at 3,400,
// are left working on Thursday. Friday's start names each with its offset,
// never "买-".
TEST(ExpiredOrders, TheNoticeNamesTheOrdersOffset)
{
    ThursdayDesk desk(4);

    struct Case
    {
        uint8_t offset;
        int32_t quantity;
        const char* named;
    };
    const Case cases[] = {{OF_CloseOldFirst, 3, "买先平 3@3400.00"}, {OF_CloseToday, 1, "买平今 1@3400.00"}};
    std::vector<ORDER_ID> ids;
    for (const Case& c : cases) {
        const Order order = desk.Buy(c.offset, c.quantity);
        ASSERT_EQ(order.Status, OS_Reported) << c.named;
        ids.push_back(order.OrderId);
    }
    desk.StartFriday();
    RestoreSimulatedDay();
    for (size_t i = 0; i < ids.size(); ++i) {
        const QStringList notices = NoticesOf(ids[i]);
        ASSERT_EQ(notices.size(), 1) << cases[i].named;
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(cases[i].named))) << notices[0].toStdString();
    }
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
        ThursdayDesk desk(c.shortHeld);
        const Order order = desk.Buy(OF_CloseOldFirst, c.quantity);
        ASSERT_EQ(order.Status, OS_Reported);
        EXPECT_NEAR(AccountLines::FundOf(*desk.accounts, kAccount, AT_Futures).Frozen, c.funds, 0.005);
        EXPECT_EQ(AccountLines::PositionOf(*desk.accounts, kAccount, kFutures, PS_ShortSpeculation).Frozen, c.closing);
        desk.StartFriday();
        // The log keeps the earlier cases' notices of the same order number.
        const int said = NoticesOf(order.OrderId).size();
        RestoreSimulatedDay();
        const QStringList notices = NoticesOf(order.OrderId).mid(said);
        ASSERT_EQ(notices.size(), 1);
        QString released = QStringLiteral("释放冻结资金%1").arg(c.funds, 0, 'f', 2);
        if (c.closing > 0)
            released += QStringLiteral("、冻结数量%1").arg(c.closing);
        EXPECT_TRUE(notices[0].endsWith(released)) << notices[0].toStdString();
    }
}
