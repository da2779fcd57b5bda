/*
 * Drives the client application object over loopback sockets and fixture databases, and checks the
 * frames it sends, what replies do to the user record and its download allowance, and which stores
 * a login fills, keeps or replaces. The request tests bring a link up, clear what the server has
 * recorded, call a sender and wait for a frame by type and subtype. The login tests set a login
 * request, run InitAfterLogin and compare counts and sums read back from the accounts. Much of the
 * state is reached through free functions and global instances, so the tests depend on a single
 * live environment at a time, and log checks look only at lines after a mark taken beforehand.
 */
#include "ClientTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "net/ClientFacade.h"
#include "net/MessageHeader.h"
#include "net/OTCClient.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"
#include "foundation/LocalCodec.h"
#include "stores/TickStore.h"
#include "pricing/params/StructureDictionary.h"
#include "support/FailingReads.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

// Copies the bytes instead of casting the pointer, because a byte array gives no alignment
// guarantee for T. It reads sizeof(T) bytes without looking at the length, so a caller has to
// check the payload size first. T must be trivially copyable.
template <class T>
T FromBytes(const QByteArray& bytes)
{
    T record;
    std::memcpy(&record, bytes.constData(), sizeof record);
    return record;
}

// An application object with its main link up in verification mode.
class ApplicationLinks : public DeskClientTest
{
protected:
    // Clears the record after the link is up, so that frames already received while connecting are
    // not counted among those a test provokes.
    void Connect()
    {
        ConnectVerification();
        desk.Server().ClearReceived();
    }
};

} // namespace

// Compares whole payloads as hex, so a shifted field, a wrong width or a changed default shows up
// as readable bytes. Fields not set below keep their defaults in both the sent record and the
// expected one.
TEST_F(ApplicationLinks, FixedRecordRequestsCarryTheirLayouts)
{
    Connect();
    Fund fund;
    fund.Account = 10001;
    fund.Balance = 12.5;
    Position1 position;
    position.Account = 10001;
    position.Instrument = 180000000000600000LL;
    position.Total = 9;

    // Each row pairs a call with the frame it must produce. The call is stored and run later in
    // the loop; it captures fund and position by reference, so both must outlive the table.
    struct Case
    {
        const char* name;
        std::function<void()> send;
        uint8_t type;
        uint8_t subtype;
        QByteArray payload;
    };
    // Fixes the width at four bytes, whatever the type of the literal passed in.
    auto int32 = [](int32_t v) { return Bytes(v); };
    // The second argument of the fund and position queries follows the account as four bytes, low
    // byte first: account 10001 with 1 gives 8 bytes, the last four being 01 00 00 00. The
    // explicit length 4 is needed because a plain literal would stop at its first NUL.
    const Case cases[] = {
        {"QueryCounterAccount", [&] { App().QueryCounterAccount(10001); }, 8, 2, int32(10001)},
        {"SendFund", [&] { App().SendFund(fund); }, 8, 3, Bytes(fund)},
        {"SendPosition", [&] { App().SendPosition(position); }, 8, 4, Bytes(position)},
        {"QueryCounterFunds", [&] { App().QueryCounterFunds(10001, 1); }, 9, 0,
         int32(10001) + QByteArray("\x01\0\0\0", 4)},
        {"QueryCounterPositions", [&] { App().QueryCounterPositions(10002, 0); }, 9, 1,
         int32(10002) + QByteArray(4, '\0')},
        {"QueryCounterOrders", [&] { App().QueryCounterOrders(10003); }, 9, 2, int32(10003)},
        {"QueryCounterDeals", [&] { App().QueryCounterDeals(10004); }, 9, 3, int32(10004)},
        {"RegisterPriceInstrument", [&] { RegisterPriceInstrument(180000000000600000LL); }, 4, 3,
         Bytes(int64_t(180000000000600000LL))},
        {"SubscribeTick", [&] { EXPECT_EQ(SubscribeTick(140000000000510050LL), 1); }, 4, 1,
         Bytes(int64_t(140000000000510050LL))},
    };
    for (const Case& c : cases) {
        // Without this, a wait could be met by a frame from an earlier row.
        desk.Server().ClearReceived();
        c.send();
        DeskReceived got;
        ASSERT_TRUE(desk.Server().WaitForReceived(c.type, c.subtype, kWaitMs, &got)) << c.name;
        EXPECT_EQ(got.payload.toHex(), c.payload.toHex()) << c.name;
    }
}

// Both requests are whole Order records of 96 bytes. The target's id travels in SourceOrderId,
// while OrderId and the other ids checked here stay at -1.
TEST_F(ApplicationLinks, CancelAndSupplyOrdersAreDefaultOrdersNamingTheirTarget)
{
    Connect();
    CancelOrder(123);
    SupplyOrder(456);
    DeskReceived cancel;
    DeskReceived supply;
    ASSERT_TRUE(desk.Server().WaitForReceived(6, 0, kWaitMs, &cancel));
    ASSERT_TRUE(desk.Server().WaitForReceived(6, 1, kWaitMs, &supply));
    // The size must be checked before FromBytes copies an Order out of the payload.
    ASSERT_EQ(cancel.payload.size(), 96);
    ASSERT_EQ(supply.payload.size(), 96);
    const Order c = FromBytes<Order>(cancel.payload);
    EXPECT_EQ(c.SourceOrderId, 123);
    EXPECT_EQ(c.OrderId, -1);
    EXPECT_EQ(c.GroupId, -1);
    EXPECT_EQ(c.Account, -1);
    EXPECT_EQ(c.StrategyId, -1);
    EXPECT_EQ(c.Instrument, -1);
    EXPECT_DOUBLE_EQ(c.Price, -1.0);
    EXPECT_EQ(c.Offset, OF_Open);
    // Read straight from the wire at bytes 82 to 84: a cancel carries "100" and a supply "000", so
    // the first character tells the two apart.
    EXPECT_EQ(cancel.payload.mid(82, 3), "100");
    EXPECT_EQ(FromBytes<Order>(supply.payload).SourceOrderId, 456);
    EXPECT_EQ(supply.payload.mid(82, 3), "000");
}

// SubscribeTick tells the cases apart by its result: 1 on an open link, 0 here where an
// application exists without a link, and -1 when there is no application at all.
TEST_F(ApplicationLinks, WithoutAMainLinkNothingIsSentAndJsonSendersSaySo)
{
    const int mark = NetTest::Log::Mark();
    CancelOrder(1);
    App().QueryCounterAccount(10001);
    RegisterPriceInstrument(1);
    EXPECT_EQ(SubscribeTick(1), 0);
    EXPECT_FALSE(App().IsConnected());
    EXPECT_TRUE(App().GetServerAddressText().isEmpty());
    EXPECT_EQ(App().MainLink(), nullptr);
    // The fixed-record senders are silent.
    EXPECT_TRUE(NetTest::Log::MessagesSince(mark).filter("NOT").isEmpty());

    // These come after the check for silence because both checks count from the same mark. The two
    // calls must leave two lines, one per sender.
    SendJson(15, 6, QJsonObject{{"a", "b"}}, true);
    SendJsonFragmented(15, 10, QJsonObject{{"a", "b"}});
    EXPECT_EQ(NetTest::Log::MessagesSince(mark).filter("Server is NOT connected.").size(), 2);
    // A counted request that was never sent does not count.
    EXPECT_EQ(CurrentUserInfo().DownloadLimit, 1000);
    EXPECT_TRUE(desk.Server().Received().empty());
}

// Without a link the registration connects and goes out once the link is up
// (after its greeting), once; on the open link the next one goes out at once.
TEST_F(ApplicationLinks, RegistrationConnectsFirstAndGoesOutOnceTheLinkIsUp)
{
    RegisterRequest request;
    request.Kind = 1;
    SetRecordText(request.Phone, QByteArray("13800000000"));
    const int mark = NetTest::Log::Mark();
    RegisterUser(request);
    // RegisterUser returns before the link is up, so the test waits for the connection before it
    // looks at the link's mode.
    ASSERT_TRUE(env->WaitConnected());
    EXPECT_EQ(App().MainLink()->GetMode(), OTCClient::RegisterMode);
    DeskReceived sent;
    ASSERT_TRUE(desk.Server().WaitForReceived(0, 2, kWaitMs, &sent));
    EXPECT_EQ(sent.payload.toHex(), Bytes(request).toHex());
    // Frames are walked in order of arrival. A registration (0, 2) met while no greeting (3, 1)
    // has been counted means it overtook the greeting.
    int greetings = 0, registrations = 0;
    for (const DeskReceived& r : desk.Server().Received()) {
        EXPECT_FALSE(r.type == 0 && r.subtype == 2 && greetings == 0) << "sent before the greeting";
        greetings += r.type == 3 && r.subtype == 1 ? 1 : 0;
        registrations += r.type == 0 && r.subtype == 2 ? 1 : 0;
    }
    EXPECT_EQ(registrations, 1);
    // The first call had to open the link and must not log this line; the second, on the open
    // link, must. Since both checks share one mark, this one has to run before the second call.
    EXPECT_FALSE(NetTest::Log::Contains(mark, "Try use ip:"));

    // Drops the first registration, which would otherwise satisfy the next wait at once.
    desk.Server().ClearReceived();
    RegisterUser(request);
    ASSERT_TRUE(desk.Server().WaitForReceived(0, 2, kWaitMs, &sent));
    EXPECT_EQ(sent.payload.toHex(), Bytes(request).toHex());
    EXPECT_TRUE(NetTest::Log::Contains(mark, "Try use ip:127.0.0.1"));
}

// The last argument of SendJson decides the counting: true lowers the limit and adds nothing to
// the object, false leaves the limit alone and adds isNotCheckLimit. The fragmented sender does
// neither.
TEST_F(ApplicationLinks, JsonRequestsCountDownloadsOrSayTheyDoNot)
{
    Connect();
    App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    SendJson(15, 0, QJsonObject{{"sql", QJsonObject{{"table", "daily_quote"}}}}, true);
    SendJson(15, 0, QJsonObject{{"sql", QJsonObject{{"table", "secu_basic_info"}}}}, false);
    SendJsonFragmented(15, 10, QJsonObject{{"sql", QJsonObject{{"table", "problem"}}}});
    // Sending is asynchronous, so the payloads are inspected only after all three requests have
    // arrived.
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        int n = 0;
        for (const DeskReceived& r : desk.Server().Received())
            n += r.type == 15 ? 1 : 0;
        return n == 3;
    }));
    std::vector<QJsonObject> sent;
    for (const DeskReceived& r : desk.Server().Received()) {
        if (r.type != 15)
            continue;
        // The indented form of the Qt writer, without a NUL.
        EXPECT_FALSE(r.payload.endsWith('\0'));
        EXPECT_TRUE(r.payload.startsWith("{\n    ")) << r.payload.left(20).toStdString();
        sent.push_back(PayloadObject(r.payload));
    }
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0].contains("isNotCheckLimit"));
    EXPECT_TRUE(sent[1].value("isNotCheckLimit").toBool());
    EXPECT_FALSE(sent[2].contains("isNotCheckLimit"));
    EXPECT_EQ(sent[2].value("sql").toObject().value("table").toString(), "problem");
    // One of the three requests was counted: 1000 - 1 = 999.
    EXPECT_EQ(CurrentUserInfo().DownloadLimit, 999);
}

// The checks run in a fixed order: user, then connection, then limit. Each stage below removes one
// reason for refusal, so the next message must appear.
TEST_F(ApplicationLinks, DownloadLimitRefusesInOrderAndCountedRequestsStillGoOut)
{
    QString message = "untouched";
    // No user yet.
    int mark = NetTest::Log::Mark();
    // With nobody logged in the name in the log line is empty and the limit is still the default
    // 1000.
    EXPECT_FALSE(CheckDownloadLimit(message));
    EXPECT_EQ(message, "请先登录!");
    EXPECT_TRUE(NetTest::Log::Contains(mark, "User:, CheckDownloadLimit:1000"));

    App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
    EXPECT_FALSE(CheckDownloadLimit(message));
    EXPECT_EQ(message, "请先连接服务器!");

    Connect();
    // The text is reset to show that a passing check leaves the caller's message alone.
    message = "untouched";
    EXPECT_TRUE(CheckDownloadLimit(message));
    EXPECT_EQ(message, "untouched");

    // Uses up the whole allowance, 1000 counted requests from a limit of 1000, which leaves
    // exactly 0.
    for (int i = 0; i < 1000; ++i)
        App().SendJson(16, 0, QJsonObject{{"n", i}}, true);
    mark = NetTest::Log::Mark();
    EXPECT_FALSE(CheckDownloadLimit(message));
    EXPECT_EQ(message, "达到今日下载上限!");
    EXPECT_TRUE(NetTest::Log::Contains(mark, "User:demo, CheckDownloadLimit:0"));

    // Let the thousand arrive first, so the one below is the only one left to wait for.
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        int n = 0;
        for (const DeskReceived& r : desk.Server().Received())
            n += r.type == 16 ? 1 : 0;
        return n == 1000;
    }));
    // Only the check looks at the limit: one more counted request goes out.
    desk.Server().ClearReceived();
    // The loop above ended at n = 999, so the value 1000 identifies this request as the one sent
    // after the limit was reached.
    App().SendJson(16, 0, QJsonObject{{"n", 1000}}, true);
    DeskReceived last;
    ASSERT_TRUE(desk.Server().WaitForReceived(16, 0, kWaitMs, &last));
    EXPECT_EQ(PayloadObject(last.payload).value("n").toInt(), 1000);
    // The count stops at its floor.
    EXPECT_EQ(CurrentUserInfo().DownloadLimit, 0);
}

// The steps share one user record and run in order, so each expected value builds on the step
// before: the limit goes 1000, 50, then stays at 50 through the next five steps, and ends at 5.
TEST_F(ApplicationLinks, UserInformationRepliesFillTheRecordAndOnlyLowerTheLimit)
{
    // Eighteen quoted fields, read by position. They follow the column order of the select in
    // UserInformationQueryQuotesTheName: the ninth, 'admin', becomes Operator, the eleventh, 'bl',
    // BlackList, and the fifteenth, '7', VERSION. A change to one order needs the same change in
    // the other.
    const QString row = "'u1','用户','nick','1','trader','1','2024-01-02 09:00:00','0','admin','0','bl','w','e','c','7',"
                        "'2099-12-31','acl','remark'";
    struct Step
    {
        const char* name;
        QString data;
        const char* limit;  // null: no such member
        int expectLimit;
        const char* expectUser;
    };
    // A reply whose row is unusable is dropped as a whole: with an empty first row (the data
    // starts with the separator ;$$;) or only 3 fields, the lower limit 10 is not taken either. A
    // limit that is no number, or missing, still lets the row through: the user becomes u3 or u4
    // and the limit stays at 50.
    const Step steps[] = {
        {"LowersTo50", row, "50", 50, "u1"},
        {"NeverRaises", row, "200", 50, "u1"},
        {"EmptyFirstRowChangesNothing", ";$$;" + row, "10", 50, "u1"},
        {"ShortRowIsIgnored", "'u2','x','y'", "10", 50, "u1"},
        {"GarbledLimitIsNoLimit", QString(row).replace("'u1'", "'u3'"), "many", 50, "u3"},
        {"MissingLimitIsNoLimit", QString(row).replace("'u1'", "'u4'"), nullptr, 50, "u4"},
        {"LowersAgain", row, "5", 5, "u1"},
    };
    for (const Step& s : steps) {
        QJsonObject reply{{"table", "account_user_login"}, {"data", s.data}};
        // A null limit leaves the member out of the reply altogether, which is a different case
        // from a member that cannot be read as a number.
        if (s.limit)
            reply.insert("downloadLimit", s.limit);
        const int mark = NetTest::Log::Mark();
        SetUserInfoFromReply(reply);
        const AccountUserLogin user = CurrentUserInfo();
        EXPECT_EQ(user.DownloadLimit, s.expectLimit) << s.name;
        EXPECT_EQ(user.UserID, s.expectUser) << s.name;
        if (QString(s.name) == "ShortRowIsIgnored") {
            EXPECT_TRUE(NetTest::Log::Contains(mark, "User information with 3 fields ignored (18 expected)."));
        }
    }
    // The last step used the unchanged row, so these checks confirm that fields from the start,
    // middle and end of it landed in the right members.
    const AccountUserLogin user = CurrentUserInfo();
    EXPECT_EQ(user.UserName, "用户");
    EXPECT_EQ(user.Operator, "admin");
    EXPECT_EQ(user.BlackList, "bl");
    EXPECT_EQ(user.VERSION, "7");
    EXPECT_EQ(user.AccessList, "acl");
    EXPECT_EQ(user.Remark, "remark");
    // Not in the reply: left as they were.
    EXPECT_TRUE(user.password.isEmpty());
    EXPECT_FALSE(user.LastLogin.isValid());
}

// The name goes into SQL text in one request and into a JSON member in the other. Only the SQL
// form doubles the quote, giving 'o''brien'; the JSON member keeps o'brien as typed.
TEST_F(ApplicationLinks, UserInformationQueryQuotesTheName)
{
    Connect();
    App().SetLoginRequest(MakeLoginRequest("o'brien", "x"));
    RequestUserInfo();
    RequestBlackList();
    DeskReceived info;
    DeskReceived black;
    ASSERT_TRUE(desk.Server().WaitForReceived(15, 6, kWaitMs, &info));
    ASSERT_TRUE(desk.Server().WaitForReceived(16, 6, kWaitMs, &black));
    const QString sql = PayloadObject(info.payload).value("sql").toObject().value("sql").toString();
    EXPECT_EQ(sql, "select UserID,UserName,NickName,TradingPermission,Role,State,created,Disabled,operator,IsRejected,"
                   "BlackList,WechatNO,Email,CardPic,VERSION,Expire,AccessList,Remark from account_user_login "
                   "where UserID='o''brien'");
    const QJsonObject list = PayloadObject(black.payload);
    EXPECT_EQ(list.value("table").toString(), "account_user_login");
    EXPECT_EQ(list.value("user").toString(), "o'brien");
    // The request is marked as not counted, so asking for the black list does not use up a
    // download.
    EXPECT_TRUE(list.value("isNotCheckLimit").toBool());
}

// A hostile server's allowance: a limit out of range is clamped to it, and
// counting never goes below the floor (nor wraps round to a huge allowance).
TEST(ApplicationHostileServer, DownloadLimitsStayInRange)
{
    const QString row = "'u1','用户','nick','1','trader','1','2024-01-02 09:00:00','0','admin','0','bl','w','e','c','7',"
                        "'2099-12-31','acl','remark'";
    struct Case
    {
        const char* name;
        const char* limit;
        int afterOneRequest;
    };
    // The allowed range is 0 to 1000. The highest value is cut to 1000 and one counted request
    // leaves 999; 5 leaves 4; zero and the negative values end at 0 and stay there.
    const Case cases[] = {
        {"Lowest", "-2147483648", 0}, {"Negative", "-7", 0},          {"Zero", "0", 0},
        {"Small", "5", 4},            {"Highest", "2147483647", 999},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh peer and application, because replies can only lower the limit:
        // after a case that ended at 0, the limit 5 would have no effect.
        NetTest::ScriptedPeer peer;
        ClientOptions options;
        options.port = peer.Port();
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        env.App().SetLoginRequest(MakeLoginRequest("u1", "x"));
        env.App().ConnectServer(OTCClient::VerificationMode);
        ASSERT_TRUE(peer.Accept()) << c.name;
        ASSERT_TRUE(env.WaitConnected()) << c.name;

        // The limit is sent as a JSON string, and the reply travels as a single fragment, index 0
        // of 1, whose total is the full length of the text.
        const QJsonObject reply{{"table", "account_user_login"}, {"data", row}, {"downloadLimit", c.limit}};
        const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        ASSERT_TRUE(peer.Send(NetTest::Frame(15, 7, NetTest::FragmentPayload(0, 1, text.size(), 1700000000123LL, text))));
        // The reply must have been applied before the next request is counted; otherwise that
        // request would be taken off the default 1000 instead of the limit under test.
        ASSERT_TRUE(NetTest::WaitUntil([] { return CurrentUserInfo().UserID == "u1"; })) << c.name;
        env.App().SendJson(16, 0, QJsonObject{{"n", 1}}, true);
        EXPECT_EQ(CurrentUserInfo().DownloadLimit, c.afterOneRequest) << c.name;
        // A limit at the floor must also refuse further downloads, not just read as 0.
        if (c.afterOneRequest == 0) {
            QString message;
            EXPECT_FALSE(CheckDownloadLimit(message)) << c.name;
            EXPECT_EQ(message, "达到今日下载上限!") << c.name;
        }
    }
}

// Two separate servers stand behind the two ports, so a code sent over the wrong link would be
// recorded by the main desk.
TEST(ApplicationSmsLink, VerificationCodeGoesOnTheSecondLinkOnly)
{
    DeskFixture mainDesk;
    DeskFixture smsDesk;
    ASSERT_TRUE(mainDesk.ok());
    ASSERT_TRUE(smsDesk.ok());
    ClientOptions options;
    options.port = mainDesk.Server().Port();
    options.smsPort = smsDesk.Server().Port();
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();

    env.App().ConnectSmsServer();
    ASSERT_TRUE(NetTest::WaitUntil([&] { return env.App().SmsLink()->IsConnected(); }));
    EXPECT_EQ(env.App().SmsLink()->GetMode(), OTCClient::VerificationMode);
    env.App().RequestVerificationCode("13800000000");
    DeskReceived sent;
    ASSERT_TRUE(smsDesk.Server().WaitForReceived(101, 10, kWaitMs, &sent));
    // The phone number fills a fixed field of 20 bytes, of which the 11 digits are the text.
    ASSERT_EQ(sent.payload.size(), 20);
    EXPECT_EQ(RecordText(sent.payload.constData(), 20), "13800000000");
    // Opening the second link must not create the main one as a side effect.
    EXPECT_EQ(env.App().MainLink(), nullptr);
    EXPECT_TRUE(mainDesk.Server().Received().empty());
}

// A listener on 127.0.0.1 whose accept queue is held full: a client's connect
// waits (its SYN is dropped) until Release takes the connection that fills
// the queue; the SYN the client repeats then gets through.
class HeldListener
{
public:
    HeldListener()
    {
        // The port is left at 0, so the system picks a free one; getsockname then writes it back
        // into the same address, which the filler connection uses.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // On Linux a backlog of 0 still leaves room for one finished connection, which the filler
        // takes. On a failure the constructor returns early and Port() stays 0, which is what the
        // caller has to check.
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            port = ntohs(address.sin_port);
    }
    // Descriptors that were never opened are still -1 and are skipped, so this also holds after an
    // early return from the constructor.
    ~HeldListener()
    {
        for (int fd : {client, filler, listener})
            if (fd >= 0)
                ::close(fd);
    }
    uint16_t Port() const { return port; }
    // Takes the oldest waiting connection, the filler's, and closes the accepted end. Call it once
    // and before Frames: a second call would take the client's own connection, or block while none
    // is waiting.
    void Release()
    {
        const int first = ::accept(listener, nullptr, nullptr);
        if (first >= 0)
            ::close(first);
    }
    // Accepts the client, then the (type, subtype) of every frame it sends
    // until `quietMs` pass without one; heartbeats left out.
    std::vector<std::pair<int, int>> Frames(int quietMs)
    {
        std::vector<std::pair<int, int>> frames;
        pollfd waiting{listener, POLLIN, 0};
        // Accepts on the first call only and keeps the descriptor, so a later call goes on reading
        // the same connection. When no client arrives in time, the result is empty.
        if (client < 0 && (::poll(&waiting, 1, kWaitMs) != 1 || (client = ::accept(listener, nullptr, nullptr)) < 0))
            return frames;
        QByteArray bytes;
        char buffer[4096];
        pollfd reading{client, POLLIN, 0};
        // The quiet time starts again after each read, heartbeats included. The loop also ends
        // when the client closes or the read fails.
        while (::poll(&reading, 1, quietMs) == 1) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<int>(n));
        }
        // Frames lie back to back, so the position moves on by the header plus the payload length:
        // a 20 byte payload advances it by kHeaderSize + 20. The loop stops when less than a whole
        // header is left.
        for (int at = 0; at + Wire::kHeaderSize <= bytes.size();) {
            MessageHeader header;
            std::memcpy(&header, bytes.constData() + at, sizeof header);
            if (header.Type != Wire::kHeartbeatType)
                frames.emplace_back(header.Type, header.Subtype);
            at += Wire::kHeaderSize + header.Length;
        }
        return frames;
    }

private:
    int listener = -1;
    int filler = -1;
    int client = -1;
    uint16_t port = 0;
};

// The first request starts the link and is sent at once: refused, and said
// so, while the link is not up (the server's accept held), and never sent
// later; sent when the link is up before it.
TEST(ApplicationSmsLink, AFirstRequestIsRefusedUntilTheLinkIsUpAndSentOnceItIs)
{
    // The two runs differ only in when Release is called: after the request in the first, before
    // connecting in the second.
    for (const bool upFirst : {false, true}) {
        SCOPED_TRACE(upFirst ? "link up first" : "accept held");
        HeldListener sms;
        ASSERT_NE(sms.Port(), 0);
        ClientOptions options;
        options.smsPort = sms.Port();
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        if (upFirst) {
            sms.Release();
            env.App().ConnectSmsServer();
            ASSERT_TRUE(NetTest::WaitUntil([&] { return env.App().SmsLink()->IsConnected(); }));
        }
        const int mark = NetTest::Log::Mark();
        // The result and the log line must agree: true without the line when the link is up, false
        // with it when it is not.
        EXPECT_EQ(env.App().RequestVerificationCode("13800000000"), upFirst);
        EXPECT_EQ(NetTest::Log::Contains(mark, "NOT send for NOT connected"), !upFirst);
        // The link is allowed to come up after the refusal, because only then could a request that
        // had been kept back still go out.
        if (!upFirst) {
            sms.Release();
            ASSERT_TRUE(NetTest::WaitUntil([&] { return env.App().SmsLink()->IsConnected(); }));
        }
        // Waits for 300 ms of silence, which gives a late request time to show itself. The
        // greeting (3, 1) must come first in both runs, so an empty list would mean the link was
        // never really observed.
        const std::vector<std::pair<int, int>> frames = sms.Frames(300);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), std::make_pair(3, 1));
        EXPECT_EQ(std::count(frames.begin(), frames.end(), std::make_pair(101, 10)), upFirst ? 1 : 0);
    }
}

// The free functions have to cope with no application: they return null, empty, false or -1, and
// the user record shows the default limit of 1000.
TEST(ApplicationObject, FacadeBeforeAnyApplicationDoesNothing)
{
    // An application left over from another test would make the rest meaningless, so the test
    // stops here.
    ASSERT_EQ(ApplicationOTC_Client::Current(), nullptr);
    EXPECT_EQ(GetPriceUpdator(), nullptr);
    EXPECT_TRUE(CurrentUserName().isEmpty());
    EXPECT_EQ(CurrentUserInfo().DownloadLimit, 1000);
    QString message;
    EXPECT_FALSE(CheckDownloadLimit(message));
    EnsureConnected();
    CheckVersion();
    CancelOrder(1);
    EXPECT_EQ(SubscribeTick(1), -1);
}

class AfterLogin : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    // What the application holds for the user: funds, positions, the shares
    // of the positions, the balance of the funds.
    static std::tuple<size_t, size_t, int64_t, double> Held(ApplicationOTC_Client& app)
    {
        std::vector<Fund*> funds;
        std::vector<Position1*> positions;
        app.Accounts()->GetAllFunds(funds);
        app.Accounts()->GetAllPositions(positions);
        // Sums are taken as well as counts because counts alone can hide doubling: if a second
        // login added the shares again to the same two positions, the count would stay at 2 while
        // the total went from 400 to 800.
        int64_t total = 0;
        for (Position1* p : positions)
            total += app.Accounts()->LocalAccounts().Read(*p).Total;
        double balance = 0;
        for (Fund* f : funds)
            balance += app.Accounts()->LocalAccounts().Read(*f).Balance;
        return std::make_tuple(funds.size(), positions.size(), total, balance);
    }
};

// The post-login initialisation over a real database; a second login (the
// main window's re-login) replaces what the first loaded and doubles nothing.
TEST_P(AfterLogin, LoadsTheStoresAndASecondLoginDoublesNothing)
{
    VELK_NEED_BACKEND(GetParam());
    ClientOptions options;
    options.backend = GetParam();
    options.fixtures = QStringList{QStringLiteral("after_login.sql")};
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    ApplicationOTC_Client& app = env.App();
    ASSERT_NE(GetDatabase(), nullptr);
    // The database, accounts and orders exist as soon as the environment does; the calendar comes
    // only with the login.
    EXPECT_EQ(GetCalendar(), nullptr);
    EXPECT_EQ(AccountManager::Instance(), app.Accounts());
    ASSERT_NE(app.Orders(), nullptr);

    app.SetLoginRequest(MakeLoginRequest("trader1", "x"));
    EXPECT_EQ(app.InitAfterLogin(), 0);

    Calendar* calendar = GetCalendar();
    ASSERT_NE(calendar, nullptr);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(calendar->Days(), (std::vector<int32_t>{20240102, 20240103, 20240104}));
    ASSERT_NE(GetSecuInfoManager(), nullptr);
    EXPECT_NE(GetSecuInfoManager()->Find(180000000000600000LL), nullptr);
    ASSERT_NE(TickStore::Instance(), nullptr);
    Tick tick;
    EXPECT_TRUE(TickStore::Instance()->Get(140000000000510050LL, tick));
    EXPECT_NE(PrevDayQuoteStore::Instance(), nullptr);
    FeeMarginStore* fees = FeeMarginStore::Instance();
    EXPECT_NE(fees, nullptr);
    StructureDictionary* dictionary = GetStructureDictionary();
    EXPECT_NE(dictionary, nullptr);

    const auto snapshot = [&] { return Held(app); };
    const auto first = snapshot();
    EXPECT_EQ(std::get<0>(first), 2u);
    EXPECT_EQ(std::get<1>(first), 2u);
    EXPECT_EQ(std::get<2>(first), 400);
    EXPECT_DOUBLE_EQ(std::get<3>(first), 570000);

    // Kept to compare addresses after the second login. The old securities are also read again
    // below, so a login must not free them while the application lives.
    SecuInfoManager* oldSecurities = GetSecuInfoManager();
    TickStore* oldTicks = TickStore::Instance();
    EXPECT_EQ(app.InitAfterLogin(), 0);
    // Exact comparison of the balance is fine here: the amounts are whole numbers that a double
    // holds exactly.
    EXPECT_EQ(snapshot(), first);
    // New security information and tick store; the old ones stay readable.
    EXPECT_NE(GetSecuInfoManager(), oldSecurities);
    EXPECT_NE(TickStore::Instance(), oldTicks);
    EXPECT_NE(oldSecurities->Find(180000000000600000LL), nullptr);
    // Three days again, not six: the second login did not append to the first calendar.
    EXPECT_EQ(GetCalendar()->Count(), 3);
    // Fees and the structure catalogue are kept.
    EXPECT_EQ(FeeMarginStore::Instance(), fees);
    EXPECT_EQ(GetStructureDictionary(), dictionary);
}

// Each login's new accounts reach the hedge managers as they are loaded:
// their lines point at them at once, and the lines that changed are handed
// to the hedge windows.
TEST_P(AfterLogin, EachLoginTellsTheHedgeManagersOfTheNewAccounts)
{
    VELK_NEED_BACKEND(GetParam());
    ClientOptions options;
    options.backend = GetParam();
    options.fixtures = QStringList{QStringLiteral("after_login.sql")};
    ClientEnv env(options);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    ScopedEngines engines;
    // The risk engine is still told of new accounts, as its counter shows, but with its answer
    // switched off no riskMonitor target is expected at the end.
    engines.risk.answers = false;
    TargetRecorder targets;
    env.App().SetLoginRequest(MakeLoginRequest("trader1", "x"));
    EXPECT_EQ(env.App().InitAfterLogin(), 0);
    EXPECT_EQ(engines.desk.accountsReplaced.load(), 1);
    EXPECT_EQ(engines.risk.accountsReplaced.load(), 1);
    EXPECT_EQ(env.App().InitAfterLogin(), 0);
    EXPECT_EQ(engines.desk.accountsReplaced.load(), 2);
    EXPECT_EQ(engines.risk.accountsReplaced.load(), 2);
    // One hand-over per login makes two. They are waited for, as they may arrive after
    // InitAfterLogin has returned.
    ASSERT_TRUE(targets.WaitFor("deskHedge", 2));
    for (const TargetRecorder::Call& call : targets.Of("deskHedge"))
        EXPECT_EQ(call.pointer, &engines.desk.entry);
    EXPECT_TRUE(targets.Of("riskMonitor").empty());
}

TEST_P(AfterLogin, ReleasingTheApplicationLeavesNoGlobalPointingIntoIt)
{
    VELK_NEED_BACKEND(GetParam());
    ClientOptions options;
    options.backend = GetParam();
    options.fixtures = QStringList{QStringLiteral("after_login.sql")};
    {
        // The inner scope ends the application's life before the checks; they have to run after
        // it, when a global left set would be dangling.
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        env.App().SetLoginRequest(MakeLoginRequest("trader1", "x"));
        env.App().InitAfterLogin();
        // A login does not have to create the price updator, so it is made here to give the
        // release something to clear.
        env.App().CreatePriceUpdator();
        EXPECT_NE(GetPriceUpdator(), nullptr);
    }
    EXPECT_EQ(ApplicationOTC_Client::Current(), nullptr);
    EXPECT_EQ(GetDatabase(), nullptr);
    EXPECT_EQ(GetCalendar(), nullptr);
    EXPECT_EQ(GetSecuInfoManager(), nullptr);
    EXPECT_EQ(TickStore::Instance(), nullptr);
    EXPECT_EQ(PrevDayQuoteStore::Instance(), nullptr);
    EXPECT_EQ(FeeMarginStore::Instance(), nullptr);
    EXPECT_EQ(GetStructureDictionary(), nullptr);
    EXPECT_EQ(AccountManager::Instance(), nullptr);
    EXPECT_EQ(GetPriceUpdator(), nullptr);
    // The result is -1 for no application, not 0, which would mean an application without a link.
    EXPECT_EQ(SubscribeTick(1), -1);
}

// A login whose read of the user's accounts or lines fails takes no empty
// desk for them: no line, the desk's day not started on lines it could not
// read (nor the day's fills restored on none), and the reads are owed. Once
// the database answers, the retry reads what a whole login reads: 2 funds,
// 300 + 100 shares, 500,000 + 70,000 balance (after_login.sql).
TEST_P(AfterLogin, AFailedReadOfTheAccountsOrLinesIsOwedAndReadAgain)
{
    VELK_NEED_BACKEND(GetParam());
    struct Case
    {
        const char* name;
        const char* table;
    };
    // One table fails at a time while the others can still be read. Any single failure must hold
    // back everything, so no case may leave funds without positions or the reverse.
    const Case cases[] = {{"AccountIds", "account_user"},
                          {"AccountRecords", "account_physical"},
                          {"Funds", "fund_account_stock"},
                          {"Positions", "position_stock"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOptions options;
        options.backend = GetParam();
        options.fixtures = QStringList{QStringLiteral("after_login.sql")};
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        // DeskDay is shared by the whole process. Without the reset, a day started by an earlier
        // case or test would make the Started() check below fail.
        DeskDay::Instance().ResetForTests();
        ApplicationOTC_Client& app = env.App();
        // Funds, shares, balance.
        auto snapshot = [&] {
            const auto held = Held(app);
            return std::make_tuple(std::get<0>(held), std::get<2>(held), std::get<3>(held));
        };
        app.SetLoginRequest(MakeLoginRequest("trader1", "x"));
        {
            // Reads of this table fail for as long as the object lives; the closing brace is the
            // moment the database answers again.
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            // A failed read is not reported through the result, which stays 0. It shows in
            // LinesOwed().
            EXPECT_EQ(app.InitAfterLogin(), 0);
            // Proves that the login really tried to read this table, so the empty result has the
            // intended cause.
            EXPECT_GT(away.Failed(), 0);
            EXPECT_EQ(snapshot(), std::make_tuple(size_t(0), int64_t(0), 0.0));
            EXPECT_FALSE(DeskDay::Instance().Started()) << "no day started on lines not read";
            EXPECT_TRUE(app.LinesOwed());
            // Still away: the retry changes nothing.
            EXPECT_FALSE(app.RetryOwedLines());
            EXPECT_TRUE(app.LinesOwed());
        }
        EXPECT_TRUE(app.RetryOwedLines());
        EXPECT_FALSE(app.LinesOwed());
        EXPECT_EQ(snapshot(), std::make_tuple(size_t(2), int64_t(400), 570000.0));
        EXPECT_TRUE(DeskDay::Instance().Started());

        // A second login whose read fails keeps the lines of the first.
        {
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            app.InitAfterLogin();
            EXPECT_EQ(snapshot(), std::make_tuple(size_t(2), int64_t(400), 570000.0));
            EXPECT_TRUE(app.LinesOwed());
        }
        EXPECT_TRUE(app.RetryOwedLines());
        // The retry replaces the kept lines instead of adding to them: 400 shares, not 800.
        EXPECT_EQ(snapshot(), std::make_tuple(size_t(2), int64_t(400), 570000.0));
        DeskDay::Instance().ResetForTests();
    }
}

// A change of user (trader1, who holds 10001 and 10002, to trader2, bound to
// 10002 alone) whose read of the accounts or lines fails: trader2 sees none of
// trader1's accounts, records or lines (no fund, no share, 10001 not his),
// is told 读取失败, and the reads are owed. Once the database answers, he
// reads his own: 1 fund of 70,000 and 100 shares of 510050 (after_login.sql).
TEST_P(AfterLogin, AChangeOfUserWhoseReadFailsShowsNoneOfTheUserBefore)
{
    VELK_NEED_BACKEND(GetParam());
    const char* const tables[] = {"account_user", "account_physical", "fund_account_stock", "position_stock"};
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        ClientOptions options;
        options.backend = GetParam();
        options.fixtures = QStringList{QStringLiteral("after_login.sql")};
        ClientEnv env(options);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        // The fixture is extended before any login. Account 10002 then belongs to both users, so
        // the second login has to load it for trader2 and not show what trader1 left behind.
        ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("insert into account_user values ('trader2', 10002, 20240101)")));
        DeskDay::Instance().ResetForTests();
        ApplicationOTC_Client& app = env.App();
        AccountManager& accounts = *app.Accounts();
        auto snapshot = [&] {
            std::vector<Fund*> funds;
            std::vector<Position1*> positions;
            accounts.GetAllFunds(funds);
            accounts.GetAllPositions(positions);
            int64_t total = 0;
            for (Position1* p : positions)
                total += accounts.LocalAccounts().Read(*p).Total;
            double balance = 0;
            for (Fund* f : funds)
                balance += accounts.LocalAccounts().Read(*f).Balance;
            return std::make_tuple(funds.size(), total, balance);
        };
        const auto childrenOf = [&](int32_t account) {
            std::vector<ChildFundAccount> children;
            accounts.GetChildFundAccounts(account, children);
            return children.size();
        };
        // The log text is held in the local 8-bit encoding and must be converted before it is
        // searched. Only notices that name trader2 are counted.
        const auto notices = [] {
            int count = 0;
            SysInfoLog::ForEach([&](const SysInfo& info) {
                count += FromLocal8(info.Text).contains(QStringLiteral("trader2的账户、资金与持仓读取失败")) ? 1 : 0;
            });
            return count;
        };
        app.SetLoginRequest(MakeLoginRequest("trader1", "x"));
        EXPECT_EQ(app.InitAfterLogin(), 0);
        // The first user's lines must really be there, or finding none after the change of user
        // would prove nothing.
        ASSERT_EQ(snapshot(), std::make_tuple(size_t(2), int64_t(400), 570000.0));
        ASSERT_EQ(childrenOf(10001), 1u);

        app.SetLoginRequest(MakeLoginRequest("trader2", "x"));
        // Notices from earlier tables may still be in the log, so the checks compare with this
        // starting count and not with zero.
        const int said = notices();
        {
            TestDb::FailingReads away({QString::fromLatin1(table)});
            EXPECT_EQ(app.InitAfterLogin(), 0);
            EXPECT_GT(away.Failed(), 0);
            // Unlike a failed login of the same user, which keeps the lines already loaded, a
            // change of user must drop them even though nothing can replace them yet.
            EXPECT_EQ(snapshot(), std::make_tuple(size_t(0), int64_t(0), 0.0)) << "trader1's lines";
            EXPECT_EQ(childrenOf(10001), 0u) << "trader1's account record";
            EXPECT_FALSE(accounts.IsAccountLoaded(10001));
            EXPECT_TRUE(app.LinesOwed());
            EXPECT_EQ(notices(), said + 1);
            // A retry that fails must neither bring the old lines back nor repeat the notice.
            EXPECT_FALSE(app.RetryOwedLines());
            EXPECT_EQ(snapshot(), std::make_tuple(size_t(0), int64_t(0), 0.0));
            EXPECT_EQ(notices(), said + 1) << "said once";
        }
        EXPECT_TRUE(app.RetryOwedLines());
        EXPECT_FALSE(app.LinesOwed());
        // What remains without account 10001: 400 - 300 = 100 shares and 570,000 - 500,000 =
        // 70,000 balance.
        EXPECT_EQ(snapshot(), std::make_tuple(size_t(1), int64_t(100), 70000.0));
        EXPECT_FALSE(accounts.IsAccountLoaded(10001));
        EXPECT_TRUE(accounts.IsAccountLoaded(10002));
        DeskDay::Instance().ResetForTests();
    }
}

// Runs every AfterLogin test once per database. The backend's name becomes part of the test name,
// so it has to be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, AfterLogin,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
