/*
 * Checks the SQL helpers from end to end: rows are written through them or by raw SQL, then read
 * back through them or through a separate query, so that both the return value and the stored data
 * are judged. The TEST_P cases run on SQLite and on MariaDB. The helpers take no connection
 * argument and work on whichever database is installed, which is why the last test can install a
 * null one and watch them all fail. Expected texts and codes are part of the contract: 0 or -1
 * from inserts and updates, false from queries and deletes, and messages sent either to the log or
 * to standard output.
 */
#include "DbTestSupport.h"

#include "app/DailyQuotes.h"
#include "app/Facade.h"
#include "app/SqlHelpers.h"
#include "app/records/AccountUserLogin.h"
#include "app/records/ExchangeRow.h"
#include "app/records/SecuBasicInfoRow.h"
#include "foundation/SqlText.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>
#include <limits>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a filled row in which only the date varies, so several calls give rows with different
// keys for one security. The values are picked to stress the SQL text: a quote mark, more than
// four decimals, a NaN and an integer beyond 32 bits.
DailyQuoteRow SampleQuote(const QString& date)
{
    DailyQuoteRow row;
    row.Date = date;
    row.SecuCode = "600000.SH";
    // The quote mark has to be doubled in SQL, and %1 would be replaced if the statement were put
    // together with chained QString::arg calls.
    row.SecuName = QString::fromUtf8("浦发'银行 %1");
    row.Open = 10.12345;
    row.High = 10.5;
    row.Low = 9.9;
    row.Close = 10.2;
    row.PreClose = 10.0;
    row.Settle = 3.14159;
    row.PreSettle = 3.1;
    row.IOPV = kNaN;
    row.Volume = 123456789012LL;
    row.Amount = 1.5e9;
    row.Deal = 42;
    row.Interest = 7;
    row.OpDatetime = "2024-01-05 15:00:00";
    row.Source = "wind";
    return row;
}

class SqlHelpersTest : public DbTest::InstalledDatabase
{
protected:
    // Text of one value through a connection of the test's own.
    QString Value(const QString& sql)
    {
        QSqlQuery query(manager->Connection());
        if (!query.exec(sql) || !query.next())
            return "<none>";
        return query.value(0).isNull() ? "<null>" : query.value(0).toString();
    }
};

} // namespace

TEST(DailyQuoteRow, InsertStatementQuotesTextsOnceAndWritesNullForNaN)
{
    // Prices and Amount are written as quoted text with four decimals, so 10.12345 becomes
    // '10.1235', while Volume, Deal and Interest stay bare integers. NaN becomes an unquoted null,
    // since 'null' in quotes would be a text.
    EXPECT_EQ(SampleQuote("20240105").InsertSql(),
              QString::fromUtf8("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, "
                                "Settle, PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, Source) values "
                                "('20240105','600000.SH','浦发''银行 %1','10.1235','10.5000','9.9000','10.2000',"
                                "'10.0000','3.1416','3.1000',null,123456789012,'1500000000.0000',42,7,"
                                "'2024-01-05 15:00:00','wind');"));
}

TEST_P(SqlHelpersTest, TipsOfTheDay)
{
    // An empty table gives 0, which differs from the -1 expected below once the query itself
    // fails.
    EXPECT_EQ(GetMaxTipNo(), 0);
    EXPECT_EQ(GetTipText(1), QString::fromUtf8("欢迎使用Velk."));
    // The numbers leave a gap, so the maximum is 5 with two rows stored, and asking for tip 2 has
    // to fall back to the greeting.
    Run("insert into tip values (1, 'first'), (5, 'it''s the fifth')");
    EXPECT_EQ(GetMaxTipNo(), 5);
    EXPECT_EQ(GetTipText(5), "it's the fifth");
    EXPECT_EQ(GetTipText(2), QString::fromUtf8("欢迎使用Velk."));
    Run("drop table tip");
    LogCapture log;
    EXPECT_EQ(GetMaxTipNo(), -1);
    EXPECT_EQ(GetTipText(1), QString::fromUtf8("欢迎使用Velk."));
    EXPECT_TRUE(log.Contains("sql error :select max(NO) from tip errcode = "));
}

TEST_P(SqlHelpersTest, DailyQuoteInsertLoadAndUpdate)
{
    DailyQuoteRow quote = SampleQuote("20240105");
    QString code;
    ASSERT_EQ(quote.Insert(&code), 0) << code.toStdString();
    // Inserted out of date order (5th, 3rd, 10th), so the load below shows that rows come back
    // sorted by date.
    ASSERT_EQ(SampleQuote("20240103").Insert(), 0);
    ASSERT_EQ(SampleQuote("20240110").Insert(), 0);
    // The same key again: a duplicate with the database's code.
    EXPECT_EQ(quote.Insert(&code), -1);
    EXPECT_TRUE(IsDuplicateKeyError(code)) << code.toStdString();

    DailyQuoteTable table;
    // Both bounds are inclusive: the 3rd and the 5th are found and the 10th is left out.
    ASSERT_EQ(table.LoadDailyQuotes("600000.SH", "20240101", "20240105"), 2);
    EXPECT_EQ(table[0].Date, "20240103");
    const DailyQuoteRow& read = table[1];
    EXPECT_EQ(read.SecuName, QString::fromUtf8("浦发'银行 %1"));
    // The insert already rounded to four decimals, so the value read differs from the 10.12345 in
    // the sample.
    EXPECT_DOUBLE_EQ(read.Open, 10.1235);
    EXPECT_DOUBLE_EQ(read.Settle, 3.1416);
    EXPECT_TRUE(std::isnan(read.IOPV));
    EXPECT_EQ(read.Volume, 123456789012LL);
    EXPECT_EQ(read.Deal, 42);
    EXPECT_EQ(read.OpDatetime, "2024-01-05 15:00:00");
    EXPECT_EQ(read.Source, "wind");
    // A second load appends.
    EXPECT_EQ(table.LoadDailyQuotes("600000.SH", "20240110", "20240110"), 3);

    // Updated with 4 decimals everywhere and the current time.
    DailyQuoteRow changed = quote;
    changed.Close = kNaN;
    // Put in raw, this text would end its literal early and assign Close itself. The checks below
    // want Close to be null and the name stored letter for letter.
    changed.SecuName = "x' , Close='1";
    // UpdateDailyQuote stamps the row with its own current time instead of the one in the struct,
    // so the stamp is bracketed by times taken before and after. Comparing as strings works
    // because the format has fixed width and runs from year to second.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    ASSERT_EQ(UpdateDailyQuote(changed, " where Date='20240105' and SecuCode='600000.SH'", &code), 0)
        << code.toStdString();
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    EXPECT_EQ(Value("select Settle from daily_quote where Date='20240105'").toDouble(), 3.1416);
    EXPECT_EQ(Value("select Close from daily_quote where Date='20240105'"), "<null>");
    EXPECT_EQ(Value("select SecuName from daily_quote where Date='20240105'"), "x' , Close='1");
    const QString stamp = Value("select OpDatetime from daily_quote where Date='20240105'");
    EXPECT_TRUE(stamp >= before && stamp <= after) << stamp.toStdString();
    // Three rows are stored, so a count of 1 shows that the where clause kept the update to one of
    // them.
    EXPECT_EQ(Value("select count(*) from daily_quote where Close is null"), "1");
}

TEST_P(SqlHelpersTest, DailyQuoteValuesCannotChangeTheStatement)
{
    ASSERT_EQ(SampleQuote("20240105").Insert(), 0);
    DailyQuoteTable table;
    // Put in raw, each of these would select the row.
    EXPECT_EQ(table.LoadDailyQuotes("x' or '1'='1", "20240101", "20241231"), 0);
    // Date bounds are treated as numbers, and a bound that is not one loads nothing.
    EXPECT_EQ(table.LoadDailyQuotes("600000.SH", "20240101", "20240101 or 1=1"), 0);
    EXPECT_TRUE(table.empty());
    // Numbers with blanks around them are still numbers.
    EXPECT_EQ(table.LoadDailyQuotes("600000.SH", " 20240101", "20240131 "), 1);
}

TEST_P(SqlHelpersTest, UpdateExchangeWritesNullForAnEmptyCalendar)
{
    Run("insert into trade_calendar_list values ('CAL_CNY','','','','')");
    Run("insert into exchange values (1,'SSE','old','0','01','SSE','01','SH','Shanghai','CAL_CNY')");
    ExchangeRow row;
    row.InnerCode = 11;
    row.InternalMarketCode = "SSE";
    row.ChineseFullName = QString::fromUtf8("上海证券交易所");
    row.Place = "0";
    row.UndrlygTradgPlc = "01";
    row.UndrlygAssetTradgPlc = "SSE";
    row.TargetTradingPlaces = "01";
    row.InternalMarketAbbr = QString::fromUtf8("上交所");
    row.EnglishFullName = "Shanghai Stock Exchange's";
    QString code;
    // The second argument is the InnerCode the row has now, while row.InnerCode is the one it will
    // get. Here 1 becomes 11, and the count of 1 shows that the row was changed, not added.
    ASSERT_EQ(UpdateExchange(row, 1, &code), 0) << code.toStdString();
    EXPECT_EQ(Value("select count(*) from exchange"), "1");
    EXPECT_EQ(Value("select CalendarName from exchange where InnerCode=11"), "<null>");
    EXPECT_EQ(Value("select EnglishFullName from exchange where InnerCode=11"), "Shanghai Stock Exchange's");

    row.CalendarName = "CAL_CNY";
    // The row has to be addressed by 11 from here on, its key after the first update.
    ASSERT_EQ(UpdateExchange(row, 11), 0);
    EXPECT_EQ(Value("select CalendarName from exchange where InnerCode=11"), "CAL_CNY");

    Run("insert into exchange values (2,'SZSE','','','','','','','',NULL)");
    row.InnerCode = 2; // taken
    EXPECT_EQ(UpdateExchange(row, 11, &code), -1);
    EXPECT_TRUE(IsDuplicateKeyError(code)) << code.toStdString();
}

TEST_P(SqlHelpersTest, SecurityRowDefaultsAndRead)
{
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    SecuBasicInfoRow fresh;
    EXPECT_EQ(fresh.Multiplier, 1);
    EXPECT_EQ(fresh.InnerCode, 0);
    // A default row carries its creation time; 19 is the length of "yyyy-MM-dd hh:mm:ss".
    EXPECT_TRUE(fresh.OpDatetime >= before && fresh.OpDatetime.size() == 19) << fresh.OpDatetime.toStdString();

    // This InnerCode needs a true 64-bit read. Doubles of this size lie 128 apart and cannot hold
    // it exactly, so a detour through double would change it.
    Run("insert into secu_basic_info values (1100000000000600000,'股票','600000','SSE','浦发银行','',1.5,100,0.01,20991231,'2024-01-01 00:00:00')");
    QSqlQuery query(manager->Connection());
    ASSERT_TRUE(query.exec("select * from secu_basic_info"));
    ASSERT_TRUE(query.next());
    SecuBasicInfoRow row;
    row.ReadFromQuery(query);
    EXPECT_EQ(row.InnerCode, 1100000000000600000LL);
    EXPECT_EQ(row.ProductClass, QString::fromUtf8("股票"));
    EXPECT_EQ(row.SecuCode, "600000");
    EXPECT_EQ(row.Exchange, "SSE");
    EXPECT_EQ(row.SecuName, QString::fromUtf8("浦发银行"));
    EXPECT_DOUBLE_EQ(row.ExtraValue, 1.5);
    EXPECT_EQ(row.Multiplier, 100);
    EXPECT_DOUBLE_EQ(row.PriceTick, 0.01);
    EXPECT_EQ(row.DeliveryDate, 20991231);
    EXPECT_EQ(row.OpDatetime, "2024-01-01 00:00:00");
}

TEST_P(SqlHelpersTest, UserLoginsByPosition)
{
    // No column list is given, so the values must follow the column order of the table; a changed
    // schema means changing this line too.
    Run("insert into account_user_login values ('u1','User One','one','0c9669ec677a29edba9daea8a68227df','是',"
        "'交易员','正常','20240101','否','admin','否','u2;u3','wx','a@b.c','','3','20340101','nolimit',"
        "'2024-01-05 09:30:00',55,'note')");
    Run("insert into account_user_login (UserID, TradingPermission) values ('u2','否')");
    AccountUserLogin fresh;
    EXPECT_EQ(fresh.VERSION, "0");
    EXPECT_EQ(fresh.DownloadLimit, 1000);
    EXPECT_FALSE(fresh.LastLogin.isValid());

    std::vector<AccountUserLogin> users;
    // BuildWhereClause takes the values first and the column names second. Of the two users only
    // u1 has the permission, so one row is expected.
    ASSERT_TRUE(LoadUserLogins(users, "account_user_login",
                               BuildWhereClause({QString::fromUtf8("是")}, {"TradingPermission"})));
    ASSERT_EQ(users.size(), 1u);
    const AccountUserLogin& u = users[0];
    EXPECT_EQ(u.UserID, "u1");
    EXPECT_EQ(u.NickName, "one");
    EXPECT_EQ(u.password, "0c9669ec677a29edba9daea8a68227df");
    EXPECT_EQ(u.Role, QString::fromUtf8("交易员"));
    EXPECT_EQ(u.Operator, "admin");
    EXPECT_EQ(u.BlackList, "u2;u3");
    EXPECT_EQ(u.VERSION, "3");
    EXPECT_EQ(u.AccessList, "nolimit");
    EXPECT_EQ(u.LastLogin, QDateTime(QDate(2024, 1, 5), QTime(9, 30)));
    EXPECT_EQ(u.DownloadLimit, 55);
    EXPECT_EQ(u.Remark, "note");

    // The new user's row: no last login.
    ASSERT_TRUE(QueryUserLogins(users, "select * from account_user_login where UserID = 'u2'"));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_FALSE(users[1].LastLogin.isValid());
    EXPECT_EQ(users[1].DownloadLimit, 1000);

    QString code;
    EXPECT_FALSE(LoadUserLogins(users, "no_such_users", "", &code));
    EXPECT_FALSE(code.isEmpty());
    // The table argument must be a plain name. Spliced in raw, this one would select all users and
    // comment out whatever follows; it is refused and the vector keeps its two entries.
    EXPECT_FALSE(LoadUserLogins(users, "account_user_login where 1=1 --", ""));
    EXPECT_EQ(users.size(), 2u);
}

TEST_P(SqlHelpersTest, Deletes)
{
    Run("insert into tip values (1,'a'),(2,'b'),(3,'c')");
    QString code = "untouched";
    // A clause of blanks alone is refused so that it cannot empty the table. The code keeps its
    // earlier text, so callers cannot rely on it being set after every false.
    EXPECT_FALSE(DeleteFromTableWhere("tip", " \t ", &code));
    EXPECT_EQ(code, "untouched");
    EXPECT_EQ(Value("select count(*) from tip"), "3");
    EXPECT_TRUE(DeleteFromTableWhere("tip", BuildWhereClause({"2"}, {"NO"}), &code));
    EXPECT_EQ(Value("select count(*) from tip"), "2");
    EXPECT_FALSE(DeleteFromTable("tip; drop table book", "where NO=1"));
    EXPECT_EQ(Value("select count(*) from book"), "0");
    EXPECT_FALSE(DeleteFromTableWhere("no_such_table", "where a=1", &code));
    // Codes are the database's own: 1146 is MariaDB's number for an unknown table, 1 is SQLite's
    // general error.
    EXPECT_EQ(code, IsMariaDb() ? "1146" : "1");
    // Unlike DeleteFromTableWhere, this helper accepts an empty clause and then deletes every row.
    EXPECT_TRUE(DeleteFromTable("tip", ""));
    EXPECT_EQ(Value("select count(*) from tip"), "0");
}

TEST_P(SqlHelpersTest, ResultsAsText)
{
    Run("insert into tip values (1,'a'),(2,'b')");
    // The list starts with an entry to show that values are appended and earlier content stays.
    QStringList first{"kept"};
    ASSERT_TRUE(QueryFirstRowValues("select NO, tip from tip order by NO", first));
    EXPECT_EQ(first, (QStringList{"kept", "1", "a"}));
    // Finding no row counts as success and adds nothing, so the size remains 3.
    ASSERT_TRUE(QueryFirstRowValues("select NO from tip where NO > 5", first));
    EXPECT_EQ(first.size(), 3);

    std::vector<QString> column;
    ASSERT_TRUE(QueryColumnValues("select tip from tip order by NO desc", column));
    EXPECT_EQ(column, (std::vector<QString>{"b", "a"}));

    std::vector<QStringList> rows;
    QStringList names;
    ASSERT_TRUE(QueryAllRowsAsText(rows, "select NO, tip from tip order by NO", &names));
    EXPECT_EQ(names, (QStringList{"NO", "tip"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (QStringList{"2", "b"}));

    // Own-query helpers stay silent on failure; the manager's path logs.
    LogCapture log;
    EXPECT_FALSE(QueryFirstRowValues("select * from no_such_table", first));
    EXPECT_FALSE(QueryColumnValues("select * from no_such_table", column));
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
    EXPECT_FALSE(QueryAllRowsAsText(rows, "select * from no_such_table"));
    EXPECT_TRUE(log.Contains("sql error :select * from no_such_table errcode = "));
    // A failed query leaves the rows from the earlier call in place.
    EXPECT_EQ(rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlHelpersTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         DbTest::BackendParamName);

TEST(SqlHelpers, WithoutDatabase)
{
    // With no database installed, the helpers must report failure through their usual return
    // values instead of using the null pointer.
    InstallDatabase(nullptr);
    LogCapture log;
    QStringList values;
    std::vector<QString> column;
    // The results are stored and checked after the capture has ended, so that the message of a
    // failed check is not swallowed with the output.
    testing::internal::CaptureStdout();
    const bool first = QueryFirstRowValues("select 1", values);
    const bool second = QueryColumnValues("select 1", column);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(printed, "NO database loaded.\nNO database loaded.\n");

    std::vector<QStringList> rows;
    EXPECT_FALSE(QueryAllRowsAsText(rows, "select 1"));
    // This helper reports the missing database in the log, whereas the two above print to standard
    // output.
    EXPECT_TRUE(log.Contains("NO database loaded, check config please."));
    EXPECT_EQ(GetMaxTipNo(), -1);
    EXPECT_EQ(GetTipText(1), QString::fromUtf8("欢迎使用Velk."));
    EXPECT_FALSE(DeleteFromTable("tip", ""));
    EXPECT_EQ(SampleQuote("20240101").Insert(), -1);
    DailyQuoteTable table;
    // Here 0 is simply the size of the still empty table, so a caller cannot tell a missing
    // database from a range without quotes.
    EXPECT_EQ(table.LoadDailyQuotes("600000.SH", "20240101", "20240131"), 0);
    std::vector<AccountUserLogin> users;
    EXPECT_FALSE(LoadUserLogins(users, "account_user_login", ""));
}
