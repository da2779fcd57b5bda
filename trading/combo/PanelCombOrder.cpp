/*
 * Trades one combination of legs as a unit and shows its total value in a one-row summary table.
 * The monitor button in the base class rebuilds the leg data and calls LegsMonitored; each tick
 * then comes through SigUpdatePrice to SlotUpdatePrice, which reprices the legs before it tests
 * the trigger. A trigger and the order button both end in BuyCombo, which turns the checked rows
 * into orders and submits those that pass the checks.
 */
#include "trading/combo/PanelCombOrder.h"

#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "net/ClientFacade.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/SpeakManager.h"
#include "stores/TickStore.h"
#include "trading/TradingCombos.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/DialogComboOrder.h"
#include "trading/combo/LegTable.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

PanelCombOrder::PanelCombOrder(QWidget* parent)
    : PanelComboBase("PanelCombOrder", parent)
    , threshold(std::numeric_limits<double>::quiet_NaN())
{
    SetupUi();
    BuildContextMenu();
    // A tick emitted on another thread is queued to the panel's thread, so the slot touches the
    // widgets only there.
    connect(this, &PanelCombOrder::SigUpdatePrice, this, &PanelCombOrder::SlotUpdatePrice, Qt::AutoConnection);
}

// Unregisters while the members of this class still exist; the base destructor repeats the call,
// but by then they are gone.
PanelCombOrder::~PanelCombOrder()
{
    StopPrices();
}

void PanelCombOrder::SetupUi()
{
    setWindowTitle(U("组合订单交易"));
    auto* layout = new QVBoxLayout(this);
    comboOperator = new QComboBox(this);
    // The position is the operator code: 0 no choice, 1 for >, 2 for <. SlotUpdatePrice hands
    // currentIndex() to the trigger test, so the order must stay.
    comboOperator->addItems({QString(), QStringLiteral(">"), QStringLiteral("<")});
    // No threshold yet: an empty edit, which never fires.
    editThreshold = new QLineEdit(std::isnan(threshold) ? QString() : QString::number(threshold, 'g', 6), this);
    // Six panels share a dock: the numbers stay readable in a narrow cell.
    editThreshold->setMinimumWidth(80);
    editCount->setMinimumWidth(30);
    editInterval->setMinimumWidth(45);
    layout->addLayout(BuildFirstRow({}, {new QLabel(U("激发:"), this), comboOperator, editThreshold}));
    layout->addLayout(BuildActionRow());

    tableSummary = new QTableWidget(this);
    std::vector<HeaderColumn> columns;
    // WriteSummary, LegsMonitored and SlotUpdatePrice address these columns by number, 0 to 6, so
    // a new one belongs at the end.
    const std::pair<const char*, int> header[] = {{"组合编码", 60}, {"行数", 60},   {"总股数", 60},  {"交易额", 150},
                                                  {"前收盘", 100},  {"涨跌幅", 80}, {"更新时间", 80}};
    for (const auto& c : header)
        AppendHeaderColumn(columns, HeaderColumn{U(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(tableSummary, columns);
    InsertTableRow(tableSummary, 0, Qt::AlignRight);
    tableSummary->item(0, 3)->setFont(QFont(U("黑体"), 16));
    tableSummary->setMaximumHeight(60);
    layout->addWidget(tableSummary);
    layout->addWidget(BuildLegTable());
}

void PanelCombOrder::RegisterPrices()
{
    GUIPriceUpdator* updator = GetPriceUpdator();
    for (int row = 0; row < tableLegs->rowCount(); ++row) {
        const QTableWidgetItem* check = tableLegs->item(row, LegColumns::Check);
        const QTableWidgetItem* code = tableLegs->item(row, LegColumns::Code);
        if (!check || check->checkState() != Qt::Checked || !code)
            continue;
        const INSTRUMENT id = GetInstrumentId(code->text().toLatin1().constData());
        // Listening first: the answer may come before the request returns.
        if (updator)
            updator->Register(id, this);
        SubscribeTick(id);
    }
}

void PanelCombOrder::LoadBasketFile(const QString& path)
{
    std::vector<Order> orders;
    if (ComboFiles::LoadBasketOrders(path, orders))
        FillTable(orders);
}

void PanelCombOrder::WriteSummary()
{
    SetCellText(tableSummary, 0, 0, QString::number(legMap.Code));
    SetCellText(tableSummary, 0, 1, QString::number(legMap.LegCount));
    SetCellText(tableSummary, 0, 2, QString::number(legMap.TotalQuantity));
    SetCellText(tableSummary, 0, 3, FormatThousands(legMap.MarketValue, 2));
    SetCellText(tableSummary, 0, 4, FormatThousands(legMap.BaseValue, 2));
}

void PanelCombOrder::LegsMonitored()
{
    WriteSummary();
    SetCellText(tableSummary, 0, 5, NumberTextOrDash(legMap.ChangeRatio));
}

// Repricing goes first so that the trigger sees a market value with this tick in it. If a row of
// the instrument lacks its quantity cell, the tick ends here, with no trigger test and no summary
// update.
void PanelCombOrder::SlotUpdatePrice(Tick tick)
{
    if (!RepriceLegs(tick))
        return;
    const PackedDateTime now = PackedDateTime::Now();
    if (TriggerDue(tick, now)) {
        const int op = comboOperator->currentIndex();
        const int n = editCount->text().toInt();
        bool number = false;
        double t = editThreshold->text().toDouble(&number);
        if (!number)
            t = std::numeric_limits<double>::quiet_NaN();  // empty or unreadable: never fires
        if (op > 0 && ComboTrigger::Fires(op, n, legMap.MarketValue, t)) {
            // One execution is used up per firing, whatever BuyCombo then sends: 3 becomes 2 even
            // when every leg is held back.
            editCount->setText(QString::number(n - 1));
            BuyCombo(false);
            LOG_INFO("ComboOrder was triggered at MV:%f", legMap.MarketValue);
            // The time was read before the send, so the time spent in its boxes counts towards the
            // interval.
            lastTrigger = now;
            ++executed;
            labelExecuted->setText(QString::number(executed));
            char text[128];
            std::snprintf(text, sizeof text, "组合MktValue:%f %d(1:>,2:<) 阈值:%f", legMap.MarketValue, op, t);
            char line[512];
            std::snprintf(line, sizeof line, "满足激发条件 %s,剩余执行次数%d, %s", text, n - 1,
                          "PanelCombOrder::SlotUpdatePrice");
            LOG_INFO("%s", line);
            SpeakManager::Instance().Speak(ToLocal8(QString::fromUtf8(line)).constData());
            if (n - 1 == 0) {
                std::snprintf(line, sizeof line, "已到达执行次数, %s", "PanelCombOrder::SlotUpdatePrice");
                LOG_INFO("%s", line);
                SpeakManager::Instance().Speak(ToLocal8(QString::fromUtf8(line)).constData());
            }
        }
    }
    SetCellText(tableSummary, 0, 3, FormatThousands(legMap.MarketValue, 2));
    QTableWidgetItem* ratio = tableSummary->item(0, 5);
    if (!ratio) {
        ratio = new QTableWidgetItem();
        tableSummary->setItem(0, 5, ratio);
    }
    PercentText(ratio, legMap.ChangeRatio);
    SetCellText(tableSummary, 0, 6, tick.UpdateTime.TimeString());
}

// Settles the price in three steps: the typed price if it is above 0, else the stored tick's price
// for the row's direction and level, then the row's float on top. With an empty price cell, a
// level price of 10.05 and a float of -0.02 the order goes out at 10.03. The negated test also
// sends a NaN price to the tick.
bool PanelCombOrder::FillOrderFromRow(int row, const Order& templ, Order& order)
{
    StartOrderFromRow(row, templ, order);
    if (!(order.Price > 0)) {
        TickStore* ticks = TickStore::Instance();
        Tick tick;
        if (!ticks || !ticks->Get(order.Instrument, tick)) {
            LOG_CRITICAL("NO price for future:%d", static_cast<int>(order.Instrument));
            return false;
        }
        order.Price = tick.GetPriceForSide(static_cast<int8_t>(order.Direction), RowLevel(row));
    }
    return FinishOrderFromRow(row, order);
}

// A row that fails is reported and skipped, and the other rows go on. The account given here
// reaches only the template; each order takes the account of its own row.
void PanelCombOrder::BuildOrders(int32_t group, int32_t account, int16_t strategy, std::vector<Order>& orders)
{
    for (int row = 0; row < tableLegs->rowCount(); ++row) {
        Order templ;
        if (!LegTemplate(row, group, account, strategy, templ))
            continue;
        Order order;
        if (!FillOrderFromRow(row, templ, order)) {
            Dialogs::Critical(nullptr, QStringLiteral("INVALID order at row:%1").arg(row), FromLocal8(templ.ToText()));
            continue;
        }
        if (ConfirmDerivativeSize(order))
            orders.push_back(order);
    }
}

void PanelCombOrder::BuyCombo(bool useTypedId)
{
    if (sending)
        return;
    int32_t group;
    if (!TakeGroup(useTypedId, group))
        return;
    // Set only once TakeGroup has succeeded, because its early return would leave the flag up and
    // block every later send.
    sending = true;
    std::vector<Order> orders;
    BuildOrders(group, CurrentAccount(), CurrentStrategy(), orders);
    QByteArray sent;
    QStringList held;
    for (Order& order : orders) {
        if (!SettleFlags(order, held))
            continue;
        order.OrderId = NextComboOrderId();
        // The owner learns the order id before the order is submitted, so an early answer can
        // already be matched to this panel.
        if (owner)
            owner->AddOrder(order.OrderId, this);
        SubmitOrder(order);
        sent += order.ToText();
        sent += "||";
    }
    // Still under the sending flag: the box for held legs may stay open while ticks arrive, and
    // they must not trigger another send.
    LogSent(sent, held);
    sending = false;
}

void PanelCombOrder::Closed()
{
    if (owner)
        owner->RemovePanel(this);
}
