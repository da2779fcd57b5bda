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

    on_pushButton_query_clicked();
}

void PanelTradeOTC_Draft::on_pushButton_query_clicked()
{
    TradeListTables::ClearRows(tableWidget_trade);
    const std::vector<QString> numbers = DraftBox::QueryDraftNumbers();
    const QString filter = lineEdit_filter->text().trimmed();
    if (filter.isEmpty()) {
        for (int i = 0; i < static_cast<int>(numbers.size()); ++i)
            AddDraftRow(numbers[static_cast<size_t>(i)], i);
        return;
    }
    for (const QString& number : numbers)
        if (number == filter) {
            AddDraftRow(number, 0);
            return;
        }
    Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("未找到草稿：%1").arg(filter));
}

void PanelTradeOTC_Draft::AddDraftRow(const QString& number, int row)
{
    TradeListTables::InsertTextRow(tableWidget_trade, row, DraftBox::DraftCells(number));
}

void PanelTradeOTC_Draft::on_pushButton_structure_clicked()
{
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
    LoadOptionStructure(number, leg);  // a number without rows shows a leg without parameters
    TradeListTables::ShowLeg(this, tableWidget_param, leg);
}

// A click that reaches the slot from no cell button passes in silence.
void PanelTradeOTC_Draft::on_pushButton_X_clicked()
{
    TradeListTables::RemoveSenderColumn(this, sender(), tableWidget_param, TradeListTables::NoCell::Silent);
}

void PanelTradeOTC_Draft::on_pushButton_O_clicked()
{
    TradeListTables::OpenSenderSchedule(this, sender(), tableWidget_param, TradeListTables::NoCell::Silent);
}
