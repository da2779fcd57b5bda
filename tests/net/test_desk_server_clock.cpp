#include "DeskTestSupport.h"

#include "app/Facade.h"
#include "foundation/DeskClock.h"
#include "foundation/PackedDateTime.h"
#include "net/ProtocolJson.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskDemoCalendar.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "tools/desk_server/DeskTradingFeed.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The desk server reads the desk's one clock: moved to another day, its
// contract month, valued day, curves, securities, stamps, download allowance
// and hours follow that day, not the machine's date. And it trades on the
// days of the calendar it serves, as the workstation reads that calendar.

using namespace NetTest;

namespace {

int32_t Ms(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) * 1000;
}

// The clock of the case; the machine's clock again at the end.
struct CaseClock
{
    void At(int32_t day, int32_t ms) { MoveClockTo(day, ms); }
    ~CaseClock() { MoveClockTo(0, 0); }
};

// The first column of the first row of a statement on a SQLite file, empty without one.
QString FirstValue(const QString& file, const QString& sql)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "server_clock_read");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("server_clock_read");
    return value;
}

// One 15/0 request and its joined 15/1 reply.
QJsonObject DataQuery(RecordingClient& client, const QString& table, const QString& sql)
{
    QByteArray joined;
    if (!SendJson(client, 15, 0, QJsonObject{{"sql", QJsonObject{{"table", table}, {"sql", sql}}}}) ||
        !client.WaitFragmented(15, 1, &joined))
        return {};
    return PayloadObject(joined);
}

} // namespace

// Tuesday 2025-06-10 at 10:00, far from the machine's date: a new file's rows
// and a registration are of that day. The month after June's trading day is
// July, so the index futures are IF2507 / IC2507.
TEST(DeskServerClock, ANewFilesRowsFollowTheMovedClock)
{
    CaseClock clock;
    clock.At(20250610, Ms(10, 0, 0));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("desk.db");
    {
        DeskDatabase database;
        QString error;
        ASSERT_TRUE(database.Open(file, &error)) << error.toStdString();
        EXPECT_EQ(database.Register(0, "13912345678", QCryptographicHash::hash("pw123456", QCryptographicHash::Md5).toHex())
                      .code,
                  12);
        database.Close();
    }
    const struct
    {
        const char* name;
        std::function<QString()> found;
        QString expected;
    } cases[] = {
        {"contract month of the quotes",
         [] {
             for (const DemoQuote& q : DemoQuotes())
                 if (QByteArray(q.code).startsWith("IF"))
                     return QString::fromLatin1(q.code);
             return QString();
         },
         "IF2507.CFE"},
        {"index future", [] { return QString::fromLatin1(DemoIndexFuture("000905.SH")->code); }, "IC2507.CFE"},
        {"found by code on the clock's day",
         [] {
             const DemoQuote* q = FindDemoQuote("IF2507.CFE");
             return q ? QString::fromLatin1(q->code) : QString();
         },
         "IF2507.CFE"},
        {"hedge link's future", [] { return QString::fromLatin1(DemoHedgeLinks()[0].target); }, "IF2507.CFE"},
        {"valued day", [&] { return FirstValue(file, "select max(Date) from vanilla_evaluation"); }, "20250610"},
        {"valuation stamp",
         [&] { return FirstValue(file, "select max(OpDatetime) from vanilla_evaluation").left(13); },
         "2025-06-10 10"},
        {"security list's contract",
         [&] { return FirstValue(file, "select SecuCode from secu_basic_info where SecuCode like 'IF%'"); }, "IF2507"},
        {"curves' latest day", [&] { return FirstValue(file, "select max(Date) from volatility_surface"); },
         "20250610"},
        {"registration stamp",
         [&] { return FirstValue(file, "select created from account_user_login where UserID = '13912345678'").left(10); },
         "2025-06-10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found().toStdString(), c.expected.toStdString()) << c.name;
}

// The day's allowance of downloads starts again when the desk's clock moves
// to the next day, and not before.
TEST(DeskServerClock, TheDownloadAllowanceIsTheClocksDays)
{
    CaseClock clock;
    clock.At(20250610, Ms(10, 0, 0));
    DeskFixture desk([](QSqlDatabase& db) {
        QSqlQuery(db).exec("UPDATE account_user_login SET DownloadLimit = 1 WHERE UserID = 'demo'");
    });
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_TRUE(client);
    const struct
    {
        const char* name;
        int32_t day;
        const char* status;
    } steps[] = {
        {"the day's one download", 20250610, "1"},
        {"a second the same day", 20250610, "0"},
        {"the next day's", 20250611, "1"},
        {"a second the next day", 20250611, "0"},
    };
    for (const auto& step : steps) {
        clock.At(step.day, Ms(10, 0, 0));
        const QJsonObject reply = DataQuery(*client, "daily_quote", "select * from daily_quote ");
        EXPECT_EQ(reply.value("status").toString().toStdString(), step.status)
            << step.name << " " << reply.value("errMsg").toString().toStdString();
    }
}

// A chat message is stamped by the desk's clock.
TEST(DeskServerClock, AChatMessageIsStampedByTheClock)
{
    CaseClock clock;
    clock.At(20250610, Ms(10, 0, 0));
    DeskFixture desk;
    ASSERT_TRUE(desk.ok());
    auto client = desk.ConnectAs("demo", "demo123");
    ASSERT_TRUE(client);
    const QJsonObject sql{{"table", "chat"},         {"Sender", QStringLiteral("演示用户")},
                          {"Receiver", QStringLiteral("交易员二")}, {"Type", "0"},
                          {"Message", "hello"},      {"Content", ""}};
    const QByteArray body = QJsonDocument(QJsonObject{{"sql", sql}}).toJson(QJsonDocument::Compact);
    const QByteArray fragment = FragmentPayload(0, 1, body.size(), 1700000000000LL, body);
    ASSERT_TRUE(client->PushMessageInQueue(16, 2, fragment.size(), fragment.constData()));
    QJsonObject reply;
    ASSERT_TRUE(WaitJson(*client, 16, 3, 0, &reply));
    ASSERT_EQ(reply.value("status").toString(), "1");
    EXPECT_EQ(FirstValue(desk.DataFile(), "select SendTime from chat where Message = 'hello'").left(11).toStdString(),
              "20250610 10");
}

namespace {

// The workstation's calendar made of the open days a desk server's file
// serves, installed for DeskDay::IsOpenDay; removed at the end.
class ServedCalendar
{
public:
    explicit ServedCalendar(const QString& file) : calendar(0)
    {
        const QString csv = QDir(dir.path()).filePath("served.csv");
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write("iTradeDay\n");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "server_clock_calendar");
            db.setDatabaseName(file);
            QSqlQuery q(db);
            if (db.open() &&
                q.exec(QString::fromUtf8("select date from trade_calendar where calendarname = 'CAL_CNY' and "
                                         "TradeDayOrNot = '是' order by date")))
                while (q.next())
                    out.write(q.value(0).toString().toLatin1() + "\n");
        }
        QSqlDatabase::removeDatabase("server_clock_calendar");
        out.close();
        loaded = calendar.LoadCsv(csv);
        InstallCalendar(&calendar);
    }
    ~ServedCalendar() { InstallCalendar(nullptr); }
    bool Loaded() const { return loaded; }

private:
    QTemporaryDir dir;
    Calendar calendar;
    bool loaded = false;
};

} // namespace

// The server opens on the days of the calendar it serves, read as the
// workstation reads it: the listed open days decide from the first to the
// last of them, a weekday is open outside them. With the market days the file
// holds the last open day of 2022 to the end of the third year on (2029 on a
// clock in 2026); the first file holds three days of 2024 only.
TEST(DeskServerClock, TheServerOpensOnTheDaysOfTheCalendarItServes)
{
    const struct
    {
        const char* name;
        bool marketDays;
        QDate day;
        bool open;
    } cases[] = {
        {"清明 Monday", true, QDate(2026, 4, 6), false},
        {"the Saturday before it", true, QDate(2026, 4, 4), false},
        {"the Tuesday after it", true, QDate(2026, 4, 7), true},
        {"元旦 2023, closed from the served days' first", true, QDate(2023, 1, 2), false},
        {"National Day before the served days: a weekday", true, QDate(2022, 10, 3), true},
        {"清明 after the served days: a weekday", true, QDate(2030, 4, 5), true},
        {"a Saturday after the served days", true, QDate(2030, 4, 6), false},
        {"清明 on a first file's calendar: a weekday", false, QDate(2026, 4, 6), true},
        {"a Sunday on a first file's calendar", false, QDate(2026, 4, 5), false},
    };
    for (bool marketDays : {true, false}) {
        CaseClock clock;
        clock.At(20261215, Ms(10, 0, 0));
        DeskServerOptions options;
        options.demoMarketDays = marketDays;
        DeskFixture desk(options);
        ASSERT_TRUE(desk.ok());
        ServedCalendar served(desk.DataFile());
        ASSERT_TRUE(served.Loaded());
        for (const auto& c : cases) {
            if (c.marketDays != marketDays)
                continue;
            const int32_t date = c.day.year() * 10000 + c.day.month() * 100 + c.day.day();
            EXPECT_EQ(DeskDay::IsOpenDay(date), c.open) << c.name << ": the workstation reads the served calendar so";
            EXPECT_EQ(DemoOpenDay(c.day), c.open) << c.name;
            EXPECT_EQ(DemoMarketOpen(QDateTime(c.day, QTime(10, 0))), c.open) << c.name << ": the feed's hours";
        }
    }
}
