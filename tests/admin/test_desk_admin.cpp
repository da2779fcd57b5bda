/*
 * Talks to a running desk server as a network client and checks which admin requests it accepts:
 * nickname checks, profile updates and blacklist saves. Each test sends JSON through Ask or
 * Profile, compares the reply, and where data may have changed reads the server's SQLite file
 * through DeskRows. A status of "1" marks an accepted request and "0" a refused one. Profile
 * updates and blacklist saves are refused until LogIn has run, so tests try them before and after
 * it.
 */
#include "DeskTestSupport.h"

#include "admin/ProfileMessages.h"
#include "net/FragmentAssembler.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace NetTest;

namespace {

// Reads the data file over its own connection, so the result does not rely on the server's
// replies. Each row becomes its values joined with a bar, such as "trader2|交易员二". If the file
// cannot be opened the list is empty.
QStringList DeskRows(const QString& file, const QString& sql)
{
    QStringList rows;
    {
        // The inner block destroys the query and the database handle before removeDatabase, which
        // Qt requires; the same connection name can then be used on the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_admin_check");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(sql, db);
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
                rows << values.join('|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("desk_admin_check");
    return rows;
}

class DeskAdmin : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so tests can use client without
    // checking it.
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        client = desk.Connect();
        ASSERT_TRUE(client);
    }
    // Kept out of SetUp because tests also need a connected client that has not logged in.
    void LogIn()
    {
        ZebOTCRspInfo login;
        ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
        ASSERT_EQ(login.ResultCode, 4);
    }
    // Sends one request and waits for its reply. seen is the index of the reply to wait for and
    // goes up with each call, so a test must pass the same counter throughout, or it would read an
    // old answer.
    QJsonObject Ask(uint8_t type, uint8_t subtype, const QJsonObject& request, uint8_t replyType, uint8_t replySubtype,
                    size_t& seen)
    {
        QJsonObject reply;
        EXPECT_TRUE(SendJson(*client, type, subtype, request));
        EXPECT_TRUE(WaitJson(*client, replyType, replySubtype, seen++, &reply));
        return reply;
    }
    // Like Ask, but the request goes out in fragments as 15/8 and the answer comes back as 15/9.
    QJsonObject Profile(const QJsonObject& request, size_t& seen)
    {
        const QByteArray bytes = QJsonDocument(request).toJson();
        EXPECT_GT(FragmentAssembler::SendFragments(*client, 15, 8, bytes.constData(), bytes.size()), 0);
        QJsonObject reply;
        EXPECT_TRUE(WaitJson(*client, 15, 9, seen++, &reply));
        return reply;
    }

    // Declared before client, so the client is destroyed first, while the desk still exists.
    DeskFixture desk;
    std::unique_ptr<RecordingClient> client;
};

} // namespace

TEST_F(DeskAdmin, NickNameCheckAnswersOnlyItsOwnShape)
{
    size_t seen = 0;
    // The check needs no login. data repeats a nickname that is found and is empty for one that is
    // not, and status is "1" in both cases.
    QJsonObject reply = Ask(0, 6, NickNameCheck("交易员二"), 0, 7, seen);
    EXPECT_EQ(reply, (QJsonObject{{"table", "交易员二"}, {"data", "交易员二"}, {"status", "1"}}));
    reply = Ask(0, 6, NickNameCheck("新'名\\"), 0, 7, seen);
    EXPECT_EQ(reply, (QJsonObject{{"table", "新'名\\"}, {"data", ""}, {"status", "1"}}));

    // Any other statement text is refused, whatever it asks.
    QJsonObject forged{{"sql", QJsonObject{{"table", "x"}, {"sql", "select password from account_user_login"}}}};
    reply = Ask(0, 6, forged, 0, 7, seen);
    EXPECT_EQ(reply.value("status").toString(), "0");
    EXPECT_EQ(reply.value("data").toString(), "");
    // Begins like a nickname lookup but adds a condition that is true for every row; it must be
    // refused too.
    forged = QJsonObject{{"sql", QJsonObject{{"table", "x"},
                                             {"sql", "select NickName from account_user_login where NickName='x' "
                                                     "or '1'='1'"}}}};
    EXPECT_EQ(Ask(0, 6, forged, 0, 7, seen).value("status").toString(), "0");
}

TEST_F(DeskAdmin, ProfileUpdateChangesOnlyTheLoggedInUsersSixColumns)
{
    ProfileFields fields;
    fields.UserID = "demo";
    fields.UserName = "新名'字";
    fields.NickName = "小演";
    fields.IsRejected = "是";
    fields.Email = "";
    fields.WechatNO = "wx\\1";
    fields.CardPic = "QUJD";
    size_t seen = 0;
    EXPECT_EQ(Profile(ProfileUpdate(fields), seen).value("status").toString(), "0");  // not logged in

    LogIn();
    EXPECT_EQ(Profile(ProfileUpdate(fields), seen), (QJsonObject{{"table", "account_user_login"}, {"status", "1"}}));
    EXPECT_EQ(DeskRows(desk.DataFile(), "select UserName, NickName, IsRejected, Email, WechatNO, CardPic from "
                                        "account_user_login where UserID='demo'"),
              QStringList{"新名'字|小演|是||wx\\1|QUJD"});

    // Another user's filter, an extra column and an unknown table are refused.
    ProfileFields other = fields;
    other.UserID = "trader2";
    EXPECT_EQ(Profile(ProfileUpdate(other), seen).value("status").toString(), "0");
    QJsonObject extra = ProfileUpdate(fields);
    // value returns a copy, so the inner object is changed and then put back into the message.
    QJsonObject inner = extra.value("sql").toObject();
    inner.insert("password", "00");
    extra.insert("sql", inner);
    EXPECT_EQ(Profile(extra, seen).value("status").toString(), "0");
    inner = ProfileUpdate(fields).value("sql").toObject();
    inner.insert("filter", "where UserID='demo' or 1=1");
    EXPECT_EQ(Profile(QJsonObject{{"sql", inner}}, seen).value("status").toString(), "0");
    // Lists every user: had the widened filter been run, all four rows would carry the new name,
    // not just demo.
    EXPECT_EQ(DeskRows(desk.DataFile(), "select UserID, UserName from account_user_login order by UserID"),
              QStringList({"blocked|停用用户", "brennic|Brennic估值", "demo|新名'字", "trader2|交易员二"}));
}

TEST_F(DeskAdmin, BlackListSaveStoresKnownNickNamesAndNamesTheUnknown)
{
    size_t seen = 0;
    EXPECT_EQ(Ask(16, 6, BlackListSave("demo", {"交易员二"}), 16, 7, seen).value("status").toString(), "0");
    LogIn();
    // Unknown names come back joined with semicolons, and one is enough to keep the whole list
    // from being stored: the earlier 停用用户 is still there, without 交易员二.
    EXPECT_EQ(Ask(16, 6, BlackListSave("demo", {"交易员二", "ghost", "nobody"}), 16, 7, seen),
              (QJsonObject{{"table", "failed"}, {"data", "ghost;nobody"}, {"status", "1"}}));
    EXPECT_EQ(DeskRows(desk.DataFile(), "select BlackList from account_user_login where UserID='demo'"),
              QStringList{QStringLiteral("停用用户")});
    EXPECT_EQ(Ask(16, 6, BlackListSave("demo", {"交易员二", "停用用户"}), 16, 7, seen),
              (QJsonObject{{"table", "blacklist"}, {"data", "交易员二;停用用户"}, {"status", "1"}}));
    EXPECT_EQ(DeskRows(desk.DataFile(), "select BlackList from account_user_login where UserID='demo'"),
              QStringList{"交易员二;停用用户"});
    // Being logged in as demo does not allow a change to another user's list. For demo itself an
    // empty list is valid and clears the stored one.
    EXPECT_EQ(Ask(16, 6, BlackListSave("trader2", {}), 16, 7, seen).value("status").toString(), "0");
    EXPECT_EQ(Ask(16, 6, BlackListSave("demo", {}), 16, 7, seen),
              (QJsonObject{{"table", "blacklist"}, {"data", ""}, {"status", "1"}}));
    // The reading form of 16/6 still answers with the stored list.
    EXPECT_EQ(Ask(16, 6, QJsonObject{{"table", "account_user_login"}, {"user", "demo"}}, 16, 7, seen),
              (QJsonObject{{"table", "account_user_login"}, {"data", ""}, {"status", "1"}}));
}
