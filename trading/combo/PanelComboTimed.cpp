/*
 * Sends a multi-leg combination in timed slices. SlotUpdatePrice takes each tick, reprices the
 * legs, asks whether a send is due, lowers the count in editCount and calls BuyCombo with
 * triggered set. BuyCombo walks the leg table, cuts each leg into a slice, has FillOrderFromRow
 * price it and submits what passes. A clocked send works from startCount and sentOfRow, while a
 * manual one divides by the count shown. RunningChanged resets both members when a run starts.
 */
#include "trading/combo/PanelComboTimed.h"

#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "net/ClientFacade.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "stores/SpeakManager.h"
#include "stores/TickStore.h"
#include "trading/TradingCombos.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/LegTable.h"
#include "ui/widgets/TableUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Shares and fund units go in lots of 100; futures and options in whole contracts.
bool TradesInLots(INSTRUMENT id)
{
    SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* security = manager ? manager->Find(id) : nullptr;
    return security && (security->SecurityClass == SECU_STOCK || security->SecurityClass == SECU_FUND);
}

} // namespace

PanelComboTimed::PanelComboTimed(QWidget* parent)
    : PanelComboBase("PanelComboTimed", parent)
{
    SetupUi();
    // With AutoConnection a signal emitted on another thread is queued, so the slot and its widget
    // access run on the panel's own thread.
    connect(this, &PanelComboTimed::SigUpdatePrice, this, &PanelComboTimed::SlotUpdatePrice, Qt::AutoConnection);
}

PanelComboTimed::~PanelComboTimed()
{
    StopPrices();
}

void PanelComboTimed::SetupUi()
{
    setWindowTitle(U("分时组合交易"));
    setMinimumSize(1000, 500);
    auto* layout = new QVBoxLayout(this);
    auto* account2 = new QPushButton(this);
    account2->setStyleSheet(QStringLiteral("background:blue"));
    account2->setMaximumWidth(15);
    account2->hide();
    connect(account2, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_account2_clicked);
    layout->addLayout(BuildFirstRow({account2}, {}));
    layout->addLayout(BuildActionRow());
    layout->addWidget(BuildLegTable());
    BuildContextMenu();
}

void PanelComboTimed::RunningChanged()
{
    // The slices of this run divide by the count it started with.
    if (running) {
        // An empty or non-numeric text gives 0; SlotUpdatePrice then takes the first positive
        // count it finds as startCount.
        startCount = editCount->text().toInt();
        sentOfRow.clear();
    }
}

void PanelComboTimed::on_pushButton_account2_clicked()
{
    const int32_t account = comboAccount->CurrentAccount();
    for (int row = 0; row < tableLegs->rowCount(); ++row)
        SetCellText(tableLegs, row, LegColumns::Account, QString::number(account + row % 10));
}

void PanelComboTimed::SlotUpdatePrice(Tick tick)
{
    if (!RepriceLegs(tick))
        return;
    const PackedDateTime now = PackedDateTime::Now();
    if (!TriggerDue(tick, now))
        return;
    const int n = editCount->text().toInt();
    if (n <= 0)
        return;
    if (startCount <= 0)
        startCount = n;  // a count entered after the start
    // Lowered before BuyCombo, which reads the field again and takes a shown 0 as the last slice.
    // With a count of 3 the three sends see 2, 1 and 0.
    editCount->setText(QString::number(n - 1));
    BuyCombo(false, true);
    LOG_INFO("ComboOrder was triggered at MV:%f", legMap.MarketValue);
    // The time was taken before the send, so the next interval is measured from the trigger and
    // not from the end of BuyCombo.
    lastTrigger = now;
    ++executed;
    labelExecuted->setText(QString::number(executed));
    if (n - 1 == 0) {
        char line[256];
        std::snprintf(line, sizeof line, "已到达执行次数, %s", "PanelComboTimed::SlotUpdatePrice");
        LOG_INFO("%s", line);
        SpeakManager::Instance().Speak(ToLocal8(QString::fromUtf8(line)).constData());
    }
}

bool PanelComboTimed::FillOrderFromRow(int row, const Order& templ, Order& order)
{
    StartOrderFromRow(row, templ, order);
    TickStore* ticks = TickStore::Instance();
    Tick tick;
    if (!ticks || !ticks->Get(order.Instrument, tick)) {
        LOG_CRITICAL("NO price for future:%d", static_cast<int>(order.Instrument));
        return false;
    }
    const int8_t level = RowLevel(row);
    if (order.Price > 0) {
        // A typed price is a limit: held back while the market is beyond it.
        const double market = tick.GetPriceAtLevel(level);
        // NaN compares false with everything, so without its own test a missing market price would
        // pass as within the limit. A buy limited to 10.00 is held at 10.02 and goes at 10.00; a
        // sell limited to 10.00 is held at 9.98.
        if (std::isnan(market) || (order.Direction == Side_Buy && market > order.Price)
            || (order.Direction == Side_Sell && market < order.Price))
            return false;
    } else {
        order.Price = tick.GetPriceForSide(static_cast<int8_t>(order.Direction), level);
    }
    return FinishOrderFromRow(row, order);
}

void PanelComboTimed::BuyCombo(bool useTypedId, bool triggered)
{
    if (sending)
        return;
    int32_t group;
    if (!TakeGroup(useTypedId, group))
        return;
    // Stays set until the loop and the log are done, so a nested call returns at once instead of
    // sending the legs twice.
    sending = true;
    const int32_t account = CurrentAccount();
    const int16_t strategy = CurrentStrategy();
    const int32_t shown = editCount->text().toInt();
    const bool last = triggered && shown == 0;
    QByteArray sent;
    QStringList held;
    for (int row = 0; row < tableLegs->rowCount(); ++row) {
        Order templ;
        if (!LegTemplate(row, group, account, strategy, templ))
            continue;
        const int32_t whole = templ.Quantity;
        const bool lots = TradesInLots(templ.Instrument);
        // For a row that has sent nothing yet, operator[] creates the entry with 0.
        templ.Quantity = triggered ? ComboTrigger::TimedSlice(whole, startCount, sentOfRow[row], last, lots)
                                   : ComboTrigger::SliceOf(whole, shown, lots);
        if (templ.Quantity <= 0)
            continue;  // nothing of this leg in this slice
        Order order;
        if (!FillOrderFromRow(row, templ, order) || !ConfirmDerivativeSize(order) || !SettleFlags(order, held))
            continue;
        order.OrderId = NextComboOrderId();
        SubmitOrder(order);
        // Only submitted quantity counts. It is read from order after the checks above, and a leg
        // that one of them skips adds nothing.
        if (triggered)
            sentOfRow[row] += order.Quantity;
        sent += order.ToText();
        sent += "||";
    }
    LogSent(sent, held);
    sending = false;
}
