/*
 * Lists fills as table rows, first those already in the order store, then new ones as they arrive.
 * A new fill passes from the installed hook through UpdateTrade and SigUpdateTrade to
 * SlotUpdateTrade, and both sources end in AppendTrade, which keeps only the user's own accounts.
 * The signal lets a fill reported on another thread be added on the panel's own.
 */
#include "trading/PanelDeal.h"

#include "net/DispatchTargets.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "trading/ViewFormats.h"
#include "trading/TableColumns.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QVBoxLayout>

#include <atomic>
#include <vector>

namespace {
std::atomic<PanelDeal*> dealInstance{nullptr};
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
} // namespace

PanelDeal::PanelDeal(QWidget* parent) : QWidget(parent)
{
    // A queued signal needs its argument type registered by this name. Only the pointer is queued,
    // so the record must still exist when the slot runs.
    qRegisterMetaType<const Trade*>("const Trade*");
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowTitle(QStringLiteral("成交列表"));
    resize(950, 800);
    table = new ExportTableWidget();
    std::vector<HeaderColumn> columns = {
        {QStringLiteral("账号"), -1, 70},     {QStringLiteral("策略"), -1, 50},
        {QStringLiteral("组合"), -1, 60},     {QStringLiteral("成交编号"), -1, 80},
        {QStringLiteral("证券代码"), -1, 100}, {QStringLiteral("证券简称"), -1, 160},
        {QStringLiteral("订单编号"), -1, 70}, {QStringLiteral("买卖"), -1, 35},
        {QStringLiteral("开平"), -1, 35},     {QStringLiteral("投套"), -1, 35},
        {QStringLiteral("成交数量"), -1, 65}, {QStringLiteral("成交价格"), -1, 60},
        {QStringLiteral("成交时间"), -1, 80}, {QStringLiteral("柜台成交编号"), -1, 100}};
    SetColumnsInOrder(table, columns);
    WidenColumnsToFit(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    connect(this, &PanelDeal::SigUpdateTrade, this, &PanelDeal::SlotUpdateTrade);

    if (OrderStore* store = OrderStore::Instance()) {
        std::vector<const Trade*> trades;
        store->GetTrades(trades);
        for (const Trade* trade : trades)
            AppendTrade(*trade, false);
    }
    dealInstance.store(this);
    DispatchTargets::DealsPanel().Install([this](Trade* trade) { UpdateTrade(this, trade); });
}

PanelDeal::~PanelDeal()
{
    PanelDeal* self = this;
    // Clears the hook only while this panel is still the current one; a panel built later has
    // installed its own, which must survive this one's end.
    if (dealInstance.compare_exchange_strong(self, nullptr))
        DispatchTargets::DealsPanel().Clear();
}

void PanelDeal::UpdateTrade(PanelDeal* panel, const Trade* trade)
{
    if (panel)
        emit panel->SigUpdateTrade(trade);
}

PanelDeal* PanelDeal::Instance()
{
    return dealInstance.load();
}

void PanelDeal::SlotUpdateTrade(const Trade* trade)
{
    if (trade && trade->CancelFlag != '1')
        AppendTrade(*trade, true);
}

void PanelDeal::AppendTrade(const Trade& trade, bool live)
{
    // The day's book holds every user's fills of the workstation.
    if (!IsOwnAccount(trade.Account))
        return;
    const int row = table->rowCount();
    InsertTableRow(table, row, kRight);
    if (live)
        SetRowAlignment(table, row, 1, 10, kRight);
    const QStringList texts = TradeRowTexts(trade);
    // The texts follow the column order of the constructor and may not outnumber the columns,
    // since item() returns null past the last one.
    for (int column = 0; column < texts.size(); ++column)
        table->item(row, column)->setText(texts[column]);
    WidenColumnsToFitRow(table, row);
}
