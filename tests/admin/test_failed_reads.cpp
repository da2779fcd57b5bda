#include "AdminTestSupport.h"

#include "admin/DialogShowLog.h"
#include "admin/PanelBookAccount.h"
#include "admin/PanelPhysicalAccount.h"
#include "admin/PhysicalAccounts.h"
#include "admin/PanelTradeChildAccount.h"
#include "admin/PanelUserAccount.h"
#include "admin/UserAccounts.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <functional>

using AdminTest::AdminDbTest;
using AdminTest::Column;

namespace {

class FailedAdminReads : public AdminDbTest
{
protected:
    QStringList Fixtures() const override { return {QStringLiteral("admin_fixture.sql")}; }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        AdminDbTest::TearDown();
    }
};

// A list whose read fails is no list of nothing stored: the trade accounts
// (any of their three reads) and a user's bindings show one row 读取失败 in
// place of lines that would read "no binding, no link", or another user's
// bindings; the user log keeps its entries and says 读取失败.
TEST_P(FailedAdminReads, AListWhoseReadFailsSaysSo)
{
    PanelTradeChildAccount accounts;
    accounts.SetupUi();
    PanelUserAccount users;
    PanelPhysicalAccount physical;
    PanelBookAccount books(0);
    DialogShowLog log;
    ASSERT_TRUE(db->Exec("insert into log_user (user, Mac, IP, Operation, HD, CPU, OpTime) values "
                         "('trader1','m','1.2.3.4','登录','hd','cpu','2024-01-02 03:04:05')"));
    const struct
    {
        const char* name;
        const char* table;
        std::function<void()> query;
        QTableWidget* list;
        QStringList read;    // column 1 (or 0) as read
        bool keepsRows;      // the rows stay and a box says why
    } cases[] = {
        {"交易账户/account_child", "from account_child ;", [&] { accounts.on_pushButton_query_clicked(); },
         accounts.Grid(), {"1001", "1002"}, false},
        {"交易账户/account_child_fund", "from account_child_fund", [&] { accounts.on_pushButton_query_clicked(); },
         accounts.Grid(), {"1001", "1002"}, false},
        {"交易账户/account_user", "from account_user ", [&] { accounts.on_pushButton_query_clicked(); },
         accounts.Grid(), {"1001", "1002"}, false},
        {"用户绑定", "from account_user ",
         [&] { users.on_tableWidget_account_cellClicked(Column(users.UsersGrid(), 0).indexOf("trader1"), 0); },
         users.TradeGrid(), {"trader1"}, false},
        {"用户日志", "from log_user", [&] { log.ShowLog(""); }, log.Grid(), {"trader1"}, true},
        {"系统用户", "from account_user_login", [&] { users.on_pushButton_query_clicked(); }, users.UsersGrid(),
         Column(users.UsersGrid(), 0), false},
        {"物理账户", "from account_physical", [&] { physical.on_pushButton_query_clicked(); },
         physical.ListTable(), {"8001", "8002"}, false},
        {"簿记账户", "from book", [&] { books.on_pushButton_query_clicked(); }, books.Grid(), {"1001", "1002"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.query();
        ASSERT_EQ(Column(c.list, 0), c.read);
        {
            ScriptedDialogs dialogs;
            if (c.keepsRows)
                dialogs.Button(QMessageBox::Ok);
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            c.query();
            EXPECT_GT(away.Failed(), 0);
            if (c.keepsRows) {
                ASSERT_EQ(dialogs.Seen().size(), 1u);
                EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
            } else {
                EXPECT_TRUE(dialogs.Seen().empty());
            }
        }
        EXPECT_EQ(Column(c.list, 0), c.keepsRows ? c.read : QStringList{QStringLiteral("读取失败")});
        c.query();
        EXPECT_EQ(Column(c.list, 0), c.read);
    }
}

// An edit that stands on a failed read writes nothing: a link save whose check
// of the physical account's links could not read them (8001 is 1001's), a
// binding whose account could not be looked up, and a form whose links could
// not be read shows none of them as "no link".
TEST_P(FailedAdminReads, AnEditOnAFailedReadWritesNothing)
{
    PanelTradeChildAccount panel;
    panel.SetupUi();
    panel.on_pushButton_query_clicked();
    panel.AccountEdit()->setText("1003");
    panel.KindEdit(0)->setText("8001");
    panel.KindBox(0)->setChecked(true);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Save);
        TestDb::FailingReads away({QStringLiteral("from account_child_fund")});
        panel.on_pushButton_save_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败，未保存"));
    }
    EXPECT_EQ(db->Rows("select * from account_child_fund where Account=1003"), QStringList());
    EXPECT_EQ(db->Rows("select Account from account_child where Account=1003"), QStringList());

    {
        TestDb::FailingReads away({QStringLiteral("from account_child ")});
        EXPECT_EQ(BindTradeAccount("sales1", "1002", 20240103), BindResult::Unread);
    }
    EXPECT_EQ(db->Rows("select User from account_user where ClientAccount=1002"), QStringList());

    const int row = Column(panel.Grid(), 0).indexOf("1001");
    ASSERT_GE(row, 0);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingReads away({QStringLiteral("from account_child_fund")});
        panel.on_tableWidget_cellDoubleClicked(row, 0);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
    }
    EXPECT_EQ(panel.KindEdit(0)->text(), QString());
    EXPECT_EQ(panel.PhysicalTable()->rowCount(), 0);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        TestDb::FailingReads away({QStringLiteral("from account_physical")});
        panel.on_tableWidget_cellDoubleClicked(row, 0);
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败:8001"));
        EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("读取失败:8002"));
    }
    EXPECT_EQ(panel.KindEdit(0)->text(), QStringLiteral("8001"));
}

// A user opened for editing whose stored row cannot be read is not opened:
// the dialog would have saved him without his password and rights.
TEST_P(FailedAdminReads, AUserWhoseRowCannotBeReadIsNotOpenedForEditing)
{
    PanelUserAccount users;
    const int row = Column(users.UsersGrid(), 0).indexOf("trader1");
    ASSERT_GE(row, 0);
    users.UsersGrid()->setCurrentCell(row, 0);
    const QStringList stored = db->Rows("select password from account_user_login where UserID='trader1'");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    {
        TestDb::FailingReads away({QStringLiteral("from account_user_login")});
        users.on_pushButton_add_clicked();
    }
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
    EXPECT_EQ(db->Rows("select password from account_user_login where UserID='trader1'"), stored);
}

// The row saying 读取失败 names nothing: 添加 on it adds a new user (it
// opened user "读取失败" for editing), 删除 deletes nothing, a double-click
// on the physical accounts' or the books' row fills no form.
TEST_P(FailedAdminReads, TheReadFailedRowNamesNothing)
{
    PanelUserAccount users;
    PanelPhysicalAccount physical;
    PanelBookAccount books(0);
    {
        TestDb::FailingReads away({QStringLiteral("from account_user_login"), QStringLiteral("from account_physical"),
                                   QStringLiteral("from book")});
        users.on_pushButton_query_clicked();
        physical.on_pushButton_query_clicked();
        books.on_pushButton_query_clicked();
    }
    ASSERT_EQ(Column(users.UsersGrid(), 0), QStringList{QStringLiteral("读取失败")});
    users.UsersGrid()->setCurrentCell(0, 0);
    const QStringList stored = db->Rows("select UserID from account_user_login order by UserID");
    users.on_pushButton_remove_clicked();
    EXPECT_EQ(db->Rows("select UserID from account_user_login order by UserID"), stored);

    physical.ListTable()->setCurrentCell(0, 0);
    physical.on_pushButton_remove_clicked();
    physical.on_tableWidget_cellDoubleClicked(0, 0);
    EXPECT_EQ(physical.AccountEdit()->text(), QString());
    EXPECT_EQ(db->Rows("select Account from account_physical order by Account"), (QStringList{"8001", "8002"}));

    books.on_tableWidget_account_cellDoubleClicked(0, 0);
    EXPECT_EQ(books.selectedAccount, 0);
}

// The physical accounts' edits on a failed read: the Orvo authorisation
// writes nothing and says so, where it said nothing and wrote nothing; a
// state change of an account whose state cannot be read says it could not
// be checked, where it let a 停用 account pass as not 停用.
TEST_P(FailedAdminReads, APhysicalAccountEditOnAFailedReadSaysSo)
{
    {
        TestDb::FailingReads away({QStringLiteral("from account_physical")});
        EXPECT_EQ(UpdateOrvoAuthCode(QStringLiteral("orvo1"), QStringLiteral("code")), -1);
    }
    PanelPhysicalAccount panel;
    panel.on_pushButton_query_clicked();
    const int row = Column(panel.ListTable(), 0).indexOf("8002");
    ASSERT_GE(row, 0);
    {
        ScriptedDialogs dialogs;
        panel.on_tableWidget_cellDoubleClicked(row, 0);
        EXPECT_TRUE(dialogs.Seen().empty());
    }
    ASSERT_EQ(panel.StateCombo()->currentText(), QStringLiteral("停用"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    {
        TestDb::FailingReads away({QStringLiteral("from account_physical")});
        panel.StateCombo()->setCurrentText(QStringLiteral("正常"));
    }
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败，无法确认账户是否已停用"));
}

ADMIN_BACKENDS(FailedAdminReads);

} // namespace
