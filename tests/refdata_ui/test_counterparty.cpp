/*
 * Checks the counterparty panel and the SQL texts behind it. The panel holds three forms, for a
 * counterparty, its departments and its products, above one joined overview. Saving inserts or
 * updates by the number typed in the form, and a removal takes its number from there too. The
 * tests fill the fields, queue the dialog replies, click, and compare the messages and the stored
 * rows. What a refused save leaves in the form and in the table is checked as well.
 */
#include "RefDataTestSupport.h"

#include "refdata_ui/CounterpartyOps.h"
#include "refdata_ui/PanelCounterParty.h"
#include "refdata_ui/RefDataPanels.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSqlQueryModel>
#include <QTableView>

using namespace RefTest;

// The values contain %1 and %2 on purpose: with chained QString::arg calls, a later call would
// replace such a mark inside a value already inserted. A quote within a value must come out
// doubled once, so O'Neil becomes O''Neil.
TEST(CounterpartyStatements, TuplesQuoteEachValueOnceWithoutChainedPlaceholders)
{
    CounterpartyBasicInfoRow cp;
    cp.CounterpartyID = "CP%2";
    cp.CounterpartyName = "O'Neil %1";
    EXPECT_EQ(cp.ValuesSql(), "('CP%2','','','','O''Neil %1','','','','','','')");
    EXPECT_EQ(cp.UpdateSql(),
              "update counterparty_basic_info set CounterpartyIdentity='',CounterpartyPro='',CounterpartyProType='',"
              "CounterpartyName='O''Neil %1',CounterpartyCode='',NFICode='',CounterpartyRegCap='',"
              "CounterpartyState='',FundManagerRegNo='',Remark='' where CounterpartyID='CP%2';");
    ClientBasicInfoRow client;
    client.ClientID = "D%1";
    // The account is a number in the row but is written as a quoted text like the other values.
    client.ClientAccount = 880002;
    EXPECT_EQ(client.ValuesSql(), "('D%1','','','880002','','','','')");
    CounterpartyProductInfoRow product;
    // The second field is the product number; the unset ones become empty texts, so the tuple
    // keeps its eleven places.
    product.Fields[1] = "P1";
    EXPECT_EQ(product.ValuesSql(), "('', 'P1', '', '', '', '', '', '', '', '', '')");
}

namespace {
// Opens the counterparty panel on the fixture database before each test and resets the registry
// after it.
class Counterparties : public DbCase
{
protected:
    void SetUp() override
    {
        DbCase::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function only, so this
        // one must check for itself that there is a database before it opens the panel.
        if (!db || !db->ok())
            return;
        ResetPanelRegistryForTests();
        RegisterRefDataPanels();
        panel = qobject_cast<PanelCounterParty*>(GetPanel(76));
        ASSERT_NE(panel, nullptr);
        ShowAndSettle(panel);
    }
    void TearDown() override
    {
        // The editors are closed first; the reset of the registry then ends the use of the panel.
        DbCase::TearDown();
        ResetPanelRegistryForTests();
    }

    // Fetched from the registry, not owned by the fixture. It is null until SetUp has found panel
    // 76 and must not be used after the registry is reset.
    PanelCounterParty* panel = nullptr;
};
} // namespace

TEST_P(Counterparties, OverviewListsEachCounterpartyOncePerDepartment)
{
    QSqlQueryModel* model = panel->Model();
    // CP001 has a department and CP002 has none, yet both must appear, so a counterparty without a
    // department still gets its row.
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 15);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("交易执行方编号"));
    // The order of the rows is not part of the check, so the numbers in column 5 are sorted before
    // comparing.
    QStringList counterparties;
    for (int r = 0; r < 2; ++r)
        counterparties << model->index(r, 5).data().toString();
    counterparties.sort();
    EXPECT_EQ(counterparties, (QStringList{"CP001", "CP002"}));
    EXPECT_EQ(panel->CpCategory()->count(), 3);
    EXPECT_EQ(panel->DeptCounterparty()->count(), 2);

    // Double-clicking the row without department empties the department fields.
    const int r = model->index(0, 5).data().toString() == "CP002" ? 0 : 1;
    // A leftover text shows that the double-click really clears the field; an already empty one
    // would prove nothing.
    panel->DeptName()->setText("stale");
    panel->on_tableWidget_cellDoubleClicked(model->index(r, 0));
    EXPECT_EQ(panel->CpId()->text(), "CP002");
    EXPECT_EQ(panel->CpIdentity()->currentText(), QStringLiteral("自营"));
    // The registration number of a fund manager does not apply to this identity, so its field is
    // locked.
    EXPECT_FALSE(panel->CpRegNo()->isEnabled());
    EXPECT_TRUE(panel->DeptName()->text().isEmpty());
    EXPECT_EQ(panel->DeptCounterparty()->currentText(), "CP002");
}

// Saves a new number and then an existing one. The first must add a row and the second change its
// row: two fixture rows plus CP003 make three at the end.
TEST_P(Counterparties, CounterpartySaveInsertsOrUpdatesByNumber)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->CpId()->setText("CP003");
    // The quote at the end of the name has to reach the table unchanged.
    panel->CpName()->setText(QStringLiteral("丙基金'"));
    panel->CpIdentity()->setCurrentIndex(1);
    // With identity 1 the registration number is not kept: the stored field is empty although text
    // was set here. The capital was left blank and is stored as 0.0.
    panel->CpRegNo()->setText("ignored");
    panel->on_pushButton_save_cp_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("保存成功!"));
    EXPECT_EQ(One("select CounterpartyName, CounterpartyRegCap, FundManagerRegNo, CounterpartyIdentity "
                  "from counterparty_basic_info where CounterpartyID='CP003'"),
              QStringLiteral("丙基金'|0.0||自营"));
    // A successful save empties the form and also refills the department's choice of
    // counterparties, which grows from two to three.
    EXPECT_TRUE(panel->CpId()->text().isEmpty());
    EXPECT_EQ(panel->DeptCounterparty()->count(), 3);
    // The list shows the new counterparty at once, without 刷新.
    EXPECT_EQ(panel->Model()->rowCount(), 3);

    panel->CpId()->setText("CP001");
    panel->CpName()->setText(QStringLiteral("甲资管二"));
    // Identity 0 does keep the registration number, so P200 is stored this time.
    panel->CpIdentity()->setCurrentIndex(0);
    panel->CpRegNo()->setText("P200");
    panel->on_pushButton_save_cp_clicked();
    EXPECT_EQ(One("select CounterpartyName, FundManagerRegNo from counterparty_basic_info where CounterpartyID='CP001'"),
              QStringLiteral("甲资管二|P200"));
    EXPECT_EQ(One("select count(*) from counterparty_basic_info"), "3");
}

// A counterparty is found by its number: a form without one (neither the
// counterparty's nor the department's, or only blanks) is refused with a
// message, and nothing is stored.
TEST_P(Counterparties, ACounterpartyWithoutANumberIsRefused)
{
    const struct
    {
        const char* name;
        const char* cpId;
        const char* deptId;
    } cases[] = {{"emptyForm", "", ""}, {"blanks", "  ", ""}, {"blankDepartment", "", " "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel->CpId()->setText(c.cpId);
        panel->DeptId()->setText(c.deptId);
        panel->CpName()->setText(QStringLiteral("无编号"));
        // A new script per case starts with an empty record, so exactly one dialog must be seen
        // each time.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel->on_pushButton_save_cp_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误:"));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("交易对手方编号不可为空"));
        EXPECT_EQ(panel->CpName()->text(), QStringLiteral("无编号")) << "the form keeps what was typed";
    }
    EXPECT_EQ(One("select count(*) from counterparty_basic_info"), "2");

    // The store refuses such a row too, running nothing.
    CounterpartyBasicInfoRow row;
    row.CounterpartyName = QStringLiteral("无编号");
    // Calls the store without the form. The empty statement shows that the row was refused before
    // any SQL was built.
    const RefWrite w = SaveCounterparty(row);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.statement.isEmpty());
    EXPECT_EQ(One("select count(*) from counterparty_basic_info"), "2");
}

// 注册资本 is a number: text was stored (the column is text) and told as
// saved. A refusal keeps the form as typed and stores nothing.
TEST_P(Counterparties, ARegisteredCapitalThatIsNoNumberIsRefused)
{
    const struct
    {
        const char* typed;
        const char* stored;  // null: refused
    } cases[] = {{"abc", nullptr},       {"12,345,678", nullptr}, {"1e400", nullptr}, {"-5", nullptr},
                 {" 12345678.9 ", "12345678.9"}, {"", "0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The row is removed before each case, so a count or value found afterwards comes from
        // this case and not from an earlier save.
        ASSERT_TRUE(Exec(QStringLiteral("delete from counterparty_basic_info where CounterpartyID='CP009'")));
        panel->CpId()->setText("CP009");
        panel->CpName()->setText(QStringLiteral("丁公司"));
        panel->CpRegCap()->setText(QString::fromUtf8(c.typed));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        panel->on_pushButton_save_cp_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        if (!c.stored) {
            EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
            // The message quotes the trimmed text, while the field keeps exactly what was typed.
            EXPECT_EQ(dialogs.Seen()[0].text,
                      QStringLiteral("注册资本（元）须为不小于0的数字：") + QString::fromUtf8(c.typed).trimmed());
            EXPECT_EQ(panel->CpRegCap()->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(One("select count(*) from counterparty_basic_info where CounterpartyID='CP009'"), "0");
        } else {
            EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("保存成功!"));
            EXPECT_EQ(One("select CounterpartyRegCap from counterparty_basic_info where CounterpartyID='CP009'"),
                      QString::fromUtf8(c.stored));
        }
    }
}

// Saving a known department must keep its account 880001 under the new name. An unknown one gets
// the highest number so far plus one, here 880002.
TEST_P(Counterparties, DepartmentKeepsItsAccountAndNewOnesGetTheNextNumber)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->DeptId()->setText("D1");
    panel->DeptName()->setText(QStringLiteral("衍生品一部"));
    panel->DeptCounterparty()->setCurrentText("CP001");
    panel->on_pushButton_save_child_cp_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("保存成功!"));
    EXPECT_EQ(One("select ClientName, ClientAccount, ClientType from client_basic_info where ClientID='D1'"),
              QStringLiteral("衍生品一部|880001|产品"));

    panel->DeptId()->setText("D2");
    // The client type follows the identity chosen in the counterparty form, which is why D2 is
    // stored with another type than D1.
    panel->CpIdentity()->setCurrentIndex(1);
    panel->on_pushButton_save_child_cp_clicked();
    EXPECT_EQ(One("select ClientAccount, ClientType from client_basic_info where ClientID='D2'"),
              QStringLiteral("880002|法人"));

    // A department number made of blanks is refused like an empty one.
    panel->DeptId()->setText("   ");
    panel->on_pushButton_save_child_cp_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("部门编号不可为空"));
}

// Goes from saving a product to removing it and then its counterparty. The form keeps its numbers
// between these clicks, so CP001 and PR1 are typed only once.
TEST_P(Counterparties, ProductsAndRemovals)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    // Without a product number the save is refused, which uses up the first of the three replies.
    panel->on_pushButton_save_product_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("请填写【代签产品编号】"));
    panel->CpId()->setText("CP001");
    panel->ProductField(0)->setText("PR1");
    panel->ProductField(1)->setText(QStringLiteral("一号产品"));
    panel->ProductDate()->setDate(QDate(2024, 1, 2));
    panel->on_pushButton_save_product_clicked();
    // Same counterparty and product number with a new name: the second save must change the row,
    // so a single one is expected below. The date is stored as eight digits.
    panel->ProductField(1)->setText(QStringLiteral("一号产品改"));
    panel->on_pushButton_save_product_clicked();
    EXPECT_EQ(Rows("select CounterpartyID, ProductNo, ProductName, SetupDate from counterparty_product_info"),
              (QStringList{QStringLiteral("CP001|PR1|一号产品改|20240102")}));

    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_remove_product_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已删除产品"));
    panel->on_pushButton_remove_cp_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已删除交易对手"));
    // Removing the counterparty leaves its department row in the table.
    EXPECT_EQ(One("select count(*) from client_basic_info where CounterpartyID='CP001'"), "1");
    // With an empty department number there is nothing to remove, and the panel reports a failure
    // whose error code is empty.
    panel->DeptId()->setText("");
    panel->on_pushButton_remove_child_cp_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未删除交易执行部门,错误代码："));
    panel->on_pushButton_refresh_clicked();
    // CP002 is the one counterparty left. The remaining department of CP001 gets no row of its own
    // in the overview.
    EXPECT_EQ(panel->Model()->rowCount(), 1);
    EXPECT_EQ(panel->DeptCounterparty()->count(), 1);
}

// The new entry is written straight to the database, so the box knows nothing of it until it is
// pressed. The press reloads the list from three to four entries and puts the selection back from
// 2 to 0.
TEST_P(Counterparties, PressOnTheCategoryBoxReloadsItsList)
{
    panel->CpCategory()->setCurrentIndex(2);
    ASSERT_TRUE(Exec("insert into enumeration_dict values (2, 3, 'x', 'C', '基金公司')"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event goes directly to the panel's filter, so the popup of the box does not open during
    // the test.
    panel->eventFilter(panel->CpCategory(), &press);
    EXPECT_EQ(panel->CpCategory()->count(), 4);
    EXPECT_EQ(panel->CpCategory()->currentIndex(), 0);
}

// Runs the panel tests once per backend; the test of the SQL texts above needs no database and
// runs once.
INSTANTIATE_TEST_SUITE_P(Backends, Counterparties,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);
