#include "tests/products/ProductTestSupport.h"

#include "products/TradeListTables.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <array>
#include <vector>

namespace {

using producttest::ParamTableStandIn;
using TradeListTables::NoCell;

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

TEST(TradeListTables, TradeAndParameterHeaders)
{
    // The flag changes the title of column 6 alone; the other checks hold for both settings.
    const struct
    {
        bool pricingNumber;
        const char* numberTitle;
    } cases[] = {{false, "成交编号"}, {true, "定价编号"}};
    for (const auto& c : cases) {
        QTableWidget list;
        TradeListTables::SetTradeTableHeader(&list, c.pricingNumber);
        ASSERT_EQ(list.columnCount(), 18);
        EXPECT_EQ(list.horizontalHeaderItem(6)->text(), QString::fromUtf8(c.numberTitle));
        EXPECT_EQ(list.horizontalHeaderItem(17)->text(), QStringLiteral("成交\n波动率"));
        EXPECT_EQ(list.columnWidth(3), 120);
        // Hidden columns still count among the 18 and keep their index, so the number stays at
        // column 6.
        EXPECT_TRUE(list.isColumnHidden(0));
        EXPECT_TRUE(list.isColumnHidden(8));
        EXPECT_FALSE(list.isColumnHidden(6));
        EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(list.horizontalHeader()->styleSheet(),
                  QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    }

    QTableWidget param;
    TradeListTables::SetParamTableHeader(&param);
    ASSERT_EQ(param.columnCount(), 2);
    EXPECT_EQ(param.horizontalHeaderItem(0)->text(), QStringLiteral("参数名称"));
    EXPECT_EQ(param.horizontalHeaderItem(1)->text(), QStringLiteral("参数值"));
    EXPECT_EQ(param.columnWidth(1), 150);
    EXPECT_EQ(param.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(param.maximumWidth(), 350);
    EXPECT_EQ(param.editTriggers(), QAbstractItemView::NoEditTriggers);
}

struct ListedRecord
{
    std::array<QString, 2> cells;
};

// A refill replaces the rows; columns past a record's cells keep "-".
TEST(TradeListTables, RowsAndTheCurrentNumber)
{
    QTableWidget list(0, 3);
    TradeListTables::ShowRows(&list, std::vector<ListedRecord>{{{"a", "b"}}, {{"c", "d"}}});
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Cell(&list, 1, 0), "c");
    EXPECT_EQ(Cell(&list, 1, 2), "-");
    // The mask drops the vertical bits, so any vertical alignment passes as long as the text sits
    // right.
    EXPECT_EQ(list.item(0, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Filling selects nothing: without a current row there is no value, which differs from the
    // empty text expected further down.
    EXPECT_FALSE(TradeListTables::CurrentText(&list, 1).has_value());
    list.setCurrentCell(1, 0);
    EXPECT_EQ(TradeListTables::CurrentText(&list, 1).value_or(QStringLiteral("<none>")), "d");
    // takeItem hands the item to the caller, hence the delete. Row 1 stays current, so CurrentText
    // now has a value, the empty text.
    delete list.takeItem(1, 1);
    EXPECT_EQ(TradeListTables::CurrentText(&list, 1).value_or(QStringLiteral("<none>")), "");

    TradeListTables::ShowRows(&list, std::vector<ListedRecord>{{{"e", "f"}}});
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(Cell(&list, 0, 1), "f");
    TradeListTables::ClearRows(&list);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.columnCount(), 3);
}

// A button in a leg's cell names its column; one in no cell is reported or
// passed over as the window asks.
TEST(TradeListTables, CellButtonsFindTheirColumn)
{
    ParamTableStandIn standIn;
    QWidget window;
    auto* param = new QTableWidget(&window);
    param->resize(400, 200);
    ProductHooks::FillParamTable(param, {OptionStructure()});
    window.show();
    const auto buttons = param->cellWidget(0, 1)->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // Starts at -1 so that the 0 expected below proves the call wrote the row.
    int row = -1;
    EXPECT_EQ(TradeListTables::ColumnOfSender(&window, buttons[1], param, NoCell::Report, &row), 1);
    EXPECT_EQ(row, 0);

    QPushButton loose;
    for (const NoCell mode : {NoCell::Report, NoCell::Silent}) {
        ScriptedDialogs dialogs;
        if (mode == NoCell::Report)
            dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        TradeListTables::OpenSenderSchedule(&window, &loose, param, mode);
        TradeListTables::OpenSenderSchedule(&window, nullptr, param, mode);
        // -1 means no schedule was opened, neither for the loose button nor for a null sender.
        EXPECT_EQ(standIn.editorColumn, -1);
        if (mode == NoCell::Report) {
            ASSERT_EQ(dialogs.Seen().size(), 2u);
            EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示:"));
            EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("您未选择有效列"));
        } else {
            EXPECT_TRUE(dialogs.Seen().empty());
        }
    }

    // The button may be gone by the time the question is answered.
    auto* doomed = new QPushButton;
    ScriptedDialogs dialogs;
    // Deletes the button while RemoveSenderColumn is still waiting for its answer, then says Yes.
    // The call must not use the pointer afterwards: the table keeps its 2 columns, and in Silent
    // mode the question stays the only box.
    dialogs.Then([doomed](const Dialogs::Request&) {
        delete doomed;
        Dialogs::Answer answer;
        answer.button = QMessageBox::Yes;
        return answer;
    });
    TradeListTables::RemoveSenderColumn(&window, doomed, param, NoCell::Silent);
    EXPECT_EQ(param->columnCount(), 2);
    EXPECT_EQ(dialogs.Seen().size(), 1u);

    TradeListTables::OpenSenderSchedule(&window, buttons[1], param, NoCell::Silent);
    EXPECT_EQ(standIn.editorColumn, 1);
    EXPECT_TRUE(standIn.editorTableOnly);
}

} // namespace
