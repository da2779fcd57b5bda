/*
 * Drives a CDateEdit with key presses, mouse clicks and focus changes and checks the empty state
 * it offers beyond an ordinary QDateEdit. The NullableDate fixture hands each test a shown,
 * focused editor set to 2021-03-15, and Field() reaches its inner text so that the shown text can
 * be compared with date(). Tests that need a known current day keep a SetClock alive for their
 * whole body. One test stands outside the fixture and covers an editor that was never made
 * nullable.
 */
#include "ui/widgets/CDateEdit.h"

#include "support/SetClock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class NullableDate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The later text positions and literals such as "2021-03-15" rely on this fixed format.
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit.setCalendarPopup(true);
        edit.setNullable(true);
        edit.setDate(QDate(2021, 3, 15));
        edit.show();
        // Key and focus tests need a window that is really on screen; a failed assertion here also
        // skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
    }

    // Qt gives the line edit inside its spin boxes this object name. The editor owns the field, so
    // callers must not delete it.
    QLineEdit* Field() const { return edit.findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit")); }

    CDateEdit edit;
};

} // namespace

TEST_F(NullableDate, NullDateEmptiesTheField)
{
    edit.setDate(QDate());
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_TRUE(edit.date().isNull());
    EXPECT_FALSE(edit.dateTime().isValid());
    EXPECT_TRUE(Field()->text().isEmpty());
    // Painting must not bring a date back into the field, so the text is read again after a forced
    // repaint.
    edit.repaint();
    EXPECT_TRUE(Field()->text().isEmpty());

    edit.setDate(QDate(2022, 1, 5));
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.date(), QDate(2022, 1, 5));
    EXPECT_EQ(Field()->text(), QStringLiteral("2022-01-05"));
}

TEST_F(NullableDate, InvalidDateTimeAndTimeEmptyItToo)
{
    edit.setDateTime(QDateTime());
    EXPECT_TRUE(edit.isEmpty());
    edit.setDate(QDate(2022, 1, 5));
    edit.setTime(QTime());
    EXPECT_TRUE(edit.isEmpty());
}

// "Today" is the desk's day (a set day, a moved clock), not the machine's.
TEST_F(NullableDate, DigitOnAnEmptyEditEditsToday)
{
    const SetClock clock(20310613, 10 * 3600000);
    // The day section is chosen while a date is still set, so the digit typed later lands in the
    // day: 2031-06-13 becomes 2031-06-05.
    edit.setCurrentSection(QDateTimeEdit::DaySection);
    edit.setDate(QDate());
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(Field()->text(), QStringLiteral("2031-06-05"));
    EXPECT_EQ(edit.date(), QDate(2031, 6, 5));
}

TEST_F(NullableDate, BackspaceOverTheWholeTextEmptiesIt)
{
    Field()->selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_TRUE(edit.date().isNull());
    EXPECT_TRUE(Field()->text().isEmpty());
}

TEST_F(NullableDate, BackspaceOverPartOfTheTextEditsAsUsual)
{
    // In "2021-03-15" the two characters from position 8 are "15".
    Field()->setSelection(8, 2);  // the day
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_FALSE(Field()->text().isEmpty());
    EXPECT_NE(Field()->text(), QStringLiteral("2021-03-15"));
}

TEST_F(NullableDate, OpeningTheCalendarOfAnEmptyEditShowsToday)
{
    const SetClock clock(20310613, 10 * 3600000);
    edit.setDate(QDate());
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    // A date editor with a calendar popup is drawn like a combo box, so the style can tell where
    // the arrow is; without a valid rectangle the click goes 5 pixels in from the right edge.
    const QRect arrow =
        edit.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &edit);
    const QPoint at = arrow.isValid() ? arrow.center() : QPoint(edit.width() - 5, edit.height() / 2);
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_NE(edit.calendarWidget(), nullptr);
    ASSERT_TRUE(edit.calendarWidget()->isVisible());
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.date(), QDate(2031, 6, 13));
    EXPECT_EQ(edit.calendarWidget()->selectedDate(), QDate(2031, 6, 13));
    // The calendar sits inside a popup window, so the window is hidden, not just the calendar.
    edit.calendarWidget()->window()->hide();
}

TEST_F(NullableDate, EmptyEditAcceptsAnyText)
{
    edit.setDate(QDate());
    QString text = QStringLiteral("not a date");
    int pos = 0;
    // QDateTimeEdit declares validate() protected while QAbstractSpinBox has it public; the cast
    // allows the call, which still reaches the override.
    EXPECT_EQ(static_cast<QAbstractSpinBox&>(edit).validate(text, pos), QValidator::Acceptable);
    edit.setEmpty(false);
    edit.setDate(QDate(2021, 3, 15));
    EXPECT_EQ(static_cast<QAbstractSpinBox&>(edit).validate(text, pos), QValidator::Invalid);
}

TEST_F(NullableDate, ClearingNullableKeepsEmptyButReportsTheDate)
{
    edit.setDate(QDate());
    // The editor is emptied first because a null date is ignored once it is no longer nullable.
    edit.setNullable(false);
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_TRUE(edit.date().isValid());
}

TEST(PlainDateEdit, BehavesLikeQDateEditButWider)
{
    CDateEdit edit;
    QDateEdit plain;
    edit.setDate(QDate(2020, 6, 1));
    // QDateEdit ignores an invalid date, so the first one must survive.
    edit.setDate(QDate());
    EXPECT_EQ(edit.date(), QDate(2020, 6, 1));
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.sizeHint(), QSize(plain.sizeHint().width() + 3, plain.sizeHint().height()));
    EXPECT_EQ(edit.minimumSizeHint(),
              QSize(plain.minimumSizeHint().width() + 3, plain.minimumSizeHint().height()));
}

TEST_F(NullableDate, EmptyEditStaysEmptyWhenTheFocusLeaves)
{
    QLineEdit other;
    other.show();
    edit.setDate(QDate());
    other.setFocus();
    edit.clearFocus();
    // Lets pending focus events arrive, since a spin box interprets its text when it loses the
    // focus.
    QApplication::processEvents();
    edit.repaint();
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_TRUE(edit.date().isNull());
    EXPECT_TRUE(Field()->text().isEmpty());
}
