#include "DbTestSupport.h"

#include "app/Facade.h"
#include "app/ServerTableSync.h"
#include "app/StatementFaults.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

const char* const kQuoteFields =
    "Date,SecuCode,SecuName,Open,High,Low,Close,PreClose,Settle,PreSettle,IOPV,Volume,Amount,Deal,Interest,"
    "OpDatetime,Source";

QString QuoteRow(const QString& date, const QString& code, const QString& name, const QString& op)
{
    return QString("'%1','%2','%3',10.5,11,9.75,10.25,10,NULL,NULL,NULL,1234567,12654321.5,89,0,'%4','demo'")
        .arg(date, code, name, op);
}

QJsonObject Reply(const QString& table, const QString& fields, const QStringList& rows, const QString& maxOp)
{
    QJsonObject reply;
    reply.insert("table", table);
    reply.insert("status", "1");
    reply.insert("errMsg", "");
    reply.insert("fields", fields);
    reply.insert("data", rows.join(";$$;"));
    reply.insert("maxOpDatetime", maxOp);
    return reply;
}

class ServerTableSyncTest : public DbTest::InstalledDatabase
{
protected:
    // Every row of a select as texts joined by "|" (NULL as "<null>").
    QStringList Select(const QString& sql)
    {
        QStringList rows;
        QSqlQuery query(manager->Connection());
        if (!query.exec(sql)) {
            ADD_FAILURE() << sql.toStdString();
            return rows;
        }
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant v = query.value(i);
                // MariaDB's DATETIME columns come back as date-times.
                values << (v.isNull()                       ? QString("<null>")
                           : v.type() == QVariant::DateTime ? v.toDateTime().toString("yyyy-MM-dd hh:mm:ss")
                                                            : v.toString());
            }
            rows << values.join('|');
        }
        return rows;
    }
    int Count(const QString& table) { return Select("select count(*) from " + table).value(0).toInt(); }
    QStringList SyncLog() { return Select("select OpCode, RecordDatetime, Remark from sync_log order by SaveDatetime"); }
};

} // namespace

TEST(ServerTableSync, OperationCodesByExactTableName)
{
    const struct
    {
        const char* table;
        int code;
    } cases[] = {{"secu_basic_info", 7}, {"vanilla_evaluation", 8}, {"daily_quote", 9}, {"daily_quote_index", 10},
                 {"correlation", 11},    {"trade_calendar", 12},     {"trade_calendar_list", 13},
                 {"Daily_Quote", 0},     {"risk_free_rate", 0},      {"account_user_login", 0},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSyncTableCode(c.table), c.code) << c.table;
    EXPECT_STREQ(SyncOpCodeName(1), "INDEX_WEIGHT");
    EXPECT_STREQ(SyncOpCodeName(6), "INDEX_BASIC_INFO");
    EXPECT_STREQ(SyncOpCodeName(0), "INVALID_OPCODE");
    EXPECT_STREQ(SyncOpCodeName(14), "INVALID_OPCODE");
}

// The oldest changes first, rows of one time in key order, so that a batch
// cut by the limit ends at one exact row; after a cut inside one time the
// request goes on after that row's key.
TEST(ServerTableSync, RequestAsksForTheOldestChangesFirst)
{
    EXPECT_EQ(SyncStatement("daily_quote", SyncPoint{"2020-01-01 00:00:00", {}}, 2000),
              "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' order by OpDatetime, Date, SecuCode "
              "limit 2000");
    EXPECT_EQ(SyncStatement("correlation", SyncPoint{"2024-01-02 17:00:00", {}}, 0),
              "select * from correlation where OpDatetime > '2024-01-02 17:00:00' order by OpDatetime, date, origin, "
              "target");
    const QJsonObject request = SyncRequest("trade_calendar", SyncPoint{"2024-01-02 17:00:00", {}}, 2000);
    EXPECT_EQ(QJsonDocument(request).toJson(QJsonDocument::Compact),
              QByteArray("{\"sql\":{\"sql\":\"select * from trade_calendar where OpDatetime > '2024-01-02 17:00:00' "
                         "order by OpDatetime, calendarname, date limit 2000\",\"table\":\"trade_calendar\"}}"));
    // After a key, the time bound stays alone at the top, so an index on the
    // change time serves the request.
    SyncPoint after;
    after.time = "2024-01-01 00:00:00";
    after.key = "180000000000600000";
    EXPECT_EQ(SyncStatement("secu_basic_info", after, 2000),
              "select * from secu_basic_info where OpDatetime >= '2024-01-01 00:00:00' and (OpDatetime > "
              "'2024-01-01 00:00:00' or (InnerCode) > (180000000000600000)) order by OpDatetime, InnerCode limit 2000");
    after.key = "'20240102','O''Neil'";
    EXPECT_EQ(SyncStatement("daily_quote", after, 2000),
              "select * from daily_quote where OpDatetime >= '2024-01-01 00:00:00' and (OpDatetime > "
              "'2024-01-01 00:00:00' or (Date, SecuCode) > ('20240102','O''Neil')) order by OpDatetime, Date, "
              "SecuCode limit 2000");
}

TEST(ServerTableSync, ReplyValuesAreParsedAsSqlLiterals)
{
    struct Case
    {
        const char* name;
        QString row;
        bool ok;
        QVariantList values;
    };
    const QVariant null(QVariant::String);
    const Case cases[] = {
        {"textsNumbersNull", "'20240102','000905.SH',5592.56,NULL,1234567", true,
         {"20240102", "000905.SH", "5592.56", null, qlonglong(1234567)}},
        {"quoteDoubledAndComma", "'O''Neil, Ltd', 'a''''b'", true, {"O'Neil, Ltd", "a''b"}},
        {"chineseAndSpaces", "  '中证500' ,  -0.5e-3 , null ", true, {QString::fromUtf8("中证500"), "-0.5e-3", null}},
        {"bigInteger", "180000000000600000,-9", true, {qlonglong(180000000000600000LL), qlonglong(-9)}},
        {"integerBeyond64Bits", "99999999999999999999", true, {"99999999999999999999"}},
        {"emptyText", "''", true, {""}},
        {"closingInjection", "'a'); drop table daily_quote; --", false, {}},
        {"subSelect", "(select password from account_user_login)", false, {}},
        {"function", "now()", false, {}},
        {"bareWord", "abc", false, {}},
        {"unterminated", "'abc", false, {}},
        {"emptyValue", "'a',,1", false, {}},
        {"trailingComma", "'a',", false, {}},
        {"emptyRow", "", false, {}},
        {"hex", "0x41", false, {}},
    };
    for (const Case& c : cases) {
        QVariantList values;
        EXPECT_EQ(ParseSqlValueList(c.row, values), c.ok) << c.name;
        if (!c.ok)
            continue;
        ASSERT_EQ(values.size(), c.values.size()) << c.name;
        for (int i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].isNull(), c.values[i].isNull()) << c.name << " #" << i;
            EXPECT_EQ(values[i], c.values[i]) << c.name << " #" << i;
        }
    }
}

// Where a batch goes on when its rows do not tell by their last one (out of
// change order, no key): after its newest time; a batch holding the row limit
// stops before its newest time, whose rows may be cut. The server's newest
// time counts only when no row has a time.
TEST(ServerTableSync, ContinuationTime)
{
    struct Case
    {
        const char* name;
        QStringList times;
        const char* replyMax;
        bool cut;
        const char* expected;
    };
    const QString a = "2024-01-02 16:00:00", b = "2024-01-03 16:00:00", c = "2024-01-04 16:00:00";
    const Case cases[] = {
        {"wholeBatchTakesItsNewestTime", {c, a}, "2024-01-04 16:00:00", false, "2024-01-04 16:00:00"},
        {"wholeBatchWithoutServerTime", {b, a}, "", false, "2024-01-03 16:00:00"},
        {"laterServerTimeSkipsNothing", {a, b}, "2024-12-31 00:00:00", false, "2024-01-03 16:00:00"},
        {"badServerTime", {a}, "yesterday", false, "2024-01-02 16:00:00"},
        {"onlyTheServerKnows", {"", "x"}, "2024-01-04 16:00:00", false, "2024-01-04 16:00:00"},
        {"nothingKnown", {"", "x"}, "", false, ""},
        {"cutBatchStopsBeforeItsNewestTime", {a, b, c, c}, "2024-01-04 16:00:00", true, "2024-01-03 16:00:00"},
        {"cutBatchIgnoresTheServersTime", {a, b}, "2024-12-31 00:00:00", true, "2024-01-02 16:00:00"},
        {"cutBatchOfOneTimeMovesOn", {c, c, c}, "", true, "2024-01-04 16:00:00"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SyncContinuationTime(k.times, k.replyMax, k.cut), QString(k.expected)) << k.name;
}

TEST_P(ServerTableSyncTest, StartOfASynchronisation)
{
    const QDate wednesday(2024, 1, 3), sunday(2024, 1, 7);
    EXPECT_EQ(SyncStartTime("daily_quote", wednesday), "2020-01-01 00:00:00");
    // vanilla_evaluation: never before the Sunday before today, 00:00:00.
    EXPECT_EQ(SyncStartTime("vanilla_evaluation", wednesday), "2023-12-31 00:00:00");
    EXPECT_EQ(SyncStartTime("vanilla_evaluation", sunday), "2023-12-31 00:00:00");

    Run("insert into sync_log values (9, '2024-01-05 08:00:00', '2024-01-03 16:00:00', 'x')");
    Run("insert into sync_log values (9, '2024-01-06 08:00:00', '2024-01-04 16:30:05', 'y')");
    Run("insert into sync_log values (8, '2024-01-06 08:00:00', '2024-01-02 16:00:00', 'z')");
    Run("insert into sync_log values (8, '2024-01-07 08:00:00', '2024-01-05 09:08:07', 'z')");
    EXPECT_EQ(SyncStartTime("daily_quote", wednesday), "2024-01-04 16:30:05");
    EXPECT_EQ(SyncStartTime("vanilla_evaluation", sunday), "2024-01-05 09:08:07");
    EXPECT_EQ(GetLatestSyncTime(9, "%Y%m%d"), "20240104");
    EXPECT_EQ(GetLatestSyncTime(7, "%Y-%m-%d %H:%i:%s"), "");
    EXPECT_FALSE(GetLatestSyncTime(7, "%Y-%m-%d %H:%i:%s").isNull());
}

TEST_P(ServerTableSyncTest, AFailedQueryGivesANullTime)
{
    Run("drop table sync_log");
    LogCapture log;
    EXPECT_TRUE(GetLatestSyncTime(9, "%Y-%m-%d %H:%i:%s").isNull());
    EXPECT_TRUE(log.Contains("Failed to get Latest RecordDatetime from sync_log for OpCode '9' [daily_quote]"))
        << log.Text().toStdString();
    // Not read is no synchronisation yet: nothing to start from, never the beginning.
    EXPECT_FALSE(SyncStartTime("daily_quote", QDate(2024, 1, 3)).has_value());
    EXPECT_FALSE(SyncStartPoint("daily_quote", QDate(2024, 1, 3)).has_value());
}

// With the file locked, either read of where a synchronisation goes on
// (sync_log's latest time, the key recorded with it) fails the start point:
// the caller asks again later, not from 2020-01-01 nor after the time alone.
TEST_P(ServerTableSyncTest, AFailedReadOfWhereASynchronisationGoesOnGivesNoStart)
{
    Run("insert into sync_log values (9, '2024-01-05 08:00:00', '2024-01-04 16:30:05', 'x')");
    const struct
    {
        const char* name;
        const char* failing;
    } reads[] = {{"latestTime", "sync_log"}, {"resumeKey", "user_config"}};
    for (const auto& r : reads) {
        const QString failing = QLatin1String(r.failing);
        InstallStatementFaultHook([failing](const QString& statement, QSqlError& error) {
            if (!statement.contains(failing))
                return false;
            error = QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError);
            return true;
        });
        EXPECT_FALSE(SyncStartPoint("daily_quote", QDate(2024, 1, 8)).has_value()) << r.name;
        InstallStatementFaultHook(nullptr);
    }
    const std::optional<SyncPoint> read = SyncStartPoint("daily_quote", QDate(2024, 1, 8));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->time, "2024-01-04 16:30:05");
}

// A batch cut by the limit among rows of one time goes on after its last
// row's key at that time, and so does any later batch. A stored key is quoted
// again before it reaches a request, and one that does not fit the table's
// key is dropped (the request then starts after the time).
TEST_P(ServerTableSyncTest, ACutBatchGoesOnAfterItsLastRow)
{
    const QDate today(2024, 1, 3);
    const QString t = "2024-01-01 00:00:00";
    QStringList rows;
    for (int i = 0; i < kSyncRowLimit; ++i)
        rows << QuoteRow("20240102", QString("%1.SH").arg(600000 + i), "x", t);
    QStringList out;
    ASSERT_TRUE(SaveServerTableData(Reply("daily_quote", kQuoteFields, rows, t), out));
    SyncPoint point = SyncStartPoint("daily_quote", today).value();
    EXPECT_EQ(point.time, t);
    EXPECT_EQ(point.key, "'20240102','601999.SH'");
    EXPECT_EQ(SyncLog(), QStringList({"9|" + t + "|Load the daily_quote From Server with data size 2000"}));

    const struct
    {
        const char* name;
        const char* stored;
        const char* expected;
    } keys[] = {{"quotedAgain", "'2024''01', '600000.SH'", "'2024''01','600000.SH'"},
                {"injection", "'a') or (1=1", ""},
                {"wrongSize", "'20240102'", ""},
                {"nullValue", "NULL,'600000.SH'", ""}};
    for (const auto& k : keys) {
        QSqlQuery update(manager->Connection());
        update.prepare("update user_config set parameter = ? where parameterName = 'sync.daily_quote'");
        update.addBindValue(QString("{\"time\":\"%1\",\"key\":\"%2\"}").arg(t, k.stored));
        ASSERT_TRUE(update.exec()) << k.name;
        EXPECT_EQ(SyncStartPoint("daily_quote", today).value().key, QString(k.expected)) << k.name;
    }

    const QString later = "2024-01-02 00:00:00";
    ASSERT_TRUE(SaveServerTableData(
        Reply("daily_quote", kQuoteFields, {QuoteRow("20240103", "600000.SH", "x", later)}, later), out));
    point = SyncStartPoint("daily_quote", today).value();
    EXPECT_EQ(point.time, later);
    EXPECT_EQ(point.key, "'20240103','600000.SH'");
}

TEST_P(ServerTableSyncTest, SavesTheRowsAndRecordsTheBatch)
{
    LogCapture log;
    QStringList out;
    const QStringList rows = {QuoteRow("20240102", "000905.SH", "中证500", "2024-01-02 16:00:00"),
                              QuoteRow("20240102", "600000.SH", "浦发''银行 %1", "2024-01-03 16:00:00")};
    ASSERT_TRUE(SaveServerTableData(Reply("daily_quote", kQuoteFields, rows, "2024-01-03 16:00:00"), out));
    EXPECT_EQ(out, QStringList({"daily_quote", "1", "2", ""}));
    EXPECT_EQ(Select("select SecuCode, SecuName, Close, Settle, Volume, OpDatetime from daily_quote order by SecuCode"),
              QStringList({QString::fromUtf8("000905.SH|中证500|10.25|<null>|1234567|2024-01-02 16:00:00"),
                           QString::fromUtf8("600000.SH|浦发'银行 %1|10.25|<null>|1234567|2024-01-03 16:00:00")}));
    EXPECT_EQ(SyncLog(),
              QStringList({"9|2024-01-03 16:00:00|Load the daily_quote From Server with data size 2"}));
    EXPECT_TRUE(log.Contains("Success to save the 'daily_quote' data (rows:2)")) << log.Text().toStdString();
    EXPECT_EQ(SyncStartTime("daily_quote", QDate(2024, 1, 3)), "2024-01-03 16:00:00");

    // The same key again replaces the row.
    out.clear();
    ASSERT_TRUE(SaveServerTableData(
        Reply("daily_quote", "Date,SecuCode,SecuName,Close,OpDatetime",
              {"'20240102','600000.SH','浦发银行',6.63,'2024-01-05 16:00:00'"}, "2024-01-05 16:00:00"),
        out));
    EXPECT_EQ(Count("daily_quote"), 2);
    EXPECT_EQ(Select("select Close, OpDatetime from daily_quote where SecuCode = '600000.SH'"),
              QStringList({"6.63|2024-01-05 16:00:00"}));
    EXPECT_EQ(SyncLog().size(), 2);
}

TEST_P(ServerTableSyncTest, LargeIdentifiersAndManyRowsKeepTheirValues)
{
    QStringList rows;
    for (int i = 0; i < 2500; ++i)
        rows << QString("%1,'股票','%2','SH','证券%2','ZQ',0,1,0.01,0,'2024-02-01 09:%3:%4'")
                    .arg(180000000000000000LL + i)
                    .arg(600000 + i)
                    .arg(i / 60 % 60, 2, 10, QChar('0'))
                    .arg(i % 60, 2, 10, QChar('0'));
    QStringList out;
    ASSERT_TRUE(SaveServerTableData(
        Reply("secu_basic_info",
              "InnerCode,ProductClass,SecuCode,Exchange,SecuName,SimCode,ExtraValue,Multiplier,PriceTick,DeliveryDate,"
              "OpDatetime",
              rows, "2024-02-01 09:41:39"),
        out));
    EXPECT_EQ(Count("secu_basic_info"), 2500);
    EXPECT_EQ(Select("select InnerCode, SecuName from secu_basic_info where SecuCode = '602499'"),
              QStringList({QString::fromUtf8("180000000000002499|证券602499")}));
    // A full batch goes on after its last row: its time and key.
    EXPECT_EQ(SyncLog(), QStringList({"7|2024-02-01 09:41:39|Load the secu_basic_info From Server with data size 2500"}));
    EXPECT_EQ(SyncStartPoint("secu_basic_info", QDate(2024, 2, 2)).value().key, "180000000000002499");
}

TEST_P(ServerTableSyncTest, EmptyRepliesWriteNothing)
{
    LogCapture log;
    QStringList out;
    QJsonObject reply = Reply("daily_quote", "", {}, "");
    reply.insert("status", "0");
    reply.insert("errMsg", "table not available");
    EXPECT_TRUE(SaveServerTableData(reply, out));
    EXPECT_EQ(out, QStringList({"daily_quote", "0", "0", "table not available"}));
    EXPECT_TRUE(SaveServerTableData(Reply("correlation", "date", {";$$;", ""}, ""), out));
    EXPECT_EQ(SyncLog().size(), 0);
    EXPECT_TRUE(log.Contains("No 'daily_quote' data downloaded from server")) << log.Text().toStdString();
    // Nothing new is the usual answer of a start (info); a failed reply stays a warning.
    EXPECT_EQ(log.Levels("No 'daily_quote' data downloaded from server"), "W");
    EXPECT_EQ(log.Levels("No 'correlation' data downloaded from server"), "I");
}

TEST_P(ServerTableSyncTest, RowsOfAFailedReplyAreNotSaved)
{
    LogCapture log;
    QStringList out;
    for (const QJsonValue& status : {QJsonValue("0"), QJsonValue(1), QJsonValue("")}) {
        QJsonObject reply = Reply("risk_free_rate", "ClassAbbr,Source,Date,Duration,InterestRate",
                                  {"'SHIBOR','wind','20240102','1Y',0.0245"}, "");
        reply.insert("status", status);
        out.clear();
        EXPECT_FALSE(SaveServerTableData(reply, out));
        EXPECT_EQ(out.value(2), "1");
    }
    EXPECT_EQ(Count("risk_free_rate"), 0);
    EXPECT_TRUE(log.Contains("Failed to save the 'risk_free_rate' data (rows:1) to client db")) << log.Text().toStdString();
}

TEST_P(ServerTableSyncTest, DownloadTablesAreSavedWithoutALogRow)
{
    QStringList out;
    ASSERT_TRUE(SaveServerTableData(Reply("risk_free_rate", "ClassAbbr,Source,Date,Duration,InterestRate",
                                          {"'SHIBOR','wind','20240102','1Y',0.0245"}, ""),
                                    out));
    EXPECT_EQ(Select("select * from risk_free_rate"), QStringList({"SHIBOR|wind|20240102|1Y|0.0245"}));
    EXPECT_EQ(SyncLog().size(), 0);
}

// Only tables the server fills, under their known columns, with plain values:
// a reply cannot reach other tables or run statements of its own.
TEST_P(ServerTableSyncTest, RepliesOutsideTheKnownTablesAndColumnsAreRefused)
{
    struct Case
    {
        const char* name;
        QString table;
        QString fields;
        QString row;
        const char* reason;
    };
    const Case cases[] = {
        {"userTable", "account_user_login", "UserID,password", "'demo','x'", "not a table the server fills"},
        {"configTable", "user_config", "user,parameterName,parameter", "'a','b','c'", "not a table the server fills"},
        {"injectedTableName", "daily_quote (Date) values ('1'); drop table user_config; --", "Date", "'1'",
         "not a table the server fills"},
        {"unknownColumn", "daily_quote", "Date,SecuCode,password", "'1','2','3'", "unknown column 'password'"},
        {"injectedColumns", "daily_quote", "Date) select * from user_config; --", "'1'", "unknown column"},
        {"columnTwice", "daily_quote", "Date,SecuCode,Date", "'1','2','3'", "given twice"},
        {"injectedValue", "daily_quote", "Date,SecuCode", "'1','2'); delete from user_config; --",
         "row 1 is not a list of values"},
        {"tooFewValues", "daily_quote", "Date,SecuCode,Close", "'1','2'", "row 1 has 2 values for 3 columns"},
    };
    Run("insert into user_config values ('local_config', 'last_login', 'demo')");
    for (const Case& c : cases) {
        LogCapture log;
        QStringList out;
        EXPECT_FALSE(SaveServerTableData(Reply(c.table, c.fields, {c.row}, "2024-01-03 16:00:00"), out)) << c.name;
        EXPECT_EQ(out.value(2), "1") << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": " << log.Text().toStdString();
        EXPECT_TRUE(log.Contains("to client db.")) << c.name;
    }
    EXPECT_EQ(Count("daily_quote"), 0);
    EXPECT_EQ(Count("user_config"), 1);
    EXPECT_EQ(SyncLog().size(), 0);
}

// A row the local table refuses (NULL in a key column) is skipped with one
// line naming the table and its key; the rest of the batch is stored and the
// next start goes on past it.
TEST_P(ServerTableSyncTest, ARefusedRowIsSkippedAndTheRestStored)
{
    LogCapture log;
    QStringList out;
    const QStringList rows = {QuoteRow("20240102", "000905.SH", "中证500", "2024-01-02 16:00:00"),
                              "'20240103',NULL,'x',1,1,1,1,1,1,1,1,1,1,1,1,'2024-01-03 16:00:00','demo'",
                              QuoteRow("20240104", "600000.SH", "浦发银行", "2024-01-04 16:00:00")};
    EXPECT_TRUE(SaveServerTableData(Reply("daily_quote", kQuoteFields, rows, "2024-01-04 16:00:00"), out));
    EXPECT_EQ(Select("select Date, SecuCode from daily_quote order by Date"),
              QStringList({"20240102|000905.SH", "20240104|600000.SH"}));
    EXPECT_EQ(SyncLog(), QStringList({"9|2024-01-04 16:00:00|Load the daily_quote From Server with data size 3"}));
    EXPECT_EQ(log.Text().count("Skipped a 'daily_quote' row that the local table refuses (key '20240103',NULL)"), 1)
        << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Success to save the 'daily_quote' data (rows:3)"));
}

// A fault of the table itself (here: it is gone) stores nothing and records nothing.
TEST_P(ServerTableSyncTest, AFailedWriteLeavesTableAndLogUntouched)
{
    Run("alter table daily_quote rename to daily_quote_gone");
    LogCapture log;
    QStringList out;
    const QStringList rows = {QuoteRow("20240102", "000905.SH", "中证500", "2024-01-02 16:00:00"),
                              QuoteRow("20240103", "000905.SH", "中证500", "2024-01-03 16:00:00")};
    EXPECT_FALSE(SaveServerTableData(Reply("daily_quote", kQuoteFields, rows, "2024-01-03 16:00:00"), out));
    EXPECT_EQ(Count("daily_quote_gone"), 0);
    EXPECT_EQ(SyncLog().size(), 0);
    EXPECT_FALSE(log.Contains("Skipped a")) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Failed to upload the data to our database.")) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Failed to save the 'daily_quote' data (rows:2) to client db."));
}

// A batch under the row limit may still be cut by the server's own cap, and
// nothing in its reply tells (its newest time is that of its last row): it
// goes on after its last row, time and key.
TEST_P(ServerTableSyncTest, ABatchUnderTheLimitGoesOnAfterItsLastRow)
{
    QStringList out;
    const QStringList rows = {QuoteRow("20240102", "000905.SH", "中证500", "2024-01-02 16:00:00"),
                              QuoteRow("20240103", "000905.SH", "中证500", "2024-01-03 16:00:00"),
                              QuoteRow("20240103", "600000.SH", "浦发银行", "2024-01-03 16:00:00")};
    ASSERT_TRUE(SaveServerTableData(Reply("daily_quote", kQuoteFields, rows, "2024-01-03 16:00:00"), out));
    const SyncPoint point = SyncStartPoint("daily_quote", QDate(2024, 1, 10)).value();
    EXPECT_EQ(point.time, "2024-01-03 16:00:00");
    EXPECT_EQ(point.key, "'20240103','600000.SH'");
    EXPECT_EQ(SyncLog(), QStringList({"9|2024-01-03 16:00:00|Load the daily_quote From Server with data size 3"}));
}

// Without the log row the data stays; the next start asks for it again.
TEST_P(ServerTableSyncTest, AFailedLogInsertKeepsTheData)
{
    Run("drop table sync_log");
    LogCapture log;
    QStringList out;
    EXPECT_FALSE(SaveServerTableData(
        Reply("daily_quote", kQuoteFields, {QuoteRow("20240102", "000905.SH", "中证500", "2024-01-02 16:00:00")},
              "2024-01-02 16:00:00"),
        out));
    EXPECT_EQ(Count("daily_quote"), 1);
    EXPECT_TRUE(log.Contains("Failed to insert the op log into sync_log.")) << log.Text().toStdString();
}

// Calendar list entries that calendar days refer to are updated in place
// (MariaDB refuses to delete a referenced row, which "replace" would do).
TEST_P(ServerTableSyncTest, ACalendarListEntryWithDaysCanBeSynchronisedAgain)
{
    QStringList out;
    ASSERT_TRUE(SaveServerTableData(Reply("trade_calendar_list", "name,region,financialcenter,Exchange,OpDatetime",
                                          {"'CAL_CNY','中国','上海','SSE','2023-12-01 09:00:00'"},
                                          "2023-12-01 09:00:00"),
                                    out));
    ASSERT_TRUE(SaveServerTableData(Reply("trade_calendar", "calendarname,date,TradeDayOrNot,Remark,OpDatetime",
                                          {"'CAL_CNY','20240102','是','','2023-12-01 09:00:00'",
                                           "'CAL_CNY','20240103','是','','2023-12-01 09:00:00'"},
                                          "2023-12-01 09:00:00"),
                                    out));
    EXPECT_TRUE(SaveServerTableData(Reply("trade_calendar_list", "name,region,financialcenter,Exchange,OpDatetime",
                                          {"'CAL_CNY','中国','上海','SSE,SZSE','2024-02-01 09:00:00'"},
                                          "2024-02-01 09:00:00"),
                                    out));
    EXPECT_EQ(Select("select Exchange, OpDatetime from trade_calendar_list"),
              QStringList({"SSE,SZSE|2024-02-01 09:00:00"}));
    EXPECT_EQ(Count("trade_calendar"), 2);
}

// A calendar day whose list entry the local database lacks waits (asked for
// again) while the list may still bring the entry in this round: one
// warning, no failure, and the batch's other days are stored; the next start
// goes on after the last day before the first waiting one. Once the list is
// up to date (its reply held no row: one with rows, however few, may be cut
// by the server's cap), the day is skipped with one line and the rest of the
// batch is stored. Only where the local table enforces the reference
// (MariaDB; SQLite keeps the day).
TEST_P(ServerTableSyncTest, ACalendarDayWaitsForItsListOnlyUntilTheListIsUpToDate)
{
    const bool enforced = GetParam() == Backend::MariaDB;
    const QString listFields = "name,region,financialcenter,Exchange,OpDatetime";
    const QString dayFields = "calendarname,date,TradeDayOrNot,Remark,OpDatetime";
    const QStringList days = {"'CAL_CNY','20240102','是','','2024-01-01 09:00:00'",
                              "'CAL_NEW','20240102','是','','2024-01-01 09:00:00'",
                              "'CAL_GONE','20240102','是','','2024-01-01 09:00:00'",
                              "'CAL_CNY','20240103','是','','2024-01-02 09:00:00'"};
    const auto stored = [this] {
        return Select("select calendarname, date from trade_calendar order by calendarname, date");
    };
    BeginSyncRound();
    QStringList out;
    ASSERT_TRUE(SaveServerTableData(
        Reply("trade_calendar_list", listFields, {"'CAL_CNY','中国','上海','SSE','2023-12-01 09:00:00'"},
              "2023-12-01 09:00:00"),
        out));
    // A new round: the list has not come yet.
    BeginSyncRound();
    LogCapture log;
    EXPECT_TRUE(SaveServerTableData(Reply("trade_calendar", dayFields, days, "2024-01-02 09:00:00"), out));
    if (enforced) {
        EXPECT_EQ(stored(), QStringList({"CAL_CNY|20240102", "CAL_CNY|20240103"}));
        EXPECT_EQ(log.Text().count("2 'trade_calendar' rows name 'trade_calendar_list' rows this database lacks "
                                   "yet (the first, key 'CAL_NEW','20240102'): they wait for the next start"),
                  1)
            << log.Text().toStdString();
        EXPECT_FALSE(log.Contains("sql error")) << log.Text().toStdString();
        EXPECT_FALSE(log.Contains("Failed")) << log.Text().toStdString();
        EXPECT_EQ(SyncStartPoint("trade_calendar", QDate(2024, 1, 3)).value().key, "'CAL_CNY','20240102'");

        // The list brings CAL_NEW, one row: more may follow, CAL_GONE's day still waits.
        ASSERT_TRUE(SaveServerTableData(
            Reply("trade_calendar_list", listFields, {"'CAL_NEW','中国','上海','SZSE','2024-01-01 08:00:00'"},
                  "2024-01-01 08:00:00"),
            out));
        EXPECT_TRUE(SaveServerTableData(Reply("trade_calendar", dayFields, days, "2024-01-02 09:00:00"), out));
        EXPECT_EQ(stored(), QStringList({"CAL_CNY|20240102", "CAL_CNY|20240103", "CAL_NEW|20240102"}));
        EXPECT_EQ(SyncStartPoint("trade_calendar", QDate(2024, 1, 3)).value().key, "'CAL_NEW','20240102'");
        // Its next reply is empty: the list is whole, and CAL_GONE never comes.
        ASSERT_TRUE(SaveServerTableData(Reply("trade_calendar_list", listFields, {}, ""), out));
        EXPECT_TRUE(SaveServerTableData(Reply("trade_calendar", dayFields, days, "2024-01-02 09:00:00"), out));
        EXPECT_EQ(stored(), QStringList({"CAL_CNY|20240102", "CAL_CNY|20240103", "CAL_NEW|20240102"}));
        EXPECT_EQ(log.Text().count("Skipped a 'trade_calendar' row that the local table refuses (key "
                                   "'CAL_GONE','20240102')"),
                  1)
            << log.Text().toStdString();
        EXPECT_EQ(Select("select OpCode, RecordDatetime from sync_log where OpCode = 12 order by RecordDatetime"),
                  QStringList({"12|2024-01-01 09:00:00", "12|2024-01-01 09:00:00", "12|2024-01-02 09:00:00"}));
    } else {
        EXPECT_EQ(Count("trade_calendar"), 4);
        EXPECT_EQ(Select("select OpCode, RecordDatetime from sync_log where OpCode = 12"),
                  QStringList({"12|2024-01-02 09:00:00"}));
    }
    EXPECT_EQ(SyncStartPoint("trade_calendar", QDate(2024, 1, 3)).value().key, "'CAL_CNY','20240103'");
}

// A stored row that changed after the row the server sends (the user's own
// close or volatility, saved after the desk's close of that day) stays; one
// that changed before it, at the same time or at no known time is replaced.
// The batch still counts as received. Rows without a change time (the curve
// downloads) replace what is stored.
TEST_P(ServerTableSyncTest, AStoredRowNewerThanTheReceivedOneIsKept)
{
    const QString close = "2024-01-05 15:00:00";  // the desk's row of the day
    struct Case
    {
        const char* name;
        const char* code;
        QVariant storedTime;   // the local row's OpDatetime
        const char* expected;  // Close after the synchronisation
    };
    const Case cases[] = {
        {"savedAfterTheClose", "000300.SH", "2024-01-06 09:30:00", "3456.78"},
        {"savedBeforeTheClose", "000905.SH", "2024-01-05 09:00:00", "3500"},
        {"sameTime", "600000.SH", close, "3500"},
        {"noTime", "000001.SZ", QVariant(QVariant::String), "3500"},
        {"emptyTime", "000002.SZ", "", "3500"},
    };
    QStringList rows;
    for (const Case& c : cases) {
        QSqlQuery insert(manager->Connection());
        insert.prepare("insert into daily_quote (Date, SecuCode, SecuName, Close, OpDatetime, Source) "
                       "values ('20240105', ?, 'x', 3456.78, ?, '手工录入')");
        insert.addBindValue(c.code);
        insert.addBindValue(c.storedTime);
        ASSERT_TRUE(insert.exec()) << c.name;
        rows << QString("'20240105','%1','x',3500,'%2'").arg(c.code, close);
    }
    rows << QString("'20240105','510500.SH','x',3500,'%1'").arg(close);  // not stored yet
    Run("insert into vanilla_evaluation (Date, SecuCode, SecuName, HV_1M, OpDatetime) "
        "values ('20240105', '000300.SH', '沪深300', 0.25, '2024-01-06 09:30:00')");
    Run("insert into risk_free_rate values ('SHIBOR', 'wind', '20240105', '1Y', 0.03)");

    QStringList out;
    ASSERT_TRUE(SaveServerTableData(Reply("daily_quote", "Date,SecuCode,SecuName,Close,OpDatetime", rows, close), out));
    ASSERT_TRUE(SaveServerTableData(Reply("vanilla_evaluation", "Date,SecuCode,SecuName,HV_1M,OpDatetime",
                                          {"'20240105','000300.SH','沪深300',0.1929,'" + close + "'"}, close),
                                    out));
    ASSERT_TRUE(SaveServerTableData(Reply("risk_free_rate", "ClassAbbr,Source,Date,Duration,InterestRate",
                                          {"'SHIBOR','wind','20240105','1Y',0.0245"}, ""),
                                    out));
    for (const Case& c : cases)
        EXPECT_EQ(Select(QString("select Close from daily_quote where SecuCode = '%1'").arg(c.code)),
                  QStringList({c.expected}))
            << c.name;
    EXPECT_EQ(Select("select Close, Source, OpDatetime from daily_quote where SecuCode = '000300.SH'"),
              QStringList({QString::fromUtf8("3456.78|手工录入|2024-01-06 09:30:00")}));
    EXPECT_EQ(Select("select Close, OpDatetime from daily_quote where SecuCode = '000905.SH'"),
              QStringList({"3500|" + close}));
    EXPECT_EQ(Select("select Close from daily_quote where SecuCode = '510500.SH'"), QStringList({"3500"}));
    EXPECT_EQ(Select("select HV_1M, OpDatetime from vanilla_evaluation"), QStringList({"0.25|2024-01-06 09:30:00"}));
    EXPECT_EQ(Select("select InterestRate from risk_free_rate"), QStringList({"0.0245"}));
    // The kept rows were received: the next start goes on after the batch.
    EXPECT_EQ(Select("select OpCode, RecordDatetime from sync_log order by OpCode"),
              QStringList({"8|" + close, "9|" + close}));

    // The desk changes its row again, later than the user: it wins now.
    ASSERT_TRUE(SaveServerTableData(Reply("daily_quote", "Date,SecuCode,SecuName,Close,OpDatetime",
                                          {"'20240105','000300.SH','x',3510.5,'2024-01-07 10:00:00'"},
                                          "2024-01-07 10:00:00"),
                                    out));
    EXPECT_EQ(Select("select Close from daily_quote where SecuCode = '000300.SH'"), QStringList({"3510.5"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTableSyncTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         DbTest::BackendParamName);
