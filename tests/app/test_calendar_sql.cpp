/*
 * Runs the calendar insert, update and load functions and compares what they answer with what the
 * tables then hold. Rows go in either through the code under test or as raw statements, and most
 * results are read back with raw selects, so an error in a load function cannot hide one in an
 * insert. A calendar is listed before its days are added, because a backend that enforces the
 * reference refuses a day without its calendar. Failures come back as return values and native
 * error codes, which the tests check as well.
 */
#include "SqlFixture.h"

#include "app/CalendarSql.h"
#include "foundation/SqlText.h"

#include <QDateTime>

using SqlTest::TrickyTexts;

namespace {

class CalendarSqlTest : public SqlTest::Fixture
{
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // and may report follow-up failures.
    void AddCalendar(const QString& name)
    {
        TradeCalendarListRow row;
        row.Name = name;
        row.Region = "中国";
        ASSERT_EQ(InsertTradeCalendarList(row), 0) << name.toStdString();
    }

    void AddDay(const QString& calendar, const QString& date, const QString& remark = "")
    {
        TradeCalendarRow row;
        row.CalendarName = calendar;
        row.Date = date;
        row.TradeDayOrNot = "是";
        row.Remark = remark;
        QString code;
        ASSERT_EQ(row.Insert(&code), 0) << code.toStdString();
    }

    // The stamp has whole seconds while before carries milliseconds, hence the slack of one
    // second. With before at 10:00:00.700, a stamp of 10:00:00 lies 0.7 s earlier and still
    // passes, while a stamp left at 2000-01-01 fails.
    static bool IsRecent(const QString& stamp, const QDateTime& before)
    {
        const QDateTime t = QDateTime::fromString(stamp, "yyyy-MM-dd hh:mm:ss");
        return t.isValid() && t >= before.addSecs(-1) && t <= QDateTime::currentDateTime().addSecs(1);
    }
};

} // namespace

TEST(CalendarRows, NewRowsAreStampedAndTheInsertTextQuotesEachFieldOnce)
{
    // Taken before the row exists, because constructing the row is what sets its stamp.
    const QDateTime before = QDateTime::currentDateTime();
    TradeCalendarRow row;
    const QDateTime stamp = QDateTime::fromString(row.OpDatetime, "yyyy-MM-dd hh:mm:ss");
    EXPECT_TRUE(stamp.isValid() && stamp >= before.addSecs(-1));
    EXPECT_TRUE(QDateTime::fromString(TradeCalendarListRow().OpDatetime, "yyyy-MM-dd hh:mm:ss").isValid());

    row.CalendarName = "CAL_CNY";
    row.Date = "20210104";
    row.TradeDayOrNot = "是";
    // The quote has to come out doubled, and the %1 has to survive: chained QString::arg calls
    // would replace a marker that arrived inside an earlier value.
    row.Remark = "O'Neil %1";
    // Replaces the stamp from construction with a fixed one, so that the expected text can be a
    // constant.
    row.OpDatetime = "2021-01-01 00:00:00";
    EXPECT_EQ(row.InsertSql(), "insert into trade_calendar values ('CAL_CNY', '20210104', '是', 'O''Neil %1', "
                               "'2021-01-01 00:00:00')");
}

TEST_P(CalendarSqlTest, RowsWithQuotesAndMarkersAreStoredUnchanged)
{
    for (const QString& text : TrickyTexts()) {
        AddCalendar("CAL" + text);
        AddDay("CAL" + text, "20210104", text);
    }
    // Reading starts only after all texts are stored, so each where clause has to pick its one
    // calendar out of all the others.
    for (const QString& text : TrickyTexts()) {
        EXPECT_EQ(Value("select Remark from trade_calendar where calendarname = ?", {"CAL" + text}).toString(), text);
        std::vector<TradeCalendarListRow> rows;
        EXPECT_EQ(LoadTradeCalendarList(rows, BuildWhereClause({"CAL" + text}, {"name"})), 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Name, "CAL" + text);
        EXPECT_EQ(rows[0].Region, "中国");
    }
}

TEST_P(CalendarSqlTest, DuplicateDayIsRefusedWithTheDuplicateKeyCode)
{
    AddCalendar("CAL_CNY");
    AddDay("CAL_CNY", "20210104");
    // Shares only the calendar name and the date with the stored day; the differing remaining
    // fields do not save it from being refused.
    TradeCalendarRow again;
    again.CalendarName = "CAL_CNY";
    again.Date = "20210104";
    QString code;
    EXPECT_EQ(again.Insert(&code), -1);
    EXPECT_TRUE(IsDuplicateKeyError(code)) << code.toStdString();
}

TEST_P(CalendarSqlTest, DayOfAnUnknownCalendarIsRefusedWhereTheDatabaseEnforcesTheReference)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "SQLite checks references only when the connection enables foreign keys";
    TradeCalendarRow row;
    row.CalendarName = "NO_SUCH";
    row.Date = "20210104";
    QString code;
    EXPECT_EQ(row.Insert(&code), -1);
    // 1452 is the server's code for a child row whose parent row is missing.
    EXPECT_EQ(code, "1452");
    EXPECT_EQ(Value("select count(*) from trade_calendar").toInt(), 0);
}

TEST_P(CalendarSqlTest, UpdatesStampTheCurrentTimeWhateverTheRowHeld)
{
    for (const QString& text : TrickyTexts()) {
        const QString name = "CAL" + text;
        // Raw inserts give both rows an old stamp. Rows from the insert functions would already
        // carry the current time, and a missing stamp in the update would go unnoticed.
        Run("insert into trade_calendar_list values (?, '', '', '', '2000-01-01 00:00:00')", {name});
        Run("insert into trade_calendar values (?, '20210104', '是', '', '2000-01-01 00:00:00')", {name});
        const QDateTime before = QDateTime::currentDateTime();
        const QString where = BuildWhereClause({name, "20210104"}, {"calendarname", "date"});
        EXPECT_EQ(UpdateTradeCalendar(name, "20210104", "否", "元旦" + text, where), 0);
        const QList<QVariantList> rows =
            Rows("select TradeDayOrNot, Remark, OpDatetime from trade_calendar where calendarname = ?", {name});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), "否");
        EXPECT_EQ(rows[0][1].toString(), "元旦" + text);
        EXPECT_TRUE(IsRecent(rows[0][2].toString(), before)) << rows[0][2].toString().toStdString();

        EXPECT_EQ(UpdateTradeCalendarList(name, "区域" + text, "中心", "SSE", BuildWhereClause({name}, {"name"})), 0);
        const QList<QVariantList> list =
            Rows("select region, financialcenter, Exchange, OpDatetime from trade_calendar_list where name = ?", {name});
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0][0].toString(), "区域" + text);
        EXPECT_EQ(list[0][2].toString(), "SSE");
        EXPECT_TRUE(IsRecent(list[0][3].toString(), before));
    }
    // The other rows kept their values.
    EXPECT_EQ(Value("select count(*) from trade_calendar where TradeDayOrNot = '是'").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from trade_calendar_list").toInt(), TrickyTexts().size());
}

TEST_P(CalendarSqlTest, FailingStatementsReportMinusOneAndTheNativeCode)
{
    QString code;
    EXPECT_EQ(UpdateTradeCalendar("a", "b", "c", "d", " where no_such_column = 1", &code), -1);
    EXPECT_FALSE(code.isEmpty());
    // Unlike the update, a load whose statement fails answers 0, and the entry already in the
    // vector stays.
    std::vector<TradeCalendarListRow> rows(1);
    EXPECT_EQ(LoadTradeCalendarList(rows, " where no_such_column = 1"), 0);
    EXPECT_EQ(rows.size(), 1u);
}

TEST_P(CalendarSqlTest, CalendarYearsComeFromTheFirstDaysOfJanuaryNewestFirst)
{
    // With no days stored the answer is 1, which is the size of the list passed in and not the
    // number of years found.
    QStringList years{"kept"};
    EXPECT_EQ(LoadCalendarYears(years), 1);
    EXPECT_EQ(years, QStringList{"kept"});

    AddCalendar("CAL_CNY");
    AddCalendar("CAL_HK");
    // Of these, 20210104 and 20220105 yield their years; 20220131 and 20230110 fall too late in
    // January and 20201231 is not in January. The second calendar adds 2019 and repeats 2021,
    // which is listed once.
    for (const char* date : {"20210104", "20220105", "20220131", "20201231", "20230110"})
        AddDay("CAL_CNY", date);
    AddDay("CAL_HK", "20210104");
    AddDay("CAL_HK", "20190102");
    years.clear();
    EXPECT_EQ(LoadCalendarYears(years), 3);
    EXPECT_EQ(years, (QStringList{"2022", "2021", "2019"}));

    // Without the table the query itself fails, which answers -1, unlike the empty table above.
    Run("drop table trade_calendar");
    EXPECT_EQ(LoadCalendarYears(years), -1);
}

VELK_SQL_BACKENDS(CalendarSqlTest);
