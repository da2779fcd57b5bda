#include "trading/combo/PanelComboTimed.h"

#include "app/DataDirs.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/TenorSchedule.h"
#include "net/ClientFacade.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/SpeakManager.h"
#include "stores/TickStore.h"
#include "trading/TradingCombos.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/LegTable.h"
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
#include <QVBoxLayout>

#include <cmath>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

const std::vector<int> kCollectColumns = {LegColumns::Check, LegColumns::Code,      LegColumns::Quantity,
                                          LegColumns::Name,  LegColumns::Direction, LegColumns::Level};

QComboBox* CellCombo(QTableWidget* table, int row, int column)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

double CellNumber(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().remove(QLatin1Char(',')).toDouble() : 0.0;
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
    : PanelPrice_Base(parent)
    , lastTrigger(PackedDateTime::Now())
{
    SetupUi();
    connect(this, &PanelComboTimed::SigUpdatePrice, this, &PanelComboTimed::SlotUpdatePrice, Qt::AutoConnection);
    connect(this, &PanelComboTimed::SigUpdateOrderRejected, this, &PanelComboTimed::SlotUpdateOrderRejected,
            Qt::AutoConnection);
}

PanelComboTimed::~PanelComboTimed()
{
    active = false;
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->UnregisterAll(this);
    LOG_INFO("PanelComboTimed: %p is destroyed.", static_cast<void*>(this));
    delete contextMenu;
}

void PanelComboTimed::SetupUi()
{
    setWindowTitle(U("分时组合交易"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setMinimumSize(1000, 500);
    auto* layout = new QVBoxLayout(this);
    auto* first = new QHBoxLayout();
    comboStrategy = new ComboBox_Strategy(this);
    comboStrategy->clear();
    comboAccount = new ComboBox_Account(this);
    checkTypedId = new QCheckBox(U("自定义组合号："), this);
    checkTypedId->setMaximumWidth(80);
    editGroup = new QLineEdit(QStringLiteral("1"), this);
    editGroup->setMaximumWidth(50);
    editCount = new QLineEdit(QStringLiteral("0"), this);
    editInterval = new QLineEdit(QStringLiteral("1000"), this);
    labelExecuted = new QLabel(QStringLiteral("0"), this);
    buttonStart = new QPushButton(U("启动"), this);
    buttonStart->setMaximumWidth(50);
    auto* spacer = new QLabel(this);
    spacer->setMaximumWidth(210);
    auto* account1 = new QPushButton(this);
    account1->setStyleSheet(QStringLiteral("background:red"));
    account1->setMaximumWidth(15);
    auto* account2 = new QPushButton(this);
    account2->setStyleSheet(QStringLiteral("background:blue"));
    account2->setMaximumWidth(15);
    account2->hide();
    first->addWidget(new QLabel(U("策略："), this));
    first->addWidget(comboStrategy);
    first->addWidget(new QLabel(U("账号："), this));
    first->addWidget(comboAccount);
    first->addWidget(spacer);
    first->addWidget(account1);
    first->addWidget(checkTypedId);
    first->addWidget(editGroup);
    first->addWidget(new QLabel(U("执行次数:"), this));
    first->addWidget(editCount);
    first->addWidget(new QLabel(U("间隔(毫秒):"), this));
    first->addWidget(editInterval);
    first->addWidget(new QLabel(U("已执行:"), this));
    first->addWidget(labelExecuted);
    first->addWidget(buttonStart);
    layout->addLayout(first);

    auto* second = new QHBoxLayout();
    QPushButton* add = new QPushButton(U("增加"), this);
    QPushButton* remove = new QPushButton(U("删除"), this);
    QPushButton* reverse = new QPushButton(U("翻转"), this);
    auto* hint = new QLabel(U("提示:"), this);
    hint->setMaximumWidth(30);
    editStatus = new QLineEdit(this);
    editStatus->setReadOnly(true);
    editStatus->setStyleSheet(QStringLiteral("background-color:lightgray"));
    editStatus->setMinimumWidth(250);
    savedStatusStyle = editStatus->styleSheet();
    QPushButton* acknowledge = new QPushButton(U("已阅"), this);
    QPushButton* order = new QPushButton(U("执行"), this);
    QPushButton* monitor = new QPushButton(U("开始监控"), this);
    QPushButton* close = new QPushButton(U("关闭"), this);
    close->setMaximumWidth(50);
    close->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{add, remove, reverse, hint, editStatus, acknowledge, order,
                                                      monitor, close})
        second->addWidget(w);
    layout->addLayout(second);
    tableLegs = CreateLegTable();
    tableLegs->setParent(this);
    layout->addWidget(tableLegs);

    contextMenu = new QMenu(this);
    contextMenu->addAction(U("增加"), this, &PanelComboTimed::on_pushButton_add_clicked);
    contextMenu->addAction(U("删除"), this, &PanelComboTimed::on_pushButton_remove_clicked);
    contextMenu->addAction(U("全选"), this, &PanelComboTimed::on_pushButton_SelectAll_clicked);
    contextMenu->addAction(U("取消选择"), this, &PanelComboTimed::on_pushButton_UnSelectAll_clicked);
    contextMenu->addAction(U("加载账户持仓..."), this, &PanelComboTimed::on_pushButton_load_account_clicked);
    contextMenu->addAction(U("加载证券数量文件..."), this, &PanelComboTimed::on_pushButton_load_secu_volume_clicked);
    contextMenu->addAction(U("导出为证券数量文件"), this, &PanelComboTimed::on_pushButton_save_file_clicked);
    contextMenu->addAction(U("翻转"), this, &PanelComboTimed::on_pushButton_reverse_clicked);
    contextMenu->addAction(U("执行"), this, &PanelComboTimed::on_pushButton_order_clicked);

    connect(buttonStart, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_start_clicked);
    connect(account1, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_account1_clicked);
    connect(account2, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_account2_clicked);
    connect(add, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_add_clicked);
    connect(remove, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_remove_clicked);
    connect(reverse, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_reverse_clicked);
    connect(acknowledge, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_status_clicked);
    connect(order, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_order_clicked);
    connect(monitor, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_monitor_clicked);
    connect(close, &QPushButton::clicked, this, &PanelComboTimed::on_pushButton_close_clicked);
    connect(comboAccount, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelComboTimed::comboBox_account_IndexChanged);
}

void PanelComboTimed::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu->move(event->globalPos());
    contextMenu->show();
}

void PanelComboTimed::SetRunning(bool value)
{
    running = value;
    if (running) {
        // The slices of this run divide by the count it started with.
        startCount = editCount->text().toInt();
        sentOfRow.clear();
    }
    UpdateStartButton();
}

void PanelComboTimed::UpdateStartButton()
{
    buttonStart->setText(U(running ? "停止" : "启动"));
    buttonStart->setStyleSheet(running ? QStringLiteral("background:green") : QStringLiteral("background:red"));
}

void PanelComboTimed::on_pushButton_start_clicked()
{
    SetRunning(!running);
}

void PanelComboTimed::SlotUpdateOrderRejected()
{
    if (running)
        SetRunning(false);
}

void PanelComboTimed::on_pushButton_account1_clicked()
{
    const QString account = QString::number(comboAccount->CurrentAccount());
    for (int row = 0; row < tableLegs->rowCount(); ++row)
        SetCellText(tableLegs, row, LegColumns::Account, account);
}

void PanelComboTimed::on_pushButton_account2_clicked()
{
    const int32_t account = comboAccount->CurrentAccount();
    for (int row = 0; row < tableLegs->rowCount(); ++row)
        SetCellText(tableLegs, row, LegColumns::Account, QString::number(account + row % 10));
}

void PanelComboTimed::FillTable(const std::vector<Order>& orders)
{
    FillLegTable(tableLegs, orders);
}

void PanelComboTimed::LoadSecuVolumeFile(const QString& path)
{
    std::vector<Order> orders;
    QList<QByteArray> unknown;
    if (!ComboFiles::LoadSecuVolumeOrders(path, orders, unknown))
        return;
    if (!unknown.isEmpty()
        && Dialogs::Question(this, U("提示"),
                             U("篮子中存在无效的证券代码，是否继续？\n %1").arg(JoinCodesForDisplay(unknown)),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    FillTable(orders);
}

void PanelComboTimed::on_pushButton_load_secu_volume_clicked()
{
    const QString path =
        Dialogs::GetOpenFileName(this, U("证券数量篮子文件:"), TestDataDir(), tr("csv files (*.csv)"));
    if (!path.isEmpty())
        LoadSecuVolumeFile(path);
}

void PanelComboTimed::on_pushButton_save_file_clicked()
{
    const QString path =
        Dialogs::GetSaveFileName(this, U("证券数量篮子文件:"), TestDataDir(), tr("csv files (*.csv)"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Dialogs::Critical(nullptr, U("错误:"), U("无法打开文件:%1").arg(path));
        return;
    }
    file.write(LegTableSecuVolumeText(tableLegs));
    file.close();
    Dialogs::Information(this, U("已保存"), path);
}

void PanelComboTimed::on_pushButton_add_clicked()
{
    AlignLegRow(tableLegs, AppendLegRow(tableLegs, -1));
    LOG_INFO("PanelComboTimed::on_pushButton_add_clicked");
}

void PanelComboTimed::on_pushButton_remove_clicked()
{
    LOG_INFO("PanelComboTimed::on_pushButton_remove_clicked");
    if (ConfirmDeleteCheckedRows(tableLegs))
        RemoveCheckedRows(tableLegs);
    on_pushButton_monitor_clicked();
}

void PanelComboTimed::on_pushButton_load_account_clicked()
{
    LoadAccountLegs(tableLegs, comboAccount->CurrentAccount());
}

void PanelComboTimed::on_pushButton_SelectAll_clicked()
{
    CheckAllRows(tableLegs, LegColumns::Check);
}

void PanelComboTimed::on_pushButton_UnSelectAll_clicked()
{
    UncheckAllRows(tableLegs, LegColumns::Check);
}

void PanelComboTimed::on_pushButton_reverse_clicked()
{
    ReverseLegs(tableLegs);
}

void PanelComboTimed::on_pushButton_order_clicked()
{
    BuyCombo(checkTypedId->isChecked());
}

void PanelComboTimed::on_pushButton_monitor_clicked()
{
    tableLegs->keyRows.clear();
    std::vector<ComboLegSpec> specs;
    tableLegs->CollectLegs(kCollectColumns, specs, true);
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        for (const ComboLegSpec& spec : specs)
            updator->RegisterAndRequest(spec.Instrument, this);
    legMap.Reset(editGroup->text().toInt(), specs);
    active = true;
    LOG_INFO("PanelComboTimed::on_pushButton_monitor_clicked");
}

void PanelComboTimed::on_pushButton_close_clicked()
{
    close();
}

void PanelComboTimed::on_pushButton_status_clicked()
{
    editStatus->clear();
    editStatus->setStyleSheet(savedStatusStyle);
    editStatus->repaint();
}

void PanelComboTimed::comboBox_account_IndexChanged(int)
{
    comboStrategy->clear();
}

void PanelComboTimed::UpdatePrice(const Tick& tick)
{
    emit SigUpdatePrice(tick);
}

void PanelComboTimed::SlotUpdatePrice(Tick tick)
{
    auto range = tableLegs->keyRows.equal_range(tick.Instrument);
    for (auto it = range.first; it != range.second; ++it) {
        const int row = it->second;
        if (row < 0 || row >= tableLegs->rowCount())
            continue;
        const double last = tick.GetPriceAtLevel(BL_Last);
        SetCellText(tableLegs, row, LegColumns::Last, FormatPrice(last, tick.Instrument));
        SetCellText(tableLegs, row, LegColumns::PrePrice, QString::number(tick.GetPrePrice(), 'g', 6));
        SetCellText(tableLegs, row, LegColumns::Change, FormatQuoteChange(tick));
        tableLegs->item(row, LegColumns::Change)
            ->setForeground(std::isnan(tick.GetChangeRatio()) ? QBrush(Qt::red) : QBrush());
        const QTableWidgetItem* quantity = tableLegs->item(row, LegColumns::Quantity);
        if (!quantity) {
            editStatus->setText(QStringLiteral("QUANTITY is Null"));
            editStatus->setStyleSheet(QStringLiteral("background-color:red"));
            return;
        }
        SetCellText(tableLegs, row, LegColumns::Value,
                    QString::number(quantity->text().toInt() * last * GetContractMultiplier(tick.Instrument), 'f', 1));
    }
    legMap.OnTick(tick);

    interval = editInterval->text().toInt();
    const PackedDateTime now = PackedDateTime::Now();
    if (!running || sending || !ComboTrigger::IsDue(interval, lastTrigger, now)
        || ComboTrigger::MarketHoldsTriggers(tick.Status))
        return;
    const int n = editCount->text().toInt();
    if (n <= 0)
        return;
    if (startCount <= 0)
        startCount = n;  // a count entered after the start
    editCount->setText(QString::number(n - 1));
    BuyCombo(false, true);
    LOG_INFO("ComboOrder was triggered at MV:%f", legMap.MarketValue);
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
    order = templ;
    order.Account = tableLegs->item(row, LegColumns::Account)
                        ? tableLegs->item(row, LegColumns::Account)->text().toInt()
                        : 0;
    if (tableLegs->item(row, LegColumns::Price))
        order.Price = CellNumber(tableLegs, row, LegColumns::Price);
    TickStore* ticks = TickStore::Instance();
    Tick tick;
    if (!ticks || !ticks->Get(order.Instrument, tick)) {
        LOG_CRITICAL("NO price for future:%d", static_cast<int>(order.Instrument));
        return false;
    }
    auto* levelBox = qobject_cast<ComboBox_Price*>(tableLegs->cellWidget(row, LegColumns::Level));
    const int8_t level = levelBox ? levelBox->Level() : BL_None;
    if (order.Price > 0) {
        // A typed price is a limit: held back while the market is beyond it.
        const double market = tick.GetPriceAtLevel(level);
        if (std::isnan(market) || (order.Direction == Side_Buy && market > order.Price)
            || (order.Direction == Side_Sell && market < order.Price))
            return false;
    } else {
        order.Price = tick.GetPriceForSide(static_cast<int8_t>(order.Direction), level);
    }
    order.Price += CellNumber(tableLegs, row, LegColumns::Float);
    if (std::isnan(order.Price))
        return false;
    LOG_INFO("%s", order.ToText());
    return true;
}

void PanelComboTimed::BuyCombo(bool useTypedId, bool triggered)
{
    if (sending)
        return;
    int32_t group;
    if (useTypedId) {
        group = editGroup->text().toInt();
    } else {
        group = NextRequestId();
        editGroup->setText(QString::number(group));
    }
    if (group < 1) {
        Dialogs::Critical(this, U("错误:"), QStringLiteral("ComboID <= 0"));
        return;
    }
    sending = true;
    const int32_t account = comboAccount->CurrentAccount();
    const int16_t strategy = static_cast<int16_t>(comboStrategy->currentText().toInt());
    const int32_t shown = editCount->text().toInt();
    const bool last = triggered && shown == 0;
    QByteArray sent;
    QStringList held;
    for (int row = 0; row < tableLegs->rowCount(); ++row) {
        const QTableWidgetItem* check = tableLegs->item(row, LegColumns::Check);
        const QTableWidgetItem* code = tableLegs->item(row, LegColumns::Code);
        if (!check || check->checkState() != Qt::Checked || !code)
            continue;
        const INSTRUMENT id = GetInstrumentId(code->text().toLatin1().constData());
        if (id == 0)
            continue;
        Order templ;
        templ.GroupId = group;
        templ.Account = account;
        templ.StrategyId = strategy;
        templ.Instrument = id;
        const int32_t whole = tableLegs->item(row, LegColumns::Quantity)
                                  ? tableLegs->item(row, LegColumns::Quantity)->text().remove(QLatin1Char(',')).toInt()
                                  : 0;
        const bool lots = TradesInLots(id);
        templ.Quantity = triggered ? ComboTrigger::TimedSlice(whole, startCount, sentOfRow[row], last, lots)
                                   : ComboTrigger::SliceOf(whole, shown, lots);
        templ.Direction = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Direction)));
        templ.Offset = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Offset)));
        templ.OrderTime = PackedDateTime::Now();
        templ.HedgeFlag = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Hedge)));
        if (templ.Quantity <= 0)
            continue;  // nothing of this leg in this slice
        Order order;
        if (!FillOrderFromRow(row, templ, order))
            continue;
        if (IsDerivative(id) && order.Quantity > 10) {
            if (order.Quantity > 30) {
                Dialogs::Critical(nullptr, QStringLiteral("Exceed future order max size:"),
                                  QString::number(order.Quantity));
                continue;
            }
            if (Dialogs::Question(nullptr, QStringLiteral("Future order exceed 10"), QStringLiteral("Continue?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes) {
                LOG_INFO("Customer choose return.");
                continue;
            }
        }
        if (!IsDerivative(id)) {
            order.Offset = 0;
            order.HedgeFlag = 0;
        } else if (order.Offset == 0 || (IsCffexIndexProduct(id) && order.HedgeFlag == 0)) {
            held << QString::fromLatin1(GetSecuCodeText(id));
            continue;
        }
        order.OrderId = NextComboOrderId();
        SubmitOrder(order);
        if (triggered)
            sentOfRow[row] += order.Quantity;
        sent += order.ToText();
        sent += "||";
    }
    LOG_INFO("PanelComboTimed::BuyCombo send order:%s", sent.constData());
    if (!held.isEmpty()) {
        const QString codes = held.join(QLatin1Char(','));
        LOG_WARN("PanelComboTimed::BuyCombo wrong order with incorrect property or hedge:%s",
                 codes.toLatin1().constData());
        Dialogs::Critical(this, U("错误:"), U("以下证券未选择'开平'或'投套'属性：\n%1").arg(codes));
    }
    sending = false;
}

void PanelComboTimed::closeEvent(QCloseEvent* event)
{
    if (running) {
        Dialogs::Warning(this, U("警告"), U("任务正在运行中，不可关闭界面.\n请点击\"停止\"按钮结束任务！"));
        event->ignore();
        return;
    }
    event->accept();
    active = false;
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->UnregisterAll(this);
}
