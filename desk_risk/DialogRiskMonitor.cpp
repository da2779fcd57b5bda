/*
 * Shows the accounts with their total assets and up to five holdings each on the left, and the
 * holdings of one account on the right. Button, timer and a renewed show all lead to
 * on_pushButton_refresh_clicked, which has RiskMonitorStore recalculate, rebuilds the left table
 * and then opens its first row through the double-click slot. That slot reads the account number
 * back from the left table, so the left table must be filled first. The store holds the figures;
 * the dialog keeps just its widgets and the refresh helper.
 */
#include "desk_risk/DialogRiskMonitor.h"

#include "desk_risk/DeskRiskFormats.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "pricing/evaluation/RiskMonitorStore.h"
#include "stores/SecuInfoManager.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The accounts are read once per run; accounts added later are not picked up.
bool accountsLoaded = false;

// Does not widen the columns: that is done after each fill, when the cell texts are known.
void SetHeader(QTableWidget* table, std::initializer_list<std::pair<const char*, int>> columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& column : columns)
        AppendHeaderColumn(HeaderColumn{QString::fromUtf8(column.first), -1, static_cast<int16_t>(column.second)},
                           header);
    SetTableHeader(table, header);
}

// clearContents leaves the header in place, where clear would remove it too. With the row count at
// 0 the callers can insert again from row 0.
void ResetRows(QTableWidget* table)
{
    table->clearContents();
    table->setRowCount(0);
}

// Red above 25 %, yellow above 20 %, else white.
void ShareColour(QTableWidgetItem* item, double share)
{
    SetItemColorByThreshold(item, share, 0.2, 0.25);
}

} // namespace

DialogRiskMonitor::DialogRiskMonitor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("账户持仓风险监控"));
    resize(1600, 800);
    SetupUi();
}

void DialogRiskMonitor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // While a timer id is held, a further show event changes nothing.
    if (refresh.Id() != -1)
        return;
    // Figures left from before a hide are stale by now.
    if (refresh.Shown())
        on_pushButton_refresh_clicked();
    LOG_INFO("Timer of refresh monitor is started!");
}

void DialogRiskMonitor::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    refresh.Hidden(this);
}

QString DialogRiskMonitor::HoldingText(const Holding& holding)
{
    return DeskRisk::HoldingCellText(QString::fromLatin1(GetSecuCodeText(holding.instrument)), holding.netQuantity,
                                     holding.value, holding.share);
}

void DialogRiskMonitor::SetupUi()
{
    buttonRefresh = new QPushButton(QStringLiteral("刷新"), this);
    connect(buttonRefresh, &QPushButton::clicked, this, &DialogRiskMonitor::on_pushButton_refresh_clicked);
    auto* top = new QHBoxLayout;
    top->addWidget(buttonRefresh);
    // The expanding spacer takes up the spare width and so keeps the button at the left.
    top->addItem(new QSpacerItem(500, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));

    tableAccounts = new ExportTableWidget(this);
    SetHeader(tableAccounts, {{"产品名称", 80}, {"交易账号", 60}, {"总资产", 100}, {"占比第一", 120},
                              {"占比第二", 120}, {"占比第三", 120}, {"占比第四", 120}, {"占比第五", 120}});
    tableAccounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableAccounts->setSelectionMode(QAbstractItemView::SingleSelection);

    tableHoldings = new ExportTableWidget(this);
    SetHeader(tableHoldings, {{"交易账号", 60}, {"证券代码", 60}, {"证券简称", 160}, {"持仓数量", 80},
                              {"持仓市值", 80}, {"持仓占比", 80}});
    tableHoldings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableHoldings->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableHoldings->setSelectionMode(QAbstractItemView::SingleSelection);
    tableHoldings->setMaximumWidth(600);

    // Both tables show the holdings of the account table's row of that number.
    connect(tableAccounts, &QTableWidget::cellDoubleClicked, this, &DialogRiskMonitor::on_tableWidget_cellDoubleClicked);
    connect(tableHoldings, &QTableWidget::cellDoubleClicked, this, &DialogRiskMonitor::on_tableWidget_cellDoubleClicked);

    auto* tables = new QHBoxLayout;
    tables->addWidget(tableAccounts);
    tables->addWidget(tableHoldings);
    // Built on the dialog, this layout becomes its top-level one and takes over the two inner
    // layouts, which were created without a parent.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tables);
}

void DialogRiskMonitor::on_pushButton_refresh_clicked()
{
    RiskMonitorStore& store = RiskMonitorStore::Instance();
    // The flag is shared by all dialogs of the process, so a second one does not load the accounts
    // again.
    if (!accountsLoaded) {
        store.LoadAccounts();
        accountsLoaded = true;
    }
    // Must come before CollectRows, so that the collected rows carry the new figures.
    store.Recalculate();
    std::vector<MonitorRow> rows;
    store.CollectRows(rows);

    ResetRows(tableAccounts);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const MonitorRow& data = rows[i];
        InsertTableRow(tableAccounts, row, Qt::AlignLeft);
        tableAccounts->setRowHeight(row, 80);
        SetCellText(tableAccounts, row, 0, data.name);
        SetCellText(tableAccounts, row, 1, QString::number(data.account));
        SetCellText(tableAccounts, row, 2, FormatThousands(data.total, 2));
        for (int k = 0; k < 5; ++k) {
            // Slot 0 goes to column 3 (占比第一) and slot 4 to column 7. An account with fewer than
            // five holdings has null slots, whose cells stay as InsertTableRow made them. The
            // pointers are borrowed and not kept beyond this call.
            const Holding* holding = data.holdings[k];
            if (!holding)
                continue;
            ShareColour(tableAccounts->item(row, 3 + k), holding->share);
            SetCellText(tableAccounts, row, 3 + k, HoldingText(*holding));
        }
        // Taller where the fonts need more for the four lines of a holding.
        tableAccounts->resizeRowToContents(row);
        // resizeRowToContents can also shrink the row, hence the lower bound: contents needing 64
        // leave it at 80, contents needing 96 keep 96.
        tableAccounts->setRowHeight(row, std::max(80, tableAccounts->rowHeight(row)));
    }
    // Names such as "复制对冲二号" would wrap in the width drawn for them.
    WidenColumnsToFit(tableAccounts);
    // Each refresh, timer ticks included, brings the right table back to the first account,
    // whichever one was open.
    if (!rows.empty())
        on_tableWidget_cellDoubleClicked(0, 0);
}

void DialogRiskMonitor::on_tableWidget_cellDoubleClicked(int row, int)
{
    // The row may come from the holdings table, which can be longer than the account table: row 12
    // there with four accounts ends here.
    if (row < 0 || row >= tableAccounts->rowCount())
        return;
    QTableWidgetItem* accountItem = tableAccounts->item(row, 1);
    if (!accountItem)
        return;
    std::vector<Holding*> holdings;
    // Column 1 must stay a plain number as the refresh writes it: with a thousands separator,
    // toInt would give 0 and the wrong account would be asked for. The holdings remain the store's
    // and are not deleted here.
    RiskMonitorStore::Instance().GetAccountHoldings(accountItem->text().toInt(), holdings);
    ResetRows(tableHoldings);
    for (size_t i = 0; i < holdings.size(); ++i) {
        const int line = static_cast<int>(i);
        const Holding& holding = *holdings[i];
        InsertTableRow(tableHoldings, line, Qt::AlignRight);
        SetCellText(tableHoldings, line, 0, QString::number(holding.account));
        SetCellText(tableHoldings, line, 1, QString::fromLatin1(GetSecuCodeText(holding.instrument)));
        SetCellText(tableHoldings, line, 2, FromLocal8(GetSecuNameOrInvalid(holding.instrument)));
        SetCellText(tableHoldings, line, 3, FormatThousands(holding.netQuantity, 2));
        SetCellText(tableHoldings, line, 4, FormatAmountCn(holding.value));
        ShareColour(tableHoldings->item(line, 5), holding.share);
        SetCellText(tableHoldings, line, 5, DeskRisk::ShareText(holding.share));
    }
    WidenColumnsToFit(tableHoldings);
}

void DialogRiskMonitor::timerEvent(QTimerEvent* event)
{
    // Ticks of other timers of this dialog are ignored.
    if (event->timerId() != refresh.Id())
        return;
    LOG_INFO("Refresh monitor is triggered!");
    on_pushButton_refresh_clicked();
}
