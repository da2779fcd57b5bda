/*
 * Shows orders in a table, keeps the rows current and carries out the trader's actions on them.
 * Updates arrive on any thread, are copied from the store and pass to each live view, whose slots
 * change the table on the GUI thread. The map rows ties order ids to row numbers and must change
 * together with the table. Actions collect ids first, take fresh copies from the store and, where
 * an order is to be replaced, go through Replace, which leaves the original working if the new one
 * is refused.
 */
#include "trading/PanelDetailOrder.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickPrices.h"
#include "trading/OrderReplacement.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelTrust.h"
#include "trading/TradingCombos.h"
#include "trading/ViewFormats.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/FitWidths.h"
#include "trading/TableColumns.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Set by SetInstance and not by the constructor, because several views can be open and only one is
// the shared instance.
std::atomic<PanelDetailOrder*> orderViewInstance{nullptr};

// While a trader replaces a hedge line's order (its cancel, then the new one)
// the line decides nothing, so no band order of it goes out between the two.
class LineHold
{
public:
    // Keeps its own copies of account and underlying, so the release in the destructor names the
    // same line as the hold did.
    explicit LineHold(const Order& order) : account(order.Account), underlying(order.HedgeUnderlying) { Tell(true); }
    ~LineHold() { Tell(false); }
    // A copy would release the line a second time, and early.
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;

private:
    void Tell(bool hold) const
    {
        // An underlying of 0 marks an order that belongs to no hedge line, so there is nothing to
        // hold.
        if (underlying == 0)
            return;
        // Both hedge managers are told, as either may run the line; one that is not there is
        // passed over.
        for (int mode : {DispatchTargets::DeskHedge, DispatchTargets::RiskHedge})
            if (HedgeTarget* manager = DispatchTargets::GetHedgeManager(mode))
                manager->HoldLine(account, underlying, hold);
    }
    int32_t account;
    INSTRUMENT underlying;
};

// The view's one refusal of an order that ended, whichever action would
// re-supply it and whenever it ended.
void RefuseEnded()
{
    Dialogs::Critical(nullptr, QStringLiteral("提示"), QStringLiteral("订单已结束，无法补单！"));
}

// Puts fresh in the place of the stored order, as the book takes it: one the
// book would refuse (funds, what may be sold or closed, lot, limits, as well
// as the ticket's digits and step) is told, and the original stays working:
// nothing is cancelled for it and nothing is sent. An original that ended
// since it was read (filled, cancelled) is not replaced either, and said so.
// True when the replacement went on.
bool Replace(const Order& stored, Order& fresh)
{
    // Judges the caller's snapshot. An order that ended after the snapshot gets past this and is
    // caught by the second look at the store below.
    if (!IsWorkingStatus(stored.Status)) {
        RefuseEnded();
        return false;
    }
    QString refused;
    // RestQuantity gives 0 when the rest is under what the board takes, for instance 50 left of a
    // buy in lots of 100. This text names the order and its rest, so it comes before the more
    // general one of ReplacementRefusal.
    if (fresh.Quantity <= 0)
        refused = QStringLiteral("委托%1未成交%2不足一手，未补单").arg(stored.OrderId).arg(stored.Unfilled);
    if (refused.isEmpty())
        refused = ReplacementRefusal(fresh);
    if (refused.isEmpty()) {
        // The braces end the hold as soon as ReplaceOrder returns. Without them the line would
        // stay on hold for as long as the error box below is open.
        LineHold hold(stored);
        refused = ReplaceOrder(stored.OrderId, fresh);
    }
    if (refused.isEmpty())
        return true;
    // Said as such when the original no longer works: there is nothing to keep.
    Order now;
    OrderStore* store = OrderStore::Instance();
    // Asks the store again, as the snapshot cannot tell whether the original has ended meanwhile.
    // The remark that it was not cancelled is added only if it still works.
    const bool works = store && store->CopyOrder(stored.OrderId, now) && IsWorkingStatus(now.Status);
    Dialogs::Critical(nullptr, QStringLiteral("错误"), works ? refused + QStringLiteral("，原委托未撤销") : refused);
    return false;
}

// Tells what the replacements taken left off their originals' rests (empty:
// nothing left off).
void SayLeftOff(QWidget* parent, QStringList leftOff)
{
    // LeftOffText gives an empty string for a rest taken whole; without this step such entries
    // would show as blank lines or open an empty box.
    leftOff.removeAll(QString());
    if (!leftOff.isEmpty())
        Dialogs::Information(parent, QStringLiteral("提示"), leftOff.join(QLatin1Char('\n')));
}

// Every open order view follows the order updates: the trade window's and the
// simulated exchange's alike. Views come and go on the GUI thread; the
// forwarders run on any thread and hold the lock while they reach a view, so
// a view that left the list is never reached again.
std::mutex& ViewsMutex()
{
    // Allocated once and never freed, like the list below, so both outlast any view or forwarder
    // that still runs while the program shuts down.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// Holds plain pointers without owning them. Read or change it only with ViewsMutex held; a view
// adds itself in its constructor and leaves in its destructor.
std::vector<PanelDetailOrder*>& LiveViews()
{
    static auto* const views = new std::vector<PanelDetailOrder*>;
    return *views;
}

void InstallForwarders()
{
    DispatchTargets::OrdersPanel().Install([](Order* stored) {
        // The stored record is rewritten by other threads: send a copy taken
        // under the store's lock.
        OrderStore* store = OrderStore::Instance();
        // Of the record passed in, only the id is read; all the views see comes from this copy. An
        // order the store no longer finds is dropped.
        Order copy;
        if (!store || !store->CopyOrder(stored->OrderId, copy))
            return;
        std::lock_guard<std::mutex> lock(ViewsMutex());
        // A view that is not updating is passed over and the update is not kept for it; its rows
        // catch up at the next update of the same order or at a refresh.
        for (PanelDetailOrder* view : LiveViews())
            if (view->IsUpdating())
                view->UpdateOrder(copy);
    });
    DispatchTargets::OrderErrorsPanel().Install([](TradeError* error) {
        std::lock_guard<std::mutex> lock(ViewsMutex());
        // Errors go to each view, also to one whose updating is stopped.
        for (PanelDetailOrder* view : LiveViews())
            view->UpdateOrderError(error);
    });
}

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
// These three are positions in the constructor's column list and in what OrderRowTexts returns;
// inserting a column before them means changing them as well.
constexpr int kStatusColumn = 7;
constexpr int kUnfilledColumn = 13;
constexpr int kErrorColumn = 15;

// Status bounds of the status box: 全部, 活动, 活动+错单.
constexpr int kBoundAll = 17;
// A view hides orders whose status lies above its bound, so a lower bound shows fewer.
constexpr int kBoundWorking = 10;
constexpr int kBoundWithErrors = 13;

// Compares the status as a signed number, and the bound itself still shows: with 13, status 13
// stays and 14 goes.
bool AboveBound(const Order& order, int bound)
{
    return static_cast<int8_t>(order.Status) > bound;
}

OrderStore* Store()
{
    return OrderStore::Instance();
}

QPushButton* MakeButton(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// Builds the bar and the table, then goes live. Callbacks and connections are made before the view
// enters the shared list, so that an update arriving right after that already finds its slot.
PanelDetailOrder::PanelDetailOrder(bool main, QWidget* parent) : QWidget(parent), mainMode(main)
{
    // Signals that cross threads are queued, and Qt can copy their arguments only if the types are
    // registered. An Order travels by value, an error as a bare pointer.
    qRegisterMetaType<Order>("Order");
    qRegisterMetaType<const TradeError*>("const TradeError*");
    // Has to agree with index 2 chosen for the status box below. That choice is made before the
    // box is connected, so it neither sets the filter nor starts a refresh.
    filter.MaxStatus = kBoundWithErrors;

    comboStatus = new QComboBox();
    comboStatus->addItems({QStringLiteral("全部"), QStringLiteral("活动"), QStringLiteral("活动+错单")});
    comboStatus->setCurrentIndex(2);
    buttonAuto = new ButtonStartStop(QStringLiteral("自动更新"));
    buttonCancel = MakeButton(QStringLiteral("撤单"), "button_cancel");
    buttonSupply = MakeButton(QStringLiteral("补单"), "button_supply");
    auto* buttonSimu = MakeButton(QStringLiteral("全部撮合"), "button_simu_trade");
    auto* buttonManual = MakeButton(QStringLiteral("手工成交"), "button_manual");
    checkCombo = new QCheckBox(QStringLiteral("组合:"));
    editCombo = new QLineEdit();
    checkInstrument = new QCheckBox(QStringLiteral("证券:"));
    editInstrument = new QLineEdit();
    checkAccount = new QCheckBox(QStringLiteral("账号:"));
    comboAccount = new ComboBox_Account();
    comboAccount->setEditable(true);
    comboAccount->setFixedSize(120, 20);
    buttonRefresh = MakeButton(QStringLiteral("筛选"), "button_refresh");
    auto* buttonReset = MakeButton(QStringLiteral("重置选项"), "button_reset");
    editCombo->setMaximumWidth(80);
    editInstrument->setMaximumWidth(100);

    auto* bar = new QHBoxLayout();
    bar->addWidget(comboStatus);
    bar->addWidget(buttonAuto);
    bar->addWidget(buttonCancel);
    bar->addWidget(buttonSupply);
    bar->addWidget(buttonSimu);
    bar->addWidget(buttonManual);
    bar->addStretch();
    bar->addWidget(checkCombo);
    bar->addWidget(editCombo);
    bar->addWidget(checkInstrument);
    bar->addWidget(editInstrument);
    bar->addWidget(checkAccount);
    bar->addWidget(comboAccount);
    bar->addWidget(buttonRefresh);
    bar->addWidget(buttonReset);

    table = new QTableWidget();
    std::vector<HeaderColumn> columns = {
        {QStringLiteral(" "), -1, 20},         {QStringLiteral("账号"), -1, 70},
        {QStringLiteral("策略"), -1, 50},      {QStringLiteral("组合"), -1, 60},
        {QStringLiteral("订单编号"), -1, 70},  {QStringLiteral("证券代码"), -1, 100},
        {QStringLiteral("证券简称"), -1, 160}, {QStringLiteral("状态"), -1, 80},
        {QStringLiteral("买卖"), -1, 35},      {QStringLiteral("开平"), -1, 35},
        {QStringLiteral("投套"), -1, 45},      {QStringLiteral("委托数量"), -1, 65},
        {QStringLiteral("委托价格"), -1, 60},  {QStringLiteral("未成交"), -1, 65},
        {QStringLiteral("委托时间"), -1, 80},  {QStringLiteral("状态信息"), -1, 210},
        {QStringLiteral("柜台编号"), -1, 120}, {QStringLiteral("源"), -1, 40}};
    SetColumnsInOrder(table, columns);
    WidenColumnsToFit(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(table);

    // A secondary view keeps the fill, manual deal and filter controls but loses status choice,
    // cancel and supply. It gets no context menu either, so the order actions are out of reach
    // there.
    if (!mainMode) {
        comboStatus->hide();
        buttonAuto->hide();
        buttonCancel->hide();
        buttonSupply->hide();
    }

    connect(comboStatus, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelDetailOrder::on_comboBox_status_currentIndexChanged);
    connect(buttonCancel, &QPushButton::clicked, this, &PanelDetailOrder::on_pushButton_cancel_clicked);
    connect(buttonSupply, &QPushButton::clicked, this, &PanelDetailOrder::on_button_supply_clicked);
    connect(buttonSimu, &QPushButton::clicked, this, &PanelDetailOrder::on_button_simu_trade_clicked);
    connect(buttonManual, &QPushButton::clicked, this, &PanelDetailOrder::on_button_manual_clicked);
    connect(checkCombo, &QCheckBox::clicked, this, &PanelDetailOrder::on_check_combo_clicked);
    connect(checkInstrument, &QCheckBox::clicked, this, &PanelDetailOrder::on_check_instrument_clicked);
    connect(checkAccount, &QCheckBox::clicked, this, &PanelDetailOrder::on_check_account_clicked);
    connect(comboAccount, &QComboBox::currentTextChanged, this, &PanelDetailOrder::on_account_textChanged);
    connect(editCombo, &QLineEdit::editingFinished, this, &PanelDetailOrder::on_combo_editingfinished);
    connect(editInstrument, &QLineEdit::editingFinished, this, &PanelDetailOrder::on_instrument_editingfinished);
    connect(buttonRefresh, &QPushButton::clicked, this, &PanelDetailOrder::on_pushButton_refresh_clicked);
    connect(buttonReset, &QPushButton::clicked, this, &PanelDetailOrder::on_pushButton_reset_clicked);
    if (!connect(this, &PanelDetailOrder::SigUpdateOrder, this, &PanelDetailOrder::SlotUpdateOrder))
        std::puts("SlotUpdateOrder is NOT connected!");
    connect(this, &PanelDetailOrder::SigUpdateOrderError, this, &PanelDetailOrder::SlotUpdateOrderError);

    buttonAuto->SetCallback(ButtonStartStop::Start, [this] {
        updating.store(true);
        return true;
    });
    buttonAuto->SetCallback(ButtonStartStop::Stop, [this] {
        updating.store(false);
        return true;
    });
    // A click made by code, which is why both callbacks have to be set above it.
    buttonAuto->on_clicked();

    if (mainMode)
        BuildMenu();

    bool first = false;
    {
        std::lock_guard<std::mutex> lock(ViewsMutex());
        LiveViews().push_back(this);
        // Decided under the lock, so that of two views only the one that found the list empty
        // installs the forwarders.
        first = LiveViews().size() == 1;
    }
    // Done after the lock is released, for the same reason as the clearing in the destructor: a
    // running forwarder holds the hook's lock while it waits for the list's.
    if (first)
        InstallForwarders();
    // The trade window is built on first use: orders already in the store (a
    // same-day restart brings the day's back at login) show at once. After the
    // registration above, so none falls between the two.
    if (mainMode)
        on_pushButton_refresh_clicked();
}

PanelDetailOrder::~PanelDetailOrder()
{
    // A local copy, because compare_exchange_strong writes the current value into it on a
    // mismatch. The shared pointer is cleared only if it still names this view.
    PanelDetailOrder* self = this;
    orderViewInstance.compare_exchange_strong(self, nullptr);
    bool last = false;
    {
        // Waits for a forwarder that is just going through the list; once this block ends none can
        // reach the view. Signals already queued for it are discarded by Qt when the object goes.
        std::lock_guard<std::mutex> lock(ViewsMutex());
        std::vector<PanelDetailOrder*>& views = LiveViews();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
        last = views.empty();
    }
    // Outside the list's lock: a forwarder under way holds the hook's lock
    // and waits for the list's.
    if (last) {
        DispatchTargets::OrdersPanel().Clear();
        DispatchTargets::OrderErrorsPanel().Clear();
    }
    // The menu was made without a parent, so nothing else deletes it. It is null for a view that
    // is not the main one.
    delete menu;
}

void PanelDetailOrder::SetInstance(PanelDetailOrder* view)
{
    orderViewInstance.store(view);
}

PanelDetailOrder* PanelDetailOrder::Instance()
{
    return orderViewInstance.load();
}

// Fills the menu of the main view. Its order actions work on highlighted rows, while the buttons
// of the bar work on ticked ones.
void PanelDetailOrder::BuildMenu()
{
    menu = new QMenu();
    auto add = [this](const QString& text, void (PanelDetailOrder::*slot)()) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("全选"), &PanelDetailOrder::on_action_select_all_clicked);
    add(QStringLiteral("清除"), &PanelDetailOrder::on_action_unselect_all_clicked);
    add(QStringLiteral("撤单"), &PanelDetailOrder::on_action_cancel_clicked);
    add(QStringLiteral("补单"), &PanelDetailOrder::on_action_supply_clicked);
    add(QStringLiteral("立刻补单"), &PanelDetailOrder::on_action_quick_supply_clicked);
    add(QStringLiteral("再来一次"), &PanelDetailOrder::on_action_order_again_clicked);
    add(QStringLiteral("平变开"), &PanelDetailOrder::on_action_close2open_clicked);
    menu->addSeparator();
    add(QStringLiteral("改价补单"), &PanelDetailOrder::on_action_modify_price_clicked);
    add(QStringLiteral("改单"), &PanelDetailOrder::on_action_modify_order_clicked);
    menu->addSeparator();
    add(QStringLiteral("同合约"), &PanelDetailOrder::on_action_same_instrument_clicked);
    add(QStringLiteral("同组合"), &PanelDetailOrder::on_action_same_combo_clicked);
    add(QStringLiteral("同组合同合约"), &PanelDetailOrder::on_action_same_combo_instrument_clicked);
}

// ---- rows --------------------------------------------------------------------

void PanelDetailOrder::ShowError(int row, const QString& text)
{
    QTableWidgetItem* item = table->item(row, kErrorColumn);
    if (!item)
        return;
    item->setText(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setBackground(Qt::red);
    WidenColumnsToFitRow(table, row);
}

// Each look sets both text and background colour, because a row moves from one look to another and
// would otherwise keep part of the old one.
void PanelDetailOrder::ShowUnfilled(int row, const Order& order)
{
    QTableWidgetItem* item = table->item(row, kUnfilledColumn);
    if (!item)
        return;
    switch (UnfilledLookOf(order)) {
    case UnfilledLook::Plain:
        item->setForeground(Qt::black);
        item->setBackground(Qt::white);
        break;
    case UnfilledLook::CancelPending:
        item->setForeground(Qt::black);
        item->setBackground(Qt::lightGray);
        break;
    case UnfilledLook::Working:
        item->setForeground(Qt::red);
        item->setBackground(Qt::yellow);
        break;
    }
}

// Adds the row at the end and enters it in rows, so the existing row numbers stay valid. An error,
// if given, is shown at once in its column.
void PanelDetailOrder::AppendOrderRow(const Order& order, const TradeError* error)
{
    const int row = table->rowCount();
    InsertTableRow(table, row, kRight);
    const QStringList texts = OrderRowTexts(order);
    // Column 0 belongs to the check box and the error column to ShowError; column 16 gets no text
    // here.
    for (int column = 1; column < texts.size(); ++column)
        if (column != kErrorColumn && column != 16)
            table->item(row, column)->setText(texts[column]);
    table->item(row, 0)->setText(QString());  // the check box alone
    table->item(row, 0)->setCheckState(Qt::Unchecked);
    ShowUnfilled(row, order);
    if (error)
        ShowError(row, FieldText(error->ErrorText));
    else
        table->item(row, kErrorColumn)->setBackground(Qt::white);
    // The only place where an id enters the map. Anything that reorders the table without updating
    // it, such as sorting, would send later updates to the wrong rows.
    rows.insert(order.OrderId, row);
    WidenColumnsToFitRow(table, row);
}

// Reads the id back from the cell's text, so that column must hold the bare number. Gives -1 when
// the row has no such cell.
ORDER_ID PanelDetailOrder::OrderIdOfRow(int row) const
{
    const QTableWidgetItem* item = table->item(row, kIdColumn);
    return item ? item->text().toLongLong() : -1;
}

// Turns rows into ids before any action starts. An action may open a box, during which updates
// still arrive and can remove rows, so row numbers would shift while ids stay right.
std::vector<ORDER_ID> PanelDetailOrder::CheckedIds() const
{
    std::vector<int> checked;
    GetCheckedRows(table, 0, checked);
    std::vector<ORDER_ID> ids;
    for (int row : checked)
        ids.push_back(OrderIdOfRow(row));
    return ids;
}

std::vector<ORDER_ID> PanelDetailOrder::SelectedIds() const
{
    std::vector<int> selected;
    GetSelectedRows(table, selected, true);
    std::vector<ORDER_ID> ids;
    for (int row : selected)
        ids.push_back(OrderIdOfRow(row));
    return ids;
}

// Brings one order up to date, with three outcomes: a status above the bound removes its row, an
// order not yet listed gets a new row, and a listed one has its changing cells rewritten. An order
// outside the filter is ignored, even if its row is still listed.
void PanelDetailOrder::SlotUpdateOrder(Order order)
{
    // The day's book holds every user's orders of the workstation.
    if (!order.MatchesFilter(filter) || !IsOwnAccount(order.Account))
        return;
    auto found = rows.find(order.OrderId);
    if (AboveBound(order, filter.MaxStatus)) {
        if (found == rows.end())
            return;
        const int row = found.value();
        rows.erase(found);
        table->removeRow(row);
        // The rows below the removed one move up, so their entries follow: with row 2 gone, an
        // order at row 4 is now at 3. Skipping this would make later updates write into a
        // neighbour's row.
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it.value() > row)
                --it.value();
        return;
    }
    if (found == rows.end()) {
        // An order refused at once arrives invalid, its reason already stored.
        OrderEntryCopy entry;
        // Only an invalid order is looked up for a reason. The pointer passed on refers to the
        // local entry, which lives until the row is built.
        const bool hasError = order.Status == OS_Invalid && Store() && Store()->CopyEntry(order.OrderId, entry)
            && entry.hasError;
        AppendOrderRow(order, hasError ? &entry.error : nullptr);
        table->scrollToBottom();
        return;
    }
    const int row = found.value();
    const QStringList texts = OrderRowTexts(order);
    // Only status and unfilled quantity are rewritten; the other cells keep what they showed when
    // the row was added.
    table->item(row, kStatusColumn)->setText(texts[kStatusColumn]);
    table->item(row, kUnfilledColumn)->setText(texts[kUnfilledColumn]);
    WidenColumnsToFitRow(table, row);
    ShowUnfilled(row, order);
    OrderEntryCopy entry;
    if (order.Status == OS_Invalid && Store() && Store()->CopyEntry(order.OrderId, entry) && entry.hasError)
        ShowError(row, FieldText(entry.error.ErrorText));
}

// Takes just the order id from the error and reads the text from the store. An order without a row
// is skipped; should it arrive later as invalid, SlotUpdateOrder finds the stored reason then.
void PanelDetailOrder::SlotUpdateOrderError(const TradeError* error)
{
    if (!error)
        return;
    // The store's copy is rewritten by later rejections: read it under its lock.
    OrderEntryCopy entry;
    const ORDER_ID id = error->OrderId;
    auto found = rows.constFind(id);
    if (found == rows.constEnd())
        return;
    if (Store() && Store()->CopyEntry(id, entry) && entry.hasError)
        ShowError(found.value(), FieldText(entry.error.ErrorText));
}

// Rebuilds the table from the store under the current filter. Ticks and selection are lost, so
// callers collect their ids beforehand.
void PanelDetailOrder::on_pushButton_refresh_clicked()
{
    // Table and map are emptied together, also when there is no store, so no id is left pointing
    // at a row that is gone.
    table->setRowCount(0);
    rows.clear();
    OrderStore* store = Store();
    if (!store)
        return;
    std::vector<Order> orders;
    store->QueryOrderCopies(orders, filter);
    for (const Order& order : orders) {
        if (order.Account <= 0 || !IsOwnAccount(order.Account))
            continue;
        OrderEntryCopy entry;
        // Shows a stored error whatever the order's status, whereas a live update shows one only
        // for an invalid order.
        const bool hasError = store->CopyEntry(order.OrderId, entry) && entry.hasError;
        AppendOrderRow(order, hasError ? &entry.error : nullptr);
    }
}

void PanelDetailOrder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // needs no reload. The main view has already loaded itself in its constructor.
    if (!mainMode && !event->spontaneous())
        on_pushButton_refresh_clicked();
}

// Maps the chosen entry to a status bound and reloads, since rows hidden under the old bound can
// only come back from the store.
void PanelDetailOrder::on_comboBox_status_currentIndexChanged(int index)
{
    if (index == 0) {
        filter.MaxStatus = kBoundAll;
    } else if (index == 1) {
        Dialogs::Critical(this, QStringLiteral("请注意:"),
                          QStringLiteral("不显示错单是很危险的,应仅用于对比订单信息!"));
        filter.MaxStatus = kBoundWorking;
    } else {
        filter.MaxStatus = kBoundWithErrors;
    }
    on_pushButton_refresh_clicked();
}

// ---- filters -----------------------------------------------------------------

void PanelDetailOrder::on_check_account_clicked()
{
    // Emptied first, so the set holds at most the one account now in the box and nothing once the
    // tick is off. Like the two filters below, this reloads nothing: live updates obey it at once,
    // but the listed rows stay until 筛选 is pressed.
    filter.Accounts.clear();
    if (checkAccount->isChecked())
        filter.Accounts.insert(comboAccount->currentText().trimmed().toInt());
}

void PanelDetailOrder::on_account_textChanged(const QString&)
{
    // Runs at each change of the text, so a ticked filter follows the typing; text that is no
    // number counts as account 0.
    on_check_account_clicked();
}

void PanelDetailOrder::on_check_combo_clicked()
{
    filter.GroupIds.clear();
    if (checkCombo->isChecked())
        filter.GroupIds.insert(editCombo->text().trimmed().toInt());
}

void PanelDetailOrder::on_combo_editingfinished()
{
    // The group, like the instrument, is taken over when editing ends and not at each keystroke.
    on_check_combo_clicked();
}

void PanelDetailOrder::on_check_instrument_clicked()
{
    filter.Instruments.clear();
    // The filter compares ids, so the typed code is turned into one first.
    if (checkInstrument->isChecked())
        filter.Instruments.insert(GetInstrumentId(editInstrument->text().trimmed().toLatin1().constData()));
}

void PanelDetailOrder::on_instrument_editingfinished()
{
    on_check_instrument_clicked();
}

void PanelDetailOrder::on_pushButton_reset_clicked()
{
    // The check boxes are wired to clicked, which setChecked does not emit, so clearing them
    // leaves the filter as it was. That is why it is replaced as a whole at the end.
    checkAccount->setChecked(false);
    checkCombo->setChecked(false);
    checkInstrument->setChecked(false);
    comboStatus->setCurrentIndex(2);
    comboAccount->setEditText(QString());
    editInstrument->clear();
    editCombo->clear();
    // The bound the status box shows ("活动+错单").
    filter = OrderFilter();
    filter.MaxStatus = kBoundWithErrors;
}

// ---- local fill --------------------------------------------------------------

void PanelDetailOrder::on_button_simu_trade_clicked()
{
    // Taken before the refresh below clears the ticks, and used again at the end to tell whether
    // anything was ticked at all.
    const std::vector<ORDER_ID> ticked = CheckedIds();
    QStringList refused;
    for (ORDER_ID id : ticked) {
        Order order;
        if (!Store() || !Store()->CopyOrder(id, order)) {
            Dialogs::Critical(this, QStringLiteral("无法模拟撮合"), QStringLiteral("未找到订单%1的信息.").arg(id));
            continue;
        }
        // Orders with a status from OS_InternalReject upwards are passed over without a message,
        // as there is nothing left in them to fill.
        if (order.Status >= OS_InternalReject)
            continue;
        // An empty reason means the fill was made; otherwise the order goes on the list shown
        // after the loop.
        const QString why = MockOrderSuccess(order);
        if (!why.isEmpty())
            refused << QStringLiteral("订单%1：%2").arg(id).arg(why);
    }
    on_pushButton_refresh_clicked();
    // Said once for the click: the orders left working, each with its reason
    // (the first few of a long list; the rest share a closed market's).
    constexpr int kReasonsShown = 10;
    if (refused.size() > kReasonsShown) {
        // Counted before the list is cut: with 13 refusals, 10 are shown and the last line speaks
        // of 3 more.
        const int more = refused.size() - kReasonsShown;
        refused = refused.mid(0, kReasonsShown);
        refused << QStringLiteral("……另有%1笔订单未撮合").arg(more);
    }
    if (!refused.isEmpty())
        Dialogs::Warning(this, QStringLiteral("未撮合"), refused.join(QLatin1Char('\n')));
    // The fill works on ticked rows only; a click with none would otherwise look dead.
    if (ticked.empty())
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("请先勾选要撮合的订单。"));
}

// ---- actions -----------------------------------------------------------------

void PanelDetailOrder::on_button_manual_clicked()
{
    // Guarded: a change of user deletes it.
    static QPointer<PanelDeal_Manual> dialog;
    // The static pointer is shared by all views, so they open the same dialog. QPointer turns null
    // when it is deleted, and the next click builds a new one.
    if (!dialog)
        dialog = static_cast<PanelDeal_Manual*>(KeepUntilUserChanges(new PanelDeal_Manual()));
    dialog->show();
    dialog->raise();
}

void PanelDetailOrder::on_pushButton_cancel_clicked()
{
    // The ids also decide the hint below: it appears only when nothing was ticked, and its wording
    // depends on whether rows are highlighted instead.
    const std::vector<ORDER_ID> ticked = CheckedIds();
    for (ORDER_ID id : ticked)
        CancelOrder(id);
    // The button cancels ticked rows only; a highlighted row alone would
    // otherwise look cancelled when nothing went.
    if (ticked.empty())
        Dialogs::Information(this, QStringLiteral("提示："),
                             SelectedIds().empty()
                                 ? QStringLiteral("请先勾选要撤单的订单。")
                                 : QStringLiteral("请先勾选要撤单的订单（第一列），或在选中行上用右键菜单“撤单”。"));
}

void PanelDetailOrder::on_button_supply_clicked()
{
    for (ORDER_ID id : CheckedIds())
        SupplyOrder(id);
}

void PanelDetailOrder::on_action_select_all_clicked()
{
    table->selectAll();
}

void PanelDetailOrder::on_action_unselect_all_clicked()
{
    table->clearSelection();
}

void PanelDetailOrder::on_action_cancel_clicked()
{
    for (ORDER_ID id : SelectedIds())
        CancelOrder(id);
}

void PanelDetailOrder::on_action_supply_clicked()
{
    for (ORDER_ID id : SelectedIds())
        SupplyOrder(id);
}

// Takes a snapshot of the stored order and prepares a new one with its parameters. The caller then
// sets what should differ. On false the store does not know the id and fresh is left untouched.
bool PanelDetailOrder::ResendFrom(ORDER_ID id, Order& stored, Order& fresh) const
{
    if (!Store() || !Store()->CopyOrder(id, stored))
        return false;
    fresh = Order();
    fresh.CopyParamsFrom(stored);
    return true;
}

// Replaces each selected order with one at the current counter price. An order without a valid
// price, or one that has ended, is told and skipped, and the loop goes on with the next.
void PanelDetailOrder::on_action_quick_supply_clicked()
{
    QStringList leftOff;
    for (ORDER_ID id : SelectedIds()) {
        Order stored;
        Order fresh;
        if (!ResendFrom(id, stored, fresh)) {
            CancelOrder(id);
            continue;
        }
        if (!IsWorkingStatus(stored.Status)) {
            RefuseEnded();
            continue;
        }
        const double price = CounterPriceOf(static_cast<int8_t>(stored.Direction), stored.Instrument);
        // NaN needs its own test, because comparing it with 0 is false and would let it through.
        if (std::isnan(price) || price <= 0.0) {
            // Cancelling without a replacement would only lose the order.
            Dialogs::Critical(nullptr, QStringLiteral("错误"), QStringLiteral("无有效对手价，未补单！"));
            continue;
        }
        // stored holds the order as it is now: the cancel empties its unfilled part.
        fresh.Quantity = RestQuantity(stored);
        fresh.SourceOrderId = stored.OrderId;
        fresh.Price = price;
        // Only replacements that went through add to the list, so refused ones are not also
        // reported as partly supplied. The notes appear in one box after the loop.
        if (Replace(stored, fresh))
            leftOff << LeftOffText(stored, fresh.Quantity);
    }
    SayLeftOff(this, leftOff);
}

void PanelDetailOrder::on_action_order_again_clicked()
{
    for (ORDER_ID id : SelectedIds()) {
        Order stored;
        Order fresh;
        if (!ResendFrom(id, stored, fresh))
            continue;
        // Another order beside the first, not in its place: the trader's own.
        fresh.HedgeUnderlying = 0;
        // Cleared together with the underlying above, so the repeated order is not counted as sent
        // by a hedge line.
        fresh.HedgeSentBy = HO_Unknown;
        // Sent directly and not through Replace: the first order stays as it is, and one that has
        // already ended can be repeated too.
        SubmitOrder(fresh);
    }
}

// Replaces each selected order with an opening one for its unfilled rest. Ended orders are not
// tested here, since Replace refuses them itself.
void PanelDetailOrder::on_action_close2open_clicked()
{
    QStringList leftOff;
    for (ORDER_ID id : SelectedIds()) {
        Order stored;
        Order fresh;
        const bool known = ResendFrom(id, stored, fresh);
        if (!known) {
            CancelOrder(id);
            continue;
        }
        fresh.Offset = OF_Open;
        // Worked out from the snapshot, while the original is still on the book; once it is
        // cancelled there would be no unfilled part to read.
        fresh.Quantity = RestQuantity(stored);
        if (Replace(stored, fresh))
            leftOff << LeftOffText(stored, fresh.Quantity);
    }
    SayLeftOff(this, leftOff);
}

// Asks for a price and replaces the first selected order at it. The store is read twice, before
// the question to offer the old price and after it for the quantity to send.
void PanelDetailOrder::on_action_modify_price_clicked()
{
    const std::vector<ORDER_ID> ids = SelectedIds();
    if (ids.empty())
        return;
    if (ids.size() > 1)
        Dialogs::Information(this, QStringLiteral("注意:"), QStringLiteral("选择了多行，仅第一行会被操作"));
    Order stored;
    Order fresh;
    if (!ResendFrom(ids.front(), stored, fresh))
        return;
    // Tested here although Replace tests it as well, so that the trader is not asked for a price
    // that could not be used.
    if (!IsWorkingStatus(stored.Status)) {
        RefuseEnded();
        return;
    }
    bool ok = false;
    const QString text = Dialogs::GetText(this, QStringLiteral("改价补单"), QStringLiteral("自定义价格"),
                                          QLineEdit::Normal, QString::number(stored.Price, 'g', 6), &ok);
    if (!ok)
        return;
    bool number = false;
    const double price = text.trimmed().toDouble(&number);
    if (!number || !(price > 0.0)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), QStringLiteral("未输入自定义价格！"));
        return;
    }
    // The order as it is after the question: it may have filled further,
    // or ended, while the price was typed.
    if (!ResendFrom(ids.front(), stored, fresh))
        return;
    fresh.Price = price;
    fresh.Quantity = RestQuantity(stored);
    // The note is built from fresh.Quantity, the size that was sent, and appears only if the
    // replacement was taken.
    if (Replace(stored, fresh))
        SayLeftOff(this, {LeftOffText(stored, fresh.Quantity)});
}

void PanelDetailOrder::on_action_modify_order_clicked()
{
    // Goes by the current row, the one with the focus, and not by ticks or selection, because the
    // ticket holds a single order.
    const int row = table->currentRow();
    if (row < 0)
        return;
    Order stored;
    if (!Store() || !Store()->CopyOrder(OrderIdOfRow(row), stored))
        return;
    PanelTrust* ticket = PanelTrust::Instance();
    // The ticket gets a copy to edit; nothing is cancelled or sent from here.
    ticket->SetOrder(stored);
    ticket->show();
    ticket->raise();
}

void PanelDetailOrder::on_action_same_instrument_clicked()
{
    Dialogs::Information(this, QStringLiteral("PanelDetailOrder::on_action_same_instrument_clicked"),
                         QStringLiteral("@todo 功能待实现:") + QStringLiteral("全部该合约订单"));
}

void PanelDetailOrder::on_action_same_combo_clicked()
{
    Dialogs::Information(this, QStringLiteral("PanelDetailOrder::on_action_same_combo_clicked"),
                         QStringLiteral("@todo 功能待实现:") + QStringLiteral("同组全部订单"));
}

void PanelDetailOrder::on_action_same_combo_instrument_clicked()
{
    Dialogs::Information(this, QStringLiteral("PanelDetailOrder::on_action_same_combo_instrument_clicked"),
                         QStringLiteral("@todo 功能待实现:") + QStringLiteral("同组该合约全部订单"));
}

void PanelDetailOrder::contextMenuEvent(QContextMenuEvent* event)
{
    // A view without a menu ignores the click. popup returns at once, and the chosen action runs
    // later through its connection.
    if (menu)
        menu->popup(event->globalPos());
}
