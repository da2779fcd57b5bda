/*
 * Drives the desk's trading day with a hand-set clock and a small calendar, and checks which
 * signals go out and in what order. The fixture publishes the calendar and resets the desk; a test
 * then starts the desk, moves the clock and compares the collected text. Desk, clock and installed
 * calendar are shared by the whole process, so each test has to leave them reset for the next.
 */
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Milliseconds since midnight: H(14, 25) is 865 minutes, so 51,900,000. A full day is 86,400,000,
// well within int32_t.
constexpr int32_t H(int hour, int minute = 0) { return (hour * 60 + minute) * 60 * 1000; }

// A week of CAL_CNY around 清明: Thursday 2 and Friday 3 April 2026 closed,
// the weekend after them too.
const std::vector<int32_t> kDays = {20260330, 20260331, 20260401, 20260407, 20260408,
                                    20260409, 20260410, 20260413};

// Records the announcements as "end D", "new D<-P" and "moved D<-E" (a
// closed date D after the ended day E).
class Announcements
{
public:
    Announcements()
    {
        auto& desk = DeskDay::Instance();
        // Connected without a context object, so the lambda runs directly inside the emit: the
        // text is complete once Check returns.
        ends = QObject::connect(&desk, &DeskDay::SessionEnded,
                                [this](int32_t day) { said << QString("end %1").arg(day); });
        days = QObject::connect(&desk, &DeskDay::NewTradingDay, [this](int32_t day, int32_t previous) {
            said << QString("new %1<-%2").arg(day).arg(previous);
        });
        moves = QObject::connect(&desk, &DeskDay::DateMovedOn, [this](int32_t date, int32_t ended) {
            said << QString("moved %1<-%2").arg(date).arg(ended);
        });
    }
    // The lambdas hold this and the desk outlives the listener, so a connection left standing
    // would write into a destroyed object.
    ~Announcements()
    {
        QObject::disconnect(ends);
        QObject::disconnect(days);
        QObject::disconnect(moves);
    }
    // Empties the list as it reads it, so each comparison sees only what was said since the last
    // one; silence gives an empty string.
    QString Take()
    {
        const QString text = said.join(", ");
        said.clear();
        return text;
    }

private:
    QStringList said;
    QMetaObject::Connection ends;
    QMetaObject::Connection days;
    QMetaObject::Connection moves;
};

class DeskDayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calendar.reset(new Calendar(0));
        Publish(kDays);
        DeskDay::Instance().ResetForTests();
    }
    void TearDown() override
    {
        DeskDay::Instance().ResetForTests();
        MoveClockTo(0, 0);
        // The installed pointer is the fixture's own calendar, which dies with the fixture, so it
        // is withdrawn first.
        InstallCalendar(nullptr);
    }
    void Publish(const std::vector<int32_t>& days)
    {
        // The process id keeps test programs running side by side from overwriting each other's
        // file.
        const QString path = QString("%1/desk_day_%2.csv").arg(QDir::tempPath()).arg(QCoreApplication::applicationPid());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("iTradeDay\n");
        for (int32_t d : days)
            file.write(QByteArray::number(d) + "\n");
        // Closed before loading, so that buffered rows are on disk when the calendar reads them.
        file.close();
        ASSERT_TRUE(calendar->LoadCsv(path));
        QFile::remove(path);
        InstallCalendar(calendar.get());
    }
    // Moves the clock and lets the desk read it.
    void At(int32_t date, int32_t ms)
    {
        MoveClockTo(date, ms);
        DeskDay::Instance().Check();
    }

    std::unique_ptr<Calendar> calendar;
};

} // namespace

// A trading day is announced on open days only; a closed date announces its
// move once (the ended day is settled then, as a start that morning settles
// it), the trading day staying on the last open one.
TEST_F(DeskDayTest, ADayLeftRunningIsAnnouncedOnceEachOnOpenDaysOnly)
{
    // Listens before Start, so anything Start announced would show up in the first step, which
    // expects silence.
    Announcements said;
    auto& desk = DeskDay::Instance();
    MoveClockTo(20260331, H(14, 25));
    desk.Start();
    EXPECT_EQ(desk.Day(), 20260331);
    EXPECT_FALSE(desk.SessionOver());

    struct Step
    {
        const char* name;
        int32_t date;
        int32_t ms;
        const char* expected;
    };
    // The steps share one running desk, so their order matters. In the jump from the 7th at 00:01
    // to the 9th at 16:00, the 7th is still open and ends first, the 8th begins and ends, then the
    // 9th begins and, being past 15:00, ends too.
    const Step steps[] = {
        {"before the close", 20260331, H(14, 59), ""},
        {"at the close", 20260331, H(15), "end 20260331"},
        {"after the close, again", 20260331, H(16), ""},
        {"midnight of an open day", 20260401, H(0), "new 20260401<-20260331"},
        {"that morning", 20260401, H(9, 30), ""},
        {"its close", 20260401, H(15, 0), "end 20260401"},
        {"清明 closed", 20260402, H(0), "moved 20260402<-20260401"},
        {"清明, later", 20260402, H(10), ""},
        {"a Saturday", 20260404, H(10), "moved 20260404<-20260401"},
        {"the next open day", 20260407, H(0, 1), "new 20260407<-20260401"},
        {"a clock that jumps over days", 20260409, H(16),
         "end 20260407, new 20260408<-20260407, end 20260408, new 20260409<-20260408, end 20260409"},
        {"a jump over an open day to a Saturday", 20260411, H(10),
         "new 20260410<-20260409, end 20260410, moved 20260411<-20260410"},
    };
    for (const Step& step : steps) {
        At(step.date, step.ms);
        EXPECT_EQ(said.Take(), QString(step.expected)) << step.name;
        if (step.date == 20260402) {
            EXPECT_EQ(desk.Date(), 20260402) << step.name;
        }
    }
    // Day and date part here: the clock stands on Saturday the 11th, the trading day on Friday the
    // 10th.
    EXPECT_EQ(desk.Day(), 20260410);
    EXPECT_EQ(desk.Date(), 20260411);
    EXPECT_TRUE(desk.SessionOver());
}

TEST_F(DeskDayTest, AStartTakesUpItsDayWithoutAnnouncingIt)
{
    struct Case
    {
        const char* name;
        int32_t date;
        int32_t ms;
        int32_t day;
        bool over;
    };
    // The calendar's last row is 13 April, so the final two cases fall back on weekdays: Sunday
    // the 19th goes back to Friday the 17th.
    const Case cases[] = {
        {"an open morning", 20260407, H(9), 20260407, false},
        {"after the close", 20260407, H(15, 30), 20260407, true},
        {"a holiday takes the last open day, ended", 20260403, H(10), 20260401, true},
        {"outside the calendar a weekday is open", 20260415, H(10), 20260415, false},
        {"outside the calendar a Sunday is not", 20260419, H(10), 20260417, true},
    };
    for (const Case& c : cases) {
        DeskDay::Instance().ResetForTests();
        Announcements said;
        MoveClockTo(c.date, c.ms);
        DeskDay::Instance().Start();
        // A check at the same clock reading must add nothing, even after 15:00, where Start has
        // already taken the session as over.
        DeskDay::Instance().Check();
        EXPECT_EQ(DeskDay::Instance().Day(), c.day) << c.name;
        EXPECT_EQ(DeskDay::Instance().SessionOver(), c.over) << c.name;
        EXPECT_EQ(said.Take(), QString()) << c.name;
    }
}

TEST_F(DeskDayTest, NothingIsAnnouncedBeforeAStart)
{
    Announcements said;
    // 16:00 on an open day is past the close, so a started desk would have an end to announce;
    // Check alone does not start it.
    At(20260407, H(16));
    EXPECT_FALSE(DeskDay::Instance().Started());
    EXPECT_EQ(said.Take(), QString());
}
