#include "tests/products/ProductTestSupport.h"

#include "pricing/params/OptionStructure.h"
#include "products/EntryTrade.h"
#include "products/PanelInputTermination.h"
#include "products/PanelTradeOTC_Simple.h"
#include "products/ProductHooks.h"
#include "products/ProductPanels.h"
#include "products/PanelTradeOTC_Draft.h"
#include "products/PanelTradeOptionOTC.h"
#include "products/ProductStore.h"
#include "products/TradeListQuery.h"
#include "products/TradeOptionList.h"
#include "app/records/ReportRows.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "support/LayoutFit.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include <memory>
#include <tuple>
#include <vector>

namespace {

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

int RowOf(const QTableWidget* table, const QString& tradeId)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (Cell(table, r, 6) == tradeId)
            return r;
    return -1;
}

using producttest::ParamTableStandIn;

// The window's query while `read` fails: its list says 读取失败 in one row.
template <class Window>
void ExpectQueryFailsUnder(Window* window, const QTableWidget* list, const char* read)
{
    {
        TestDb::FailingReads away({QString::fromLatin1(read)});
        window->on_pushButton_query_clicked();
        EXPECT_GT(away.Failed(), 0);
    }
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 0), QStringLiteral("读取失败"));
}

class TradeWindows : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        RegisterProductPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
    // trader1 holds book 8 (T1), trader2 book 9 (T2); T3 is stored without a book.
    void TwoUsersBooks()
    {
        ASSERT_TRUE(db->Exec(QStringLiteral(
            "insert into transaction_info values ('T3','','CP01','10005','','买','-','0','20240102','20240102',"
            "'20240702','20240702','OPTION',1,'600000.SH','EQ','IN','','SSE','','100000','1000000.00','0.0000',"
            "'0.0000','0','0','0')")));
        for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    }
};

TEST_P(TradeWindows, ListsTradesByBook)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    EXPECT_NE(GetPanel(131), window);
    EXPECT_EQ(GetPanel(86), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("场外交易列表"));

    QTableWidget* list = window->tableWidget_trade;
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_TRUE(list->isColumnHidden(0));
    EXPECT_TRUE(list->isColumnHidden(8));
    const int t1 = RowOf(list, QStringLiteral("T1"));
    const int t2 = RowOf(list, QStringLiteral("T2"));
    ASSERT_GE(t1, 0);
    ASSERT_GE(t2, 0);
    const QStringList expected1 = {"衍生品部", "8", "正常", "CP01", "客户甲", "trader1", "T1", "交易", "存续",
                                   "20240102", "20240102", "20240702", "20240301", "600000.SH", "香草", "10",
                                   "1,000,000.00", "0.25"};
    for (int c = 0; c < expected1.size(); ++c)
        EXPECT_EQ(Cell(list, t1, c), expected1[c]) << "column " << c;
    EXPECT_EQ(Cell(list, t2, 7), QStringLiteral("复制"));
    EXPECT_EQ(Cell(list, t2, 4), QStringLiteral("-"));
    EXPECT_EQ(Cell(list, t2, 8), QStringLiteral("-"));
    EXPECT_EQ(Cell(list, t2, 14), QStringLiteral("-"));

    // Filters: counterparty by name, book, and a trade number with a quote.
    window->comboBox_counterparty->setCurrentText(QStringLiteral(" 客户乙 "));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 6), "T2");
    window->comboBox_counterparty->setCurrentText(QString());
    window->comboBox_book->setCurrentText(QStringLiteral("8"));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 6), "T1");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->lineEdit_tradeFilter->setText(QStringLiteral("T1' or '1'='1"));
    window->on_pushButton_query_clicked();
    EXPECT_EQ(list->rowCount(), 0);
    // A number's beginning finds nothing, and the window says why.
    window->lineEdit_tradeFilter->setText(QStringLiteral("T"));
    window->on_pushButton_query_clicked();
    EXPECT_EQ(list->rowCount(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("没有成交编号为“T”的期权成交（成交编号须完整输入）"));
    EXPECT_EQ(dialogs.Pending(), 0);
}

// Two users' books in one database: the list shows the logged-in user's
// books' trades and a trade stored without a book, never the other user's,
// not even when his book is typed as the filter. Before a login it shows all.
TEST_P(TradeWindows, TheListShowsOnlyTheUsersBooks)
{
    ASSERT_NO_FATAL_FAILURE(TwoUsersBooks());
    const auto listed = [](const QString& book) {
        QStringList ids;
        for (const TradeListRow& row : QueryTradeList(book, QString(), QString()))
            ids << row.cells[6];
        ids.sort();
        return ids;
    };
    EXPECT_EQ(listed(QString()), (QStringList{"T1", "T2", "T3"})) << "no user logged in";
    const struct
    {
        const char* user;
        const char* book;
        QStringList ids;
    } cases[] = {
        {"trader1", "", {"T1", "T3"}},
        {"trader1", "9", {}},
        {"trader2", "", {"T2", "T3"}},
        {"trader2", "8", {}},
        {"nobody", "", {"T3"}},
    };
    for (const auto& c : cases) {
        AccountManager store(QLatin1String(c.user), false);
        store.LoadUserAccountIds();
        EXPECT_EQ(listed(QLatin1String(c.book)), c.ids) << c.user << " book " << c.book;
    }
}

// The same two users: the option trade list (36) and the trades of a book
// typed into a product (产品管理) show the user's books and trades without a
// book, never the other user's; before a login they show all.
TEST_P(TradeWindows, TheOptionListAndAProductsTradesShowOnlyTheUsersBooks)
{
    ASSERT_NO_FATAL_FAILURE(TwoUsersBooks());
    const auto optionList = [] {
        std::vector<CounterpartyTradeReportRow> rows;
        TradeOptionList::QueryRows(rows, TradeOptionList::DefaultFilters(QDate(2026, 12, 15)));
        QStringList ids;
        for (const CounterpartyTradeReportRow& row : rows)
            ids << row.TradeID;
        ids.sort();
        return ids;
    };
    const auto structures = [](const char* book) {
        QStringList ids;
        for (const ProductStore::StructureCells& cells : ProductStore::QueryStructures(QLatin1String(book)))
            ids << cells[0];
        return ids;
    };
    const struct
    {
        const char* user;  // empty: no login
        QStringList list, book8, book9;
    } cases[] = {
        {"", {"T1", "T2", "T3"}, {"T1"}, {"T2"}},
        {"trader1", {"T1", "T3"}, {"T1"}, {}},
        {"trader2", {"T2", "T3"}, {}, {"T2"}},
        {"nobody", {"T3"}, {}, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AccountManager> store;
        if (*c.user) {
            store = std::make_unique<AccountManager>(QLatin1String(c.user), false);
            store->LoadUserAccountIds();
        }
        EXPECT_EQ(optionList(), c.list) << c.user;
        EXPECT_EQ(structures("8"), c.book8) << c.user;
        EXPECT_EQ(structures("9"), c.book9) << c.user;
    }
}

// A read of the trade list that fails (the books, the trades, a trade's
// terms, its close-outs) is no list of nothing stored: the list says 读取失败 in one row
// across it; so do the close-outs of the shown trade, the draft box and the
// option list (whose rows stay as they were). A stored trade whose book
// could not be read is not shown or edited. Read again, each lists T1.
TEST_P(TradeWindows, AFailedReadSaysSoInsteadOfAnEmptyList)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    QTableWidget* list = window->tableWidget_trade;
    const char* reads[] = {"select * from book ;", "FROM transaction_info", "from option_structure_tier",
                           "from termination_info"};
    for (const char* read : reads) {
        SCOPED_TRACE(read);
        ASSERT_NO_FATAL_FAILURE(ExpectQueryFailsUnder(window, list, read));
        EXPECT_EQ(RowOf(list, QStringLiteral("T1")), -1);
        window->on_pushButton_query_clicked();
        EXPECT_EQ(list->rowCount(), 2);
        EXPECT_GE(RowOf(list, QStringLiteral("T1")), 0);
    }

    ParamTableStandIn standIn;
    list->setCurrentCell(RowOf(list, QStringLiteral("T1")), 6);
    {
        TestDb::FailingReads away({QStringLiteral("from termination_info")});
        window->on_pushButton_structure_clicked();
    }
    ASSERT_EQ(window->tableWidget_termination->rowCount(), 1);
    EXPECT_EQ(Cell(window->tableWidget_termination, 0, 0), QStringLiteral("读取失败"));

    // The option list: the rows held stay, and the window says why none came.
    std::vector<CounterpartyTradeReportRow> rows;
    ASSERT_GT(TradeOptionList::QueryRows(rows, TradeOptionList::DefaultFilters(QDate(2026, 12, 15))), 0);
    const size_t held = rows.size();
    for (const char* read : {"A.TradeID", "select * from transaction_info ;"}) {
        SCOPED_TRACE(read);
        TestDb::FailingReads away({QString::fromLatin1(read)});
        EXPECT_EQ(TradeOptionList::QueryRows(rows, TradeOptionList::DefaultFilters(QDate(2026, 12, 15))), -1);
        EXPECT_EQ(rows.size(), held);
    }
    {
        auto* options = qobject_cast<PanelTradeOptionOTC*>(GetPanel(36));
        ASSERT_NE(options, nullptr);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingReads away({QStringLiteral("select * from transaction_info ;")});
        options->on_pushButton_query_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
    }

    // A stored trade whose deal row could not be read is not the user's to see.
    {
        TestDb::FailingReads away({QStringLiteral("from transaction_info")});
        EXPECT_EQ(StoredTradeRefusal(QStringLiteral("T1")), QStringLiteral("交易T1读取失败，不能查看或修改"));
    }
    EXPECT_EQ(StoredTradeRefusal(QStringLiteral("T1")), QString());
}

// The product window's lists: a failed read of the products or of a book's
// trades and structures is told failed, not a product or a book without
// trades (book 8 holds T1, a 香草).
TEST_P(TradeWindows, TheProductListsTellAFailedRead)
{
    bool whole = false;
    {
        TestDb::FailingReads away({QStringLiteral("product_info")});
        EXPECT_TRUE(ProductStore::QueryProducts(QString(), QDate(2000, 1, 1), QDate(2100, 1, 1), &whole).empty());
        EXPECT_FALSE(whole);
    }
    for (const char* read : {"from transaction_info", "from option_structure "}) {
        SCOPED_TRACE(read);
        TestDb::FailingReads away({QString::fromLatin1(read)});
        EXPECT_TRUE(ProductStore::QueryStructures(QStringLiteral("8"), &whole).empty());
        EXPECT_FALSE(whole);
        EXPECT_GT(away.Failed(), 0);
    }
    const std::vector<ProductStore::StructureCells> cells = ProductStore::QueryStructures(QStringLiteral("8"), &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0][0], QStringLiteral("T1"));
    EXPECT_EQ(cells[0][1], QStringLiteral("香草"));
}

// The draft box: a failed read of the draft numbers or of a draft's terms
// says 读取失败 in place of the list.
TEST_P(TradeWindows, TheDraftBoxSaysAFailedRead)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier (TradeID, ParamName, ParamValue) "
                                        "values ('D1', '结构', '香草')")));
    auto* window = qobject_cast<PanelTradeOTC_Draft*>(GetPanel(139));
    ASSERT_NE(window, nullptr);
    QTableWidget* list = window->tableWidget_trade;
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 14), QStringLiteral("香草"));
    for (const char* read : {"SELECT DISTINCT TradeID", "select * from option_structure_tier "}) {
        SCOPED_TRACE(read);
        ASSERT_NO_FATAL_FAILURE(ExpectQueryFailsUnder(window, list, read));
        window->on_pushButton_query_clicked();
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(Cell(list, 0, 14), QStringLiteral("香草"));
    }
}

// A booked trade's number ("T20261214…" with its time) reads whole.
TEST_P(TradeWindows, LongTradeNumbersReadWhole)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set TradeID='T20261214093015123456' "
                                        "where TradeID='T2'")));
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    QTableWidget* list = window->tableWidget_trade;
    ASSERT_GE(RowOf(list, QStringLiteral("T20261214093015123456")), 0);
    EXPECT_EQ(ColumnsCutShort(list), QStringList());
}

// The list opens on its first columns and its scroll bar says so. (Fusion
// draws the handle lighter than its groove: at the left end the wide light
// part is the handle, the grey end at the right the groove left uncovered.)
TEST_P(TradeWindows, ListOpensWithItsScrollBarAtTheColumnsShown)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    window->show();
    QTableWidget* list = window->tableWidget_trade;
    const QScrollBar* bar = list->horizontalScrollBar();
    QApplication::processEvents();
    EXPECT_EQ(list->columnAt(0), 1);  // the first shown column, 簿记账号
    EXPECT_EQ(list->horizontalHeader()->offset(), 0);
    EXPECT_EQ(bar->value(), bar->minimum()) << "range " << bar->minimum() << ".." << bar->maximum();
}

TEST_P(TradeWindows, StructureAndCloseOutsOfTheSelectedTrade)
{
    ParamTableStandIn standIn;
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(131));
    ASSERT_NE(window, nullptr);
    QTableWidget* list = window->tableWidget_trade;
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        list->setCurrentCell(-1, -1);
        window->on_pushButton_structure_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("请注意："));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("未选中期权成交"));
    }
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info values ('T1','TS1','平仓','20240201','10.5',"
                                        "'0','100','666000','334000','0.3','0','20240201','1','','','','')")));
    list->setCurrentCell(RowOf(list, QStringLiteral("T1")), 6);
    window->on_pushButton_structure_clicked();
    ASSERT_EQ(standIn.legs.size(), 1u);
    EXPECT_EQ(standIn.legs[0].PricingNo(), "T1");
    EXPECT_EQ(standIn.legs[0].GetParam(QStringLiteral("结构")), QStringLiteral("香草"));
    QTableWidget* closes = window->tableWidget_termination;
    ASSERT_EQ(closes->rowCount(), 1);
    // The closed notional reads with separators, as the P&L beside it.
    const QStringList expected = {"TS1", "存续", "平仓", "20240201", "10.5", "666,000.00", "0.3", "0.00"};
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(Cell(closes, 0, c), expected[c]) << "column " << c;

    // "*" opens the schedule as a view; "X" removes the leg's column after a Yes.
    window->show();
    QWidget* cell = window->tableWidget_param->cellWidget(0, 1);
    ASSERT_NE(cell, nullptr);
    const auto buttons = cell->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();
    EXPECT_EQ(standIn.editorColumn, 1);
    EXPECT_TRUE(standIn.editorTableOnly);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::No);
        buttons[0]->click();
        EXPECT_EQ(window->tableWidget_param->columnCount(), 2);
        dialogs.Button(QMessageBox::Yes);
        buttons[0]->click();
        EXPECT_EQ(window->tableWidget_param->columnCount(), 1);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("是否删除当前列？"));
    }

    // A trade without parameter rows keeps the table as it was.
    list->setCurrentCell(RowOf(list, QStringLiteral("T2")), 6);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_structure_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("未找到期权结构：T2"));
    EXPECT_EQ(closes->rowCount(), 0);
}

// A schedule or delete click that reaches the slot from no cell button is
// reported (the draft box passes it over).
TEST_P(TradeWindows, SlotsCalledWithoutACellButtonReportIt)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    window->on_pushButton_O_clicked();
    window->on_pushButton_X_clicked();
    const char* said[] = {"您未选择有效列", "是否删除当前列？", "您未选择有效列"};
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(dialogs.Seen()[i].text, QString::fromUtf8(said[i])) << "dialog " << i;
    EXPECT_EQ(dialogs.Seen()[2].title, QStringLiteral("提示:"));
    EXPECT_EQ(window->tableWidget_param->columnCount(), 2);
}

// "操作" opens the close-out window on the selected trade; its save records
// one close-out and shows what is left.
TEST_P(TradeWindows, CloseOutFromTheList)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->tableWidget_trade->setCurrentCell(-1, -1);
        window->on_pushButton_terminate_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, window->windowTitle());
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("未选中要操作的记录。"));
    }
    PanelInputTermination* close = PanelInputTermination::Instance();
    {
        // T2 has no parameter rows, as a trade saved in the entry window: nothing to value it with here.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        window->tableWidget_trade->setCurrentCell(RowOf(window->tableWidget_trade, QStringLiteral("T2")), 6);
        window->on_pushButton_terminate_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("场外交易列表"));
        EXPECT_EQ(dialogs.Seen()[0].text,
                  QStringLiteral("T2无期权参数，不能在此了结，请在“场外期权交易信息”窗口中了结"));
        EXPECT_FALSE(close->isVisible());
    }
    window->tableWidget_trade->setCurrentCell(RowOf(window->tableWidget_trade, QStringLiteral("T1")), 6);
    window->on_pushButton_terminate_clicked();
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(close->windowTitle(), QStringLiteral("场外期权平仓"));
    EXPECT_EQ(close->lineEdit_tradeId->text(), "T1");
    EXPECT_EQ(close->lineEdit_remainingQuantity->text(), "100000");
    EXPECT_EQ(close->lineEdit_currentNotional->text(), "1000000.00");

    close->dateEdit_termination->setDate(QDate(2024, 3, 1));
    close->lineEdit_price->setText(QStringLiteral("11"));
    close->lineEdit_volatility->setText(QStringLiteral("0.3"));
    close->radioButton_principal->setChecked(true);
    close->lineEdit_amount->setText(QStringLiteral("2000000"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    close->pushButton_save->click();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("'终止名义本金'不可大于存续名义本金:1000000.00"));
    close->lineEdit_amount->setText(QStringLiteral("250000"));
    close->pushButton_save->click();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("添加成功"));
    EXPECT_EQ(close->lineEdit_remainingQuantity->text(), "75000");
    EXPECT_EQ(close->lineEdit_currentNotional->text(), "750000.00");
    close->hide();
    // The list's notional is what is left, as the clearing counts it (it
    // kept reading the booked 1,000,000.00).
    window->on_pushButton_query_clicked();
    EXPECT_EQ(Cell(window->tableWidget_trade, RowOf(window->tableWidget_trade, QStringLiteral("T1")), 16),
              QStringLiteral("750,000.00"));
}

// A close-out counts from its own date, in the trade list and the product
// list alike: one dated ahead leaves the size as booked until its day (the
// list once took it off at once while the risk monitor waited).
TEST_P(TradeWindows, ACloseOutDatedAheadCountsFromItsDay)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    const QString today = QString::number(GetToday());
    const QString ahead = GetTodayDate().addDays(3).toString(QStringLiteral("yyyyMMdd"));
    for (const auto& [id, date, amount] : {std::tuple<const char*, QString, const char*>{"S1", today, "250000"},
                                          {"S2", ahead, "80000"}})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                            "TerminationNotionalAmt, TerminationQty) values ('T1', '%1', '%2', %3, "
                                            "'%4')")
                                 .arg(QString::fromLatin1(id), date, QString::fromLatin1(amount))
                                 .arg(QString::number(QByteArray(amount).toDouble() / 10))));
    window->on_pushButton_query_clicked();
    EXPECT_EQ(Cell(window->tableWidget_trade, RowOf(window->tableWidget_trade, QStringLiteral("T1")), 16),
              QStringLiteral("750,000.00"));
    // 产品管理's 名义数量 goes down with its 名义本金 (100,000 booked at 10,
    // 25,000 closed today).
    int found = 0;
    for (const ProductStore::StructureCells& cells : ProductStore::QueryStructures(QStringLiteral("8")))
        if (cells[0] == QLatin1String("T1")) {
            ++found;
            EXPECT_EQ(cells[6], QStringLiteral("750,000"));
            EXPECT_EQ(cells[7], QStringLiteral("75,000.00"));
        }
    EXPECT_EQ(found, 1);
}

// A volatility stored with binary noise shows without it, in the list and
// in the entry form's field.
TEST_P(TradeWindows, AStoredVolatilityShowsWithoutNoise)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(db->Exec(QStringLiteral("delete from option_structure_tier where TradeID = 'T1' and ParamName = '波动率'")));
    ASSERT_TRUE(db->Exec(
        QStringLiteral("insert into option_structure_tier values ('T1', '波动率', '0.2507499999999999')")));
    window->on_pushButton_query_clicked();
    EXPECT_EQ(Cell(window->tableWidget_trade, RowOf(window->tableWidget_trade, QStringLiteral("T1")), 17),
              QStringLiteral("0.25075"));
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    EXPECT_EQ(FieldsOfLeg(leg).volatility, QStringLiteral("0.25075"));
}

// The close-out form opened for another trade starts empty: an untouched
// save once closed the second trade at the inputs typed for the first.
TEST_P(TradeWindows, TheCloseOutFormStartsEmptyForAnotherTrade)
{
    PanelInputTermination* close = PanelInputTermination::Instance();
    close->SetTrade(QStringLiteral("T1"));
    close->dateEdit_termination->setDate(QDate(2024, 3, 1));
    close->lineEdit_price->setText(QStringLiteral("6.7"));
    close->lineEdit_volatility->setText(QStringLiteral("20%"));
    close->radioButton_principal->setChecked(true);
    close->lineEdit_amount->setText(QStringLiteral("50000"));
    EXPECT_FALSE(close->SetTrade(QStringLiteral("T1")));
    EXPECT_EQ(close->lineEdit_price->text(), QStringLiteral("6.7"));
    EXPECT_TRUE(close->SetTrade(QStringLiteral("T2")));
    EXPECT_EQ(close->lineEdit_tradeId->text(), QStringLiteral("T2"));
    EXPECT_TRUE(close->lineEdit_price->text().isEmpty());
    EXPECT_TRUE(close->lineEdit_volatility->text().isEmpty());
    EXPECT_TRUE(close->lineEdit_amount->text().isEmpty());
    EXPECT_TRUE(close->radioButton_quantity->isChecked());
    EXPECT_EQ(close->dateEdit_termination->date(), GetTodayDate());
    close->SetTrade(QStringLiteral("T1"));
    close->hide();
}

// Opened again on the same trade the window takes the desk's volatility and
// the rest anew: a volatility typed before (20%) stays behind, and the rest
// reads what the rows left since (1,000 units closed meanwhile).
TEST_P(TradeWindows, TheCloseOutWindowTakesTheDesksVolatilityAndTheRestAnew)
{
    SetClock clock(20240311, 10 * 3600 * 1000);
    const QString source = QStringLiteral("Brennic估值");
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into user_config values (%1, 'trade.vol', %2)")
                             .arg(SqlLiteral(CurrentUserName()), SqlLiteral(source))));
    for (const char* tenor : {"1M", "1Y"})
        for (int strike : {90, 100, 110})
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into volatility_surface values ('600000.SH', '20240311', "
                                                "%1, '中性', '%2', %3, 0.2303)")
                                     .arg(SqlLiteral(source), QString::fromLatin1(tenor))
                                     .arg(strike)));
    PanelInputTermination* close = PanelInputTermination::Instance();
    close->SetTrade(QStringLiteral("T1"));
    EXPECT_EQ(close->lineEdit_volatility->text(), QStringLiteral("0.2303"));
    close->lineEdit_volatility->setText(QStringLiteral("20%"));
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                        "TerminationQty, TerminationNotionalAmt, CurrentNotionalAmt) values "
                                        "('T1', 'TS1', '20240311', '1000', 10000, 990000)")));
    close->SetTrade(QStringLiteral("T1"));
    EXPECT_EQ(close->lineEdit_volatility->text(), QStringLiteral("0.2303"));
    EXPECT_EQ(close->lineEdit_remainingQuantity->text(), QStringLiteral("99000"));
    EXPECT_EQ(close->lineEdit_currentNotional->text(), QStringLiteral("990000.00"));
    close->hide();
}

// "操作" places the close-out window over the list and inside the screen's
// available room: left to the window manager it was put at y=565 under a
// 1000 high screen, its bottom cut off. A window already shown stays put.
TEST_P(TradeWindows, TheCloseOutWindowOpensCentredOverTheListInsideTheScreen)
{
    auto* window = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isWindow());
    const QRect room = window->screen()->availableGeometry();
    const auto centreX = [](const QRect& r) { return r.left() + r.width() / 2; };
    const auto centreY = [](const QRect& r) { return r.top() + r.height() / 2; };
    PanelInputTermination* close = PanelInputTermination::Instance();
    close->hide();
    window->tableWidget_trade->setCurrentCell(RowOf(window->tableWidget_trade, QStringLiteral("T1")), 6);

    // Room to centre it: centred exactly.
    window->setGeometry(room.left() + 200, room.top() + 150, 400, 300);
    window->on_pushButton_terminate_clicked();
    ASSERT_TRUE(close->isVisible());
    QRect frame = close->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << frame.top() << " " << frame.bottom();
    EXPECT_EQ(centreX(frame), centreX(window->frameGeometry()));
    EXPECT_EQ(centreY(frame), centreY(window->frameGeometry()));

    // Shown already: where the user left it.
    close->move(room.left() + 10, room.top() + 20);
    const QPoint left = close->pos();
    window->on_pushButton_terminate_clicked();
    EXPECT_EQ(close->pos(), left);
    close->hide();

    // A list low on the screen: as near its centre as the room allows, whole.
    window->setGeometry(room.left() + 150, room.bottom() - 120, 400, 100);
    window->on_pushButton_terminate_clicked();
    frame = close->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << frame.top() << " " << frame.bottom();
    EXPECT_EQ(centreX(frame), centreX(window->frameGeometry()));
    EXPECT_GT(frame.top(), room.top());
    close->hide();
}

VELK_PRODUCT_BACKENDS(TradeWindows);

} // namespace
