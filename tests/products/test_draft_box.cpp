/*
 * Tests the draft list, both as plain queries and through the window that shows it. The fixture
 * stores parameter rows for three numbers without a booked trade beside the booked T1, then
 * registers the panels so that GetPanel can supply the window. The first test checks the cells
 * computed for a draft. The others drive the window's slots directly, with ScriptedDialogs
 * answering the message boxes and ParamTableStandIn recording the legs handed to the parameter
 * table. Replies must be queued before the slot that opens the box is called.
 */
#include "tests/products/ProductTestSupport.h"

#include "products/DraftBox.h"
#include "products/PanelTradeOTC_Draft.h"
#include "products/ProductPanels.h"
#include "support/FailingReads.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <algorithm>

namespace {

QString Cell(const QTableWidget* table, int row, int column)
{
    // A cell without an item gives a null pointer; the marker keeps it apart from an item whose
    // text is empty.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

class DraftBoxDb : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        // A failed ASSERT or a skip in the base SetUp returns only from that function, so without
        // this check the inserts below would run on a database that may not be there.
        if (HasFatalFailure() || IsSkipped())
            return;
        // D1 a full draft, D2 with a notional that is no number, D3 with no
        // notional; T1 has parameter rows and is booked, so it is no draft.
        const char* rows[][3] = {{"D1", "名义本金", "1000000"}, {"D1", "结构", "雪球"},
                                 {"D1", "标的物", "000905.SH"}, {"D1", "起始日", "20240105"},
                                 {"D1", "期初价格", "5000"},    {"D1", "波动率", "0.2"},
                                 {"D2", "名义本金", "abc"},     {"D3", "结构", "香草"}};
        // The names and values hold Chinese text, so they are converted as UTF-8; a failed insert
        // ends SetUp before the panels are registered.
        for (const auto& r : rows)
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('%1','%2','%3')")
                                     .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]))));
        RegisterProductPanels();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the registry is reset while the base fixture's
        // database is still up.
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
};

TEST_P(DraftBoxDb, DraftsAreUnbookedNumbersWithHeadlineParameters)
{
    std::vector<QString> numbers = DraftBox::QueryDraftNumbers();
    // Sorted here so that the test does not depend on the order the query returns.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<QString>{"D1", "D2", "D3"}));

    // The index is the list's column: 6 holds the number and 16 the notional, as the window test
    // reads them. A parameter the draft lacks gives "-".
    const auto d1 = DraftBox::DraftCells(QStringLiteral("D1"));
    EXPECT_EQ(d1[6], "D1");
    EXPECT_EQ(d1[5], "-");
    EXPECT_EQ(d1[10], "20240105");
    EXPECT_EQ(d1[11], "-");
    EXPECT_EQ(d1[13], "000905.SH");
    EXPECT_EQ(d1[14], "雪球");
    EXPECT_EQ(d1[15], "5000");
    EXPECT_EQ(d1[16], "1,000,000.00");
    EXPECT_EQ(d1[17], "0.2");
    // A notional that is present but no number reads as zero, while D3's missing one stays "-".
    EXPECT_EQ(DraftBox::DraftCells(QStringLiteral("D2"))[16], "0.00");
    EXPECT_EQ(DraftBox::DraftCells(QStringLiteral("D3"))[16], "-");
    // A price and a volatility a pricing window stored with binary noise read without it.
    for (const auto& r : {std::pair<const char*, const char*>{"期初价格", "6.6599999999999993"},
                          std::pair<const char*, const char*>{"波动率", "0.2507499999999999"}})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('D4','%1','%2')")
                                 .arg(QString::fromUtf8(r.first), QString::fromUtf8(r.second))));
    const auto d4 = DraftBox::DraftCells(QStringLiteral("D4"));
    EXPECT_EQ(d4[15], "6.66");
    EXPECT_EQ(d4[17], "0.25075");
    // A number with a quote is data, not SQL.
    EXPECT_EQ(DraftBox::DraftCells(QStringLiteral("D1' or '1'='1"))[14], "-");
}

TEST_P(DraftBoxDb, WindowListsFiltersAndShowsADraft)
{
    producttest::ParamTableStandIn standIn;
    auto* window = qobject_cast<PanelTradeOTC_Draft*>(GetPanel(139));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("场外期权草稿箱"));
    QTableWidget* list = window->tableWidget_trade;
    // Filled on opening, before any query is clicked.
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_TRUE(list->isColumnHidden(0));
    EXPECT_TRUE(list->isColumnHidden(12));
    EXPECT_FALSE(list->isColumnHidden(6));

    // The filter is trimmed and must match a whole number: "  D1 " finds D1, while "D" below finds
    // nothing although three drafts begin with it.
    window->lineEdit_filter->setText(QStringLiteral("  D1 "));
    window->on_pushButton_query_clicked();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Cell(list, 0, 6), "D1");
    EXPECT_EQ(Cell(list, 0, 16), "1,000,000.00");

    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        window->lineEdit_filter->setText(QStringLiteral("D"));
        window->on_pushButton_query_clicked();
        EXPECT_EQ(list->rowCount(), 0);
        window->lineEdit_filter->setText(QStringLiteral("T1"));
        window->on_pushButton_query_clicked();
        // T1 has parameter rows but is booked, so it counts as not found. The list is now empty,
        // which leaves no current row for the structure button below.
        EXPECT_EQ(list->rowCount(), 0);
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误"));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("未找到草稿：D"));
        EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("未找到草稿：T1"));

        // No current row: nothing shown.
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_structure_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 3u);
        EXPECT_EQ(dialogs.Seen()[2].title, QStringLiteral("请注意："));
        EXPECT_EQ(dialogs.Seen()[2].text, QStringLiteral("未选中期权草稿"));
        EXPECT_TRUE(standIn.legs.empty());
    }

    window->lineEdit_filter->clear();
    window->on_pushButton_query_clicked();
    int d1 = -1;
    // D1 is looked up by its number, so the test holds whatever order the list has.
    for (int r = 0; r < list->rowCount(); ++r)
        if (Cell(list, r, 6) == "D1")
            d1 = r;
    ASSERT_GE(d1, 0);
    list->setCurrentCell(d1, 10);
    // The slot is passed cell 0, 0 while the current cell is in D1's row. The 雪球 expected below
    // belongs to D1 alone (D3 holds 香草, D2 no structure), so the leg must come from the current
    // row.
    window->on_tableWidget_trade_cellDoubleClicked(0, 0);
    ASSERT_EQ(standIn.legs.size(), 1u);
    EXPECT_EQ(standIn.legs[0].GetParam(QStringLiteral("结构")), QStringLiteral("雪球"));
    {
        // A draft whose rows cannot be read is said so, the leg shown kept,
        // never shown as a leg without parameters.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingReads away({QStringLiteral("option_structure_tier where TradeID")});
        // Emptied first, so that a leg handed over despite the failed read would show.
        standIn.legs.clear();
        window->on_pushButton_structure_clicked();
        // Proves the fault was really met; otherwise the checks below could pass or fail for
        // another reason.
        EXPECT_GT(away.Failed(), 0);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("期权结构读取失败：D1"));
        EXPECT_TRUE(standIn.legs.empty());
        EXPECT_EQ(window->tableWidget_param->columnCount(), 2);
    }

    // "*" opens the schedule as a view; "X" after No keeps, after Yes removes.
    window->show();
    QWidget* cell = window->tableWidget_param->cellWidget(0, 1);
    ASSERT_NE(cell, nullptr);
    // The order matters: the first button deletes the column, the second opens the schedule.
    const auto buttons = cell->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();
    EXPECT_EQ(standIn.editorColumn, 1);
    EXPECT_TRUE(standIn.editorTableOnly);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    buttons[0]->click();
    EXPECT_EQ(window->tableWidget_param->columnCount(), 2);
    // The last use of these buttons: Yes removes column 1 and the cell widget that holds them.
    buttons[0]->click();
    EXPECT_EQ(window->tableWidget_param->columnCount(), 1);
    window->hide();
}

// A draft's number ("P20261214…" with its time) reads whole.
TEST_P(DraftBoxDb, LongDraftNumbersReadWhole)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values "
                                        "('P20261214093015123456','结构','雪球')")));
    auto* window = qobject_cast<PanelTradeOTC_Draft*>(GetPanel(139));
    ASSERT_NE(window, nullptr);
    QTableWidget* list = window->tableWidget_trade;
    // The three drafts of SetUp and the one inserted here.
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(ColumnsCutShort(list), QStringList());
}

// A schedule or delete click that reaches the slot from no cell button is
// passed over without a word (the trade list reports it).
TEST_P(DraftBoxDb, SlotsCalledWithoutACellButtonStaySilent)
{
    auto* window = qobject_cast<PanelTradeOTC_Draft*>(GetPanel(139));
    ASSERT_NE(window, nullptr);
    ScriptedDialogs dialogs;
    // Yes takes the delete slot past its question, to where it finds no button. One box in all
    // means that the schedule slot opened none and that the delete slot reported nothing after its
    // question; both columns stay.
    dialogs.Button(QMessageBox::Yes);
    window->on_pushButton_O_clicked();
    window->on_pushButton_X_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("是否删除当前列？"));
    EXPECT_EQ(window->tableWidget_param->columnCount(), 2);
}

// TEST_P bodies run only for parameters they are instantiated with; this line supplies them for
// the suite.
VELK_PRODUCT_BACKENDS(DraftBoxDb);

} // namespace
