/*
 * Checks one year of a trading calendar: default trading days on the weekdays, holidays laid over
 * them, and the export and import of both. A day is one row per calendar and date whose flag says
 * whether it trades, so writing a holiday turns a trading day around instead of adding a second
 * row. The expected numbers follow from the real calendar, mainly that of 2024. The last test
 * sends the same steps through the window and its dialogs.
 */
#include "RefDataTestSupport.h"

#include "foundation/LocalCodec.h"
#include "refdata_ui/CalendarYearOps.h"
#include "refdata_ui/PanelTradeCalendar_1Y.h"
#include "stores/Calendar.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>

using namespace RefTest;

// The year must be exactly four digits and is not trimmed, so " 2024" fails, as does "2O24" with
// its letter O. "0999" has four digits and is refused all the same.
TEST(CalendarYear, YearTextMustBeFourDigits)
{
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {{"2024", true}, {"", false}, {"24", false}, {"20245", false}, {"2O24", false},
                 {"0999", false}, {" 2024", false}};
    for (const auto& c : cases) {
        int year = 0;
        EXPECT_EQ(ParseCalendarYear(c.text, year), c.ok) << c.text;
    }
    // The range starts with " and", so it can be appended to an existing where clause. Dates are
    // eight-digit texts, for which text order is date order.
    EXPECT_EQ(YearRange("2024"), " and (date>='20240101' and date<='20241231')");
}

namespace {
// Adds a row count on the day table to the database fixture. The count comes back as text, which
// is why the expected values are strings.
class CalendarYear : public DbCase
{
protected:
    QString Count(const QString& where)
    {
        return One("select count(*) from trade_calendar where " + where);
    }
};
} // namespace

TEST_P(CalendarYear, DefaultTradeDaysAreTheWeekdaysOfTheYear)
{
    // The fixture's own days would spoil the exact totals below, so the table is emptied first.
    ASSERT_TRUE(Exec("delete from trade_calendar"));
    // Each year has 52 full weeks, thus 260 weekdays, plus what is left over. 2024 starts on a
    // Monday and is a leap year, leaving Monday and Tuesday: 262. 2023 leaves a Sunday: 260. 2025
    // leaves a Wednesday: 261.
    const std::pair<int, int> years[] = {{2024, 262}, {2023, 260}, {2025, 261}};
    for (const auto& y : years) {
        ASSERT_EQ(GenerateDefaultTradeDays("CAL_HK", y.first), CalendarWrite::Ok);
        const QString year = QString::number(y.first);
        const QString range = "date between '" + year + "0101' and '" + year + "1231'";
        EXPECT_EQ(Count("calendarname='CAL_HK' and TradeDayOrNot='是' and Remark='' and " + range),
                  QString::number(y.second))
            << y.first;
    }
    // QDate counts Monday as 1 and Sunday as 7, so a value up to 5 is a weekday.
    for (const TradeCalendarRow& day : LoadYearTradingDays("CAL_HK", "2024"))
        EXPECT_LE(QDate::fromString(day.Date, "yyyyMMdd").dayOfWeek(), 5) << day.Date.toStdString();
    // Running it again adds nothing and still succeeds.
    EXPECT_EQ(GenerateDefaultTradeDays("CAL_HK", 2024), CalendarWrite::Ok);
    // The repeated run for 2024 must not add to the 783 rows of the three years.
    EXPECT_EQ(Count("calendarname='CAL_HK'"), QString::number(262 + 260 + 261));
}

TEST_P(CalendarYear, SolarHolidaysReplaceTradingDaysAndSurviveTheDefaultDays)
{
    ASSERT_EQ(GenerateDefaultTradeDays("CAL_HK", 2024), CalendarWrite::Ok);
    // The result is the number of holidays written, whether or not a date already had a trading
    // day.
    EXPECT_EQ(WriteSolarHolidays("CAL_HK", 2024), 12);
    EXPECT_EQ(Count("calendarname='CAL_HK' and TradeDayOrNot='否'"), "12");
    EXPECT_EQ(One("select TradeDayOrNot, Remark from trade_calendar where calendarname='CAL_HK' and date='20241001'"),
              QStringLiteral("否|国庆节"));
    // A second run of the default days meets the holiday rows and must leave them alone; otherwise
    // the twelve would become trading days again.
    ASSERT_EQ(GenerateDefaultTradeDays("CAL_HK", 2024), CalendarWrite::Ok);
    EXPECT_EQ(Count("calendarname='CAL_HK' and TradeDayOrNot='否'"), "12");
    // In 2024 1005 and 1006 fall on a weekend: ten of the twelve replaced a trading day.
    EXPECT_EQ(Count("calendarname='CAL_HK' and TradeDayOrNot='是'"), QString::number(262 - 10));

    const TradeCalendarTable year = LoadYearTradingDays("CAL_HK", "2024");
    const YearSummary s = SummariseYear(2024, static_cast<int>(year.size()));
    EXPECT_EQ(s.naturalDays, 366);
    // 262 weekdays less ten replaced ones leave 252 trading days, and 366 less 252 gives 114 days
    // without trading.
    EXPECT_EQ(s.nonTradingDays, 366 - 252);
    // With an empty year the holidays are still found, here all twelve.
    EXPECT_EQ(LoadHolidays("CAL_HK", "").size(), 12u);
}

TEST_P(CalendarYear, HolidaysAreAddedChangedAndDeleted)
{
    // The fixture has 20240102 as a trading day of this calendar, so adding the holiday changes
    // that row. 20240210 below has no trading day to replace.
    ASSERT_TRUE(AddHoliday("CAL_CNY", "20240102", QStringLiteral("调休")));
    EXPECT_EQ(One("select TradeDayOrNot, Remark from trade_calendar where calendarname='CAL_CNY' and date='20240102'"),
              QStringLiteral("否|调休"));
    ASSERT_TRUE(AddHoliday("CAL_CNY", "20240210", QStringLiteral("春节")));
    TradeCalendarTable holidays = LoadHolidays("CAL_CNY", "2024");
    ASSERT_EQ(holidays.size(), 2u);
    // The holidays come in date order, so the second entry is 20240210.
    ASSERT_TRUE(UpdateHolidayRemark(holidays[1], QStringLiteral("除夕")));
    EXPECT_EQ(One("select Remark from trade_calendar where date='20240210'"), QStringLiteral("除夕"));
    ASSERT_TRUE(DeleteHoliday("CAL_CNY", "20240210"));
    EXPECT_EQ(Count("date='20240210'"), "0");
    // The year delete takes that calendar's year only.
    ASSERT_TRUE(DeleteCalendarYear("CAL_CNY", 2024));
    EXPECT_EQ(Count("calendarname='CAL_CNY'"), "0");
    // The one fixture day of the other calendar must outlive the deletion of the year.
    EXPECT_EQ(Count("calendarname='CAL_HK'"), "1");
}

TEST_P(CalendarYear, UnknownCalendarWritesNoDayWhereTheReferenceIsEnforced)
{
    if (!IsMariaDb())
        GTEST_SKIP() << "SQLite enforces no reference";
    QString err;
    // The day rows refer to the calendar list. An unknown name is told apart from other failures
    // by its own result, and no part of the year may remain.
    EXPECT_EQ(GenerateDefaultTradeDays("NOPE", 2024, &err), CalendarWrite::UnknownCalendar);
    EXPECT_EQ(Count("calendarname='NOPE'"), "0");
}

TEST_P(CalendarYear, ExportReadsBackAsTheTradingCalendar)
{
    ASSERT_EQ(GenerateDefaultTradeDays("CAL_HK", 2024), CalendarWrite::Ok);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("交易日.csv"));
    // The flag chooses trading days when true and holidays when false. No holidays were written
    // here, so 20240101 is among the 262 exported days.
    const int written = ExportCalendarDays("CAL_HK", "20240101", "20241231", true, path);
    ASSERT_EQ(written, 262);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("iTradeDay\n20240101\n20240102\n")) << bytes.left(40).toStdString();
    // Line ends must be a bare line feed on every platform, with no carriage return added by a
    // text mode.
    EXPECT_FALSE(bytes.contains('\r'));
    Calendar calendar(1);
    ASSERT_TRUE(calendar.LoadCsv(path));
    EXPECT_EQ(calendar.Count(), 262);
    // 20240105 is a Friday and 20240106 a Saturday, so the pair shows that the weekend was left
    // out of the file.
    EXPECT_TRUE(calendar.IsTradingDay(20240105));
    EXPECT_FALSE(calendar.IsTradingDay(20240106));

    const QString none = dir.filePath("none.csv");
    // An export without any day returns 0 and must not leave an empty file behind.
    EXPECT_EQ(ExportCalendarDays("CAL_HK", "20240101", "20241231", false, none), 0);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_P(CalendarYear, HolidayImportCountsEveryLineAndGoesOnPastRefusedOnes)
{
    QTemporaryDir dir;
    // The line starting with # is not a record: six lines are written but five are counted, three
    // stored and two refused.
    QByteArray bytes = "# holidays\n";
    bytes += ToLocal8(QStringLiteral("CAL_CNY,20240102,元旦调休\n"));   // a trading day becomes a holiday
    bytes += ToLocal8(QStringLiteral("CAL_CNY,20240210,春节\n"));
    bytes += ToLocal8(QStringLiteral("CAL_HK,20240211,春节\n"));
    bytes += ToLocal8(QStringLiteral("CAL_CNY,,春节\n"));               // no date
    // The remark has nine characters and is refused, while the four of the first record are
    // accepted. The refused line must store nothing.
    bytes += ToLocal8(QStringLiteral("CAL_CNY,20240212,春节假期第三天调休\n"));  // remark too long
    const HolidayImport result = ImportHolidayFile(WriteFile(dir, "h.csv", bytes));
    ASSERT_TRUE(result.readable);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.records, 5);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(One("select TradeDayOrNot, Remark from trade_calendar where calendarname='CAL_CNY' and date='20240102'"),
              QStringLiteral("否|元旦调休"));
    EXPECT_EQ(Count("date='20240212'"), "0");

    // A file without content is reported as not readable rather than as an import of zero records.
    EXPECT_FALSE(ImportHolidayFile(WriteFile(dir, "empty.csv", "")).readable);
    if (IsMariaDb()) {
        // A calendar the list lacks is refused by the database: counted, the rest goes on.
        const HolidayImport partly = ImportHolidayFile(
            WriteFile(dir, "u.csv", ToLocal8(QStringLiteral("NOPE,20240301,x\nCAL_HK,20240301,y\n"))));
        EXPECT_EQ(partly.succeeded, 1);
        EXPECT_EQ(partly.failed, 1);
    }
}

// Runs through the window in one go. Each step starts from the rows left by the one before, so the
// counts below hold in this order only.
TEST_P(CalendarYear, WindowRunsTheYearRoad)
{
    PanelTradeCalendar_1Y view;
    ShowAndSettle(&view);
    EXPECT_EQ(view.CalendarBox()->currentText(), "CAL_CNY");
    view.CalendarBox()->setCurrentIndex(view.CalendarBox()->findText("CAL_HK"));
    view.YearBox()->setEditText("2024");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    view.on_button_add_tradeday_1Y_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("新增“缺省交易日”成功"));
    view.on_button_add_solar_clicked();
    EXPECT_EQ(view.HolidayTable()->rowCount(), 12);
    view.on_pushButton_query_clicked();
    EXPECT_EQ(view.TradingDayTable()->rowCount(), 252);
    // The summary column reads calendar, year, all days, trading days and days without trading:
    // 366 = 252 + 114.
    EXPECT_EQ(ColumnTexts(view.SummaryTable(), 1), (QStringList{"CAL_HK", "2024", "366", "252", "114"}));

    // Change the remark of the first holiday (20240101) and delete it: a Monday, so it trades again.
    ShowAndSettle(&view);
    // The button in the holiday row takes the new remark from this field, so it is filled before
    // the click.
    view.RemarkEdit()->setText(QStringLiteral("新年"));
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    ClickCellButton(view.HolidayTable(), 0, 2, QStringLiteral("修改"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改“公众假期”成功"));
    EXPECT_EQ(One("select Remark from trade_calendar where calendarname='CAL_HK' and date='20240101'"),
              QStringLiteral("新年"));
    // Three replies are needed, because deleting the holiday is followed by a run of the default
    // days, whose message comes last. That run makes the freed Monday a trading day again.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ClickCellButton(view.HolidayTable(), 0, 2, QStringLiteral("删除"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("新增“缺省交易日”成功"));
    EXPECT_EQ(One("select TradeDayOrNot from trade_calendar where calendarname='CAL_HK' and date='20240101'"),
              QStringLiteral("是"));
    EXPECT_EQ(view.HolidayTable()->rowCount(), 11);

    // A year that is no year is refused before anything is written.
    view.YearBox()->setEditText("24");
    dialogs.Button(QMessageBox::Ok);
    view.on_button_delete_tradeday_1Y_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("“年份”应为四位数字"));
    view.YearBox()->setEditText("");
    dialogs.Button(QMessageBox::Ok);
    view.on_button_add_solar_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("“年份”不能为空"));
    // Still 264 rows: 262 weekdays and the two holidays on a weekend. Deleting one holiday moved
    // its day to the trading side, giving 253 and 11, and the refused actions changed nothing.
    EXPECT_EQ(Count("calendarname='CAL_HK' and date like '2024%'"), "264");

    // Export through the dialogs, then the holiday import.
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    view.ExportStart()->setDate(QDate(2024, 1, 1));
    view.ExportEnd()->setDate(QDate(2024, 12, 31));
    // Entry 0 exports the holidays, as the eleven dates read back below show.
    view.ExportItem()->setCurrentIndex(0);
    dialogs.Button(QMessageBox::Yes).Files({path});
    view.on_pushButton_export_file_clicked();
    Calendar holidays(2);
    ASSERT_TRUE(holidays.LoadCsv(path));
    EXPECT_EQ(holidays.Count(), 11);

    // 20240102 is a trading day at this point, so the import turns an existing row into a holiday
    // and counts it as one success.
    const QString file = WriteFile(dir, "in.csv", ToLocal8(QStringLiteral("CAL_HK,20240102,调休\n")));
    dialogs.Files({file}).Button(QMessageBox::Ok);
    view.on_pushButton_import_holiday_file_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("共加载1条公众假期数据，成功1条, 失败0条"));
}

// Runs the parameterised tests once per backend. The plain test on the year text needs no database
// and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, CalendarYear,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);
