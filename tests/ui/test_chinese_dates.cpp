/*
 * Checks that UseChineseDates turns date editors and calendars to Chinese and gives editors the
 * format yyyy-MM-dd. The fixture applies it to the application and afterwards deletes the returned
 * object and restores the default locale. The tests show a widget and then read its locale, format
 * and text.
 */
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/ChineseDates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

#include <functional>
#include <memory>

namespace {

// The program's start-up step, undone after each case so that the other
// cases keep the process locale.
class ChineseDatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filter = UseChineseDates(*qApp);
    }
    void TearDown() override
    {
        // Deleting the object also takes it off the application, as Qt drops a destroyed event
        // filter.
        delete filter;
        QLocale::setDefault(before);
    }

    // A default-built QLocale copies the current default; this happens before SetUp() changes it.
    QLocale before;
    QObject* filter = nullptr;
};

TEST_F(ChineseDatesTest, DateEditorsShowIsoDatesAndChineseCalendars)
{
    struct Case
    {
        const char* name;
        std::function<QDateEdit*()> make;
    };
    const Case cases[] = {
        {"QDateEdit", [] { return new QDateEdit(QDate(2026, 12, 14)); }},
        {"CDateEdit", [] {
             auto* edit = new CDateEdit;
             edit->setDate(QDate(2026, 12, 14));
             return edit;
         }},
        {"QDateEdit made before with the C locale", [] {
             auto* edit = new QDateEdit(QDate(2026, 12, 14));
             // This editor carries the short C format, which no window chose on purpose, so it
             // must be replaced too.
             edit->setLocale(QLocale::c());
             edit->setDisplayFormat(QLocale::c().dateFormat(QLocale::ShortFormat));
             return edit;
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDateEdit> edit(c.make());
        edit->setCalendarPopup(true);
        edit->show();
        EXPECT_EQ(edit->locale().language(), QLocale::Chinese) << c.name;
        EXPECT_EQ(edit->displayFormat(), QStringLiteral("yyyy-MM-dd")) << c.name;
        EXPECT_EQ(edit->text(), QStringLiteral("2026-12-14")) << c.name;
        QCalendarWidget* calendar = edit->calendarWidget();
        ASSERT_NE(calendar, nullptr) << c.name;
        // The popup is never opened, so polishing is forced before the calendar's locale is read.
        calendar->ensurePolished();
        EXPECT_EQ(calendar->locale().language(), QLocale::Chinese) << c.name;
        EXPECT_EQ(calendar->locale().monthName(12), QStringLiteral("十二月")) << c.name;
    }
}

TEST_F(ChineseDatesTest, AFormatAWindowChoseStays)
{
    QDateEdit compact(QDate(2026, 12, 14));
    // A format set explicitly survives, while the locale still changes.
    compact.setDisplayFormat(QStringLiteral("yyyyMMdd"));
    compact.show();
    EXPECT_EQ(compact.text(), QStringLiteral("20261214"));
    EXPECT_EQ(compact.locale().language(), QLocale::Chinese);

    QDateTimeEdit stamp(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    stamp.setDisplayFormat(QStringLiteral("hh:mm:ss"));
    stamp.show();
    EXPECT_EQ(stamp.text(), QStringLiteral("09:30:00"));
}

TEST_F(ChineseDatesTest, AStandaloneCalendarReadsChinese)
{
    QCalendarWidget calendar;
    calendar.show();
    EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
    // The process default changes as well, which is why the fixture restores it.
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

} // namespace
