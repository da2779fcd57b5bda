/*
 * Sends problem reports to a running desk server over one connection and checks both the answers
 * and the rows left in its database. Because the cases share that connection, the login made for
 * the first case that needs it stays in force for the later ones, so the order of the cases
 * matters. The database is read once at the end, through a separate SQLite connection, which shows
 * in one comparison what was stored and that the refused cases left no row.
 */
#include "DeskTestSupport.h"

#include "net/FragmentAssembler.h"
#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace NetTest;

namespace {

QJsonObject Report(const QString& table, const QString& user, const QString& title)
{
    QJsonObject inner{{"table", table},          {"User", user},         {"ContactType", "邮箱"},
                      {"Contact", "a@b.cn"},     {"HD_NO", ""},          {"CPU_NO", "0123456789ABCDEF"},
                      {"Title", title},          {"Description", "第一段第二段"}, {"ScreenShots", ""},
                      {"Version", "1.0.1"},      {"CommitTime", "2024-03-15 09:30:05"}};
    return QJsonObject{{"sql", inner}};
}

// Gives one string per row, its columns joined by '|', in the order of ID. A file that cannot be
// opened gives an empty list, so the comparison with one expected row fails instead of passing
// unnoticed.
QStringList StoredReports(const QString& file)
{
    QStringList rows;
    {
        // The inner block ends the life of db and query before removeDatabase, since Qt wants no
        // open query or handle left on a connection that is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "problem_report_check");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query("select User, ContactType, Contact, CPU_NO, Title, Description, Version, CommitTime "
                            "from log_user_bug order by ID",
                            db);
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < 8; ++i)
                    values << query.value(i).toString();
                rows << values.join('|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("problem_report_check");
    return rows;
}

} // namespace

// A problem report (fragmented 15/10) is stored for the user logged in on
// the link and answered with 15/11 naming the table; anything else is
// refused with status 0 and stores nothing.
TEST(DeskProblemReport, StoresReportsOfTheLoggedInUserAndRefusesTheRest)
{
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    std::unique_ptr<RecordingClient> client = desk.Connect();
    ASSERT_TRUE(client);

    const struct
    {
        const char* name;
        bool loggedIn;
        QString table;
        QString user;
        QString title;
        const char* status;
    } cases[] = {
        {"notLoggedIn", false, "log_user_bug", "demo", "无法登录", "0"},
        {"stored", true, "log_user_bug", "demo", "行情不刷新", "1"},
        {"otherUser", true, "log_user_bug", "trader2", "冒名", "0"},
        {"otherTable", true, "account_user_login", "demo", "改表", "0"},
        {"noTitle", true, "log_user_bug", "demo", "", "0"},
    };
    size_t replies = 0;
    bool loggedIn = false;
    for (const auto& c : cases) {
        // Logs in once, just before "stored"; "notLoggedIn" has to run ahead of it.
        if (c.loggedIn && !loggedIn) {
            ZebOTCRspInfo login;
            ASSERT_TRUE(Login(*client, "demo", "demo123", &login));
            ASSERT_EQ(login.ResultCode, 4);
            loggedIn = true;
        }
        const QByteArray payload = RequestPayload(Report(c.table, c.user, c.title));
        ASSERT_GT(FragmentAssembler::SendFragments(*client, 15, 10, payload.constData(), payload.size()), 0);
        QJsonObject reply;
        // Refusals are answered too, so the reply index goes up by one with each case.
        ASSERT_TRUE(WaitJson(*client, 15, 11, replies++, &reply)) << c.name;
        EXPECT_EQ(reply.value("table").toString(), c.table) << c.name;
        EXPECT_EQ(reply.value("status").toString(), c.status) << c.name;
    }
    EXPECT_EQ(StoredReports(desk.DataFile()),
              QStringList({"demo|邮箱|a@b.cn|0123456789ABCDEF|行情不刷新|第一段第二段|1.0.1|2024-03-15 09:30:05"}));
}
