#include "products/PanelTradeOTC_Draft.h"

#include "foundation/DialogSeam.h"
#include "pricing/params/OptionStructure.h"
#include "products/DraftBox.h"
#include "products/ProductHooks.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

void StyleTable(QTableWidget* table, std::vector<HeaderColumn>& columns)
{
    SetTableHeader(table, columns);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

} // namespace

PanelTradeOTC_Draft::PanelTradeOTC_Draft() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外期权草稿箱"));
    resize(1500, 700);
    BuildForm();
    on_pushButton_query_clicked();
    connectX = [this](QPushButton* button) { ConnectButtonToX(this, button); };
    connectO = [this](QPushButton* button) { ConnectButtonToO(this, button); };
}

void PanelTradeOTC_Draft::BuildForm()
{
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
    const struct
    {
        const char* title;
        int width;
    } columns[] = {{"部门", 70},       {"簿记账号", 80}, {"簿记状态", 60}, {"交易对手方编号", 120},
                   {"执行部门", 80},   {"交易员", 80},   {"定价编号", 100}, {"成交\n类别", 50},
                   {"成交状态", 80},   {"达成日", 80},   {"起始日", 80},   {"到期日", 80},
                   {"终止日", 80},     {"标的代码", 80}, {"结构名称", 80}, {"期初价格", 80},
                   {"名义本金", 120},  {"成交\n波动率", 60}};
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.title), -1, static_cast<std::int16_t>(c.width)}, header);
    StyleTable(tableWidget_trade, header);
    for (int hidden : {0, 1, 2, 3, 4, 7, 8, 9, 12})
        tableWidget_trade->hideColumn(hidden);
    connect(tableWidget_trade, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeOTC_Draft::on_tableWidget_trade_cellDoubleClicked);

    tableWidget_param = new ExportTableWidget;
    std::vector<HeaderColumn> paramHeader;
    AppendHeaderColumn({QStringLiteral("参数名称"), -1, 150}, paramHeader);
    AppendHeaderColumn({QStringLiteral("参数值"), -1, 150}, paramHeader);
    StyleTable(tableWidget_param, paramHeader);
    tableWidget_param->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget_param->setMaximumWidth(350);

    auto* body = new QHBoxLayout;
    body->addWidget(tableWidget_trade);
    body->addWidget(tableWidget_param);
    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addLayout(body);
}

void PanelTradeOTC_Draft::on_pushButton_query_clicked()
{
    tableWidget_trade->clearContents();
    tableWidget_trade->setRowCount(0);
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
    InsertTableRow(tableWidget_trade, row, Qt::AlignRight);
    const auto cells = DraftBox::DraftCells(number);
    for (int c = 0; c < DraftBox::kColumnCount; ++c)
        tableWidget_trade->item(row, c)->setText(cells[static_cast<size_t>(c)]);
}

void PanelTradeOTC_Draft::on_pushButton_structure_clicked()
{
    const int row = tableWidget_trade->currentRow();
    if (row < 0) {
        Dialogs::Information(this, QStringLiteral("请注意："), QStringLiteral("未选中期权草稿"));
        return;
    }
    const QTableWidgetItem* item = tableWidget_trade->item(row, DraftBox::kNumberColumn);
    ShowStructure(item ? item->text() : QString());
}

void PanelTradeOTC_Draft::on_tableWidget_trade_cellDoubleClicked(int, int)
{
    on_pushButton_structure_clicked();
}

void PanelTradeOTC_Draft::ShowStructure(const QString& number)
{
    OptionStructure leg;
    LoadOptionStructure(number, leg);  // a number without rows shows a leg without parameters
    ProductHooks::FillParamTable(tableWidget_param, {leg}, connectX, connectO);
}

int PanelTradeOTC_Draft::ColumnOfSender(int* row)
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (!cell)
        return -1;
    const QModelIndex index = tableWidget_param->indexAt(cell->frameGeometry().topLeft());
    if (index.isValid() && index.column() >= 0 && index.column() < tableWidget_param->columnCount()) {
        if (row)
            *row = index.row();
        return index.column();
    }
    Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("您未选择有效列"));
    return -1;
}

void PanelTradeOTC_Draft::on_pushButton_X_clicked()
{
    if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("是否删除当前列？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const int column = ColumnOfSender();
    if (column >= 0)
        tableWidget_param->removeColumn(column);
}

void PanelTradeOTC_Draft::on_pushButton_O_clicked()
{
    const int column = ColumnOfSender();
    if (column >= 0)
        ProductHooks::OpenObservationEditor(tableWidget_param, column, true);
}
