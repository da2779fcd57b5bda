/*
 * Checks the observation schedule editor, a table with the date in column 0 and knock-out, coupon
 * and knock-in in columns 1 to 3. SetSchedule takes texts joined by underscores, the buttons
 * change the table, and saving writes it back to static texts on the class that all editors share.
 * Because of that sharing, the fixture clears the four texts before each test. A column is either
 * merged, with one value spanning all rows, or divided, with one value per date, and most checks
 * concern moving between the two.
 */
#include "ui/widgets/WidgetObserveGlobal.h"

#include "app/Facade.h"
#include "stores/Calendar.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

using W = WidgetObserveGlobal;

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Counts up the number and not the calendar, so the results are real dates only while n stays at
// 27 or less: Dates(12) ends at 20240116.
QStringList Dates(int n)
{
    QStringList dates;
    for (int i = 0; i < n; ++i)
        dates << QString::number(20240105 + i);
    return dates;
}

// gtest builds a new fixture for each test, so the editor is fresh each time while the static
// texts would carry over.
class ObserveEditor : public ::testing::Test
{
protected:
    // Runs after the editor member is constructed, so the texts are empty even if the constructor
    // had written to them.
    void SetUp() override
    {
        W::ScheduleDates = W::ScheduleKnockOut = W::ScheduleCoupon = W::ScheduleKnockIn = QString();
    }
    std::unique_ptr<W> editor = std::make_unique<W>(false, false);
    QTableWidget* table() const { return editor->Table(); }
};

// A new schedule runs a year from the desk's day, not the machine's.
TEST_F(ObserveEditor, StartsOnTheDesksDay)
{
    // The clock must be set before the editor is built, because its start and end dates are taken
    // at construction. The fixture's own editor already exists by now, hence the second one.
    const SetClock clock(20310613, 10 * 3600000);
    const W opened(false, false);
    EXPECT_EQ(DatesShown(&opened), (std::set<QDate>{QDate(2031, 6, 13), QDate(2032, 6, 13)}));
}

// Shows the three ways a column can load with three dates: three values go one to a row, one value
// sits in row 0 and spans all three, and an empty text puts "-" in each row. The step count
// follows the number of dates.
TEST_F(ObserveEditor, LoadsPerDateMergedAndDashColumns)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("100_99.5_99"), QStringLiteral("0.2"), QString());
    ASSERT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(Cell(table(), 2, 0), "20240107");
    EXPECT_EQ(Cell(table(), 1, 1), "99.5");
    EXPECT_EQ(Cell(table(), 0, 2), "0.2");
    EXPECT_EQ(Cell(table(), 1, 2), "<none>");
    EXPECT_EQ(table()->rowSpan(0, 2), 3);
    EXPECT_EQ(Cell(table(), 2, 3), "-");
    EXPECT_EQ(editor->lineEdit_stepCount->text(), "3");
    EXPECT_EQ(W::ScheduleCoupon, "0.2");
}

// Twelve dates against 11, 13 or 0 knock-out values. Missing values show as "-" and surplus ones
// are dropped, so with 13 entries the last row holds 100 + 11 = 111. The coupon and knock-in texts
// are empty throughout, yet only one warning is expected.
TEST_F(ObserveEditor, WarnsWhenValueCountsDoNotMatchTheDates)
{
    const struct
    {
        const char* name;
        int entries;
        const char* warning;
        const char* lastCell;
    } cases[] = {
        {"fewer", 11, "敲出价格数量小于观察日数量!", "-"},
        {"more", 13, "敲出价格数量大于观察日数量!", "111"},
        {"none", 0, "敲出价格数量小于观察日数量!", "-"},
    };
    for (const auto& c : cases) {
        QStringList values;
        for (int i = 0; i < c.entries; ++i)
            values << QString::number(100 + i);
        // Made anew for each case, so that Seen() counts this load only.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        editor->SetSchedule(Dates(12).join('_'), values.join('_'), QString(), QString());
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("请注意：")) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8(c.warning)) << c.name;
        EXPECT_EQ(Cell(table(), 11, 1), QString::fromUtf8(c.lastCell)) << c.name;
    }
}

// A text of separators only, such as "__", holds no date and counts as empty. The call must then
// leave both the table and the shared texts alone, even though the other arguments hold values.
TEST_F(ObserveEditor, EmptyDatesChangeNothing)
{
    editor->SetSchedule(Dates(2).join('_'), QStringLiteral("100"), QString(), QString());
    for (const QString& dates : {QString(), QStringLiteral("__")}) {
        editor->SetSchedule(dates, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
        EXPECT_EQ(table()->rowCount(), 2);
        EXPECT_EQ(W::ScheduleKnockOut, "100");
    }
}

// The saved form depends on the layout: a merged column gives one value, a divided one a value per
// date. The empty knock-in was loaded as a dash per row, so it saves as "-_-_-" at first and as
// "-" once merged.
TEST_F(ObserveEditor, SavesWhatTheTableHolds)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("100"), QStringLiteral("0.2"), QString());
    editor->pushButton_save->click();
    EXPECT_TRUE(W::ScheduleSaved);
    EXPECT_EQ(W::ScheduleDates, "20240105_20240106_20240107");
    EXPECT_EQ(W::ScheduleKnockOut, "100");
    EXPECT_EQ(W::ScheduleCoupon, "0.2");
    EXPECT_EQ(W::ScheduleKnockIn, "-_-_-");

    editor->on_pushButton_divide_clicked();
    EXPECT_FALSE(editor->IsMerged());
    editor->pushButton_save->click();
    EXPECT_EQ(W::ScheduleKnockOut, "100_100_100");
    EXPECT_EQ(W::ScheduleCoupon, "0.2_0.2_0.2");

    editor->MergeColumns();
    editor->pushButton_save->click();
    EXPECT_EQ(W::ScheduleKnockOut, "100");
    EXPECT_EQ(W::ScheduleKnockIn, "-");
}

TEST_F(ObserveEditor, SavingAnEmptyTableGivesEmptyTexts)
{
    // A leftover value, so that the empty text afterwards proves the save wrote it. Saving with no
    // rows still counts as saved.
    W::ScheduleDates = QStringLiteral("x");
    editor->pushButton_save->click();
    EXPECT_TRUE(W::ScheduleSaved);
    EXPECT_TRUE(W::ScheduleDates.isEmpty());
    EXPECT_TRUE(W::ScheduleKnockOut.isEmpty());
}

TEST_F(ObserveEditor, CheckRefusesBadRows)
{
    const struct
    {
        const char* name;
        const char* dates;
        const char* knockOut;
        bool divide;
    } cases[] = {
        {"short_date", "20240105_2024010", "100_99", true},
        // One value loaded while per-date: the rows below have no cell.
        {"single_value_not_merged", "20240105_20240106", "100", false},
    };
    for (const auto& c : cases) {
        // A new editor for each case, since the merged or divided state stays with the editor. Its
        // construction also resets ScheduleSaved, so false below belongs to this case.
        W local(false, false);
        if (c.divide)
            local.on_pushButton_divide_clicked();
        else
            local.on_pushButton_divide_clicked();  // not merged, then load one value
        local.SetSchedule(QString::fromLatin1(c.dates), QString::fromLatin1(c.knockOut), QStringLiteral("1"),
                          QStringLiteral("2"));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        local.pushButton_save->click();
        EXPECT_FALSE(W::ScheduleSaved) << c.name;
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误")) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("数据格式错误，请检查")) << c.name;
    }
}

TEST_F(ObserveEditor, MergeTakesTheFirstNonEmptyCell)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("100_99_98"), QString(), QString());
    // With row 0 emptied, the merge must go on to row 1 and take 99, then place it in row 0 as the
    // cell that spans all three.
    table()->item(0, 1)->setText(QString());
    editor->MergeColumns();
    EXPECT_EQ(Cell(table(), 0, 1), "99");
    EXPECT_EQ(table()->rowSpan(0, 1), 3);
}

// Dividing copies a merged value down to each date, so 0.2 reaches row 2, but must not overwrite a
// column that already has a value per date.
TEST_F(ObserveEditor, DivideLeavesPerDateColumnsAlone)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("100_99_98"), QStringLiteral("0.2"), QString());
    editor->on_pushButton_divide_clicked();
    EXPECT_EQ(Cell(table(), 2, 1), "98");
    EXPECT_EQ(Cell(table(), 2, 2), "0.2");
}

TEST_F(ObserveEditor, AddAndRemoveDates)
{
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        editor->on_pushButton_add_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("请先点击【预估观察日】按钮"));
    }
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("100"), QStringLiteral("0.2"), QStringLiteral("80"));
    // Takes away the current cell, so that the remove button meets a filled table with no row
    // chosen.
    table()->setCurrentCell(-1, -1);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        editor->on_pushButton_remove_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("请先点击选中一行数据"));
    }
    // Adding at row 0 while merged keeps the values merged over all rows.
    table()->setCurrentCell(0, 0);
    // The merged values sit in the items of row 0. A row inserted above would push them to row 1,
    // so they have to move up into the new row and span 4 rows; only its date stays blank.
    editor->on_pushButton_add_clicked();
    ASSERT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(Cell(table(), 0, 0), "");
    EXPECT_EQ(Cell(table(), 0, 1), "100");
    EXPECT_EQ(table()->rowSpan(0, 1), 4);

    // Removing row 0 while merged keeps the shared values.
    table()->setCurrentCell(0, 0);
    // The reverse case: removing row 0 takes the items holding the merged values with it, so they
    // must be carried to the row that becomes the first.
    editor->on_pushButton_remove_clicked();
    ASSERT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(Cell(table(), 0, 0), "20240105");
    EXPECT_EQ(Cell(table(), 0, 1), "100");
    EXPECT_EQ(Cell(table(), 0, 3), "80");
    editor->pushButton_save->click();
    EXPECT_EQ(W::ScheduleKnockIn, "80");
}

// Column, start value and change are left as the editor sets them. Row n gets 100 - 0.4 * n, so
// row 11 holds 100 - 4.4 = 95.6.
TEST_F(ObserveEditor, RampFillsTheChosenColumn)
{
    editor->SetSchedule(Dates(12).join('_'), QStringLiteral("1"), QString(), QString());
    editor->on_pushButton_divide_clicked();
    editor->lineEdit_stepCount->setText(QStringLiteral("12"));
    editor->on_pushButton_set_ob_item_clicked();
    EXPECT_EQ(Cell(table(), 0, 1), "100");
    EXPECT_EQ(Cell(table(), 1, 1), "99.6");
    EXPECT_EQ(Cell(table(), 11, 1), "95.6");
}

// A ramp on a merged column gives each date its own value (the table is
// divided for it); one value keeps the column merged; what is no number is
// refused with the table as it was.
TEST_F(ObserveEditor, RampOnAMergedColumnAppliesTheStep)
{
    editor->SetSchedule(Dates(10).join('_'), QStringLiteral("103"), QStringLiteral("16"), QStringLiteral("80"));
    ASSERT_TRUE(editor->IsMerged());
    // The combo box leaves out the date column, so index 0 here is table column 1.
    editor->comboBox_column->setCurrentIndex(0);  // 敲出价格
    editor->lineEdit_startValue->setText(QStringLiteral("100"));
    editor->lineEdit_change->setText(QStringLiteral("-0.4"));
    editor->lineEdit_stepCount->setText(QStringLiteral("10"));
    editor->on_pushButton_set_ob_item_clicked();
    EXPECT_EQ(table()->rowSpan(0, 1), 1);
    EXPECT_EQ(Cell(table(), 0, 1), "100");
    EXPECT_EQ(Cell(table(), 1, 1), "99.6");
    EXPECT_EQ(Cell(table(), 9, 1), "96.4");
    editor->pushButton_save->click();
    EXPECT_EQ(W::ScheduleKnockOut, "100_99.6_99.2_98.8_98.4_98_97.6_97.2_96.8_96.4");
    QStringList coupons;
    for (int i = 0; i < 10; ++i)
        coupons << QStringLiteral("16");
    // Dividing applies to the whole table: the coupon, which the ramp did not touch, is now saved
    // once per date.
    EXPECT_EQ(W::ScheduleCoupon, coupons.join('_'));

    // No change: one value, the column stays merged.
    editor->SetSchedule(Dates(10).join('_'), QStringLiteral("103"), QStringLiteral("16"), QStringLiteral("80"));
    editor->lineEdit_change->setText(QStringLiteral("0"));
    editor->lineEdit_stepCount->setText(QStringLiteral("1"));
    // The start field still holds 100 from above, so the reloaded 103 is replaced by 100 over all
    // ten rows.
    editor->on_pushButton_set_ob_item_clicked();
    EXPECT_EQ(table()->rowSpan(0, 1), 10);
    EXPECT_EQ(Cell(table(), 0, 1), "100");

    // Each entry spoils one field and names the message expected for it. The cell and span checks
    // in the loop show that a refused ramp leaves the merged 100 in place.
    const struct
    {
        const char* start;
        const char* change;
        const char* count;
        const char* told;
    } refused[] = {
        {"abc", "-0.4", "10", "起始值：不是数字"},
        {"100", "", "10", "变化：不是数字"},
        {"100", "-0.4", "0", "阶梯数：须为正整数"},
        {"100", "-0.4", "x", "阶梯数：须为正整数"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.told);
        editor->lineEdit_startValue->setText(QString::fromLatin1(c.start));
        editor->lineEdit_change->setText(QString::fromLatin1(c.change));
        editor->lineEdit_stepCount->setText(QString::fromLatin1(c.count));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        editor->on_pushButton_set_ob_item_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(QString::fromUtf8(c.told)));
        EXPECT_EQ(Cell(table(), 0, 1), "100");
        EXPECT_EQ(table()->rowSpan(0, 1), 10);
    }
}

// A ramp keeps every digit of its levels: a step below the sixth digit once
// collapsed the column to one value.
TEST_F(ObserveEditor, RampKeepsEveryDigit)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("103"), QStringLiteral("0.16"), QStringLiteral("80"));
    editor->comboBox_column->setCurrentIndex(0);
    editor->lineEdit_startValue->setText(QStringLiteral("10512.34"));
    editor->lineEdit_change->setText(QStringLiteral("0.01"));
    // Three levels for three dates. They need seven digits, and QString::number's default of six
    // would write the first as 10512.3.
    editor->lineEdit_stepCount->setText(QStringLiteral("3"));
    editor->on_pushButton_set_ob_item_clicked();
    editor->pushButton_save->click();
    EXPECT_EQ(W::ScheduleKnockOut, "10512.34_10512.35_10512.36");
}

// A level or coupon that is no number is refused with its column and row
// named, and nothing is saved: "6%" once went on as 0.
TEST_F(ObserveEditor, SaveRefusesAValueThatIsNoNumber)
{
    editor->SetSchedule(Dates(3).join('_'), QStringLiteral("103_102_101"), QStringLiteral("6%"),
                        QStringLiteral("80"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    editor->pushButton_save->click();
    EXPECT_FALSE(W::ScheduleSaved);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    // The coupon was loaded as one merged value, so the fault is reported for row 1, where its
    // cell sits. Rows in the message count from 1.
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("数据格式错误，请检查\n敲出票息：第1行“6%”不是数字"));
}

TEST_F(ObserveEditor, ViewOnlyShowsDatesOnly)
{
    editor->SetViewOnly(1);
    EXPECT_TRUE(table()->isColumnHidden(1));
    EXPECT_TRUE(table()->isColumnHidden(3));
    EXPECT_FALSE(table()->isColumnHidden(0));
    // isHidden() is used because this editor is never shown: isVisible() would be false for both
    // buttons and could not tell them apart.
    EXPECT_TRUE(editor->pushButton_divide->isHidden());
    EXPECT_FALSE(editor->pushButton_save->isHidden());
    // Passing 0 afterwards does not bring the value columns back.
    editor->SetViewOnly(0);
    EXPECT_TRUE(table()->isColumnHidden(1));
}

// ScheduleSaved is shared, so a caller could mistake an earlier editor's save for this one's.
// Construction therefore sets it to false, and only a save in the new editor raises it. Saving
// also closes the modal editor.
TEST_F(ObserveEditor, ModalEditorReportsItsOwnSave)
{
    W::ScheduleSaved = true;  // an earlier editor saved
    W modal(true, false);
    EXPECT_FALSE(W::ScheduleSaved);
    modal.show();
    modal.SetSchedule(QStringLiteral("20240105"), QStringLiteral("100"), QStringLiteral("0.1"), QStringLiteral("80"));
    modal.pushButton_save->click();
    EXPECT_TRUE(W::ScheduleSaved);
    EXPECT_FALSE(modal.isVisible());

    // The second flag gives a viewer: the table stays, while the save button and start date are
    // gone. Because show() was called, isVisible() is meaningful here.
    W viewer(1, 1);
    EXPECT_FALSE(W::ScheduleSaved);
    viewer.show();
    EXPECT_FALSE(viewer.pushButton_save->isVisible());
    EXPECT_FALSE(viewer.dateEdit_start->isVisible());
    EXPECT_TRUE(viewer.Table()->isVisible());
}

// The estimate moves both dates to trading days and samples by month.
TEST_F(ObserveEditor, EstimateUsesTheTradingCalendar)
{
    QTemporaryDir dir;
    QByteArray text = "iTradeDay\n";
    // Makes every Monday to Friday a trading day, with no holidays, so the expected dates follow
    // from the weekday alone.
    for (QDate d(2024, 1, 1); d <= QDate(2025, 3, 31); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
    QFile file(dir.filePath(QStringLiteral("cal.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes the buffered rows to disk before LoadCsv opens the file by name.
    file.close();
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadCsv(file.fileName()));
    // The installed pointer refers to a local object, so it is set back to nullptr right after use
    // and never outlives the calendar.
    InstallCalendar(&calendar);
    editor->lineEdit_lockCount->setText(QStringLiteral("1"));
    // Both dates are Saturdays and move on to Monday the 8th. With a lock count of 1 the first
    // observation comes one month after the start, which gives 8 February, 8 March and 8 April.
    editor->ResetSchedule(QDate(2024, 1, 6), QDate(2024, 4, 6), QStringLiteral("100"), QStringLiteral("0.1"));
    InstallCalendar(nullptr);
    EXPECT_EQ(editor->GetStartDate(), QDate(2024, 1, 8));
    EXPECT_EQ(editor->GetEndDate(), QDate(2024, 4, 8));
    EXPECT_EQ(W::ScheduleDates, "20240208_20240308_20240408");
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(Cell(table(), 0, 1), "100");

    // "预估观察日" rebuilds the table from the last values loaded; an edit
    // that was not saved is lost.
    table()->item(0, 1)->setText(QStringLiteral("77"));
    // One month later, so the rebuild must add a fourth date, 8 May, a Wednesday that needs no
    // shift.
    editor->dateEdit_end->setDate(QDate(2024, 5, 8));
    InstallCalendar(&calendar);
    editor->on_pushButton_observe_clicked();
    InstallCalendar(nullptr);
    EXPECT_EQ(W::ScheduleDates, "20240208_20240308_20240408_20240508");
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(Cell(table(), 0, 1), "100");
    EXPECT_EQ(Cell(table(), 0, 2), "0.1");
}


// Five-figure levels with their decimals read whole, per date and merged.
TEST_F(ObserveEditor, FiveFigureLevelsReadWhole)
{
    // The two cases swap which column is merged, so columns 1 and 3 are each measured in both
    // layouts.
    const struct
    {
        QString knockOut, knockIn;
    } cases[] = {
        {QStringLiteral("3617.7102_3599.6217_3581.5333"), QStringLiteral("2532.3971")},
        {QStringLiteral("3617.7102"), QStringLiteral("2532.3971_2532.3971_2532.3971")},
    };
    for (const auto& c : cases) {
        editor->SetSchedule(Dates(3).join('_'), c.knockOut, QStringLiteral("0.2"), c.knockIn);
        for (int column : {1, 3})
            for (int row = 0; row < table()->rowCount(); ++row) {
                // Rows under a merged cell have no item and are skipped. The column must leave at
                // least 6 pixels beyond the text's width, or the level would be cut short on
                // screen.
                if (const QTableWidgetItem* item = table()->item(row, column)) {
                    EXPECT_GE(table()->columnWidth(column), table()->fontMetrics().horizontalAdvance(item->text()) + 6)
                        << item->text().toStdString();
                }
            }
    }
}

} // namespace
