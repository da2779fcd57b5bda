/*
 * Covers the life of a product: the SQL of its row, the form that creates and edits it, the window
 * that lists products with their trades, and the store that deletes them. The fixture adds three
 * products to the base trade data. Selecting a product loads the trades of its book, and those
 * trades decide whether the product may be deleted. The two forms are reached through static
 * accessors, so field contents and visibility carry over between steps. Message boxes take their
 * answers from a queue filled before each slot call.
 */
#include "tests/products/ProductTestSupport.h"

#include "app/records/ProductInfoRow.h"
#include "products/DialogNewProduct.h"
#include "products/PanelProductManagement.h"
#include "products/ProductPanels.h"
#include "products/ProductStore.h"
#include "stores/AccountManager.h"
#include "app/DatabaseManager.h"
#include "support/CutProxy.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

TEST(ProductInfoSql, PositionalInsertAndUpdateQuoteEachValueOnce)
{
    // The name carries two traps. Its quote must be doubled exactly once, and its %1 must survive:
    // chained QString::arg calls would take it for a placeholder and put the next value there. The
    // insert names no columns, so the order of the fields has to follow the table.
    ProductInfoRow p{QStringLiteral("P1"), QStringLiteral("O'Neil %1"), QStringLiteral("正在运作"),
                     QStringLiteral("私募"), QStringLiteral("20240105"), QStringLiteral("8")};
    EXPECT_EQ(p.InsertSql(),
              QStringLiteral("insert into product_info values('P1','O''Neil %1','正在运作','私募','20240105','8')"));
    EXPECT_EQ(p.UpdateSql(),
              QStringLiteral("update product_info set ProductName='O''Neil %1',ProductState='正在运作',"
                             "ProductType='私募',EstablishedDate='20240105',BookAccount='8' where ProductNo='P1';"));
}

class ProductDb : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The date is counted back from the day of the run, so the products are always ten days
        // old instead of ageing with a fixed date.
        recent = QDate::currentDate().addDays(-10).toString(QStringLiteral("yyyyMMdd"));
        // Book 8 carries T1; book 77 carries nothing; P3 is in another state.
        for (const QString& row : {QStringLiteral("'P1','产品一','正在运作','私募','%1','8'"),
                                   QStringLiteral("'P2','产品二','正在运作','私募','%1','77'"),
                                   QStringLiteral("'P3','产品三','正常清算','私募','%1','9'")})
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into product_info values(") + row.arg(recent) + ')'));
        RegisterProductPanels();
    }
    void TearDown() override
    {
        // The panels are dropped before the base fixture takes down the database.
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
    QString recent;
};

TEST_P(ProductDb, FormSavesNewAndEditedProducts)
{
    DialogNewProduct* form = PanelProductManagement::NewProductForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("新建产品"));
    form->lineEdit_code->setText(QStringLiteral("N1"));
    form->lineEdit_name->setText(QStringLiteral("新产品"));
    form->lineEdit_type->setText(QStringLiteral("公募"));
    form->lineEdit_manager->setText(QStringLiteral("某管理人"));
    form->dateEdit_established->setDate(QDate(2024, 3, 7));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // The first entry of the box stands for no book. Saving with it must stop at the message and
    // write nothing, which the empty query below confirms.
    form->comboBox_book->setCurrentIndex(0);
    form->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("错误的输入："));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未输入簿记编号"));
    EXPECT_TRUE(db->Rows(QStringLiteral("select ProductNo from product_info where ProductNo='N1'")).isEmpty());

    // Choosing a text that the list lacks leaves a box that is not editable unchanged, so the
    // presence of book 8 is asserted first.
    ASSERT_GE(form->comboBox_book->findText(QStringLiteral("8")), 0);
    form->comboBox_book->setCurrentText(QStringLiteral("8"));
    dialogs.Button(QMessageBox::Ok);
    // The form is shown so that its being hidden afterwards proves that a successful save closes
    // it.
    form->show();
    form->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已保存！"));
    EXPECT_FALSE(form->isVisible());
    // The row has six values; the manager typed into the form is not among them.
    EXPECT_EQ(db->Rows(QStringLiteral("select * from product_info where ProductNo='N1'")),
              QStringList{QStringLiteral("N1|新产品|正在运作|公募|20240307|8")});

    dialogs.Button(QMessageBox::Ok);
    // The closed form still holds N1, so a second save meets the row just written and must be
    // refused.
    form->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("新建产品"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("产品代码已存在"));

    // Edit mode: a stored state and book that no item holds are kept.
    DialogNewProduct* edit = PanelProductManagement::EditProductForm();
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("修改产品"));
    // The values go in the order of the table: code, name, state, type, date, book. Code and book
    // are then locked, so an edit changes neither the key of the row nor the link to its trades.
    edit->SetProduct({QStringLiteral("N1"), QStringLiteral("改名"), QStringLiteral("清盘中"), QStringLiteral("公募"),
                      QStringLiteral("bad"), QStringLiteral("4242")});
    EXPECT_FALSE(edit->lineEdit_code->isEnabled());
    EXPECT_FALSE(edit->comboBox_book->isEnabled());
    EXPECT_EQ(edit->comboBox_state->currentText(), QStringLiteral("清盘中"));
    EXPECT_EQ(edit->comboBox_book->currentText(), QStringLiteral("4242"));
    // The text "bad" is no date, so the editor shows a date of its own. It is read before the
    // save, because that is the date the row must hold afterwards.
    const QString keptDate = edit->dateEdit_established->date().toString(QStringLiteral("yyyyMMdd"));
    dialogs.Button(QMessageBox::Ok);
    edit->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已修改！"));
    EXPECT_EQ(db->Rows(QStringLiteral("select * from product_info where ProductNo='N1'")),
              QStringList{QStringLiteral("N1|改名|清盘中|公募|") + keptDate + QStringLiteral("|4242")});
    ASSERT_TRUE(db->Exec(QStringLiteral("delete from product_info where ProductNo='N1'")));
}

TEST_P(ProductDb, WindowListsProductsAndTheirTrades)
{
    auto* window = qobject_cast<PanelProductManagement*>(GetPanel(99));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("产品管理"));
    QTableWidget* products = window->tableWidget_account;
    QTableWidget* trades = window->tableWidget_structure;
    ASSERT_EQ(products->rowCount(), 2);  // P3's state is not the first
    // The order of the two rows is not fixed. P1 is found by its code, and 1 - p1 is then the row
    // of P2.
    const int p1 = Cell(products, 0, 1) == "P1" ? 0 : 1;
    EXPECT_EQ(Cell(products, p1, 0), "产品一");
    EXPECT_EQ(Cell(products, p1, 5), "8");

    window->on_tableWidget_account_cellClicked(p1, 0);
    ASSERT_EQ(trades->rowCount(), 1);
    EXPECT_EQ(Cell(trades, 0, 0), "T1");
    EXPECT_EQ(Cell(trades, 0, 1), "香草");
    EXPECT_EQ(Cell(trades, 0, 2), "600000.SH");
    EXPECT_EQ(Cell(trades, 0, 6), "1,000,000");
    EXPECT_EQ(Cell(trades, 0, 7), "100,000.00");

    ScriptedDialogs dialogs;
    // "修改产品" with no row, then with P1.
    products->setCurrentCell(-1, -1);
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_modify_product_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("错误:"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未选中产品！"));
    products->setCurrentCell(p1, 0);
    // No answer is queued here, since a valid selection opens the form without a message box.
    window->on_pushButton_modify_product_clicked();
    EXPECT_TRUE(PanelProductManagement::EditProductForm()->isVisible());
    EXPECT_EQ(PanelProductManagement::EditProductForm()->lineEdit_code->text(), "P1");
    // The form is shared, so it is hidden again rather than left open for the later steps.
    PanelProductManagement::EditProductForm()->hide();

    // A product whose book has trades stays; one without goes.
    dialogs.Button(QMessageBox::Ok);
    // Book 8 still has T1, so the deletion is refused. The count stays at 3 because P3 is stored
    // although the window does not list it.
    window->on_delete_product_clicked(p1, 0);
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("请先删除此产品关联的结构信息！"));
    EXPECT_EQ(trades->rowCount(), 1);
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from product_info")), QStringList{"3"});
    dialogs.Button(QMessageBox::Ok);
    window->on_delete_product_clicked(1 - p1, 0);
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除产品信息成功！"));
    EXPECT_EQ(products->rowCount(), 1);
    EXPECT_TRUE(db->Rows(QStringLiteral("select * from product_info where ProductNo='P2'")).isEmpty());

    // Deleting T1: No keeps it; Yes removes it from the four tables.
    window->LoadStructures(QStringLiteral("8"));
    trades->setCurrentCell(0, 0);
    dialogs.Button(QMessageBox::No);
    window->on_pushButton_delete_structure_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("是否删除结构信息“T1”"));
    EXPECT_EQ(trades->rowCount(), 1);
    // Two boxes follow each other: Yes answers the question and Ok closes the report. The answers
    // are taken in the order they were queued.
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    window->on_pushButton_delete_structure_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除结构信息成功"));
    EXPECT_EQ(trades->rowCount(), 0);
    // A trade is spread over four tables, and a row left in any of them would be an orphan, so
    // each one is counted.
    for (const char* table : {"transaction_asso_info", "transaction_info", "option_structure", "option_structure_tier"})
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from %1 where TradeID='T1'").arg(table)), QStringList{"0"})
            << table;
}

// Two users' books: 产品管理 lists the products of the logged-in user's books
// and those without a book, never another user's (P4 on book 9, with T2, nor
// P2 on book 77, nobody's), and his product still lists its trade.
TEST_P(ProductDb, AnotherUsersProductIsNotListed)
{
    for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into product_info values('P4','产品四','正在运作','私募','%1','9')")
                             .arg(recent)));
    // P5 has an empty book and so belongs to no user; it must appear in each of the lists below.
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into product_info values('P5','产品五','正在运作','私募','%1','')")
                             .arg(recent)));
    auto* window = qobject_cast<PanelProductManagement*>(GetPanel(99));
    ASSERT_NE(window, nullptr);
    // Each call runs the query again and sorts the codes, so the comparison does not depend on the
    // row order.
    const auto listed = [&] {
        window->on_pushButton_query_clicked();
        QStringList codes;
        for (int r = 0; r < window->tableWidget_account->rowCount(); ++r)
            codes << Cell(window->tableWidget_account, r, 1);
        codes.sort();
        return codes;
    };
    EXPECT_EQ(listed(), (QStringList{"P1", "P2", "P4", "P5"})) << "no user logged in";
    {
        // The store counts as the logged-in user while it exists. The inner block ends it before
        // the one of trader1 is created, so the two never overlap.
        AccountManager store(QStringLiteral("trader2"), false);
        store.LoadUserAccountIds();
        EXPECT_EQ(listed(), (QStringList{"P4", "P5"}));
    }
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();
    // An assertion that stops the test, because the next line looks at row 0 only and takes row 1
    // for granted.
    ASSERT_EQ(listed(), (QStringList{"P1", "P5"}));
    const int p1 = Cell(window->tableWidget_account, 0, 1) == "P1" ? 0 : 1;
    window->on_tableWidget_account_cellClicked(p1, 0);
    ASSERT_EQ(window->tableWidget_structure->rowCount(), 1);
    EXPECT_EQ(Cell(window->tableWidget_structure, 0, 0), "T1");
}

TEST_P(ProductDb, TradeWithCloseOutsIsNotDeleted)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID) values ('T1','S1')")));
    // The blanks around the id must be trimmed before the check for close-outs, or the termination
    // row of T1 would not be found. InUse also means that nothing was removed, as the counts below
    // show.
    EXPECT_EQ(ProductStore::DeleteTrade(QStringLiteral(" T1 ")), ProductStore::DeleteTradeResult::InUse);
    for (const char* table : {"transaction_asso_info", "transaction_info", "option_structure", "option_structure_tier"})
        EXPECT_NE(db->Rows(QStringLiteral("select count(*) from %1 where TradeID='T1'").arg(table)), QStringList{"0"})
            << table;
    // An id of blanks is empty after trimming. It gets its own result, so it is never taken for a
    // condition that matches rows.
    EXPECT_EQ(ProductStore::DeleteTrade(QStringLiteral("  ")), ProductStore::DeleteTradeResult::NoCondition);
    // T2 has rows in transaction_info only: the deletes of empty tables succeed.
    EXPECT_EQ(ProductStore::DeleteTrade(QStringLiteral("T2")), ProductStore::DeleteTradeResult::Deleted);
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID='T2'")), QStringList{"0"});
    // An empty key is refused for a product as well, and an empty book yields no trades.
    EXPECT_FALSE(ProductStore::DeleteProduct(QString()));
    EXPECT_TRUE(ProductStore::QueryStructures(QString()).empty());
}

// The commit of a trade deletion whose reply is lost: the store says the
// outcome is unknown (not failed), the window warns so and keeps the row
// listed, and the server, which had committed, holds none of the trade.
TEST_P(ProductDb, ALostCommitReplyOfADeletionIsToldAsUnknown)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();

    // The store alone: T2 (a transaction_info row only).
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    EXPECT_EQ(ProductStore::DeleteTrade(QStringLiteral("T2")), ProductStore::DeleteTradeResult::Unknown);
    EXPECT_TRUE(proxy.CutDone());
    // The cut broke the connection, so it is opened again before the database is read.
    ASSERT_TRUE(db->manager().Reopen());
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from transaction_info where TradeID='T2'")), QStringList{"0"});

    // Through the window: T1 of book 8.
    auto* window = qobject_cast<PanelProductManagement*>(GetPanel(99));
    ASSERT_NE(window, nullptr);
    window->LoadStructures(QStringLiteral("8"));
    QTableWidget* trades = window->tableWidget_structure;
    ASSERT_EQ(trades->rowCount(), 1);
    trades->setCurrentCell(0, 0);
    // Armed only after the trades were loaded, so the cut hits the commit of the deletion. It must
    // be set again, as the first one is spent.
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    window->on_pushButton_delete_structure_clicked();
    EXPECT_TRUE(proxy.CutDone());
    // The second box has to be the warning; its text ends with the id of the trade, so the user
    // knows which one to look up.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[1].title, QStringLiteral("结果未知"));
    EXPECT_EQ(dialogs.Seen()[1].text, OutcomeUnknownText() + QStringLiteral("\nT1"));
    EXPECT_EQ(trades->rowCount(), 1) << "the row stays until a query shows the database";
    // The window keeps T1 while the server has already removed it. The counts are therefore read
    // over a new connection and not taken from the list.
    ASSERT_TRUE(db->manager().Reopen());
    for (const char* table : {"transaction_asso_info", "transaction_info", "option_structure", "option_structure_tier"})
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from %1 where TradeID='T1'").arg(table)), QStringList{"0"})
            << table;
}

VELK_PRODUCT_BACKENDS(ProductDb);

} // namespace
