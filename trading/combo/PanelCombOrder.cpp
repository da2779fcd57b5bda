#include "trading/combo/PanelCombOrder.h"

#include "app/DataDirs.h"
#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/TenorSchedule.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderNumbering.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/SpeakManager.h"
#include "stores/TickStore.h"
#include "trading/TradingCombos.h"
#include "trading/combo/ComboTrigger.h"
#include "trading/combo/DialogComboOrder.h"
#include "trading/combo/LegTable.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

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

// "-" and empty read as 0.
double CellNumber(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().remove(QLatin1Char(',')).toDouble() : 0.0;
}

} // namespace

PanelCombOrder::PanelCombOrder(QWidget* parent)
    : PanelPrice_Base(parent)
    , threshold(std::numeric_limits<double>::quiet_NaN())
    , lastTrigger(PackedDateTime::Now())
{
    SetupUi();
    CreateContextMenu();
    connect(this, &PanelCombOrder::SigUpdatePrice, this, &PanelCombOrder::SlotUpdatePrice, Qt::AutoConnection);
    connect(this, &PanelCombOrder::SigUpdateOrderRejected, this, &PanelCombOrder::SlotUpdateOrderRejected,
            Qt::AutoConnection);
}

PanelCombOrder::~PanelCombOrder()
{
    // Never left registered: the updater may deliver on another thread.
    active = false;
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->UnregisterAll(this);
    LOG_INFO("PanelCombOrder: %p is destroyed.", static_cast<void*>(this));
    delete contextMenu;
}

void PanelCombOrder::SetupUi()
{
    setWindowTitle(U("组合订单交易"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* first = new QHBoxLayout();
    comboStrategy = new ComboBox_Strategy(this);
    comboStrategy->clear();
    comboAccount = new ComboBox_Account(this);
    comboOperator = new QComboBox(this);
    comboOperator->addItems({QString(), QStringLiteral(">"), QStringLiteral("<")});
    checkTypedId = new QCheckBox(U("自定义组合号："), this);
    checkTypedId->setMaximumWidth(80);
    editGroup = new QLineEdit(QStringLiteral("1"), this);
    editGroup->setMaximumWidth(50);
    // No threshold yet: an empty edit, which never fires.
    editThreshold = new QLineEdit(std::isnan(threshold) ? QString() : QString::number(threshold, 'g', 6), this);
    editCount = new QLineEdit(QStringLiteral("0"), this);
    editInterval = new QLineEdit(QStringLiteral("1000"), this);
    labelExecuted = new QLabel(QStringLiteral("0"), this);
    // Six panels share a dock: the numbers stay readable in a narrow cell.
    editThreshold->setMinimumWidth(80);
    editCount->setMinimumWidth(30);
    editInterval->setMinimumWidth(45);
    buttonStart = new QPushButton(U("启动"), this);
    buttonStart->setMaximumWidth(50);
    auto* spacer = new QLabel(this);
    spacer->setMaximumWidth(210);
    auto* accountButton = new QPushButton(this);
    accountButton->setStyleSheet(QStringLiteral("background:red"));
    accountButton->setMaximumWidth(15);
    first->addWidget(new QLabel(U("策略："), this));
    first->addWidget(comboStrategy);
    first->addWidget(new QLabel(U("账号："), this));
    first->addWidget(comboAccount);
    first->addWidget(spacer);
    first->addWidget(accountButton);
    first->addWidget(checkTypedId);
    first->addWidget(editGroup);
    first->addWidget(new QLabel(U("激发:"), this));
    first->addWidget(comboOperator);
    first->addWidget(editThreshold);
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

    tableSummary = new QTableWidget(this);
    std::vector<HeaderColumn> columns;
    const std::pair<const char*, int> header[] = {{"组合编码", 60}, {"行数", 60},   {"总股数", 60},  {"交易额", 150},
                                                  {"前收盘", 100},  {"涨跌幅", 80}, {"更新时间", 80}};
    for (const auto& c : header)
        AppendHeaderColumn(columns, HeaderColumn{U(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(tableSummary, columns);
    InsertTableRow(tableSummary, 0, Qt::AlignRight);
    tableSummary->item(0, 3)->setFont(QFont(U("黑体"), 16));
    tableSummary->setMaximumHeight(60);
    layout->addWidget(tableSummary);

    tableLegs = CreateLegTable();
    tableLegs->setParent(this);
    layout->addWidget(tableLegs);

    connect(buttonStart, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_start_clicked);
    connect(accountButton, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_account1_clicked);
    connect(add, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_add_clicked);
    connect(remove, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_remove_clicked);
    connect(reverse, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_reverse_clicked);
    connect(acknowledge, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_status_clicked);
    connect(order, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_order_clicked);
    connect(monitor, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_monitor_clicked);
    connect(close, &QPushButton::clicked, this, &PanelCombOrder::on_pushButton_close_clicked);
    connect(comboAccount, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelCombOrder::comboBox_account_IndexChanged);
}

void PanelCombOrder::CreateContextMenu()
{
    contextMenu = new QMenu(this);
    contextMenu->addAction(U("增加"), this, &PanelCombOrder::on_pushButton_add_clicked);
    contextMenu->addAction(U("删除"), this, &PanelCombOrder::on_pushButton_remove_clicked);
    contextMenu->addAction(U("全选"), this, &PanelCombOrder::on_pushButton_SelectAll_clicked);
    contextMenu->addAction(U("取消选择"), this, &PanelCombOrder::on_pushButton_UnSelectAll_clicked);
    contextMenu->addAction(U("加载账户持仓..."), this, &PanelCombOrder::on_pushButton_load_account_clicked);
    contextMenu->addAction(U("加载证券数量文件..."), this, &PanelCombOrder::on_pushButton_load_secu_volume_clicked);
    contextMenu->addAction(U("导出为证券数量文件"), this, &PanelCombOrder::on_pushButton_save_file_clicked);
    contextMenu->addAction(U("翻转"), this, &PanelCombOrder::on_pushButton_reverse_clicked);
    contextMenu->addAction(U("执行"), this, &PanelCombOrder::on_pushButton_order_clicked);
}

void PanelCombOrder::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu->move(event->globalPos());
    contextMenu->show();
}

void PanelCombOrder::SetRunning(bool value)
{
    running = value;
    UpdateStartButton();
}

void PanelCombOrder::UpdateStartButton()
{
    buttonStart->setText(U(running ? "停止" : "启动"));
    buttonStart->setStyleSheet(running ? QStringLiteral("background:green") : QStringLiteral("background:red"));
}

void PanelCombOrder::on_pushButton_start_clicked()
{
    SetRunning(!running);
}

void PanelCombOrder::SlotUpdateOrderRejected()
{
    if (running)
        SetRunning(false);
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
        SubscribeTick(id);
        if (updator)
            updator->Register(id, this);
    }
}

void PanelCombOrder::on_pushButton_account1_clicked()
{
    const QString account = QString::number(comboAccount->CurrentAccount());
    for (int row = 0; row < tableLegs->rowCount(); ++row)
        SetCellText(tableLegs, row, LegColumns::Account, account);
}

void PanelCombOrder::LoadBasketFile(const QString& path)
{
    std::vector<Order> orders;
    if (ComboFiles::LoadBasketOrders(path, orders))
        FillTable(orders);
}

void PanelCombOrder::LoadSecuVolumeFile(const QString& path)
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

void PanelCombOrder::FillTable(const std::vector<Order>& orders)
{
    FillLegTable(tableLegs, orders);
}

void PanelCombOrder::on_pushButton_load_secu_volume_clicked()
{
    const QString path =
        Dialogs::GetOpenFileName(this, U("证券数量篮子文件:"), TestDataDir(), tr("csv files (*.csv)"));
    if (!path.isEmpty())
        LoadSecuVolumeFile(path);
}

void PanelCombOrder::on_pushButton_save_file_clicked()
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

void PanelCombOrder::on_pushButton_add_clicked()
{
    const int row = AppendLegRow(tableLegs, -1);
    AlignLegRow(tableLegs, row);
    LOG_INFO("PanelCombOrder::on_pushButton_add_clicked");
}

void PanelCombOrder::on_pushButton_remove_clicked()
{
    LOG_INFO("PanelCombOrder::on_pushButton_remove_clicked");
    if (ConfirmDeleteCheckedRows(tableLegs))
        RemoveCheckedRows(tableLegs);
    on_pushButton_monitor_clicked();
}

void PanelCombOrder::on_pushButton_load_account_clicked()
{
    LoadAccountLegs(tableLegs, comboAccount->CurrentAccount());
}

void PanelCombOrder::on_pushButton_SelectAll_clicked()
{
    CheckAllRows(tableLegs, LegColumns::Check);
}

void PanelCombOrder::on_pushButton_UnSelectAll_clicked()
{
    UncheckAllRows(tableLegs, LegColumns::Check);
}

void PanelCombOrder::on_pushButton_reverse_clicked()
{
    ReverseLegs(tableLegs);
}

void PanelCombOrder::on_pushButton_order_clicked()
{
    BuyCombo(checkTypedId->isChecked());
}

void PanelCombOrder::WriteSummary()
{
    SetCellText(tableSummary, 0, 0, QString::number(legMap.Code));
    SetCellText(tableSummary, 0, 1, QString::number(legMap.LegCount));
    SetCellText(tableSummary, 0, 2, QString::number(legMap.TotalQuantity));
    SetCellText(tableSummary, 0, 3, FormatThousands(legMap.MarketValue, 2));
    SetCellText(tableSummary, 0, 4, FormatThousands(legMap.BaseValue, 2));
}

void PanelCombOrder::on_pushButton_monitor_clicked()
{
    tableLegs->keyRows.clear();
    std::vector<ComboLegSpec> specs;
    tableLegs->CollectLegs(kCollectColumns, specs, true);
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        for (const ComboLegSpec& spec : specs)
            updator->RegisterAndRequest(spec.Instrument, this);
    legMap.Reset(editGroup->text().toInt(), specs);
    WriteSummary();
    SetCellText(tableSummary, 0, 5, NumberTextOrDash(legMap.ChangeRatio));
    active = true;
    LOG_INFO("PanelCombOrder::on_pushButton_monitor_clicked");
}

void PanelCombOrder::on_pushButton_close_clicked()
{
    close();
}

void PanelCombOrder::on_pushButton_status_clicked()
{
    editStatus->clear();
    editStatus->setStyleSheet(savedStatusStyle);
    editStatus->repaint();
}

void PanelCombOrder::comboBox_account_IndexChanged(int)
{
    comboStrategy->clear();
}

void PanelCombOrder::UpdatePrice(const Tick& tick)
{
    emit SigUpdatePrice(tick);
}

void PanelCombOrder::SlotUpdatePrice(Tick tick)
{
    auto range = tableLegs->keyRows.equal_range(tick.Instrument);
    for (auto it = range.first; it != range.second; ++it) {
        const int row = it->second;
        if (row < 0 || row >= tableLegs->rowCount())
            continue;
        const double last = tick.GetPriceAtLevel(BL_Last);
        SetCellText(tableLegs, row, LegColumns::Last, FormatPrice(last, tick.Instrument));
        SetCellText(tableLegs, row, LegColumns::PrePrice, NumberTextOrDash(tick.GetPrePrice()));
        SetCellText(tableLegs, row, LegColumns::Change, FormatQuoteChange(tick));
        tableLegs->item(row, LegColumns::Change)
            ->setForeground(std::isnan(tick.GetChangeRatio()) ? QBrush(Qt::red) : QBrush());
        const QTableWidgetItem* quantity = tableLegs->item(row, LegColumns::Quantity);
        if (!quantity) {
            editStatus->setText(QStringLiteral("QUANTITY is Null"));
            editStatus->setStyleSheet(QStringLiteral("background-color:red"));
            return;
        }
        const double value = quantity->text().toInt() * last * GetContractMultiplier(tick.Instrument);
        SetCellText(tableLegs, row, LegColumns::Value,
                    std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 1));
    }
    legMap.OnTick(tick);

    interval = editInterval->text().toInt();
    const PackedDateTime now = PackedDateTime::Now();
    // While a send's boxes are open, ticks only reprice.
    if (running && !sending && ComboTrigger::IsDue(interval, lastTrigger, now)
        && !ComboTrigger::MarketHoldsTriggers(tick.Status)) {
        const int op = comboOperator->currentIndex();
        const int n = editCount->text().toInt();
        bool number = false;
        double t = editThreshold->text().toDouble(&number);
        if (!number)
            t = std::numeric_limits<double>::quiet_NaN();  // empty or unreadable: never fires
        if (op > 0 && ComboTrigger::Fires(op, n, legMap.MarketValue, t)) {
            editCount->setText(QString::number(n - 1));
            BuyCombo(false);
            LOG_INFO("ComboOrder was triggered at MV:%f", legMap.MarketValue);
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

bool PanelCombOrder::FillOrderFromRow(int row, const Order& templ, Order& order)
{
    order = templ;
    order.Account = tableLegs->item(row, LegColumns::Account)
                        ? tableLegs->item(row, LegColumns::Account)->text().toInt()
                        : 0;
    if (tableLegs->item(row, LegColumns::Price))
        order.Price = CellNumber(tableLegs, row, LegColumns::Price);
    if (!(order.Price > 0)) {
        auto* levelBox = qobject_cast<ComboBox_Price*>(tableLegs->cellWidget(row, LegColumns::Level));
        const int8_t level = levelBox ? levelBox->Level() : BL_None;
        TickStore* ticks = TickStore::Instance();
        Tick tick;
        if (!ticks || !ticks->Get(order.Instrument, tick)) {
            LOG_CRITICAL("NO price for future:%d", static_cast<int>(order.Instrument));
            return false;
        }
        order.Price = tick.GetPriceForSide(static_cast<int8_t>(order.Direction), level);
    }
    order.Price += CellNumber(tableLegs, row, LegColumns::Float);
    // A leg without a usable price never reaches the book.
    if (std::isnan(order.Price))
        return false;
    LOG_INFO("%s", order.ToText());
    return true;
}

void PanelCombOrder::BuildOrders(int32_t group, int32_t account, int16_t strategy, std::vector<Order>& orders)
{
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
        if (const QTableWidgetItem* quantity = tableLegs->item(row, LegColumns::Quantity))
            templ.Quantity = quantity->text().remove(QLatin1Char(',')).toInt();
        templ.Direction = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Direction)));
        templ.Offset = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Offset)));
        templ.OrderTime = PackedDateTime::Now();
        templ.HedgeFlag = static_cast<uint8_t>(GetComboIndex(CellCombo(tableLegs, row, LegColumns::Hedge)));
        Order order;
        if (!FillOrderFromRow(row, templ, order)) {
            Dialogs::Critical(nullptr, QStringLiteral("INVALID order at row:%1").arg(row), FromLocal8(templ.ToText()));
            continue;
        }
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
        orders.push_back(order);
    }
}

void PanelCombOrder::BuyCombo(bool useTypedId)
{
    if (sending)
        return;
    sending = true;
    int32_t group;
    if (useTypedId) {
        group = editGroup->text().toInt();
    } else {
        group = NextRequestId();
        editGroup->setText(QString::number(group));
    }
    if (group < 1) {
        Dialogs::Critical(this, U("错误:"), QStringLiteral("ComboID <= 0"));
        sending = false;
        return;
    }
    const int32_t account = comboAccount->CurrentAccount();
    const int16_t strategy = static_cast<int16_t>(comboStrategy->currentText().toInt());
    std::vector<Order> orders;
    BuildOrders(group, account, strategy, orders);
    QByteArray sent;
    QStringList held;
    for (Order& order : orders) {
        if (!IsDerivative(order.Instrument)) {
            order.Offset = 0;
            order.HedgeFlag = 0;
        } else if (order.Offset == 0 || (IsCffexIndexProduct(order.Instrument) && order.HedgeFlag == 0)) {
            held << QString::fromLatin1(GetSecuCodeText(order.Instrument));
            continue;
        }
        order.OrderId = NextComboOrderId();
        if (owner)
            owner->AddOrder(order.OrderId, this);
        SubmitOrder(order);
        sent += order.ToText();
        sent += "||";
    }
    LOG_INFO("PanelCombOrder::BuyCombo send order:%s", sent.constData());
    if (!held.isEmpty()) {
        const QString codes = held.join(QLatin1Char(','));
        LOG_WARN("PanelCombOrder::BuyCombo wrong order with incorrect property or hedge:%s",
                 codes.toLatin1().constData());
        Dialogs::Critical(this, U("错误:"), U("以下证券未选择'开平'或'投套'属性：\n%1").arg(codes));
    }
    sending = false;
}

void PanelCombOrder::closeEvent(QCloseEvent* event)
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
    if (owner)
        owner->RemovePanel(this);
}
