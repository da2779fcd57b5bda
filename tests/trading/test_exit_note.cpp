#include "app/UserConfig.h"
#include "foundation/LocalCodec.h"
#include "stores/SysInfoLog.h"
#include "support/InstalledDatabase.h"
#include "trading/algo/ExitNote.h"

#include <gtest/gtest.h>

namespace {

// Quitting with orders running keeps a note for the user's next start, which
// then says once, as a warning system message, that they were not resumed
// (after a restart they were gone without a word).
TEST(ExitNote, TheNextStartSaysWhatWasNotResumed)
{
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    std::vector<SysInfo> posted;
    InstallSysInfoPanel([&posted](const SysInfo& info) { posted.push_back(info); });

    const QStringList lines = {QString::fromUtf8("算法订单7 TWAP 600000.SH 买 300：已委托100，未委托200"),
                               QString::fromUtf8("委托900000001 600000.SH 买 100@6.70：未成交100")};
    ExitNote::KeepForNextStart(QString(), lines);  // no user: nothing kept
    ExitNote::KeepForNextStart(QStringLiteral("trader1"), lines);
    EXPECT_FALSE(ExitNote::TellKeptNote(QStringLiteral("trader2")));
    EXPECT_TRUE(posted.empty());

    EXPECT_TRUE(ExitNote::TellKeptNote(QStringLiteral("trader1")));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Level, SIL_Warning);
    const QString text = FromLocal8(posted[0].Text);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("上次运行的算法订单与委托未恢复：算法订单7 TWAP"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("委托900000001"))) << text.toStdString();

    // Said once.
    EXPECT_FALSE(ExitNote::TellKeptNote(QStringLiteral("trader1")));
    EXPECT_EQ(posted.size(), 1u);
    InstallSysInfoPanel({});
}

} // namespace
