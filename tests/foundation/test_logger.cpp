#include "foundation/LogFileLimit.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

QString TodayLogFile(const QString& base)
{
    return base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// One Init per process: the logger is process-wide.
TEST(Logger, LevelsPatternCutAndBraces)
{
    EXPECT_FALSE(Logger::Instance().Print(Logger::Info, "before init"));

    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger::Instance().Init(base.toLocal8Bit().constData());

    EXPECT_TRUE(Logger::Instance().Print(Logger::Debug, "debug line"));
    EXPECT_TRUE(Logger::Instance().Print(Logger::Trace, "trace line"));
    EXPECT_TRUE(Logger::Instance().Print(Logger::Info, "info %d {}", 42));
    EXPECT_TRUE(Logger::Instance().Print(7, "level seven"));
    const std::string longText(600, 'x');
    EXPECT_TRUE(Logger::Instance().Print(Logger::Warn, "%s", longText.c_str()));
    EXPECT_TRUE(Logger::Instance().Print(Logger::Error, "error line"));

    // Error and above are flushed at once, so everything before is on disk too.
    const QStringList lines = ReadLines(TodayLogFile(base));
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();

    const QRegularExpression pattern(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[([TDIWEC])\]\[\d+\] (.*)$)");
    const char letters[] = {'I', 'W', 'E'};
    for (int i = 0; i < 3; ++i) {
        auto m = pattern.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1), QString(letters[i]));
    }
    EXPECT_EQ(pattern.match(lines[0]).captured(2), "info 42 {}");
    EXPECT_EQ(pattern.match(lines[1]).captured(2), QString(510, 'x'));
    EXPECT_EQ(pattern.match(lines[2]).captured(2), "error line");
}

// Re-opens the process-wide logger, so it runs after the test above.
TEST(Logger, EmptyNameAndConsoleSink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Logger::Instance().Init("");
    QDir::setCurrent(previous);

    // The console shows warnings and above unless asked for more; the file
    // keeps every line from info up.
    ::testing::internal::CaptureStdout();
    Logger::Instance().Print(Logger::Debug, "console debug");
    Logger::Instance().Print(Logger::Info, "console info");
    Logger::Instance().Print(Logger::Error, "console error");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("console info"), std::string::npos) << console;
    EXPECT_NE(console.find("console error"), std::string::npos) << console;
    EXPECT_EQ(console.find("console debug"), std::string::npos) << console;

    // The empty name falls back to sp.log, dated by the daily sink.
    const QStringList lines = ReadLines(dir.filePath(TodayLogFile("sp")));
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].endsWith("] console info")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("] console error")) << lines[1].toStdString();
}

// VELK_CONSOLE_LEVEL names the console's level; anything else leaves it at warn.
TEST(Logger, ConsoleLevelFromTheEnvironment)
{
    const struct
    {
        const char* setting;
        int level;
    } cases[] = {{nullptr, Logger::Warn}, {"", Logger::Warn},      {"info", Logger::Info},
                 {"INFO", Logger::Info},  {"2", Logger::Info},     {"debug", Logger::Debug},
                 {"error", Logger::Error}, {"critical", Logger::Critical}, {"verbose", Logger::Warn},
                 {"7", Logger::Warn}};
    for (const auto& c : cases)
        EXPECT_EQ(Logger::ConsoleLevel(c.setting), c.level) << (c.setting ? c.setting : "(unset)");

    // Asked for info, the console shows info lines again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::setenv("VELK_CONSOLE_LEVEL", "info", 1), 0);
    Logger::Instance().Init(dir.filePath("log/asked").toLocal8Bit().constData());
    ::unsetenv("VELK_CONSOLE_LEVEL");
    ::testing::internal::CaptureStdout();
    Logger::Instance().Print(Logger::Info, "asked info");
    Logger::Instance().Print(Logger::Debug, "asked debug");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("asked info"), std::string::npos) << console;
    EXPECT_EQ(console.find("asked debug"), std::string::npos) << "the logger itself drops debug lines";

    Logger::Instance().Init(dir.filePath("log/plain").toLocal8Bit().constData());
    ::testing::internal::CaptureStdout();
    Logger::Instance().Print(Logger::Info, "plain info");
    Logger::Instance().Print(Logger::Warn, "plain warn");
    const std::string plain = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(plain.find("plain info"), std::string::npos) << plain;
    EXPECT_NE(plain.find("plain warn"), std::string::npos) << plain;
}

// Lines of a level that differ only in their numbers are one kind: within
// a second of its first line, a kind's first lines are written and the rest
// are counted and written once with the count.
TEST(Logger, FloodsOfAKindWithinASecondAreCounted)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 5000;
    log.SetClock([&now] { return now; });

    QStringList expected;
    for (int i = 0; i < Logger::kBurstLines + 2; ++i) {
        log.Print(Logger::Error, "frame %d dropped\n", i);
        if (i < Logger::kBurstLines)
            expected << QString("frame %1 dropped").arg(i);
    }
    log.Print(Logger::Warn, "frame %d dropped\n", 99);   // another level: another kind
    log.Print(Logger::Error, "fragment %d refused", 7);  // another text
    expected << "frame 99 dropped" << "fragment 7 refused";
    now += Logger::kRepeatWindowMs - 1;
    log.Print(Logger::Error, "frame %d dropped\n", 500); // still that second: counted
    now += 1;
    log.Print(Logger::Info, "second over");              // the count goes first
    expected << "frame 500 dropped (3 more like this within a second)" << "second over";
    for (int i = 0; i < Logger::kBurstLines + 1; ++i)
        log.Print(Logger::Error, "frame %d dropped\n", 600 + i);  // a new second
    for (int i = 0; i < Logger::kBurstLines; ++i)
        expected << QString("frame %1 dropped").arg(600 + i);
    log.Flush();                                         // pending counts too
    expected << QString("frame %1 dropped (1 more like this within a second)").arg(600 + Logger::kBurstLines);
    // Info lines too: one per server frame would otherwise fill the disk.
    for (int i = 0; i < Logger::kBurstLines + 2; ++i) {
        log.Print(Logger::Info, "received %d", i);
        if (i < Logger::kBurstLines)
            expected << QString("received %1").arg(i);
    }
    log.Flush();
    expected << QString("received %1 (2 more like this within a second)").arg(Logger::kBurstLines + 1);
    log.SetClock({});

    QStringList messages;
    // Lines end where the text ends ("\n" leaves an empty line); a count's line has no break inside.
    for (const QString& line : ReadLines(TodayLogFile(base)))
        if (!line.trimmed().isEmpty())
            messages << line.section("] ", 1);
    EXPECT_EQ(messages, expected) << messages.join("\n").toStdString();
}

// A peer's garbage makes hundreds of new kinds a second, more than the
// limiter tracks: all kinds together keep to a budget a second, the lines over
// it are one line, and an ordinary line after the flood is written.
TEST(Logger, AFloodOfDistinctKindsKeepsToTheBudget)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 5000;
    log.SetClock([&now] { return now; });
    // Digits do not tell kinds apart, letters do.
    const auto name = [](int i) {
        return QString("%1%2%3").arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26));
    };

    const int seconds = 3;
    const int perSecond = 3 * Logger::kLinesPerSecond;
    QStringList expected;
    for (int s = 0; s < seconds; ++s) {
        if (s > 0)
            expected << QString("More than %1 lines a second: %2 lines dropped in the last second")
                            .arg(Logger::kLinesPerSecond).arg(perSecond - Logger::kLinesPerSecond);
        for (int i = 0; i < perSecond; ++i) {
            const QString text = "bad frame " + name(s * perSecond + i);
            log.Print(Logger::Warn, "%s", text.toUtf8().constData());
            if (i < Logger::kLinesPerSecond)
                expected << text;
        }
        now += Logger::kRepeatWindowMs;
    }
    log.Print(Logger::Info, "ordinary line after the flood");
    expected << QString("More than %1 lines a second: %2 lines dropped in the last second")
                    .arg(Logger::kLinesPerSecond).arg(perSecond - Logger::kLinesPerSecond)
             << "ordinary line after the flood";
    log.Flush();
    log.SetClock({});

    QStringList messages;
    for (const QString& line : ReadLines(TodayLogFile(base)))
        messages << line.section("] ", 1);
    EXPECT_EQ(messages.size(), expected.size());
    for (int i = 0; i < std::min(messages.size(), expected.size()); ++i) {
        if (messages[i] != expected[i]) {
            ADD_FAILURE() << "line " << i << ": \"" << messages[i].toStdString() << "\", expected \""
                          << expected[i].toStdString() << "\"";
            break;
        }
    }
}

// A real error amid a flood of lesser lines of ever-new kinds is written: errors
// draw on a reserve of their own once the shared budget is spent. A flood of
// errors is bounded as well: the reserve is a fixed number a second.
TEST(Logger, ARealErrorDuringAFloodReachesTheFile)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 7000;
    log.SetClock([&now] { return now; });
    const auto name = [](int i) {
        return QString("%1%2%3").arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26));
    };

    // One second: 600 warnings and infos of distinct kinds, a real error and
    // a critical in the middle, then 100 errors of distinct kinds.
    const int kErrorReserve = 50;  // error lines a second beyond the budget
    const int flood = 3 * Logger::kLinesPerSecond;
    const int errorFlood = 2 * kErrorReserve;
    for (int i = 0; i < flood; ++i) {
        if (i == flood / 2) {
            log.Print(Logger::Error, "sql outcome unknown: insert into trade_position");
            log.Print(Logger::Critical, "mysql reopen failed.");
        }
        log.Print(i % 2 ? Logger::Warn : Logger::Info, "bad frame %s", name(i).toUtf8().constData());
    }
    for (int i = 0; i < errorFlood; ++i)
        log.Print(Logger::Error, "bad reply %s", name(i).toUtf8().constData());
    now += Logger::kRepeatWindowMs;
    log.Print(Logger::Info, "ordinary line after the flood");
    log.Flush();
    log.SetClock({});

    QStringList messages;
    for (const QString& line : ReadLines(TodayLogFile(base)))
        messages << line.section("] ", 1);
    EXPECT_TRUE(messages.contains("sql outcome unknown: insert into trade_position"));
    EXPECT_TRUE(messages.contains("mysql reopen failed."));
    // Written: 200 of the flood, the two real lines, 49 errors of the error
    // flood (the reserve of 50 less the real error; the critical passes the
    // budget without drawing on it), the count line and the ordinary line.
    // Dropped: 600 - 200 + 100 - 49 = 451.
    EXPECT_EQ(messages.filter(QRegularExpression("^bad frame ")).size(), Logger::kLinesPerSecond);
    EXPECT_EQ(messages.filter(QRegularExpression("^bad reply ")).size(), kErrorReserve - 1);
    EXPECT_TRUE(messages.contains(QString("More than %1 lines a second: %2 lines dropped in the last second")
                                      .arg(Logger::kLinesPerSecond).arg(451)));
    EXPECT_EQ(messages.size(), Logger::kLinesPerSecond + kErrorReserve + 3);
    EXPECT_EQ(messages.last(), "ordinary line after the flood");
}

// A critical line is never dropped for the budget. Within one second: the
// budget spent by warnings of ever-new kinds, five failing statements
// repeated (their "sql error" lines and driver texts, ten of each kind
// written), a flood of errors of ever-new kinds, and then the one line that
// says a commit may or may not be stored. That line reaches the file; the
// errors keep to their reserve of 50, which the criticals do not spend.
TEST(Logger, ACriticalLineSurvivesAnErrorFlood)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 9000;
    log.SetClock([&now] { return now; });
    const auto name = [](int i) {
        return QString("%1%2%3").arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26));
    };

    const int kErrorReserve = 50;
    for (int i = 0; i < Logger::kLinesPerSecond + 10; ++i)
        log.Print(Logger::Warn, "bad frame %s", name(i).toUtf8().constData());
    const char* const tables[] = {"book", "trade", "leg", "side", "tier"};
    for (int round = 0; round < 20; ++round) {
        for (const char* table : tables) {
            log.Print(Logger::Critical, "sql error :insert into %s values ('P%d') errcode = 1062", table, round);
            log.Print(Logger::Critical, "Duplicate entry 'P%d' for key 'PRIMARY' of %s", round, table);
        }
    }
    for (int i = 0; i < 2 * kErrorReserve; ++i)
        log.Print(Logger::Error, "bad reply %s", name(i).toUtf8().constData());
    log.Print(Logger::Critical, "sql outcome unknown :commit of a booking errcode = 2013");
    now += Logger::kRepeatWindowMs;
    log.Flush();
    log.SetClock({});

    QStringList messages;
    for (const QString& line : ReadLines(TodayLogFile(base)))
        messages << line.section("] ", 1);
    EXPECT_TRUE(messages.contains("sql outcome unknown :commit of a booking errcode = 2013"))
        << messages.mid(messages.size() - 20).join("\n").toStdString();
    // Ten of each of the ten critical kinds, the rest counted on one line a kind.
    EXPECT_EQ(messages.filter(QRegularExpression("^sql error :insert into \\w+ values \\('P\\d+'\\) errcode = 1062$")).size(),
              5 * Logger::kBurstLines);
    EXPECT_EQ(messages.filter("(10 more like this within a second)").size(), 10);
    EXPECT_EQ(messages.filter(QRegularExpression("^bad reply ")).size(), kErrorReserve);
    EXPECT_EQ(messages.filter(QRegularExpression("^bad frame ")).size(), Logger::kLinesPerSecond);
}

// Ever-new texts pass the per-kind limit: the day's file is bounded as well.
// Past the bound lines are counted, and the count is one line of the file;
// lines before the bound are all there.
TEST(Logger, TheDailyFileIsBounded)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    const int64_t limit = 64 * 1024;
    LogFileLimit::Set(limit);
    log.Init(base.toLocal8Bit().constData());
    const int lines = 5000;  // about 60 bytes each: four times the bound
    // Spread over seconds, as a day of floods is: each second's budget is full.
    int64_t now = 5000;
    log.SetClock([&now] { return now; });
    for (int i = 0; i < lines; ++i) {
        log.Print(Logger::Info, "distinct line %c%c%c", 'a' + i % 26, 'a' + i / 26 % 26, 'a' + i / 676 % 26);
        now += Logger::kRepeatWindowMs / Logger::kLinesPerSecond;
    }
    log.Flush();
    log.SetClock({});
    LogFileLimit::Set(LogFileLimit::kDefault);

    const QString file = TodayLogFile(base);
    EXPECT_LE(QFileInfo(file).size(), limit);
    QStringList messages;
    for (const QString& line : ReadLines(file))
        messages << line.section("] ", 1);
    ASSERT_GT(messages.size(), 100);
    int kept = 0;
    while (kept < messages.size() && messages[kept].startsWith("distinct line "))
        ++kept;
    for (int i = 0; i < kept; ++i)
        EXPECT_EQ(messages[i], QString("distinct line %1%2%3")
                                   .arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26)));
    ASSERT_EQ(messages.size(), kept + 2) << messages.mid(kept).join("\n").toStdString();
    EXPECT_EQ(messages[kept], QString("Log file limit of %1 bytes reached: the file's further lines are dropped and counted").arg(limit));
    EXPECT_EQ(messages[kept + 1], QString("Log file limit of %1 bytes: %2 lines dropped").arg(limit).arg(lines - kept));
}

// A flood of failing writes (two critical lines each, ever-new statements)
// after the budget of all kinds is spent: criticals keep their own allowance
// a second, so they are written past the budget, and the flood is bounded by
// that allowance, its excess one critical line.
TEST(Logger, CriticalsHaveTheirOwnAllowanceASecond)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 11000;
    log.SetClock([&now] { return now; });
    const auto name = [](int i) {
        return QString("%1%2%3").arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26));
    };

    for (int i = 0; i < Logger::kLinesPerSecond + 50; ++i)
        log.Print(Logger::Warn, "bad frame %s", name(i).toUtf8().constData());
    const int statements = Logger::kCriticalLinesPerSecond;  // twice the allowance in lines
    for (int i = 0; i < statements; ++i) {
        const QByteArray table = name(i).toUtf8();
        log.Print(Logger::Critical, "sql error :insert into t_%s values (1) errcode = 1062", table.constData());
        log.Print(Logger::Critical, "Duplicate entry for key of t_%s", table.constData());
    }
    now += Logger::kRepeatWindowMs;
    log.Print(Logger::Info, "ordinary line after the flood");
    log.Flush();
    log.SetClock({});

    QStringList messages;
    for (const QString& line : ReadLines(TodayLogFile(base)))
        messages << line.section("] ", 1);
    EXPECT_EQ(messages.filter(QRegularExpression("^bad frame ")).size(), Logger::kLinesPerSecond);
    const int criticals = messages.filter(QRegularExpression("^(sql error :insert into t_|Duplicate entry )")).size();
    EXPECT_EQ(criticals, Logger::kCriticalLinesPerSecond);
    EXPECT_TRUE(messages.contains(QString("More than %1 critical lines a second: %2 critical lines dropped in the "
                                          "last second")
                                      .arg(Logger::kCriticalLinesPerSecond)
                                      .arg(2 * statements - Logger::kCriticalLinesPerSecond)))
        << messages.mid(messages.size() - 5).join("\n").toStdString();
    EXPECT_EQ(messages.last(), "ordinary line after the flood");
}

// A day's file full of ordinary lines still takes critical lines: a share of
// the file is theirs. They stop too once that share is used, and the file
// stays within its bound.
TEST(Logger, CriticalsGoOnIntoTheFileReserve)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("log/OTC_KR");
    Logger& log = Logger::Instance();
    const int64_t limit = 64 * 1024;
    LogFileLimit::Set(limit);
    log.Init(base.toLocal8Bit().constData());
    int64_t now = 5000;
    log.SetClock([&now] { return now; });
    const auto name = [](int i) {
        return QString("%1%2%3").arg(QChar('a' + i % 26)).arg(QChar('a' + i / 26 % 26)).arg(QChar('a' + i / 676 % 26));
    };
    // About 60 bytes a line: twice the bound, one line a budget slot.
    for (int i = 0; i < 2000; ++i) {
        log.Print(Logger::Info, "distinct line %s", name(i).toUtf8().constData());
        now += Logger::kRepeatWindowMs / Logger::kLinesPerSecond;
    }
    const int criticals = 400;  // about 80 bytes each: more than the reserve holds
    for (int i = 0; i < criticals; ++i) {
        log.Print(Logger::Critical, "sql error :insert into t_%s values (1)", name(i).toUtf8().constData());
        now += Logger::kRepeatWindowMs / Logger::kCriticalLinesPerSecond;
    }
    log.Flush();
    log.SetClock({});
    LogFileLimit::Set(LogFileLimit::kDefault);

    const QString file = TodayLogFile(base);
    EXPECT_LE(QFileInfo(file).size(), limit);
    QStringList messages;
    for (const QString& line : ReadLines(file))
        messages << line.section("] ", 1);
    const int firstCritical = messages.indexOf(QRegularExpression("sql error :insert into t_.*"));
    ASSERT_GT(firstCritical, 0) << messages.mid(messages.size() - 5).join("\n").toStdString();
    EXPECT_EQ(messages[firstCritical], "sql error :insert into t_aaa values (1)");
    EXPECT_TRUE(messages.mid(0, firstCritical)
                    .contains(QString("Log file limit of %1 bytes reached: the file's further lines are dropped "
                                      "and counted")
                                  .arg(limit)));
    const int written = messages.filter(QRegularExpression("^sql error :insert into t_")).size();
    EXPECT_GT(written, 20);
    EXPECT_LT(written, criticals);
    EXPECT_TRUE(messages.contains(QString("Log file limit of %1 bytes reached for critical lines too: the file's "
                                          "further lines are dropped and counted")
                                      .arg(limit)));
    // The criticals the file could not take are counted apart from the rest.
    EXPECT_TRUE(messages.contains(
        QString("Log file limit of %1 bytes: %2 critical lines dropped").arg(limit).arg(criticals - written)))
        << messages.mid(messages.size() - 5).join("\n").toStdString();
}
