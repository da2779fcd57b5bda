/*
 * Runs the admin windows against a database filled from a fixture script and checks both what the
 * widgets show and which rows a save leaves behind. Tests fill in the widgets, call the panels'
 * slots directly, then read the grids back through Column and RowTexts and the tables through
 * db->Rows. Modal dialogs are answered by a ScriptedDialogs object, which has to exist before the
 * action that opens them and takes its answers in the order they were queued. RegisterAdminPanels
 * installs hooks outside the test object, so the fixture clears them after each test.
 */
#include "AdminTestSupport.h"

#include "admin/AdminPanels.h"
#include "admin/DialogAccountManager.h"
#include "admin/DialogAddUserAccount.h"
#include "admin/DialogMyInfo.h"
#include "admin/DialogShowLog.h"
#include "admin/PanelBookAccount.h"
#include "admin/PanelPhysicalAccount.h"
#include "admin/PanelTradeChildAccount.h"
#include "admin/PanelUserAccount.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelQuick_PC.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using AdminTest::AdminDbTest;
using AdminTest::Column;
using AdminTest::Awkward;

namespace {

// Reads one grid row as text, left to right, for comparison with a whole expected list. A cell
// without an item counts as an empty string, so a missing cell and a blank one look alike, and a
// row that does not exist gives blanks instead of a null dereference.
QStringList RowTexts(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

class AdminWindows : public AdminDbTest
{
protected:
    // The accounts and users that the tests expect without inserting them, such as 8001, 1001 and
    // sales1, have to be in the database beforehand. Changing rows in this script changes the
    // expected values below.
    QStringList Fixtures() const override { return {QStringLiteral("admin_fixture.sql")}; }
    // The panel registry, the book picker and the two dialog factories are not members of the
    // fixture, so they would carry over into the next test. They are cleared before the base class
    // does its own teardown.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetBookPicker(nullptr);
        SetAccountManagerDialogFactory(nullptr);
        SetMyInfoDialogFactory(nullptr);
        AdminDbTest::TearDown();
    }
};

} // namespace

TEST_P(AdminWindows, AccountManagerShowsItsFourTabsFilled)
{
    DialogAccountManager window;
    EXPECT_EQ(window.windowTitle(), "账户管理");
    EXPECT_EQ(window.size(), QSize(1200, 768));
    // Masking with both hints and comparing with no flags requires the two buttons to be absent
    // together; the other window flags are left open.
    EXPECT_EQ(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
              Qt::WindowFlags());
    QTabWidget* tabs = window.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(QStringList({tabs->tabText(0), tabs->tabText(1), tabs->tabText(2), tabs->tabText(3)}),
              QStringList({"物理账户", "交易账户", "簿记账户", "用户账户"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // qobject_cast gives null when the tab holds another type, and the ASSERT then ends the test
    // before the pointer is used. The other three tabs are checked the same way.
    auto* physical = qobject_cast<PanelPhysicalAccount*>(tabs->widget(0));
    ASSERT_NE(physical, nullptr);
    EXPECT_EQ(Column(physical->ListTable(), 0), QStringList({"8001", "8002"}));
    EXPECT_EQ(RowTexts(physical->ListTable(), 0),
              QStringList({"8001", "正常", "[现货][金融期货]", "1001", "CTP", "华泰一号", "inv1", "*",
                           "tcp://10.0.0.1", "7001", "7002", "备注一"}));

    auto* trade = qobject_cast<PanelTradeChildAccount*>(tabs->widget(1));
    ASSERT_NE(trade, nullptr);
    // Columns after the user hold the linked physical accounts, with a dash where there is none:
    // 1001 has two links and an empty third place, while 1002 has neither a user nor a link.
    EXPECT_EQ(RowTexts(trade->Grid(), 0), QStringList({"1001", "trader1", "8001", "8002", "-"}));
    EXPECT_EQ(RowTexts(trade->Grid(), 1), QStringList({"1002", "-", "-", "-", "-"}));

    auto* books = qobject_cast<PanelBookAccount*>(tabs->widget(2));
    ASSERT_NE(books, nullptr);
    EXPECT_EQ(Column(books->Grid(), 2), QStringList({"一号簿记", "二号簿记"}));

    auto* users = qobject_cast<PanelUserAccount*>(tabs->widget(3));
    ASSERT_NE(users, nullptr);
    // Sorted before comparing, so the test does not depend on the order in which the grid lists
    // the users.
    QStringList userIds = Column(users->UsersGrid(), 0);
    userIds.sort();
    EXPECT_EQ(userIds, QStringList({"sales1", "trader1"}));
    // The password column shows a fixed mask for both users, not the stored value.
    EXPECT_EQ(Column(users->UsersGrid(), 2), QStringList({"******", "******"}));
}

TEST_P(AdminWindows, RegistryOpensTheFourWindowsAndTheQuickButtonsRunTheDialogs)
{
    RegisterAdminPanels();
    // Each panel id is paired with the class it must open. The class name comes from Qt's
    // meta-object, so renaming a panel class means changing its string here as well.
    const std::pair<int, const char*> ids[] = {
        {14, "PanelBookAccount"}, {117, "DialogAccountManager"}, {118, "PanelPortfolio"}, {122, "PanelAccountFee"}};
    for (const auto& id : ids) {
        OpenPanel(id.first);
        QWidget* panel = GetPanel(id.first);
        ASSERT_NE(panel, nullptr) << id.first;
        EXPECT_STREQ(panel->metaObject()->className(), id.second);
        EXPECT_TRUE(panel->isVisible()) << id.first;
        // Without a parent the panel is a top-level window of its own.
        EXPECT_EQ(panel->parent(), nullptr);
    }
    ScriptedDialogs dialogs;
    QStringList ran;
    // Stands in for running a dialog: it notes class and title as "class:title" and answers
    // Rejected, so the dialog is never really shown to a user. It is queued twice, once for each
    // button pressed below.
    auto record = [&ran](const Dialogs::Request& request) {
        ran << request.dialog->metaObject()->className() + QStringLiteral(":") + request.dialog->windowTitle();
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    };
    dialogs.Then(record).Then(record);
    PanelQuick_PC quick;
    // Calling the slot by name goes through the meta-object, so a renamed slot still compiles but
    // makes invokeMethod return false and fails the ASSERT.
    ASSERT_TRUE(QMetaObject::invokeMethod(&quick, "on_pushButton_account_clicked"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&quick, "on_pushButton_info_clicked"));
    EXPECT_EQ(ran, QStringList({"DialogAccountManager:账户管理", "DialogMyInfo:我的信息"}));
}

TEST_P(AdminWindows, PhysicalAccountFormSavesShowsAndGuardsADisabledAccount)
{
    PanelPhysicalAccount panel;
    panel.AccountEdit()->setText("8003");
    panel.NameEdit()->setText(Awkward("新账户"));
    panel.MarketBox(0)->setChecked(true);
    panel.MarketBox(3)->setChecked(true);
    panel.TypeCombo()->setCurrentText("FIX");
    // The parameter rows depend on the counter type, so the type is chosen first. FIX gives seven
    // rows, while the CTP account shown later has four.
    ASSERT_EQ(panel.ParameterTable()->rowCount(), 7);
    // Rows 0, 3 and 6 of the FIX parameters end up in PortfolioCode, BrokerID and BrokerName, as
    // the query after the save shows.
    panel.ParameterTable()->item(0, 1)->setText("fund");
    panel.ParameterTable()->item(3, 1)->setText("fut");
    panel.ParameterTable()->item(6, 1)->setText("op");
    panel.PasswordEdit()->setText("pw'3");
    {
        // The save asks for confirmation, which the script answers with Save. The braces end this
        // script before another one is created further down.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Save);
        panel.on_pushButton_save_clicked();
    }
    // Division holds the ticked markets as digits, one more than the box index: boxes 0 and 3 give
    // "14". The quote in the password must arrive in the table unchanged.
    EXPECT_EQ(db->Rows("select Account, AccountName, Division, CounterType, PortfolioCode, BrokerID, BrokerName, "
                       "LoginPassword from account_physical where Account=8003"),
              QStringList{"8003|" + Awkward("新账户") + "|14|FIX|fund|fut|op|pw'3"});
    // The row is looked up by account number because its position in the list is not fixed.
    // indexOf gives -1 if the save did not refresh the list, and the ASSERT stops there.
    const int row = Column(panel.ListTable(), 0).indexOf("8003");
    ASSERT_GE(row, 0);
    EXPECT_EQ(panel.ListTable()->item(row, 2)->text(), "[现货][商品期货]");

    // Showing an account ticks its markets and fills the counter parameters.
    panel.on_tableWidget_cellDoubleClicked(Column(panel.ListTable(), 0).indexOf("8001"), 3);
    EXPECT_EQ(panel.AccountEdit()->text(), "8001");
    EXPECT_TRUE(panel.MarketBox(0)->isChecked());
    EXPECT_FALSE(panel.MarketBox(1)->isChecked());
    EXPECT_TRUE(panel.MarketBox(2)->isChecked());
    EXPECT_EQ(panel.TypeCombo()->currentText(), "CTP");
    EXPECT_EQ(Column(panel.ParameterTable(), 1), QStringList({"bn", "b", "app", "auth"}));

    // The password button.
    EXPECT_EQ(panel.PasswordEdit()->echoMode(), QLineEdit::Password);
    panel.PasswordButton()->click();
    EXPECT_EQ(panel.PasswordEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(panel.PasswordButton()->text(), "隐藏");
    // Hiding again leaves the field in PasswordEchoOnEdit, not in the Password mode it had when
    // the account was shown.
    panel.PasswordButton()->click();
    EXPECT_EQ(panel.PasswordEdit()->echoMode(), QLineEdit::PasswordEchoOnEdit);

    panel.on_tableWidget_cellDoubleClicked(Column(panel.ListTable(), 0).indexOf("8002"), 0);
    EXPECT_EQ(panel.StateCombo()->currentText(), "停用");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Changing the combo is enough to set off the check. The panel reports the refusal and puts
    // the old state back, and the count of one shows that this reset raises no second message.
    panel.StateCombo()->setCurrentText("正常");
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "不能将停用的账户改为正常");
    EXPECT_EQ(panel.StateCombo()->currentText(), "停用");
    panel.StateCombo()->setCurrentIndex(0);  // the empty state is accepted
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}

TEST_P(AdminWindows, TradeAccountSaveLinksAndRefusesALinkedPhysicalAccount)
{
    PanelTradeChildAccount panel;
    panel.SetupUi();
    panel.on_pushButton_query_clicked();
    panel.AccountEdit()->setText("1003");
    // 8001 already belongs to 1001, so the save stops at the message. Only one dialog is seen,
    // which means the link check comes before the confirmation.
    panel.KindEdit(0)->setText("8001");
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel.on_pushButton_save_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, "物理账户8001已挂载其他交易账户:1001");
    }
    panel.KindEdit(0)->setText("8009");
    panel.KindBox(0)->setChecked(true);
    // With the book box ticked, the save also creates a book whose id, name and account are all
    // the new trade account, 1003.
    panel.BookBox()->setChecked(true);
    panel.BookTypeCombo()->setCurrentText("复制");
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Save);
        panel.on_pushButton_save_clicked();
    }
    // The first kind is stored in account_child_fund as 股票, next to the trade account and the
    // physical account it links.
    EXPECT_EQ(db->Rows("select * from account_child_fund where Account=1003"), QStringList{"1003|股票|8009"});
    EXPECT_EQ(db->Rows("select Account from account_child where Account=1003"), QStringList{"1003"});
    EXPECT_EQ(db->Rows("select BookID, BookType, BookName, BookAccount, Status from book where BookAccount=1003"),
              QStringList{"1003|复制|1003|1003|正常"});
    EXPECT_TRUE(Column(panel.Grid(), 0).contains("1003"));

    // Showing account 1001 lists its two physical accounts with the link kinds.
    panel.on_tableWidget_cellDoubleClicked(Column(panel.Grid(), 0).indexOf("1001"), 0);
    EXPECT_EQ(panel.KindEdit(0)->text(), "8001");
    EXPECT_EQ(panel.KindEdit(1)->text(), "8002");
    EXPECT_EQ(Column(panel.PhysicalTable(), 2), QStringList({"股票", "期货"}));
    // Double-clicking a physical account filters the grid by it.
    panel.on_tableWidget_physical_cellDoubleClicked(1, 0);
    EXPECT_EQ(Column(panel.Grid(), 0), QStringList{"1001"});
}

TEST_P(AdminWindows, BookPanelSavesValidatesAndPicks)
{
    // Built with 2, the panel lists only 1001 and locks the type filter; built with 0, as the
    // picker below is, it also has a second row, 1002.
    PanelBookAccount panel(2);
    // A title, not a label: no colon after it.
    EXPECT_EQ(panel.windowTitle(), QString::fromUtf8("选择簿记账户"));
    EXPECT_FALSE(panel.FilterTypeCombo()->isEnabled());
    EXPECT_EQ(Column(panel.Grid(), 0), QStringList{"1001"});

    // Outside select mode a double click fills the form for editing and also sets selectedAccount.
    panel.on_tableWidget_account_cellDoubleClicked(0, 0);
    EXPECT_EQ(panel.selectedAccount, 1001);
    EXPECT_EQ(panel.BookIdEdit()->text(), "1001");
    EXPECT_EQ(panel.NameEdit()->text(), "一号簿记");
    EXPECT_EQ(panel.DateEdit()->date(), QDate(2023, 4, 5));
    panel.MemoEdit()->setText(Awkward("改"));
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Save);
        panel.on_pushButton_save_clicked();
    }
    // Only the memo was edited; the creation date and the trader must survive the save, with 5
    // April 2023 written as 20230405.
    EXPECT_EQ(db->Rows("select Memo, CreateTime, Trader from book where BookAccount=1001"),
              QStringList{Awkward("改") + "|20230405|trader1"});

    // Index 0 is the empty status. The confirmation is answered first and the refusal follows,
    // hence two scripted answers in that order.
    panel.StatusCombo()->setCurrentIndex(0);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Save).Button(QMessageBox::Ok);
        panel.on_pushButton_save_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, "状态不可以为空！");
    }
    PanelBookAccount picker(0);
    // In select mode the same double click records the account and also closes the window.
    picker.selectMode = 1;
    picker.show();
    picker.on_tableWidget_account_cellDoubleClicked(1, 0);
    EXPECT_EQ(picker.selectedAccount, 1002);
    EXPECT_FALSE(picker.isVisible());
}

TEST_P(AdminWindows, ProductBookPickerReturnsTheChosenTradeAccount)
{
    // Starts with no picker, so that the 0 below comes from the missing hook; RegisterAdminPanels
    // then installs the real one.
    SetBookPicker(nullptr);
    EXPECT_EQ(PickBookAccount(), 0);  // nothing installed
    RegisterAdminPanels();
    ScriptedDialogs dialogs;
    dialogs
        .Then([](const Dialogs::Request& request) {
            auto* picker = qobject_cast<PanelBookAccount*>(request.dialog);
            EXPECT_EQ(picker->selectMode, 1);
            picker->on_tableWidget_account_cellDoubleClicked(Column(picker->Grid(), 3).indexOf("1002"), 0);
            return Dialogs::Answer();
        })
        .Then([](const Dialogs::Request&) { return Dialogs::Answer(); });
    EXPECT_EQ(PickBookAccount(), 1002);
    EXPECT_EQ(PickBookAccount(), 0);  // closed without a pick
    SetBookPicker(nullptr);
}

TEST_P(AdminWindows, UserPanelAddsAUserThroughTheEditorAndBindsAnAccount)
{
    PanelUserAccount panel;
    ScriptedDialogs dialogs;
    // Fills and saves the editor while its dialog is supposed to be running. If another dialog
    // comes up, the cast is null, nothing is stored and the row count check below fails.
    dialogs.Then([](const Dialogs::Request& request) {
        auto* editor = qobject_cast<DialogAddUserAccount*>(request.dialog);
        if (editor) {
            editor->UserIdEdit()->setText(Awkward("新"));
            editor->UserNameEdit()->setText("新用户");
            editor->PasswordEdit()->setText("密码1");
            editor->LimitCombo()->setCurrentIndex(0);
            editor->on_pushButton_local_ip_mac_clicked();
            editor->on_pushButton_save_clicked();
        }
        return Dialogs::Answer();
    });
    // Clears the current cell so that no listed user is selected when the add button is pressed.
    panel.UsersGrid()->setCurrentCell(-1, -1);
    panel.on_pushButton_add_clicked();
    // Single quotes in the id are doubled so that it stays inside the SQL literal. The expected
    // expiry is worked out at run time, ten years from today.
    const QStringList stored = db->Rows("select UserName, password, Role, TradingPermission, Disabled, Expire from "
                                        "account_user_login where UserID='" + QString(Awkward("新")).replace("'", "''") + "'");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], "新用户|b4e32b8555a9fd3571a5c28e3f38fc3e|交易员|是|否|" +
                             QDate::currentDate().addYears(10).toString("yyyyMMdd"))
        << "digest is MD5 of the UTF-8 password";
    EXPECT_TRUE(Column(panel.UsersGrid(), 0).contains(Awkward("新")));

    // Binding acts on the selected user.
    panel.UsersGrid()->setCurrentCell(Column(panel.UsersGrid(), 0).indexOf("sales1"), 0);
    panel.AccountCombo()->setCurrentText("1002");
    panel.on_pushButton_add_trade_account_clicked();
    EXPECT_EQ(db->Rows("select User, ClientAccount from account_user where User='sales1'"),
              QStringList{"sales1|1002"});
    EXPECT_EQ(Column(panel.TradeGrid(), 1), QStringList{"1002"});
    // Deletes the link of the account just bound; the table must then hold no row for sales1.
    panel.on_pushButton_delete_trade_account_clicked();
    EXPECT_EQ(db->Rows("select User from account_user where User='sales1'"), QStringList());
}

TEST_P(AdminWindows, UserEditorKeepsTheDigestAndLoadsTheAccessList)
{
    DialogAddUserAccount editor;
    AccountUserLogin user;
    user.UserID = "sales1";
    // Already a 32-digit digest: saving an editor filled from a stored user must write it back as
    // it is, without hashing it again.
    user.password = "fedcba9876543210fedcba9876543210";
    user.Role = "销售";
    user.TradingPermission = "否";
    user.AccessList = "10.0.0.9:00:1A:2B;10.0.0.8:AA-BB;";
    editor.Fill(user);
    EXPECT_EQ(editor.RoleCombo()->currentText(), "销售");
    EXPECT_EQ(Column(editor.AccessTable(), 2), QStringList({"00:1A:2B", "AA-BB"}));
    // Two loaded entries plus eight new rows reach the limit of ten, so the next add brings up a
    // message and leaves the count at ten.
    for (int i = 0; i < 8; ++i)
        editor.on_pushButton_add_ip_mac_clicked();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    editor.on_pushButton_add_ip_mac_clicked();
    EXPECT_EQ(editor.AccessTable()->rowCount(), 10);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    // Removes the blank rows from the bottom up, because each removal shifts the rows below it.
    // The two loaded entries stay and must be saved in their original form.
    for (int i = 9; i >= 2; --i)
        editor.AccessTable()->removeRow(i);
    editor.on_pushButton_save_clicked();
    EXPECT_EQ(db->Rows("select password, AccessList, Role from account_user_login where UserID='sales1'"),
              QStringList{"fedcba9876543210fedcba9876543210|10.0.0.9:00:1A:2B;10.0.0.8:AA-BB;|销售"});
}

TEST_P(AdminWindows, UserLogDialogShowsEntriesOrSaysThereAreNone)
{
    ASSERT_TRUE(db->Exec("insert into log_user (user, Mac, IP, Operation, HD, CPU, OpTime) values "
                         "('trader1','m','1.2.3.4','登录','hd','cpu','2024-01-02 03:04:05')"));
    DialogShowLog dialog;
    // An empty user name lists entries without filtering by user.
    dialog.ShowLog("");
    EXPECT_EQ(RowTexts(dialog.Grid(), 0),
              QStringList({"trader1", "m", "1.2.3.4", "登录", "hd", "cpu", "2024-01-02 03:04:05"}));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog.UserEdit()->setText("nobody");
    dialog.on_pushButton_query_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "没有用户日志");
    // A query that finds nothing reports it and leaves the earlier row in the grid.
    EXPECT_EQ(dialog.Grid()->rowCount(), 1);
}

// TEST_P bodies run only when their suite is instantiated with parameters, so the suite depends on
// this line; a new test in AdminWindows needs no line of its own.
ADMIN_BACKENDS(AdminWindows);
