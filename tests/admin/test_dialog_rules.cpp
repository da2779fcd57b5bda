/*
 * Drives the black-list, profile and user windows by calling their slots directly and checks the
 * boxes they raise, along with the helpers for name lists, the rejection toggle and dates. A
 * ScriptedDialogs object answers modal requests from a queue, in the order queued, and Seen()
 * keeps the requests in the order they came. It must therefore exist before the call that opens a
 * dialog. Server replies are played by calling the handler slots by hand, after a save click where
 * the reply has to count.
 */
#include "admin/DialogBlackList.h"
#include "admin/DialogMyInfo.h"
#include "admin/PanelUserAccount.h"
#include "admin/ProfileMessages.h"
#include "net/DataSignal.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

// Rules of the profile, black-list and user windows that need no server.

TEST(BlackListDialog, OpensWithAtMostAHundredNamesAndRefusesMore)
{
    QStringList names;
    // Names n0 to n119: with a limit of 100 rows the last one kept is n99, in row 99.
    for (int i = 0; i < 120; ++i)
        names << QStringLiteral("n%1").arg(i);
    QString text = names.join(";;");
    ScriptedDialogs dialogs;
    // The DialogBlackList constructor runs the dialog, so this handler is called inside it and
    // returns before the constructor does. The refused add raises the Ok box from within the
    // handler, which makes it the second request.
    dialogs
        .Then([](const Dialogs::Request& request) {
            auto* dialog = qobject_cast<DialogBlackList*>(request.dialog);
            EXPECT_EQ(dialog->windowTitle(), "黑名单管理");
            EXPECT_EQ(dialog->Table()->rowCount(), 100);
            EXPECT_EQ(dialog->Table()->item(99, 0)->text(), "n99");
            dialog->on_pushButton_add_security_clicked();
            EXPECT_EQ(dialog->Table()->rowCount(), 100);
            dialog->on_pushButton_cancel_clicked();
            return Dialogs::Answer();
        })
        .Button(QMessageBox::Ok);
    DialogBlackList dialog(text);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, "黑名单人数不能超过100个。");
    EXPECT_EQ(text, names.join(";;"));  // cancelled: the caller's text stays
}

TEST(BlackListDialog, RepliesWithoutAPendingSaveAreIgnored)
{
    DataSignal hub;
    SetDataSignal(&hub);
    QString text = "a";
    ScriptedDialogs dialogs;
    dialogs.Then([](const Dialogs::Request& request) {
        auto* dialog = qobject_cast<DialogBlackList*>(request.dialog);
        // No save was clicked, so this reply must neither raise a box nor put anything into the
        // caller's text.
        dialog->handle_save_black_name_from_server("blacklist", "x", 1);
        return Dialogs::Answer();
    });
    DialogBlackList dialog(text);
    // The hub lives on the stack; without this, later tests would be left with a pointer to a dead
    // object.
    SetDataSignal(nullptr);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(text, "a");
}

TEST(MyInfoDialog, ASaveReplyCountsOnlyForTheUserTableWhileTheSaveIsPending)
{
    DialogMyInfo dialog;
    dialog.show();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    dialog.handle_data_updated("account_user_login", 1);  // nothing pending
    EXPECT_TRUE(dialogs.Seen().empty());
    dialog.on_pushButton_save_clicked();
    // A reply for another table leaves the save pending: the account_user_login reply after it
    // still counts.
    dialog.handle_data_updated("product_info", 1);
    EXPECT_TRUE(dialogs.Seen().empty());
    dialog.handle_data_updated("account_user_login", 0);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "保存失败！");
    EXPECT_TRUE(dialog.isVisible());
    dialog.on_pushButton_save_clicked();
    dialog.handle_data_updated("account_user_login", 1);
    EXPECT_EQ(dialogs.Seen()[1].text, "保存成功！");
    EXPECT_FALSE(dialog.isVisible());
}

// 取消 asks whether to save only after a change: untouched, the dialog just
// closes; with 拒绝 toggled it asks, and No closes it without a save.
TEST(MyInfoDialog, CancelAsksAboutASaveOnlyAfterAChange)
{
    {
        DialogMyInfo dialog;
        dialog.show();
        ScriptedDialogs dialogs;
        dialog.on_pushButton_cancel_clicked();
        EXPECT_TRUE(dialogs.Seen().empty());
        EXPECT_FALSE(dialog.isVisible());
    }
    DialogMyInfo dialog;
    dialog.show();
    dialog.on_pushButton_modify_isReject_clicked();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No);
    dialog.on_pushButton_cancel_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "是否保存？");
    EXPECT_FALSE(dialog.SavePending());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(MyInfoDialog, NickNameRulesBeforeTheServerIsAsked)
{
    DialogMyInfo dialog;
    ScriptedDialogs dialogs;
    // Each click takes an input text and then the Ok of its box, so the boxes are requests 1 and
    // 3. The first text is one character over the limit of 32.
    dialogs.Text(QString(33, QChar(0x540d))).Button(QMessageBox::Ok).Text("").Button(QMessageBox::Ok);
    dialog.on_pushButton_modify_nick_name_clicked();
    dialog.on_pushButton_modify_nick_name_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[1].text, "昵称不能超过32个字！");
    EXPECT_EQ(dialogs.Seen()[3].text, "昵称不能为空！");
    // A check reply that nobody asked for changes nothing.
    dialog.handle_search_nick_name_from_server("x", "", 1);
    EXPECT_EQ(dialog.ValueLabel("昵称")->text(), "无");
}

TEST(ProfileRules, ListsAndToggles)
{
    EXPECT_EQ(SplitNameList("a;;b;").size(), 2);
    // Blanks are trimmed before repeats are looked for, so " a " and "a" are one name, which keeps
    // its first place.
    EXPECT_EQ(CleanNameList({" a ", "", "b", "a"}), QStringList({"a", "b"}));
    EXPECT_EQ(ToggledRejection(""), "是");
    EXPECT_EQ(ToggledRejection("否"), "是");
    EXPECT_EQ(ToggledRejection("是"), "否");
    // The desk's own rows hold a day; a registration stamps its time.
    struct DateCase
    {
        const char* stored;
        const char* shown;
    };
    // The right shape is not enough: month 13 gives an empty text, as does a year alone.
    const DateCase dates[] = {{"20240102", "2024-01-02"},
                              {"2026-12-15 10:02:32", "2026-12-15"},
                              {"2026-12-15", "2026-12-15"},
                              {"2024", ""},
                              {"2026-13-15 10:02:32", ""},
                              {"", ""}};
    for (const DateCase& d : dates)
        EXPECT_EQ(CreatedDateText(d.stored), d.shown) << d.stored;
}

TEST(UserPanelModel, ListsTheModelsUsersInKeyOrder)
{
    // b goes in before a, so the expected rows show key order and not order of entry.
    auto users = UserModel::Instance()->Users();
    (*users)["b"] = std::make_shared<User>(User{"bob", 0x4e59, "two"});
    (*users)["a"] = std::make_shared<User>(User{"amy", 0x7532, "one"});
    PanelUserAccount panel;
    emit UserModel::Instance()->updateGUI();
    ASSERT_EQ(panel.UsersGrid()->rowCount(), 2);
    EXPECT_EQ(panel.UsersGrid()->item(0, 0)->text(), "amy");
    EXPECT_EQ(panel.UsersGrid()->item(0, 1)->text(), "甲");
    EXPECT_EQ(panel.UsersGrid()->item(1, 2)->text(), "two");
    // The model is shared by the whole process; users left in it would show up in later tests.
    users->clear();
}
