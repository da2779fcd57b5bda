#include "products/PanelTradeOTC_Simple.h"

#include "foundation/DialogSeam.h"
#include "pricing/params/OptionStructure.h"
#include "products/CloseOut.h"
#include "products/PanelInputTermination.h"
#include "products/ProductHooks.h"
#include "products/TradeListQuery.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

namespace {

const char* kHeaderStyle = "QHeaderView::section {background-color: lightblue;}";

void StyleTable(QTableWidget* table, std::vector<HeaderColumn>& columns)
{
    SetTableHeader(table, columns);
    table->horizontalHeader()->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QPushButton* Button(const char* text, QObject* receiver, void (PanelTradeOTC_Simple::*slot)())
{
    auto* button = new QPushButton(QString::fromUtf8(text));
    QObject::connect(button, &QPushButton::clicked, static_cast<PanelTradeOTC_Simple*>(receiver), slot);
    return button;
}

} // namespace

PanelTradeOTC_Simple::PanelTradeOTC_Simple() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外交易列表"));
    resize(1750, 1000);
    BuildForm();
    on_pushButton_query_clicked();
    connectX = ConnectButtonToX;
    connectO = ConnectButtonToO;
}

void PanelTradeOTC_Simple::BuildForm()
{
    tableWidget_trade = new ExportTableWidget;
    tableWidget_termination = new ExportTableWidget;
    tableWidget_param = new ExportTableWidget;
    comboBox_importBook = CreateBookAccountCombo(true, 0);
    comboBox_importBook->setEditable(true);
    comboBox_importBook->setMaximumWidth(80);
    comboBox_importBook->setMinimumWidth(60);
    comboBox_book = CreateBookAccountCombo(true, 0);
    comboBox_book->setEditable(true);
    comboBox_book->setMinimumWidth(80);
    lineEdit_tradeFilter = new QLineEdit;
    lineEdit_tradeFilter->setMaximumWidth(100);
    comboBox_counterparty = CreateMatchComboBox(true);
    comboBox_counterparty->setMinimumWidth(80);

    auto* imports = new QGroupBox(QStringLiteral("场外期权成交批量导入："));
    imports->setMaximumWidth(360);
    auto* importRow = new QHBoxLayout(imports);
    importRow->addWidget(Button("香草", this, &PanelTradeOTC_Simple::on_pushButton_vanilla_clicked));
    importRow->addWidget(Button("雪球/凤凰", this, &PanelTradeOTC_Simple::on_pushButton_snowball_clicked));
    importRow->addWidget(new QLabel(QStringLiteral("簿记账号")));
    importRow->addWidget(comboBox_importBook);
    importRow->addWidget(Button("列式数据", this, &PanelTradeOTC_Simple::on_pushButton_column_clicked));

    auto* bar = new QHBoxLayout;
    bar->addWidget(imports);
    bar->addSpacerItem(new QSpacerItem(50, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    bar->addWidget(new QLabel(QStringLiteral("簿记账号")));
    bar->addWidget(comboBox_book);
    bar->addWidget(new QLabel(QStringLiteral("成交编号")));
    bar->addWidget(lineEdit_tradeFilter);
    bar->addWidget(new QLabel(QStringLiteral("交易执行方")));
    bar->addWidget(comboBox_counterparty);
    bar->addWidget(Button("刷新", this, &PanelTradeOTC_Simple::on_pushButton_query_clicked));
    bar->addSpacerItem(new QSpacerItem(50, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(Button("操作", this, &PanelTradeOTC_Simple::on_pushButton_terminate_clicked));
    bar->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(Button("结构", this, &PanelTradeOTC_Simple::on_pushButton_structure_clicked));

    SetTradeTableHeader(tableWidget_trade, false);
    BuildTerminationTable();
    SetParamTableHeader(tableWidget_param);
    tableWidget_param->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget_param->setMaximumWidth(350);
    connect(tableWidget_trade, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeOTC_Simple::on_tableWidget_trade_cellDoubleClicked);

    auto* lists = new QVBoxLayout;
    lists->addWidget(tableWidget_trade, 3);
    lists->addWidget(tableWidget_termination, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(lists);
    body->addWidget(tableWidget_param);
    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addLayout(body);
}

void PanelTradeOTC_Simple::SetTradeTableHeader(QTableWidget* table, bool pricingNumber)
{
    const struct
    {
        const char* title;
        int width;
    } columns[] = {{"部门", 70},         {"簿记账号", 80},   {"簿记状态", 60},       {"交易对手方编号", 120},
                   {"执行部门", 80},     {"交易员", 80},     {"成交编号", 100},      {"成交\n类别", 50},
                   {"成交状态", 80},     {"达成日", 80},     {"起始日", 80},         {"到期日", 80},
                   {"终止日", 80},       {"标的代码", 80},   {"结构名称", 80},       {"期初价格", 80},
                   {"名义本金", 120},    {"成交\n波动率", 60}};
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.title), -1, static_cast<int16_t>(c.width)}, header);
    if (pricingNumber)
        header[6].Title = QStringLiteral("定价编号");
    StyleTable(table, header);
    table->hideColumn(0);
    table->hideColumn(8);
}

void PanelTradeOTC_Simple::SetParamTableHeader(QTableWidget* table)
{
    std::vector<HeaderColumn> header;
    AppendHeaderColumn({QStringLiteral("参数名称"), -1, 150}, header);
    AppendHeaderColumn({QStringLiteral("参数值"), -1, 150}, header);
    StyleTable(table, header);
}

void PanelTradeOTC_Simple::BuildTerminationTable()
{
    const struct
    {
        const char* title;
        int width;
    } columns[] = {{"结算编号", 120},     {"交易状态", 80},     {"终止方式", 80}, {"终止日期", 80},
                   {"终止标的价格", 100}, {"终止名义本金", 100}, {"终止波动率", 100}};
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.title), -1, static_cast<int16_t>(c.width)}, header);
    StyleTable(tableWidget_termination, header);
}

void PanelTradeOTC_Simple::on_pushButton_query_clicked()
{
    const std::vector<TradeListRow> rows = QueryTradeList(comboBox_book->currentText(), lineEdit_tradeFilter->text(),
                                                          comboBox_counterparty->currentText());
    tableWidget_trade->clearContents();
    tableWidget_trade->setRowCount(0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        InsertTableRow(tableWidget_trade, i, Qt::AlignRight);
        for (int c = 0; c < static_cast<int>(rows[i].cells.size()); ++c)
            tableWidget_trade->item(i, c)->setText(rows[i].cells[c]);
    }
}

void PanelTradeOTC_Simple::on_pushButton_structure_clicked()
{
    const int row = tableWidget_trade->currentRow();
    if (row < 0) {
        Dialogs::Information(this, QStringLiteral("请注意："), QStringLiteral("未选中期权成交"));
        return;
    }
    const QTableWidgetItem* item = tableWidget_trade->item(row, 6);
    const QString tradeId = item ? item->text() : QString();
    ShowStructure(tradeId);
    ShowTerminations(tradeId);
}

void PanelTradeOTC_Simple::on_tableWidget_trade_cellDoubleClicked(int, int)
{
    on_pushButton_structure_clicked();
}

void PanelTradeOTC_Simple::ShowStructure(const QString& tradeId)
{
    OptionStructure leg;
    if (!LoadOptionStructure(tradeId, leg)) {
        Dialogs::Information(this, QStringLiteral("错误："), QStringLiteral("未找到期权结构：") + tradeId);
        return;
    }
    auto x = connectX;
    auto o = connectO;
    ProductHooks::FillParamTable(
        tableWidget_param, {leg}, [this, x](QPushButton* b) { x(this, b); },
        [this, o](QPushButton* b) { o(this, b); });
}

void PanelTradeOTC_Simple::ShowTerminations(const QString& tradeId)
{
    tableWidget_termination->clearContents();
    tableWidget_termination->setRowCount(0);
    const std::vector<TerminationListRow> rows = QueryTerminationList(tradeId);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        InsertTableRow(tableWidget_termination, i, Qt::AlignRight);
        for (int c = 0; c < static_cast<int>(rows[i].cells.size()); ++c)
            tableWidget_termination->item(i, c)->setText(rows[i].cells[c]);
    }
}

int PanelTradeOTC_Simple::ColumnOfSender(int* row)
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (cell) {
        const QModelIndex index = tableWidget_param->indexAt(cell->frameGeometry().topLeft());
        if (index.isValid() && index.column() >= 0 && index.column() < tableWidget_param->columnCount()) {
            if (row)
                *row = index.row();
            return index.column();
        }
    }
    Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("您未选择有效列"));
    return -1;
}

void PanelTradeOTC_Simple::on_pushButton_X_clicked()
{
    if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("是否删除当前列？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const int column = ColumnOfSender();
    if (column >= 0)
        tableWidget_param->removeColumn(column);
}

void PanelTradeOTC_Simple::on_pushButton_O_clicked()
{
    const int column = ColumnOfSender();
    if (column >= 0)
        ProductHooks::OpenObservationEditor(tableWidget_param, column, true);
}

void PanelTradeOTC_Simple::on_pushButton_terminate_clicked()
{
    const int row = tableWidget_trade->currentRow();
    if (row < 0) {
        Dialogs::Warning(this, windowTitle(), QStringLiteral("未选中要操作的记录。"));
        return;
    }
    const QTableWidgetItem* item = tableWidget_trade->item(row, 6);
    const QString tradeId = item ? item->text() : QString();
    const QString refusal = CloseOutWindowRefusal(tradeId);
    if (!refusal.isEmpty()) {
        Dialogs::Warning(this, windowTitle(), refusal);
        return;
    }
    PanelInputTermination* window = PanelInputTermination::Instance();
    window->SetTrade(tradeId);
    window->show();
    window->raise();
}
