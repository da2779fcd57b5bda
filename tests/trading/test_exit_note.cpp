#include "app/UserConfig.h"
#include "foundation/LocalCodec.h"
#include "stores/SysInfoLog.h"
#include "support/InstalledDatabase.h"
#include "trading/algo/ExitNote.h"

#include <gtest/gtest.h>

namespace {

// Quitting with an algorithmic order running keeps a note for the user's next
// start, which then says once, as a warning system message, that it was not
// resumed. Working orders stay in the day's book, which a start on the same
// day restores: the note does not count them as lost.
TEST(ExitNote, TheNextStartSaysWhatWasNotResumed)
{
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    std::vector<SysInfo> posted;
    InstallSysInfoPanel([&posted](const SysInfo& info) { posted.push_back(info); });

    const QString algo = QString::fromUtf8("算法订单7 TWAP 600000.SH 买 300：已委托100，未委托200");
    const QString working = QString::fromUtf8("委托900000001 600000.SH 买 100@6.70：未成交100");
    const QStringList lines = {QString::fromUtf8(ExitNote::kAlgoHeading), algo,
                               QString::fromUtf8(ExitNote::kWorkingHeading), working};
    ExitNote::KeepForNextStart(QString(), lines);  // no user: nothing kept
    ExitNote::KeepForNextStart(QStringLiteral("trader1"), lines);
    ExitNote::KeepForNextStart(QStringLiteral("trader2"), lines.mid(2));  // working orders only
    EXPECT_FALSE(ExitNote::TellKeptNote(QStringLiteral("trader2")));
    EXPECT_FALSE(ExitNote::TellKeptNote(QStringLiteral("trader3")));
    EXPECT_TRUE(posted.empty());

    EXPECT_TRUE(ExitNote::TellKeptNote(QStringLiteral("trader1")));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Level, SIL_Warning);
    const QString text = FromLocal8(posted[0].Text);
    EXPECT_EQ(text, QString::fromUtf8("上次运行的算法订单未恢复：") + algo);

    // Said once.
    EXPECT_FALSE(ExitNote::TellKeptNote(QStringLiteral("trader1")));
    EXPECT_EQ(posted.size(), 1u);
    InstallSysInfoPanel({});
}

} // namespace
