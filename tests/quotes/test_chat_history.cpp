// The house desk's messages reach the chat window as it opens and after
// "查找", from a real desk server over loopback; the server keeps them for
// every new run of the demo desk.

#include "ClientTestSupport.h"

#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "quotes/PanelChat.h"
#include "quotes/QuotePanels.h"
#include "support/ScriptedDialogs.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskServer.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using ClientTest::HubRecorder;
using ClientTest::PumpUntil;

namespace {

const QString kHouse = QStringLiteral("Brennic估值");

QStringList Texts(PanelOneChat* chat)
{
    QStringList out;
    for (QLabel* label : chat->MessageList()->findChildren<QLabel*>(QStringLiteral("text")))
        out << label->text();
    return out;
}

QStringList ChatRows(DeskDatabase& desk)
{
    QStringList rows;
    desk.WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(QStringLiteral("SELECT Sender, Receiver, IsReceived FROM chat ORDER BY Id"), db);
        while (query.next())
            rows << query.value(0).toString() + '|' + query.value(1).toString() + '|' + query.value(2).toString();
    });
    return rows;
}

class ChatHistory : public ClientTest::DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        env->App().SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().NickName == QStringLiteral("演示用户"); }));
        // No timed poll within the test: what shows came from opening or "查找".
        PanelChat::SetPollInterval(3600000);
        RegisterQuotePanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        delete PanelChat::Instance();
        PanelChat::SetPollInterval(10000);
    }

    HubRecorder hub;
};

TEST_F(ChatHistory, TheHouseMessagesShowAtOpeningAndAfterSearch)
{
    auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
    ASSERT_NE(chat, nullptr);
    PanelOneChat* house = chat->Chat(kHouse);
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Texts(house).size() == 2; })) << Texts(house).join('/').toStdString();
    EXPECT_TRUE(Texts(house)[0].startsWith(QStringLiteral("结构,雪球\n"))) << Texts(house)[0].toStdString();
    EXPECT_TRUE(Texts(house)[1].contains(QStringLiteral("理论估值:")));

    // The house answers meanwhile; "查找" on the open conversation fetches it.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_history_add"));
        db.setDatabaseName(desk.DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, "
                                      "IsReceived, SenderID, ReceiverID) VALUES (?, ?, '0', ?, '', "
                                      "'20260105 11:00:00', '0', 'brennic', 'demo')"));
        insert.addBindValue(kHouse);
        insert.addBindValue(QStringLiteral("演示用户"));
        insert.addBindValue(QStringLiteral("定价编号:P202601050002\n理论估值:97.1"));
        ASSERT_TRUE(insert.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chat_history_add"));
    ScriptedDialogs dialogs;
    chat->NameBox()->setCurrentText(kHouse);
    chat->on_pushButton_search_clicked();
    ASSERT_TRUE(PumpUntil([&] { return Texts(house).size() == 3; })) << Texts(house).join('/').toStdString();
    EXPECT_TRUE(Texts(house)[2].contains(QStringLiteral("97.1")));
    EXPECT_TRUE(dialogs.Seen().empty());
}

// A user who changes his nick name goes on chatting: the polls go under the
// name he holds now, and his own message, sent under the old name and handed
// back in the next login's history under the new one, shows once.
TEST_F(ChatHistory, AfterANickChangeThePollsGoOnAndOwnMessagesShowOnce)
{
    auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
    ASSERT_NE(chat, nullptr);
    PanelOneChat* house = chat->Chat(kHouse);
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Texts(house).size() == 2; }));
    const QString mine = QStringLiteral("请报价：000300.SH 雪球 1Y");
    house->SendText(mine);
    auto deskRows = [this](const QString& sql) {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_rename"));
            db.setDatabaseName(desk.DataFile());
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next())
                rows << query.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("chat_rename"));
        return rows;
    };
    ASSERT_TRUE(PumpUntil([&] {
        return deskRows(QStringLiteral("SELECT count(*) FROM chat WHERE SenderID = 'demo'")) == QStringList{"1"};
    }));

    deskRows(QStringLiteral("UPDATE account_user_login SET NickName = '新昵称' WHERE UserID = 'demo'"));
    RequestUserInfo();
    ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().NickName == QStringLiteral("新昵称"); }));
    deskRows(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived, "
                            "SenderID, ReceiverID) VALUES ('Brennic估值', '新昵称', '0', '报价已收到', '', "
                            "'20260105 11:00:00', '0', 'brennic', 'demo')"));
    // The next login asks for the history, under the new name.
    emit hub.Hub().SigLoggedIn();
    ASSERT_TRUE(PumpUntil([&] { return Texts(house).size() >= 4; })) << Texts(house).join('/').toStdString();
    PumpUntil([&] { return Texts(house).size() > 4; }, 300);
    EXPECT_EQ(Texts(house).count(mine), 1) << Texts(house).join('/').toStdString();
    EXPECT_EQ(Texts(house).size(), 4) << Texts(house).join('/').toStdString();
    EXPECT_EQ(Texts(house).back(), QStringLiteral("报价已收到"));
}

// A login as another user shows his conversations, not the previous user's.
TEST_F(ChatHistory, ALoginAsAnotherUserClosesThePreviousConversations)
{
    auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return chat->Chat(kHouse) && Texts(chat->Chat(kHouse)).size() == 2; }));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_eve"));
        db.setDatabaseName(desk.DataFile());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO account_user_login (UserID, UserName, NickName, password, "
                                 "TradingPermission, Role, State, created, Disabled, IsRejected, Expire) VALUES "
                                 "('eve', 'eve', '伊芙', ?, '是', '交易员', '正常', '20240102', '0', '否', "
                                 "'2099-12-31')"));
        q.addBindValue(QString::fromLatin1(QCryptographicHash::hash("eve123", QCryptographicHash::Md5).toHex()));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, "
                                          "IsReceived, SenderID, ReceiverID) VALUES ('Brennic估值', '伊芙', '0', "
                                          "'给伊芙', '', '20260105 11:00:00', '0', 'brennic', 'eve')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chat_eve"));
    env->App().SetLoginRequest(ClientTest::MakeLoginRequest("eve", "eve123"));
    env->App().Login();
    ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QStringLiteral("eve"); }));
    ASSERT_TRUE(PumpUntil([&] {
        return chat->Chat(kHouse) && Texts(chat->Chat(kHouse)) == QStringList{QStringLiteral("给伊芙")};
    })) << (chat->Chat(kHouse) ? Texts(chat->Chat(kHouse)).join('/').toStdString() : std::string("no chat"));
    EXPECT_EQ(chat->ChatCount(), 1);
}

// What the user sent is part of the history the desk server sends after its
// start: after a restart of desk and workstation the conversation with the
// house shows the user's message again, as the user's own, after the house's
// two. Within a run the server never hands it back, and "查找" brings nothing
// twice.
TEST(ChatHistoryRestart, AUsersOwnMessageShowsAfterARestart)
{
    const QString sent = QStringLiteral("请报价：000905.SH 雪球 1Y");
    QTemporaryDir dir;
    DeskServerOptions options;
    options.databaseFile = dir.filePath(QStringLiteral("desk.db"));
    HubRecorder hub;
    PanelChat::SetPollInterval(3600000);
    // One run of the desk: the server on the kept data file, a new workstation logged in as demo, the chat open.
    const auto run = [&](const std::function<void(PanelChat*, PanelOneChat*)>& use) {
        DeskServer server(options);
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        ClientTest::ClientOptions client;
        client.port = server.Port();
        ClientTest::ClientEnv env(client);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        env.App().SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
        env.App().Login();
        ASSERT_TRUE(env.WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().NickName == QStringLiteral("演示用户"); }));
        RegisterQuotePanels();
        auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
        ASSERT_NE(chat, nullptr);
        PanelOneChat* house = chat->Chat(kHouse);
        ASSERT_NE(house, nullptr);
        use(chat, house);
        ResetPanelRegistryForTests();
        delete PanelChat::Instance();
        server.Stop();
    };
    // The texts of a conversation, each marked with who wrote it.
    const auto shown = [](PanelOneChat* chat) {
        QStringList out;
        for (QLabel* label : chat->MessageList()->findChildren<QLabel*>(QStringLiteral("text")))
            out << (label->parentWidget()->property("incoming").toBool() ? "in:" : "own:") + label->text();
        return out;
    };

    run([&](PanelChat* chat, PanelOneChat* house) {
        ASSERT_TRUE(PumpUntil([&] { return shown(house).size() == 2; })) << shown(house).join('/').toStdString();
        chat->SendTexts(kHouse, {sent});
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigSendChatMessage")));
        EXPECT_EQ(hub.Named(QStringLiteral("SigSendChatMessage"))[0].args.value(2).toInt(), 1);
        EXPECT_EQ(shown(house).value(2), "own:" + sent);
        // Within the run the server does not hand it back: the window shows it once.
        ScriptedDialogs dialogs;
        chat->NameBox()->setCurrentText(kHouse);
        chat->on_pushButton_search_clicked();
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage"), 2));
        EXPECT_EQ(shown(house).size(), 3);
    });
    hub.Clear();
    run([&](PanelChat* chat, PanelOneChat* house) {
        ASSERT_TRUE(PumpUntil([&] { return shown(house).size() == 3; })) << shown(house).join('/').toStdString();
        const QStringList texts = shown(house);
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("in:结构,雪球\n"))) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("in:定价编号:"))) << texts[1].toStdString();
        EXPECT_EQ(texts[2], "own:" + sent);
        EXPECT_EQ(chat->ChatCount(), 1) << "no conversation with oneself";
        // "查找" on the open conversation asks again and finds nothing new.
        const size_t replies = hub.Named(QStringLiteral("SigReceiveChatMessage")).size();
        ScriptedDialogs dialogs;
        chat->NameBox()->setCurrentText(kHouse);
        chat->on_pushButton_search_clicked();
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage"), replies + 1));
        EXPECT_EQ(shown(house), texts);
        EXPECT_TRUE(dialogs.Seen().empty());
    });
    PanelChat::SetPollInterval(10000);
}

// The history is the server's, asked for at each login, and the window
// shows each message once: a new workstation while the server runs shows
// the user's own message and the house's; a server that restarts while the
// workstation runs (the link lost, the login again) adds nothing twice.
class ChatHistoryRestarts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.databaseFile = dir.filePath(QStringLiteral("desk.db"));
        PanelChat::SetPollInterval(3600000);
        StartServer();
    }
    void TearDown() override
    {
        PanelChat::SetPollInterval(10000);
        if (server)
            server->Stop();
    }
    void StartServer()
    {
        server = std::make_unique<DeskServer>(options);
        QString error;
        ASSERT_TRUE(server->Start(&error)) << error.toStdString();
        options.port = server->Port();  // a restart listens where the workstation looks
    }
    // A workstation logged in as demo with the chat open; use runs while it lives.
    void Workstation(const std::function<void(PanelChat*, PanelOneChat*)>& use)
    {
        ClientTest::ClientOptions client;
        client.port = server->Port();
        ClientTest::ClientEnv env(client);
        ASSERT_TRUE(env.ok()) << env.error().toStdString();
        env.App().SetLoginRequest(ClientTest::MakeLoginRequest("demo", "demo123"));
        env.App().Login();
        ASSERT_TRUE(env.WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().NickName == QStringLiteral("演示用户"); }));
        RegisterQuotePanels();
        auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
        ASSERT_NE(chat, nullptr);
        PanelOneChat* house = chat->Chat(kHouse);
        ASSERT_NE(house, nullptr);
        use(chat, house);
        ResetPanelRegistryForTests();
        delete PanelChat::Instance();
    }
    // The texts of a conversation, each marked with who wrote it.
    static QStringList Shown(PanelOneChat* chat)
    {
        QStringList out;
        for (QLabel* label : chat->MessageList()->findChildren<QLabel*>(QStringLiteral("text")))
            out << (label->parentWidget()->property("incoming").toBool() ? "in:" : "own:") + label->text();
        return out;
    }
    // Sends the text and waits for the server to store it.
    void Send(PanelChat* chat, const QString& text)
    {
        const size_t before = hub.Named(QStringLiteral("SigSendChatMessage")).size();
        chat->SendTexts(kHouse, {text});
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigSendChatMessage"), before + 1));
        EXPECT_EQ(hub.Named(QStringLiteral("SigSendChatMessage")).back().args.value(2).toInt(), 1);
    }

    QTemporaryDir dir;
    DeskServerOptions options;
    std::unique_ptr<DeskServer> server;
    HubRecorder hub;
    const QString sent = QStringLiteral("请报价：000905.SH 雪球 1Y");
};

TEST_F(ChatHistoryRestarts, ANewWorkstationShowsTheHistoryOnce)
{
    Workstation([&](PanelChat* chat, PanelOneChat* house) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(house).size() == 2; })) << Shown(house).join('/').toStdString();
        Send(chat, sent);
    });
    hub.Clear();
    Workstation([&](PanelChat*, PanelOneChat* house) {
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage")));
        ASSERT_TRUE(PumpUntil([&] { return Shown(house).size() >= 3; })) << Shown(house).join('/').toStdString();
        const QStringList texts = Shown(house);
        ASSERT_EQ(texts.size(), 3) << texts.join('/').toStdString();
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("in:结构,雪球\n"))) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("in:定价编号:"))) << texts[1].toStdString();
        EXPECT_EQ(texts[2], "own:" + sent);
    });
}

TEST_F(ChatHistoryRestarts, AServerRestartShowsNothingTwice)
{
    Workstation([&](PanelChat* chat, PanelOneChat* house) {
        ASSERT_TRUE(PumpUntil([&] { return Shown(house).size() == 2; })) << Shown(house).join('/').toStdString();
        Send(chat, sent);
        const QStringList before = Shown(house);
        ASSERT_EQ(before.size(), 3);

        server->Stop();
        server.reset();
        ASSERT_TRUE(PumpUntil([] { return !ApplicationOTC_Client::Current()->IsConnected(); }));
        StartServer();
        const size_t replies = hub.Named(QStringLiteral("SigReceiveChatMessage")).size();
        EnsureConnected();
        // The login again asks for the history; a poll after it finds nothing new.
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage"), replies + 1));
        ScriptedDialogs dialogs;
        chat->NameBox()->setCurrentText(kHouse);
        chat->on_pushButton_search_clicked();
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage"), replies + 2));
        EXPECT_EQ(Shown(house), before);

        // What the user sends after the restart is shown once too, also in the
        // next history.
        Send(chat, QStringLiteral("再问一次"));
        EXPECT_EQ(Shown(house).size(), 4);
        server->Stop();
        server.reset();
        ASSERT_TRUE(PumpUntil([] { return !ApplicationOTC_Client::Current()->IsConnected(); }));
        StartServer();
        const size_t again = hub.Named(QStringLiteral("SigReceiveChatMessage")).size();
        EnsureConnected();
        ASSERT_TRUE(hub.WaitFor(QStringLiteral("SigReceiveChatMessage"), again + 1));
        EXPECT_EQ(Shown(house), before + QStringList{QStringLiteral("own:再问一次")});
    });
}

// The server keeps what it delivered as delivered across its starts: the
// history a workstation asks for at login shows it again, so a new start
// must not hand it out a second time.
TEST(DeskChatDemo, ARestartDeliversNothingAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("desk.db"));
    {
        DeskDatabase desk;
        QString error;
        ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
        ASSERT_TRUE(desk.WithDatabase([](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("UPDATE chat SET IsReceived = '1'"));
            q.exec(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived, "
                                  "SenderID, ReceiverID) VALUES ('演示用户', 'Brennic估值', '0', '你好', '', "
                                  "'20260105 12:00:00', '1', 'demo', 'brennic')"));
        }));
        desk.Close();
    }
    DeskDatabase desk;
    QString error;
    ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
    EXPECT_EQ(ChatRows(desk), (QStringList{QStringLiteral("Brennic估值|演示用户|1"), QStringLiteral("Brennic估值|演示用户|1"),
                                           QStringLiteral("演示用户|Brennic估值|1")}));
    desk.Close();
}

// A data file of an earlier run keeps its messages; they get the user ids of
// the nick names they name (the columns are added), so they stay the
// history of their sender and receiver.
TEST(DeskChatDemo, AnEarlierFileKeepsItsMessagesUnderTheirUsers)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("desk.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_earlier"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE chat (Id INTEGER PRIMARY KEY AUTOINCREMENT, Sender TEXT NOT NULL DEFAULT '', "
            "Receiver TEXT NOT NULL DEFAULT '', Type TEXT NOT NULL DEFAULT '0', Message TEXT, Content TEXT, "
            "SendTime TEXT NOT NULL DEFAULT '', IsReceived TEXT NOT NULL DEFAULT '0')")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, "
                                          "IsReceived) VALUES ('演示用户', 'Brennic估值', '0', '你好', '', "
                                          "'20260105 12:00:00', '1')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chat_earlier"));
    DeskDatabase desk;
    QString error;
    ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
    QStringList rows;
    desk.WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(QStringLiteral("SELECT Sender, Receiver, Message, IsReceived, SenderID, ReceiverID FROM chat"),
                        db);
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                query.value(3).toString(), query.value(4).toString(), query.value(5).toString()}
                        .join('|');
    });
    EXPECT_EQ(rows, QStringList{QStringLiteral("演示用户|Brennic估值|你好|1|demo|brennic")});
    desk.Close();
}

// The ids come once, with their columns: a message of the earlier file to a
// nick name nobody held then is handed to nobody, also after a later start
// when a user has taken that name.
TEST(DeskChatDemo, AMessageToANameNobodyHeldStaysNobodys)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("desk.db"));
    {
        DeskDatabase desk;
        QString error;
        ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
        desk.Close();
    }
    auto exec = [&file](const QString& sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chat_nobody"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("chat_nobody"));
    };
    // The file as the earlier version kept it: no id columns.
    exec(QStringLiteral("DROP TABLE chat"));
    exec(QStringLiteral("CREATE TABLE chat (Id INTEGER PRIMARY KEY AUTOINCREMENT, Sender TEXT NOT NULL DEFAULT '', "
                        "Receiver TEXT NOT NULL DEFAULT '', Type TEXT NOT NULL DEFAULT '0', Message TEXT, Content "
                        "TEXT, SendTime TEXT NOT NULL DEFAULT '', IsReceived TEXT NOT NULL DEFAULT '0')"));
    exec(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived) VALUES "
                        "('演示用户', '旧名字', '0', '给旧名字', '', '20260105 12:00:00', '0')"));
    for (int start = 0; start < 2; ++start) {
        DeskDatabase desk;
        QString error;
        ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
        QStringList rows;
        desk.WithDatabase([&](QSqlDatabase& db) {
            QSqlQuery query(QStringLiteral("SELECT SenderID, ReceiverID FROM chat WHERE Message = '给旧名字'"), db);
            while (query.next())
                rows << query.value(0).toString() + '|' + query.value(1).toString();
            // Between the starts trader2 takes the name.
            QSqlQuery(QStringLiteral("UPDATE account_user_login SET NickName = '旧名字' WHERE UserID = 'trader2'"), db);
        });
        EXPECT_EQ(rows, QStringList{QStringLiteral("demo|#")}) << "start " << start;
        desk.Close();
    }
}

} // namespace
