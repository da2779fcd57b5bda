/*
 * Lists the option drafts and shows the parameters of a chosen one. A query first gets the draft
 * numbers, narrows them to the filter if one is typed, reads the cells of each draft and only then
 * fills the list. The structure button and a double click both take the number from the current
 * row and pass it to ShowStructure, which loads the leg into the parameter table. The layout,
 * headers and cell buttons come from TradeListTables, which the list of booked trades uses as
 * well.
 */
#include "products/PanelTradeOTC_Draft.h"

#include "foundation/DialogSeam.h"
#include "pricing/params/OptionStructure.h"
#include "products/DraftBox.h"
#include "products/TradeListTables.h"
#include "ui/widgets/TableWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

PanelTradeOTC_Draft::PanelTradeOTC_Draft() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外期权草稿箱"));
    resize(1500, 700);

    lineEdit_filter = new QLineEdit;
    lineEdit_filter->setMaximumWidth(130);
    auto* query = new QPushButton(QStringLiteral("查询"));
    auto* structure = new QPushButton(QStringLiteral("结构"));
    connect(query, &QPushButton::clicked, this, &PanelTradeOTC_Draft::on_pushButton_query_clicked);
    connect(structure, &QPushButton::clicked, this, &PanelTradeOTC_Draft::on_pushButton_structure_clicked);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("定价编号")));
    bar->addWidget(lineEdit_filter);
    bar->addWidget(query);
    bar->addStretch();
    bar->addWidget(structure);

    tableWidget_trade = new ExportTableWidget;
    TradeListTables::SetTradeTableHeader(tableWidget_trade, true);
    // The draft box shows fewer columns than the list of booked trades.
    for (int hidden : {1, 2, 3, 4, 7, 9, 12})
        tableWidget_trade->hideColumn(hidden);
    connect(tableWidget_trade, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeOTC_Draft::on_tableWidget_trade_cellDoubleClicked);

    tableWidget_param = new ExportTableWidget;
    TradeListTables::SetParamTableHeader(tableWidget_param);

    auto* list = new QVBoxLayout;
    list->addWidget(tableWidget_trade);
    TradeListTables::LayOutPage(this, bar, list, tableWidget_param);

    // Runs last, because the query reads the filter field and fills the table created above.
    on_pushButton_query_clicked();
}

void PanelTradeOTC_Draft::on_pushButton_query_clicked()
{
    // Cleared before anything is read, so when the filter finds no draft the list is left empty
    // rather than showing the previous result.
    TradeListTables::ClearRows(tableWidget_trade);
    bool whole = false;
    std::vector<QString> numbers = DraftBox::QueryDraftNumbers(&whole);
    if (!whole) {
        TradeListTables::ShowReadFailed(tableWidget_trade);
        return;
    }
    const QString filter = lineEdit_filter->text().trimmed();
    if (!filter.isEmpty()) {
        // The filter must equal a whole number, apart from blanks around it. With drafts A1 and
        // A12, typing A1 leaves just A1, while typing A gives the error message.
        const bool found = std::find(numbers.begin(), numbers.end(), filter) != numbers.end();
        if (!found) {
            Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("未找到草稿：%1").arg(filter));
            return;
        }
        numbers = {filter};
    }
    // Every row read before any is shown: a failed read is no draft without terms.
    std::vector<std::array<QString, DraftBox::kColumnCount>> rows;
    for (const QString& number : numbers) {
        // The same flag is used for each draft and tested straight after its read, so a failure at
        // the third of five drafts ends the query with none of the five listed.
        rows.push_back(DraftBox::DraftCells(number, &whole));
        if (!whole) {
            TradeListTables::ShowReadFailed(tableWidget_trade);
            return;
        }
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        TradeListTables::InsertTextRow(tableWidget_trade, i, rows[static_cast<size_t>(i)]);
}


void PanelTradeOTC_Draft::on_pushButton_structure_clicked()
{
    // Empty when no row is selected, which is kept apart from a number that has no stored
    // structure.
    const std::optional<QString> number = TradeListTables::CurrentText(tableWidget_trade, DraftBox::kNumberColumn);
    if (!number) {
        Dialogs::Information(this, QStringLiteral("请注意："), QStringLiteral("未选中期权草稿"));
        return;
    }
    ShowStructure(*number);
}

void PanelTradeOTC_Draft::on_tableWidget_trade_cellDoubleClicked(int, int)
{
    on_pushButton_structure_clicked();
}

void PanelTradeOTC_Draft::ShowStructure(const QString& number)
{
    OptionStructure leg;
    // Starts true, so a failed load counts as unreadable only if LoadOptionStructure sets it to
    // false.
    bool read = true;
    // A number without rows shows a leg without parameters; one whose rows
    // could not be read is said, the leg shown before kept.
    if (!LoadOptionStructure(number, leg, &read) && !read) {
        Dialogs::Information(this, QStringLiteral("错误："), QStringLiteral("期权结构读取失败：") + number);
        return;
    }
    TradeListTables::ShowLeg(this, tableWidget_param, leg);
}

// A click that reaches the slot from no cell button passes in silence.
void PanelTradeOTC_Draft::on_pushButton_X_clicked()
{
    // sender() is a protected member of QObject and is valid only while the slot runs, so it is
    // fetched here and handed to the shared helper.
    TradeListTables::RemoveSenderColumn(this, sender(), tableWidget_param, TradeListTables::NoCell::Silent);
}

void PanelTradeOTC_Draft::on_pushButton_O_clicked()
{
    TradeListTables::OpenSenderSchedule(this, sender(), tableWidget_param, TradeListTables::NoCell::Silent);
}
