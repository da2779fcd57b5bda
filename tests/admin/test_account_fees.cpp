/*
 * Drives the account fee panel and its entry form as a user would, and checks the info_fee rows
 * and the table shown. Dialogs are scripted: each case queues its answers first, then presses the
 * button that opens them. The cases cover paging and filtering, the add, modify and delete round,
 * refusal of unknown securities, deletion by key and CSV import.
 */
#include "AdminTestSupport.h"

#include "admin/AccountFees.h"
#include "admin/AdminPanels.h"
#include "admin/PanelAccountFee.h"
#include "app/SqlHelpers.h"
#include "support/ScriptedDialogs.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using AdminTest::AdminDbTest;

namespace {

class AccountFees : public AdminDbTest
{
protected:
    void InsertRows(int count, const QString& security)
    {
        // Accounts restart at 100 on every call, so calls in one case need different securities to
        // keep their rows apart. A failed ASSERT leaves this helper, not the case that called it.
        for (int i = 0; i < count; ++i) {
            InfoFeeRow row;
            row.Account = 100 + i;
            row.Date = 20240102;
            row.Security = security;
            row.Fee1 = 0.00025;
            row.Fee2 = 5.0;
            ASSERT_TRUE(db->Exec(FeeInsertSql(row)));
        }
    }
    // The buttons sit in a widget in column 6 and are told apart by their text. Null when the row
    // has no such widget or no button with that text.
    QPushButton* CellButton(PanelAccountFee& panel, int row, const QString& text)
    {
        QWidget* cell = panel.Table()->cellWidget(row, 6);
        for (QPushButton* button : cell ? cell->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Lives as long as the case, because the form and the import check codes against it: 600000.SH
    // and 000001.SZ are known, 999999.SH is not.
    AdminTest::Securities securities;
};

} // namespace

TEST_P(AccountFees, QueryFiltersByPrefixAndPages)
{
    InsertRows(45, "600000.SH");
    InsertRows(3, "000001.SZ");
    InsertRows(2, "6_0%.SH");
    PanelAccountFee panel;
    EXPECT_EQ(panel.GetRecordCount(), 50) << "opens on the stored fees";
    EXPECT_EQ(panel.Table()->rowCount(), 20);
    panel.FilterEdit()->setText("600");
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(panel.GetRecordCount(), 45);
    EXPECT_EQ(panel.Table()->rowCount(), 20);
    EXPECT_EQ(panel.Table()->item(0, 4)->text(), "0.00025000");
    EXPECT_EQ(panel.Table()->item(0, 5)->text(), "5.00");
    EXPECT_EQ(panel.Table()->item(0, 1)->text(), "20240102");
    panel.on_pushButton_next_clicked();
    // The second page of 45 holds rows 21 to 40, so it is full as well.
    EXPECT_EQ(panel.Table()->rowCount(), 20);

    // Wildcards in the filter match as data.
    panel.FilterEdit()->setText("6_0%");
    // As a LIKE pattern 6_0% would match 600000.SH too and give 47 rows; taken literally it gives
    // the 2 inserted for this.
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(panel.GetRecordCount(), 2);
    panel.FilterEdit()->clear();
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(panel.GetRecordCount(), 50);
    panel.FilterEdit()->setText("999");
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(panel.GetRecordCount(), 0);
    EXPECT_EQ(panel.Table()->rowCount(), 0);
}

TEST_P(AccountFees, AddModifyAndDeleteThroughTheFormAndTheCellButtons)
{
    PanelAccountFee panel;
    ScriptedDialogs dialogs;
    // Queued before the click, since the dialog is answered while the click is still being
    // handled.
    dialogs.Then([](const Dialogs::Request& request) {
        auto* form = qobject_cast<PanelInfoAccountFee*>(request.dialog);
        form->AccountEdit()->setText("77");
        form->DateEdit()->setDate(QDate(2024, 3, 4));
        form->SecurityEdit()->setText("600000.SH");
        form->Fee1Edit()->setText("0.00025");
        form->Fee2Edit()->setText("5.678");
        form->on_pushButton_save_clicked();
        return Dialogs::Answer();
    });
    panel.on_pushButton_add_clicked();
    // The second fee is stored to two decimals, 5.678 as 5.68, while the first keeps its five; the
    // columns the form was not given are 0.
    EXPECT_EQ(db->Rows("select Account, Type, Security, Method, Fee1, Fee2, Fee3 from info_fee"),
              QStringList{"77|0|600000.SH|0|0.00025|5.68|0"});

    panel.on_pushButton_query_clicked();
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    dialogs.Then([](const Dialogs::Request& request) {
        auto* form = qobject_cast<PanelInfoAccountFee*>(request.dialog);
        // The account is part of what identifies the row, so a modification must not change it.
        EXPECT_FALSE(form->AccountEdit()->isEnabled());
        EXPECT_EQ(form->Fee1Edit()->text(), "0.00025000");
        form->Fee1Edit()->setText("0.0003");
        form->on_pushButton_save_clicked();
        return Dialogs::Answer();
    });
    CellButton(panel, 0, "修改")->click();
    // One row still: saving replaced the stored fee, and the second fee, untouched in the form,
    // stayed 5.68.
    EXPECT_EQ(db->Rows("select Account, Fee1, Fee2 from info_fee"), QStringList{"77|0.0003|5.68"});

    // Two answers in order: Yes to the question, then Ok to the message of success.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    CellButton(panel, 0, "删除")->click();
    EXPECT_EQ(db->Rows("select * from info_fee"), QStringList());
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    EXPECT_EQ(dialogs.Seen().back().text, "删除成功！");
}

TEST_P(AccountFees, TheFormRefusesAnUnknownSecurity)
{
    PanelInfoAccountFee form(PanelInfoAccountFee::Add);
    form.AccountEdit()->setText("1");
    form.SecurityEdit()->setText("999999.SH");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    form.on_pushButton_save_clicked();
    // Exactly one dialog and an empty table show that the save stopped at the code check, before
    // any insert.
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "证券代码错误：");
    EXPECT_EQ(db->Rows("select * from info_fee"), QStringList());
}

TEST_P(AccountFees, DeletingARowWithAnEmptySecurityLeavesTheOthers)
{
    ASSERT_TRUE(db->Exec("insert into info_fee values(1,'20240102',0,'',0,1,1,0)"));
    ASSERT_TRUE(db->Exec("insert into info_fee values(1,'20240102',0,'600000.SH',0,1,1,0)"));
    QString code;
    // The empty security has to stay in the condition as a value to match; left out, the account
    // and date would fit both rows and delete them together.
    ASSERT_TRUE(DeleteFromTableWhere("info_fee", FeeRowCondition("1", "20240102", ""), &code));
    EXPECT_EQ(db->Rows("select Security from info_fee"), QStringList{"600000.SH"});
}

TEST_P(AccountFees, ImportStoresGoodLinesListsOnlyThemAndReportsTheRest)
{
    // Shares account, date and security with the third data line of the file, so that line's
    // insert fails.
    ASSERT_TRUE(db->Exec("insert into info_fee values(5,'20240102',0,'000001.SZ',0,1,1,0)"));
    QTemporaryDir dir;
    const QString path = dir.filePath("手续费.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Besides the unknown code and the duplicate, the lines try a comment, a date with hyphens and
    // a blank before a date; the last two must be accepted.
    file.write("Account,Date,InstrumentID,Fee1,Fee2\n"
               "# comment\n"
               "1,2024-01-02,600000.SH,0.00025,5\n"
               "2,20240103,999999.SH,0.1,1\n"
               "5,20240102,000001.SZ,0.2,2\n"
               "3, 20240104,000001.SZ,0.3,3\n");
    file.close();

    PanelAccountFee panel;
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    panel.on_pushButton_import_clicked();
    EXPECT_EQ(db->Rows("select Account, Security from info_fee"),
              QStringList({"1|600000.SH", "3|000001.SZ", "5|000001.SZ"}));
    EXPECT_EQ(db->Rows("select Account from info_fee where Date='20240102' and Account=1"), QStringList{"1"});
    // Account 5 was stored before the import, so it is in the database but not in this list.
    ASSERT_EQ(panel.Table()->rowCount(), 2);
    EXPECT_EQ(panel.Table()->item(0, 0)->text(), "1");
    EXPECT_EQ(panel.Table()->item(1, 0)->text(), "3");
    // The file choice counts as the first dialog, the report as the second.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    const QString report = dialogs.Seen()[1].text;
    EXPECT_TRUE(report.contains("行1: 未知证券代码 InstrumentID")) << report.toStdString();
    EXPECT_TRUE(report.contains("999999.SH")) << report.toStdString();
    EXPECT_TRUE(report.contains("行4: 未能写入 000001.SZ")) << report.toStdString();
}

// TEST_P cases run only once instantiated; this runs each of them on SQLite and MariaDB.
ADMIN_BACKENDS(AccountFees);
