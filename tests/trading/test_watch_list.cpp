/*
 * Follows the watch list from the editing dialog, through its stored configuration value, to the
 * quote board. The list is kept as one semicolon-separated string under SecuCodes; some tests
 * produce it by saving the dialog, others write it directly to exercise loading alone. Messages
 * are answered by scripted dialogs, so an Ok is queued before each call that is expected to raise
 * one.
 */
#include "DeskFixture.h"

#include "app/UserConfig.h"
#include "net/ClientFacade.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "trading/PanelTick.h"

#include <QTableWidget>

#include <gtest/gtest.h>

using namespace DeskTest;
using namespace TradingTest;

namespace {

// The watch list lives in user_config under the logged-in user (none here).
class WatchList : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(db.ok()) << db.error().toStdString(); }
    QString Stored() { return GetUserConfig(CurrentUserName(), "SecuCodes"); }

    // Built together with the fixture, before SetUp runs. GoogleTest makes a new fixture for each
    // test, so dropping a table in one does not disturb this object in another.
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    Securities securities;
};

TEST_F(WatchList, SaveKeepsKnownCodesOnceAndNamesTheRest)
{
    DialogFocusManagement dialog;
    QTableWidget* table = dialog.Table();
    // The first two spell the same security and are stored once in full form, NOSUCH is reported,
    // and the blank is dropped without a message.
    for (const char* code : {"600000", "600000.SH", "NOSUCH", " "}) {
        dialog.on_pushButton_add_security_clicked();
        table->setItem(table->rowCount() - 1, 0, new QTableWidgetItem(code));
    }
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog.on_pushButton_save_clicked();
    EXPECT_EQ(Stored(), "600000.SH");
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "不存在的证券: NOSUCH");
    ASSERT_EQ(table->rowCount(), 1) << "the table shows what was stored";
    EXPECT_EQ(table->item(0, 1)->text(), "浦发银行");

    // Saving an empty table clears the stored list instead of keeping the old one.
    table->setRowCount(0);
    dialog.on_pushButton_save_clicked();
    EXPECT_EQ(Stored(), "");
}

// A store that fails says so and leaves the typed codes in the table, so
// nothing the user typed is lost behind a silent 保存.
TEST_F(WatchList, ASaveThatCannotBeStoredSaysSoAndKeepsTheTable)
{
    DialogFocusManagement dialog;
    QTableWidget* table = dialog.Table();
    dialog.on_pushButton_add_security_clicked();
    table->setItem(0, 0, new QTableWidgetItem("600000"));
    ASSERT_TRUE(db.Exec("drop table user_config"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog.on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "错误:");
    EXPECT_EQ(dialogs.Seen()[0].text, "关注的证券代码保存失败，请重试。");
    ASSERT_EQ(table->rowCount(), 1);
    // Still as typed: after a successful save the code would have been stored as 600000.SH.
    EXPECT_EQ(table->item(0, 0)->text(), "600000");
}

TEST_F(WatchList, AtMostAHundredCodes)
{
    // Loading keeps repeats, unlike saving, so 120 copies of one code are enough to reach the
    // limit.
    QStringList many;
    for (int i = 0; i < 120; ++i)
        many << "600000.SH";
    ASSERT_TRUE(SetUserConfig(CurrentUserName(), "SecuCodes", many.join(';')));
    DialogFocusManagement dialog;
    dialog.LoadCodes();
    EXPECT_EQ(dialog.Table()->rowCount(), 100);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog.on_pushButton_add_security_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, "受限的地址不能超过100个。");
    EXPECT_EQ(dialog.Table()->rowCount(), 100);
}

TEST_F(WatchList, FocusButtonNamesUnknownCodes)
{
    // The empty entry between the two semicolons is skipped and is not reported as unknown. The
    // result counts the codes found, which keep their stored order.
    ASSERT_TRUE(SetUserConfig(CurrentUserName(), "SecuCodes", "600000.SH;;NOPE;510050.SH"));
    PanelTick board;
    std::vector<INSTRUMENT> ids;
    QStringList unknown;
    EXPECT_EQ(board.LoadSecuCodeFromUserConfig(ids, unknown), 2);
    EXPECT_EQ(ids, std::vector<INSTRUMENT>({kStock, kEtf}));
    EXPECT_EQ(unknown, QStringList({"NOPE"}));

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    board.on_pushButton_focus_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, "未找到关注的证券：NOPE");

    ASSERT_TRUE(SetUserConfig(CurrentUserName(), "SecuCodes", ""));
    // The first Ok has been used up, so another is queued; Seen keeps the earlier request, hence
    // index 1 below.
    dialogs.Button(QMessageBox::Ok);
    board.on_pushButton_focus_clicked();
    EXPECT_EQ(dialogs.Seen().at(1).text, "没有被关注的证券");
}

} // namespace
