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
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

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
                                      "IsReceived) VALUES (?, ?, '0', ?, '', '20260105 11:00:00', '0')"));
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

// Delivered once per server run: a new start of the server hands the house's
// messages to the demo user again; what the user sent stays as it was.
TEST(DeskChatDemo, TheHouseMessagesAreDeliveredAgainAfterARestart)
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
            q.exec(QStringLiteral("INSERT INTO chat (Sender, Receiver, Type, Message, Content, SendTime, IsReceived) "
                                  "VALUES ('演示用户', 'Brennic估值', '0', '你好', '', '20260105 12:00:00', '1')"));
        }));
        desk.Close();
    }
    DeskDatabase desk;
    QString error;
    ASSERT_TRUE(desk.Open(file, &error)) << error.toStdString();
    EXPECT_EQ(ChatRows(desk), (QStringList{QStringLiteral("Brennic估值|演示用户|0"), QStringLiteral("Brennic估值|演示用户|0"),
                                           QStringLiteral("演示用户|Brennic估值|1")}));
    desk.Close();
}

} // namespace
