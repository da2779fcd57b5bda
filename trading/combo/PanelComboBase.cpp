/*
 * Provides the widgets, slots and order checks that combination panels build on. The constructor
 * makes the header fields; a derived class then has to call the Build functions, which create the
 * status line, the legs table and the menu that the slots use without a null check. Pressing
 * monitor maps instruments to rows and resets the combination's value, and RepriceLegs uses both
 * for each tick. For a send, LegTemplate, StartOrderFromRow and FinishOrderFromRow turn a row into
 * an order in that sequence, and ConfirmDerivativeSize and SettleFlags decide whether it may go
 * out.
 */
#include "trading/combo/PanelComboBase.h"

#include "app/DataDirs.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/TenorSchedule.h"
#include "net/ClientFacade.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/TickStore.h"
#include "trading/TradingCombos.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/LegTable.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cmath>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The sequence is the one CollectLegs expects, not that of the table: Name is column 10 but stands
// fourth.
const std::vector<int> kCollectColumns = {LegColumns::Check, LegColumns::Code,      LegColumns::Quantity,
                                          LegColumns::Name,  LegColumns::Direction, LegColumns::Level};

// Null when the cell holds no widget or one that is not a combo box.
QComboBox* CellCombo(QTableWidget* table, int row, int column)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

// "-" and empty read as 0.
double CellNumber(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().remove(QLatin1Char(',')).toDouble() : 0.0;
}

} // namespace

// The name is kept as a pointer and used up to the destructor's log line, so it must outlive the
// panel, as a string literal does. lastTrigger starts at the current time, so the first trigger
// waits a full interval from the panel's creation.
PanelComboBase::PanelComboBase(const char* name, QWidget* parent)
    : PanelPrice_Base(parent)
    , logName(name)
    , lastTrigger(PackedDateTime::Now())
{
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    comboStrategy = new ComboBox_Strategy(this);
    comboStrategy->clear();
    comboAccount = new ComboBox_Account(this);
    checkTypedId = new QCheckBox(U("自定义组合号："), this);
    CapWidthToFit(checkTypedId, 80);
    editGroup = new QLineEdit(QStringLiteral("1"), this);
    editGroup->setMaximumWidth(50);
    editCount = new QLineEdit(QStringLiteral("0"), this);
    editInterval = new QLineEdit(QStringLiteral("1000"), this);
    labelExecuted = new QLabel(QStringLiteral("0"), this);
    buttonStart = new QPushButton(U("启动"), this);
    buttonStart->setMaximumWidth(50);
    connect(buttonStart, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_start_clicked);
    connect(comboAccount, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelComboBase::comboBox_account_IndexChanged);
    // A rejection may be signalled from another thread; the slot still runs on the panel's own
    // thread, where it can change the start button.
    connect(this, &PanelComboBase::SigUpdateOrderRejected, this, &PanelComboBase::SlotUpdateOrderRejected,
            Qt::AutoConnection);
}

PanelComboBase::~PanelComboBase()
{
    StopPrices();
    LOG_INFO("%s: %p is destroyed.", logName, static_cast<void*>(this));
    // The menu is also a child of the panel. Deleting it here takes it out of the child list, so
    // QWidget does not delete it a second time.
    delete contextMenu;
}

// Runs more than once in a panel's life, on closing and again in the destructors, so it has to
// stay repeatable.
void PanelComboBase::StopPrices()
{
    // Never left registered: the updater may deliver on another thread.
    active = false;
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->UnregisterAll(this);
}

// Places the member widgets made in the constructor, so it is meant to be called once per panel.
// The returned layout has no parent; the caller adds it to the panel's layout, which then owns it.
QHBoxLayout* PanelComboBase::BuildFirstRow(std::initializer_list<QWidget*> afterAccountButton,
                                           std::initializer_list<QWidget*> beforeCount)
{
    auto* row = new QHBoxLayout();
    auto* spacer = new QLabel(this);
    spacer->setMaximumWidth(210);
    auto* accountButton = new QPushButton(this);
    accountButton->setStyleSheet(QStringLiteral("background:red"));
    accountButton->setMaximumWidth(15);
    connect(accountButton, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_account1_clicked);
    row->addWidget(new QLabel(U("策略："), this));
    row->addWidget(comboStrategy);
    row->addWidget(new QLabel(U("账号："), this));
    row->addWidget(comboAccount);
    row->addWidget(spacer);
    row->addWidget(accountButton);
    for (QWidget* w : afterAccountButton)
        row->addWidget(w);
    row->addWidget(checkTypedId);
    row->addWidget(editGroup);
    for (QWidget* w : beforeCount)
        row->addWidget(w);
    row->addWidget(new QLabel(U("执行次数:"), this));
    row->addWidget(editCount);
    row->addWidget(new QLabel(U("间隔(毫秒):"), this));
    row->addWidget(editInterval);
    row->addWidget(new QLabel(U("已执行:"), this));
    row->addWidget(labelExecuted);
    row->addWidget(buttonStart);
    return row;
}

// Creates editStatus, which RepriceLegs and the acknowledge slot use unchecked, so a panel has to
// call this before it takes ticks.
QHBoxLayout* PanelComboBase::BuildActionRow()
{
    auto* row = new QHBoxLayout();
    QPushButton* add = new QPushButton(U("增加"), this);
    QPushButton* remove = new QPushButton(U("删除"), this);
    QPushButton* reverse = new QPushButton(U("翻转"), this);
    auto* hint = new QLabel(U("提示:"), this);
    CapWidthToFit(hint, 30);
    editStatus = new QLineEdit(this);
    editStatus->setReadOnly(true);
    editStatus->setStyleSheet(QStringLiteral("background-color:lightgray"));
    editStatus->setMinimumWidth(250);
    // Kept so that the acknowledge button can undo the red that RepriceLegs sets.
    savedStatusStyle = editStatus->styleSheet();
    QPushButton* acknowledge = new QPushButton(U("已阅"), this);
    QPushButton* order = new QPushButton(U("执行"), this);
    QPushButton* monitor = new QPushButton(U("开始监控"), this);
    QPushButton* close = new QPushButton(U("关闭"), this);
    close->setMaximumWidth(50);
    close->hide();
    // The elements are of different pointer types, so the list type is spelled out; it could not
    // be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{add, remove, reverse, hint, editStatus, acknowledge, order,
                                                      monitor, close})
        row->addWidget(w);
    connect(add, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_add_clicked);
    connect(remove, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_remove_clicked);
    connect(reverse, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_reverse_clicked);
    connect(acknowledge, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_status_clicked);
    connect(order, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_order_clicked);
    connect(monitor, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_monitor_clicked);
    connect(close, &QPushButton::clicked, this, &PanelComboBase::on_pushButton_close_clicked);
    return row;
}

MultiTableWidget* PanelComboBase::BuildLegTable()
{
    tableLegs = CreateLegTable();
    // The table is created without a parent. This makes the panel its owner, even before the
    // caller puts it into a layout.
    tableLegs->setParent(this);
    return tableLegs;
}

void PanelComboBase::BuildContextMenu()
{
    contextMenu = new QMenu(this);
    contextMenu->addAction(U("增加"), this, &PanelComboBase::on_pushButton_add_clicked);
    contextMenu->addAction(U("删除"), this, &PanelComboBase::on_pushButton_remove_clicked);
    contextMenu->addAction(U("全选"), this, &PanelComboBase::on_pushButton_SelectAll_clicked);
    contextMenu->addAction(U("取消选择"), this, &PanelComboBase::on_pushButton_UnSelectAll_clicked);
    contextMenu->addAction(U("加载账户持仓..."), this, &PanelComboBase::on_pushButton_load_account_clicked);
    contextMenu->addAction(U("加载证券数量文件..."), this, &PanelComboBase::on_pushButton_load_secu_volume_clicked);
    contextMenu->addAction(U("导出为证券数量文件"), this, &PanelComboBase::on_pushButton_save_file_clicked);
    contextMenu->addAction(U("翻转"), this, &PanelComboBase::on_pushButton_reverse_clicked);
    contextMenu->addAction(U("执行"), this, &PanelComboBase::on_pushButton_order_clicked);
}

void PanelComboBase::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is a window of its own and is placed in screen coordinates. show() returns at once,
    // where exec() would wait here for a choice.
    contextMenu->move(event->globalPos());
    contextMenu->show();
}

// The flag changes before the hook is called, so an override of RunningChanged already reads the
// new state.
void PanelComboBase::SetRunning(bool value)
{
    running = value;
    RunningChanged();
    UpdateStartButton();
}

// The text names what a click will do and the colour shows the present state: a running panel
// reads "停止" on green, a stopped one "启动" on red.
void PanelComboBase::UpdateStartButton()
{
    buttonStart->setText(U(running ? "停止" : "启动"));
    buttonStart->setStyleSheet(running ? QStringLiteral("background:green") : QStringLiteral("background:red"));
}

void PanelComboBase::on_pushButton_start_clicked()
{
    SetRunning(!running);
}

// A rejected order halts automatic triggering until the user starts it again. A panel that is
// already stopped gets no second RunningChanged call.
void PanelComboBase::SlotUpdateOrderRejected()
{
    if (running)
        SetRunning(false);
}

// Writes the header's account into every row, checked or not. Orders take their account from the
// row, so changing the header box alone does not redirect existing legs.
void PanelComboBase::on_pushButton_account1_clicked()
{
    const QString account = QString::number(comboAccount->CurrentAccount());
    for (int row = 0; row < tableLegs->rowCount(); ++row)
        SetCellText(tableLegs, row, LegColumns::Account, account);
}

void PanelComboBase::FillTable(const std::vector<Order>& orders)
{
    FillLegTable(tableLegs, orders);
}

void PanelComboBase::LoadSecuVolumeFile(const QString& path)
{
    std::vector<Order> orders;
    QList<QByteArray> unknown;
    if (!ComboFiles::LoadSecuVolumeOrders(path, orders, unknown))
        return;
    // Unknown codes lead to a question. Any answer but Yes leaves the table as it was; with Yes it
    // is filled with the orders that were loaded.
    if (!unknown.isEmpty()
        && Dialogs::Question(this, U("提示"),
                             U("篮子中存在无效的证券代码，是否继续？\n %1").arg(JoinCodesForDisplay(unknown)),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    FillTable(orders);
}

void PanelComboBase::on_pushButton_load_secu_volume_clicked()
{
    const QString path =
        Dialogs::GetOpenFileName(this, U("证券数量篮子文件:"), TestDataDir(), tr("csv files (*.csv)"));
    if (!path.isEmpty())
        LoadSecuVolumeFile(path);
}

void PanelComboBase::on_pushButton_save_file_clicked()
{
    const QString path =
        Dialogs::GetSaveFileName(this, U("证券数量篮子文件:"), TestDataDir(), tr("csv files (*.csv)"));
    // WriteOnly replaces the content of an existing file, and Text mode turns each "\n" into the
    // platform's line ending.
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Dialogs::Critical(nullptr, U("错误:"), U("无法打开文件:%1").arg(path));
        return;
    }
    file.write(LegTableSecuVolumeText(tableLegs));
    file.close();
    Dialogs::Information(this, U("已保存"), path);
}

void PanelComboBase::on_pushButton_add_clicked()
{
    // -1 asks for a row at the end; the number returned is the real one, which the calls below
    // need.
    const int row = AppendLegRow(tableLegs, -1);
    // A new leg trades for the account the header shows, as every leg the
    // header's button sets does.
    const int32_t account = comboAccount->CurrentAccount();
    if (account > 0)
        SetCellText(tableLegs, row, LegColumns::Account, QString::number(account));
    AlignLegRow(tableLegs, row);
    LOG_INFO("%s::on_pushButton_add_clicked", logName);
}

void PanelComboBase::on_pushButton_remove_clicked()
{
    LOG_INFO("%s::on_pushButton_remove_clicked", logName);
    if (ConfirmDeleteCheckedRows(tableLegs))
        RemoveCheckedRows(tableLegs);
    // Removing a row shifts those below it: without row 1, the old row 2 becomes row 1. The
    // instrument map holds row numbers, so it is rebuilt, or ticks would be written into the wrong
    // legs.
    on_pushButton_monitor_clicked();
}

void PanelComboBase::on_pushButton_load_account_clicked()
{
    LoadAccountLegs(tableLegs, comboAccount->CurrentAccount());
}

void PanelComboBase::on_pushButton_SelectAll_clicked()
{
    CheckAllRows(tableLegs, LegColumns::Check);
}

void PanelComboBase::on_pushButton_UnSelectAll_clicked()
{
    UncheckAllRows(tableLegs, LegColumns::Check);
}

void PanelComboBase::on_pushButton_reverse_clicked()
{
    ReverseLegs(tableLegs);
}

void PanelComboBase::on_pushButton_order_clicked()
{
    // Ticked, the number in the group edit is used; otherwise TakeGroup draws a new one.
    SendCombo(checkTypedId->isChecked());
}

// Only checked rows are collected, so a change of check marks takes effect on the values at the
// next press.
void PanelComboBase::on_pushButton_monitor_clicked()
{
    // The map is a multimap and keeps duplicates, so entries of an earlier press would stay beside
    // the new ones if it were not emptied first.
    tableLegs->keyRows.clear();
    std::vector<ComboLegSpec> specs;
    tableLegs->CollectLegs(kCollectColumns, specs, true);
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        for (const ComboLegSpec& spec : specs)
            updator->RegisterAndRequest(spec.Instrument, this);
    legMap.Reset(editGroup->text().toInt(), specs);
    LegsMonitored();
    active = true;
    LOG_INFO("%s::on_pushButton_monitor_clicked", logName);
}

void PanelComboBase::on_pushButton_close_clicked()
{
    // Goes through closeEvent, so a running panel refuses this way of closing too.
    close();
}

// If the quantity is still missing, the next tick of that instrument turns the line red again.
void PanelComboBase::on_pushButton_status_clicked()
{
    editStatus->clear();
    editStatus->setStyleSheet(savedStatusStyle);
    editStatus->repaint();
}

void PanelComboBase::comboBox_account_IndexChanged(int)
{
    comboStrategy->clear();
}

// Called by the price updater, perhaps on another thread, so it touches no widget. The signal
// takes the tick by value, and a queued delivery therefore holds its own copy.
void PanelComboBase::UpdatePrice(const Tick& tick)
{
    emit SigUpdatePrice(tick);
}

// Updates each row mapped to the tick's instrument, then the combination once, however many rows
// matched. A missing quantity cell returns before legMap.OnTick, so the combination's value stays
// at the previous tick, though rows already visited keep their new texts.
bool PanelComboBase::RepriceLegs(const Tick& tick)
{
    auto range = tableLegs->keyRows.equal_range(tick.Instrument);
    for (auto it = range.first; it != range.second; ++it) {
        const int row = it->second;
        // Row numbers date from the last rebuild of the map, and the table may have become shorter
        // since: an entry for row 5 is skipped when 3 rows are left.
        if (row < 0 || row >= tableLegs->rowCount())
            continue;
        const double last = tick.GetPriceAtLevel(BL_Last);
        SetCellText(tableLegs, row, LegColumns::Last, FormatPrice(last, tick.Instrument));
        SetCellText(tableLegs, row, LegColumns::PrePrice, NumberTextOrDash(tick.GetPrePrice()));
        SetCellText(tableLegs, row, LegColumns::Change, FormatQuoteChange(tick));
        // Red marks a change that cannot be computed. The default brush removes that red once a
        // valid ratio arrives.
        tableLegs->item(row, LegColumns::Change)
            ->setForeground(std::isnan(tick.GetChangeRatio()) ? QBrush(Qt::red) : QBrush());
        const QTableWidgetItem* quantity = tableLegs->item(row, LegColumns::Quantity);
        if (!quantity) {
            editStatus->setText(QStringLiteral("QUANTITY is Null"));
            editStatus->setStyleSheet(QStringLiteral("background-color:red"));
            return false;
        }
        // Quantity times last price times contract multiplier: 2 lots at 3500 with a multiplier of
        // 300 show 2100000.0. A NaN price carries through and is shown as a dash.
        const double value = quantity->text().toInt() * last * GetContractMultiplier(tick.Instrument);
        SetCellText(tableLegs, row, LegColumns::Value,
                    std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 1));
    }
    legMap.OnTick(tick);
    return true;
}

bool PanelComboBase::TriggerDue(const Tick& tick, const PackedDateTime& now)
{
    // Read again at each check, so an edited interval applies from the next tick. Text that is not
    // a whole number gives 0.
    interval = editInterval->text().toInt();
    // While a send's boxes are open, ticks only reprice.
    return running && !sending && ComboTrigger::IsDue(interval, lastTrigger, now)
           && !ComboTrigger::MarketHoldsTriggers(tick.Status);
}

// A typed group that is empty or not a number reads as 0 and is refused with the box.
bool PanelComboBase::TakeGroup(bool useTypedId, int32_t& group)
{
    if (useTypedId) {
        group = editGroup->text().toInt();
    } else {
        group = NextRequestId();
        // The new number is shown in the edit, where the next monitor press, or a send with the
        // box ticked, picks it up.
        editGroup->setText(QString::number(group));
    }
    if (group < 1) {
        Dialogs::Critical(this, U("错误:"), QStringLiteral("ComboID <= 0"));
        return false;
    }
    return true;
}

int32_t PanelComboBase::CurrentAccount() const
{
    return comboAccount->CurrentAccount();
}

// An empty or non-numeric strategy text gives 0.
int16_t PanelComboBase::CurrentStrategy() const
{
    return static_cast<int16_t>(comboStrategy->currentText().toInt());
}

// The template is reset only after the row has passed the checks, so on false the caller's object
// is unchanged.
bool PanelComboBase::LegTemplate(int row, int32_t group, int32_t account, int16_t strategy, Order& templ) const
{
    const QTableWidgetItem* check = tableLegs->item(row, LegColumns::Check);
    const QTableWidgetItem* code = tableLegs->item(row, LegColumns::Code);
    if (!check || check->checkState() != Qt::Checked || !code)
        return false;
    const INSTRUMENT id = GetInstrumentId(code->text().toLatin1().constData());
    if (id == 0)
        return false;
    templ = Order();
    templ.GroupId = group;
    templ.Account = account;
    templ.StrategyId = strategy;
    templ.Instrument = id;
    // Separators are dropped before parsing: "1,200" gives 1200. Without a quantity cell the
    // default of Order stays.
    if (const QTableWidgetItem* quantity = tableLegs->item(row, LegColumns::Quantity))
        templ.Quantity = quantity->text().remove(QLatin1Char(',')).toInt();
    // The positions of the entries in the direction, offset and hedge boxes are the values stored
    // in the order, so reordering a box's entries changes what is sent.
    templ.Direction = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Direction)));
    templ.Offset = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Offset)));
    templ.OrderTime = PackedDateTime::NowOnToday();
    templ.HedgeFlag = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Hedge)));
    return true;
}

// A row without an account cell gets account 0, not the template's account. An empty price cell
// gives price 0, which PanelCombOrder takes as a request for the market price.
void PanelComboBase::StartOrderFromRow(int row, const Order& templ, Order& order) const
{
    order = templ;
    order.Account = tableLegs->item(row, LegColumns::Account)
                        ? tableLegs->item(row, LegColumns::Account)->text().toInt()
                        : 0;
    if (tableLegs->item(row, LegColumns::Price))
        order.Price = CellNumber(tableLegs, row, LegColumns::Price);
}

bool PanelComboBase::FinishOrderFromRow(int row, Order& order) const
{
    // The float applies to a typed price and a market price alike, and an empty float cell adds 0.
    // The NaN test has to follow the addition to catch a NaN from either side.
    order.Price += CellNumber(tableLegs, row, LegColumns::Float);
    // A leg without a usable price never reaches the book.
    if (std::isnan(order.Price))
        return false;
    LOG_INFO("%s", order.ToText());
    return true;
}

int8_t PanelComboBase::RowLevel(int row) const
{
    auto* levelBox = qobject_cast<ComboBox_Price*>(tableLegs->cellWidget(row, LegColumns::Level));
    return levelBox ? levelBox->Level() : static_cast<int8_t>(BL_None);
}

// The limits are inclusive: 10 lots pass silently, 11 to 30 need a Yes, and 31 is refused without
// a question. No is the default button, so pressing Enter does not let a large order through.
// Other instruments pass at any size.
bool PanelComboBase::ConfirmDerivativeSize(const Order& order) const
{
    if (!IsDerivative(order.Instrument) || order.Quantity <= 10)
        return true;
    if (order.Quantity > 30) {
        Dialogs::Critical(nullptr, QStringLiteral("Exceed future order max size:"), QString::number(order.Quantity));
        return false;
    }
    if (Dialogs::Question(nullptr, QStringLiteral("Future order exceed 10"), QStringLiteral("Continue?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes) {
        LOG_INFO("Customer choose return.");
        return false;
    }
    return true;
}

// Offset 0 stands for a flag not chosen. The hedge flag is required only for CFFEX index products;
// another derivative with an offset passes with hedge 0. For spot legs the order is changed in
// place, so whatever the row's boxes say is not sent.
bool PanelComboBase::SettleFlags(Order& order, QStringList& held) const
{
    if (!IsDerivative(order.Instrument)) {
        order.Offset = 0;
        order.HedgeFlag = 0;
        return true;
    }
    if (order.Offset == 0 || (IsCffexIndexProduct(order.Instrument) && order.HedgeFlag == 0)) {
        held << QString::fromLatin1(GetSecuCodeText(order.Instrument));
        return false;
    }
    return true;
}

// Both log lines are written before the box opens, so the record does not wait for the user.
// Without held legs no box appears.
void PanelComboBase::LogSent(const QByteArray& sent, const QStringList& held)
{
    LOG_INFO("%s::BuyCombo send order:%s", logName, sent.constData());
    if (held.isEmpty())
        return;
    const QString codes = held.join(QLatin1Char(','));
    LOG_WARN("%s::BuyCombo wrong order with incorrect property or hedge:%s", logName, codes.toLatin1().constData());
    Dialogs::Critical(this, U("错误:"), U("以下证券未选择'开平'或'投套'属性：\n%1").arg(codes));
}

void PanelComboBase::closeEvent(QCloseEvent* event)
{
    if (running) {
        Dialogs::Warning(this, U("警告"), U("任务正在运行中，不可关闭界面.\n请点击\"停止\"按钮结束任务！"));
        event->ignore();
        return;
    }
    event->accept();
    // Prices stop before Closed() runs, so a derived class can detach the panel from its owner
    // there with its registration already removed.
    StopPrices();
    Closed();
}
