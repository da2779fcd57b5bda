// The main window over a link the desk server breaks on purpose: the lost-link
// note comes once, "重新连接服务器" logs in on a new link, and fills pushed
// before and after the break are booked once.
#include "MainWindowSupport.h"

#include "app/records/TradingRecords.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientTestSupport.h"
#include "net/OTCClient.h"
#include "stores/OrderStore.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include <gtest/gtest.h>

#include <QAction>

#include <map>

using namespace MainWindowTest;

namespace {

Trade Fill(int number, int quantity)
{
    Trade trade;
    trade.TradeNo = number;
    trade.OrderId = number;
    trade.Account = 1001;
    trade.Instrument = 180000000000600000LL;
    trade.MatchedQuantity = quantity;
    trade.MatchedPrice = 6.6;
    return trade;
}

// How often each of the fills is in the order store.
std::map<int, int> Booked(ApplicationOTC_Client& app, std::initializer_list<int> numbers)
{
    std::map<int, int> found;
    for (int n : numbers)
        found[n] = 0;
    std::vector<const Trade*> trades;
    app.Orders()->GetTrades(trades);
    for (const Trade* trade : trades)
        if (found.count(trade->TradeNo))
            ++found[trade->TradeNo];
    return found;
}

} // namespace

TEST(LinkChaos, ABrokenLinkShowsTheNoteOnceAndReconnectBooksEachFillOnce)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    QuitRecorder quit;
    ApplicationOTC_Client& app = session.App();
    DeskServer& desk = session.Client().Desk().Server();
    app.SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
    OTCClient::ClearHandledTrades();

    MainWindow_OTC_KR window;
    QAction* reconnect = FindMenuAction(window, "系统/重新连接服务器");
    ASSERT_NE(reconnect, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);

    // The link sends the login reply, the user's information and the black
    // list; the second fill after them is frame 5: half of it, then the close.
    ASSERT_TRUE(desk.SetChaos("drop:5"));
    int mark = NetTest::Log::Mark();
    reconnect->trigger();
    ASSERT_TRUE(NetTest::ProcessUntil([&] { return app.GetUserInfo().UserID == "demo"; }));
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, "PushMessageInQueue:type: 16, subtype: 7"));

    ASSERT_EQ(desk.PushTrade(Fill(92001, 100)), 1);
    ASSERT_TRUE(NetTest::ProcessUntil([&] { return Booked(app, {92001})[92001] == 1; }));
    ASSERT_EQ(desk.PushTrade(Fill(92002, 200)), 1);
    ASSERT_TRUE(NetTest::ProcessUntil([&] { return !app.IsConnected() && dialogs.Seen().size() == 1; }));
    EXPECT_EQ(Describe(dialogs.Seen()), QStringList({"critical:请注意：|系统已断开连接。下载更新数据需重新登录。"}));
    EXPECT_EQ(Booked(app, {92002})[92002], 0);
    ASSERT_TRUE(NetTest::WaitUntil([&] { return desk.SessionCount() == 0; }));

    mark = NetTest::Log::Mark();
    reconnect->trigger();
    ASSERT_TRUE(NetTest::ProcessUntil([&] { return app.IsConnected(); }));
    ASSERT_TRUE(NetTest::Log::WaitFor(mark, "PushMessageInQueue:type: 16, subtype: 7"));
    for (int n : {92001, 92002, 92003})
        ASSERT_EQ(desk.PushTrade(Fill(n, 100)), 1);
    ASSERT_TRUE(NetTest::ProcessUntil([&] { return Booked(app, {92003})[92003] == 1; }));
    NetTest::ProcessUntil([] { return false; }, 100);
    EXPECT_EQ(Booked(app, {92001, 92002, 92003}), (std::map<int, int>{{92001, 1}, {92002, 1}, {92003, 1}}));
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(quit.Codes().empty());
}
