/*
 * Follows the option trade list from its filters to the screen: the condition text, the 80 texts
 * of one row, and the window that queries, pages and resets. The plain tests call TradeOptionList
 * directly, while the window tests run on a TradeDb and need the product panels registered before
 * GetPanel(36) can return the window. The long window test is one sequence on the same window and
 * tables, so each count depends on the rows inserted and the filters left by the steps before it.
 */
#include "tests/products/ProductTestSupport.h"

#include "products/PanelInputTradeOptionOTC.h"
#include "products/PanelTradeOptionOTC.h"
#include "products/ProductPanels.h"
#include "products/TradeOptionList.h"
#include "support/ScriptedDialogs.h"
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

// The date passed in becomes only the upper confirmation bound, 2026-12-12 giving '20261212'; the
// other three bounds are fixed. The text is compared whole, spaces included.
TEST(TradeOptionListCondition, DefaultFiltersGiveTheFourDatePiecesInOrder)
{
    const auto f = TradeOptionList::DefaultFilters(QDate(2026, 12, 12));
    EXPECT_EQ(TradeOptionList::Condition(f),
              QStringLiteral("where A.ConfirmationDate>='20180101' and A.ConfirmationDate<='20261212' "
                             "and A.ExpirationDate>='20180101' and A.ExpirationDate <= '29991231' "));
}

TEST(TradeOptionListCondition, StructureThenTrimmedUnderlyingQuotedAsData)
{
    auto f = TradeOptionList::DefaultFilters(QDate(2026, 1, 5));
    f.structureType = QStringLiteral(" 香草 ");
    // The outer blanks go and the inner quote is doubled, so 600000.SH' becomes '600000.SH''',
    // where the last quote closes the literal.
    f.underlying = QStringLiteral("  600000.SH'  ");
    const QString where = TradeOptionList::Condition(f);
    EXPECT_TRUE(where.endsWith(QStringLiteral("and G.OptionStructureType='香草' "
                                              "and A.UndrlygAssetContract in('600000.SH''') ")))
        << where.toStdString();
    // Filters with nothing set give no text at all, not a bare "where".
    TradeOptionList::Filters none;
    EXPECT_EQ(TradeOptionList::Condition(none), QString());
}

TEST(TradeOptionListRow, EightyTextsInColumnFormats)
{
    // Fields left unset matter too: they must show as an empty text or as a zero in their column's
    // own format, such as "0.00" in 30 and "0" in 31.
    OTCTradeListRow r;
    r.TradeID = QStringLiteral("T9");
    r.PriceSymbol = QStringLiteral("%");
    r.NotinalPrincipleAmt = 1234.5;
    r.UndrlygAssetQty = 100;
    r.UndrlygAssetInitialPrice = 10;
    r.Delta = 0.123456;
    r.TerminationTimes = 2;
    r.Trader = QStringLiteral("trader1");
    const QStringList t = TradeOptionList::RowTexts(r);
    ASSERT_EQ(t.size(), TradeOptionList::kColumnCount);
    ASSERT_EQ(TradeOptionList::ColumnTitles().size(), TradeOptionList::kColumnCount);
    EXPECT_EQ(t[6], "T9");
    EXPECT_EQ(t[24], "1234.50");
    EXPECT_EQ(t[25], "100.00");  // 名义数量 need not be whole units: 1,000,000 on 3,500 is 285.71
    // t was built before this change and holds its own texts, so the checks on t below still
    // describe the first version of r.
    r.UndrlygAssetQty = 1000000 / 3500.0;
    EXPECT_EQ(TradeOptionList::RowTexts(r)[25], "285.71");
    EXPECT_EQ(t[29], "10.0000");
    EXPECT_EQ(t[30], "0.00");
    EXPECT_EQ(t[31], "0");
    // The one PriceSymbol is repeated in three columns: 33, 48 and 67.
    EXPECT_EQ(t[33], "%");
    EXPECT_EQ(t[48], "%");
    EXPECT_EQ(t[67], "%");
    EXPECT_EQ(t[56], "0.1235");
    EXPECT_EQ(t[71], "2.00");
    EXPECT_EQ(t[74], "trader1");
    EXPECT_EQ(t[1], "");
    EXPECT_EQ(t[79], "");
}

class TradeOptionListWindow : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        RegisterProductPanels();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the registry is reset before the base fixture is torn down.
        // GetPanel returns the same window on repeated calls, so the reset also keeps one test's
        // filters out of the next.
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
};

TEST_P(TradeOptionListWindow, QueriesFiltersAndPages)
{
    auto* window = qobject_cast<PanelTradeOptionOTC*>(GetPanel(36));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetPanel(36), window);
    QTableWidget* list = window->tableWidget;
    EXPECT_EQ(list->columnCount(), 80);
    // Opening the window runs no query; the list stays empty until the first click.
    EXPECT_EQ(list->rowCount(), 0);

    window->on_pushButton_query_clicked();
    ASSERT_EQ(window->GetRecordCount(), 2);
    ASSERT_EQ(list->rowCount(), 2);
    // The row order is not assumed: T1 is looked up by its number, and with two rows T2 is the one
    // at 1 - t1.
    int t1 = Cell(list, 0, 6) == "T1" ? 0 : 1;
    EXPECT_EQ(Cell(list, t1, 0), "");  // T1's asso row has no counterparty
    EXPECT_EQ(Cell(list, t1, 5), "CONF-1");
    EXPECT_EQ(Cell(list, t1, 9), "20240102");
    EXPECT_EQ(Cell(list, t1, 20), "香草");
    EXPECT_EQ(Cell(list, t1, 24), "1000000.00");
    EXPECT_EQ(Cell(list, t1, 25), "100000.00");
    EXPECT_EQ(Cell(list, t1, 34), "0.2500");
    EXPECT_EQ(Cell(list, t1, 72), "8");
    EXPECT_EQ(Cell(list, t1, 74), "trader1");
    // T2 has no structure, clearing or book row: empty texts and zeros.
    EXPECT_EQ(Cell(list, 1 - t1, 20), "");
    EXPECT_EQ(Cell(list, 1 - t1, 29), "0.0000");

    // A structure type drops trades without a structure row.
    window->comboBox_structure->setCurrentText(QStringLiteral("香草"));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 6), "T1");

    // Two close-outs of T1: one list row per joined close-out.
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate) "
                                        "values ('T1','S1','20240201')")));
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate) "
                                        "values ('T1','S2','20240202')")));
    // The structure filter is still set, so the two rows are T1 twice and T2 stays out.
    window->on_pushButton_query_clicked();
    EXPECT_EQ(list->rowCount(), 2);

    // Reset puts the filters back and leaves the result.
    window->lineEdit_underlying->setText(QStringLiteral("x"));
    window->dateEdit_tradeFrom->setDate(QDate(2025, 1, 1));
    // Also clears the structure filter, without which the later count of 28 would miss T2 and the
    // added trades, none of which has a structure row.
    window->on_pushButton_reset_clicked();
    EXPECT_EQ(window->comboBox_structure->currentText(), QString());
    EXPECT_EQ(window->lineEdit_underlying->text(), QString());
    EXPECT_EQ(window->dateEdit_tradeFrom->date(), QDate(2018, 1, 1));
    EXPECT_EQ(window->dateEdit_tradeTo->date(), QDate::currentDate());
    EXPECT_EQ(window->dateEdit_expiryTo->date(), QDate(2999, 12, 31));
    EXPECT_EQ(list->rowCount(), 2);

    // 25 more trades: page 2 of 20 a page holds the remainder; a new query
    // goes back to page 1.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into transaction_info (TradeID, ConfirmationDate, ExpirationDate, "
                                            "UndrlygAssetContract) values ('P%1','20240105','20250105','000001.SZ')")
                                 .arg(i, 2, 10, QLatin1Char('0'))));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(window->GetRecordCount(), 28);  // T1 twice, T2, 25 more
    window->on_pushButton_next_clicked();
    // Pages count from 0, so the second page is 1 and holds 28 - 20 = 8 rows.
    EXPECT_EQ(window->GetCurrentPage(), 1);
    EXPECT_EQ(list->rowCount(), 8);
    window->lineEdit_underlying->setText(QStringLiteral(" 000001.SZ "));
    // The blanks around the code are trimmed, so it matches the 25 added trades, of which the
    // first page shows 20.
    window->on_pushButton_query_clicked();
    EXPECT_EQ(window->GetRecordCount(), 25);
    EXPECT_EQ(window->GetCurrentPage(), 0);
    EXPECT_EQ(list->rowCount(), 20);

    // Nothing found: the box, then an empty table.
    ScriptedDialogs dialogs;
    // Queued ahead because the box is raised inside the click below.
    dialogs.Button(QMessageBox::Ok);
    // The whole input is looked up as one contract code, quotes included. No trade has such a
    // code, so 0 records shows that the "or" did not become part of the condition.
    window->lineEdit_underlying->setText(QStringLiteral("000001.SZ') or ('1'='1"));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("无符合条件结果"));
    EXPECT_EQ(window->GetRecordCount(), 0);
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_P(TradeOptionListWindow, AddReadiesTheEntryWindow)
{
    auto* window = qobject_cast<PanelTradeOptionOTC*>(GetPanel(36));
    ASSERT_NE(window, nullptr);
    window->on_pushButton_add_clicked();
    PanelInputTradeOptionOTC* entry = PanelInputTradeOptionOTC::Instance();
    EXPECT_TRUE(entry->isVisible());
    // The entry window is reached through Instance() and is not created by this test, so it is
    // hidden again instead of being left open for later tests.
    entry->hide();
}

// googletest runs TEST_P bodies only for an instantiated suite, so the window tests above depend
// on this line.
VELK_PRODUCT_BACKENDS(TradeOptionListWindow);

} // namespace
