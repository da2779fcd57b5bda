/*
 * Builds the order window and turns its clicks into calls on the Algo_Trader engine. An add button
 * creates an AlgoOrder with its type's own fields, AddWithSize completes and checks it against the
 * form, and AddAlgo hands it to the engine and appends its row. The tables hold text copied from
 * engine snapshots, and the slots read ids back out of the cells, so column positions bind the
 * fill methods and the slots together. Engine notifications travel through NotifyChild, g_panel
 * and SigChild to SlotChild, which asks the engine again for the current state.
 */
#include "trading/algo/PanelAlgo.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/StatusNames.h"
#include "trading/TradingCombos.h"
#include "trading/algo/AlgoClock.h"
#include "trading/algo/AlgoRows.h"
#include "trading/algo/Algo_Trader.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// The period of the form's first TWAP: from 60 s to 660 s after it opens.
constexpr int kDefaultTwapSeconds = 600;

// The panel constructed last, or null when it is gone. Atomic because a notification may read it
// on another thread than the one that creates and destroys panels.
std::atomic<PanelAlgo*> g_panel{nullptr};

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Literals with Chinese text must pass through here, since they are decoded as UTF-8.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QPushButton* Button(QWidget* parent, const char* text)
{
    return new QPushButton(Text(text), parent);
}

// Null stands both for a missing manager and for a code that is not found, so callers report the
// two alike. Spaces around the code are dropped before the lookup.
const SecuInfo* FindCode(const QString& code)
{
    SecuInfoManager* manager = GetSecuInfoManager();
    if (!manager)
        return nullptr;
    // Kept in a local so that the bytes behind constData outlive the call below.
    const QByteArray latin = code.trimmed().toLatin1();
    return manager->FindByCode(latin.constData(), SECU_STOCK);
}

} // namespace

PanelAlgo::PanelAlgo(QWidget* parent)
    : QWidget(parent)
{
    Algo_Trader* engine = Algo_Trader::Ensure();
    setWindowTitle(Text("常用算法交易管理"));
    resize(1600, 768);
    BuildUi();
    // With AutoConnection the slot runs at once when the signal is emitted on the panel's own
    // thread, and is queued to that thread otherwise. Queued delivery copies the arguments, which
    // works here because int and qlonglong are types Qt's meta system knows.
    if (!connect(this, &PanelAlgo::SigChild, this, &PanelAlgo::SlotChild, Qt::AutoConnection))
        LOG_ERROR("Connect error.");
    // Published only after BuildUi and the connect: from here on a notification finds both tables
    // in place and the slot connected.
    g_panel.store(this);
    // The lambda captures no panel. It can therefore stay in the engine after this panel is
    // destroyed: NotifyChild then finds null and emits nothing.
    engine->SetNotifier([](int32_t algoId, int64_t orderId) { PanelAlgo::NotifyChild(algoId, orderId); });
}

PanelAlgo::~PanelAlgo()
{
    // The exchange clears the pointer only if it still names this panel; when a second panel has
    // registered since, destroying the first leaves the second one notified. A local copy is
    // needed because a failed exchange overwrites its first argument.
    PanelAlgo* self = this;
    g_panel.compare_exchange_strong(self, nullptr);
}

void PanelAlgo::NotifyChild(int algoId, int64_t orderId)
{
    // Loaded once, so that the pointer tested is the pointer used. The cast is needed because
    // int64_t and qlonglong may be different types of the same size on some platforms.
    if (PanelAlgo* panel = g_panel.load())
        emit panel->SigChild(algoId, static_cast<qlonglong>(orderId));
}

void PanelAlgo::BuildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(Text("Algo订单列表："), this));
    bar->addSpacing(100);
    QPushButton* selectAll = Button(this, "全选");
    QPushButton* unselect = Button(this, "取消");
    QPushButton* start = Button(this, "启动订单");
    QPushButton* stop = Button(this, "停止订单");
    QPushButton* refresh = Button(this, "刷新");
    bar->addWidget(selectAll);
    bar->addWidget(unselect);
    bar->addSpacing(300);
    bar->addWidget(start);
    bar->addWidget(stop);
    bar->addSpacing(100);
    bar->addWidget(refresh);
    bar->addStretch();
    layout->addLayout(bar);
    connect(selectAll, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_select_all_clicked);
    connect(unselect, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_unselect_all_clicked);
    connect(start, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_start_order_clicked);
    connect(stop, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_stop_order_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_refresh_clicked);

    tableAlgo = new RTableWidget<int>();
    tableAlgo->setParent(this);
    std::vector<HeaderColumn> algoColumns;
    // The order of these columns is relied on elsewhere: column 0 holds the check box, the slots
    // read the order id from column 1, and the start slot reads the state from column 3.
    // AlgoRows::AlgoTexts fills them by position, so a column moved here must move there and in
    // the slots too.
    const std::pair<const char*, int> algoHeader[] = {
        {" ", 20},        {"组合编号", 70}, {"算法", 70},     {"状态", 70},     {"账号", 80},
        {"证券代码", 80}, {"证券简称", 110}, {"买卖", 35},    {"开平", 35},     {"投套", 45},
        {"委托总量", 70}, {"委托价格", 60}, {"订单大小", 70}, {"委托次数", 70}, {"委托余量", 70},
        {"委托间隔", 70}, {"开始时间", 80}, {"结束时间", 80}, {"已委托量", 70}, {"未委托量", 70},
        {"已成交量", 70}, {"成交占比", 70}, {"成交金额", 70}, {"成交均价", 70}};
    for (const auto& c : algoHeader)
        AppendHeaderColumn(algoColumns, HeaderColumn{Text(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(tableAlgo, algoColumns);
    WidenColumnsToFit(tableAlgo);
    tableAlgo->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tableAlgo->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: pink;}"));
    tableAlgo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableAlgo->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(tableAlgo, &QTableWidget::cellDoubleClicked, this, &PanelAlgo::on_tableWidget_algo_cellDoubleClicked);

    tableChild = new RTableWidget<int64_t>();
    tableChild->setParent(this);
    std::vector<HeaderColumn> childColumns;
    // The double click on a child reads the algorithmic order's id from column 1 and the child's
    // order id from column 3. The texts of AlgoRows::ChildTexts land here by position, beginning
    // with column 0.
    const std::pair<const char*, int> childHeader[] = {
        {" ", 20},           {"组合编号", 50},        {"账号", 70},           {"订单编号", 70},
        {"证券代码", 100},   {"委托数量", 65},        {"委托价格", 60},       {"买卖", 35},
        {"开平", 35},        {"投套", 45},            {"预计\n委托时间", 60}, {"实际\n委托时间", 80},
        {"实际\n委托价格", 80}, {"未成交", 65},       {"完成占比", 80},       {"状态信息", 80}};
    for (const auto& c : childHeader)
        AppendHeaderColumn(childColumns, HeaderColumn{Text(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(tableChild, childColumns);
    WidenColumnsToFit(tableChild);
    tableChild->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tableChild->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableChild->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableChild->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(tableChild, &QTableWidget::cellDoubleClicked, this, &PanelAlgo::on_tableWidget_child_cellDoubleClicked);

    auto* grid = new QGridLayout();
    grid->addWidget(tableAlgo, 0, 0);
    grid->addWidget(BuildOrderForm(), 0, 1);
    grid->addWidget(new QLabel(Text("委托订单列表："), this), 1, 0);
    grid->addWidget(tableChild, 2, 0);
    grid->addWidget(BuildModifyGroup(), 2, 1);
    layout->addLayout(grid);
}

QWidget* PanelAlgo::BuildOrderForm()
{
    auto* form = new QWidget(this);
    auto* grid = new QGridLayout(form);
    comboAccount = new ComboBox_Account(form);
    comboStrategy = new QComboBox(form);
    // The dash is no number, so FillOrderFromForm reads it as strategy 0.
    comboStrategy->addItem(QStringLiteral("-"));
    editCode = new QLineEdit(QStringLiteral("600000"), form);
    editName = new QLineEdit(form);
    editName->setEnabled(false);
    // The dash reads as 0, which makes FillOrderFromForm take a new id; a number typed over it is
    // used as the id.
    editAlgoId = new QLineEdit(QStringLiteral("-"), form);
    editPrice = new QLineEdit(QStringLiteral("35"), form);
    comboLevel = new ComboBox_Price(form);
    comboLevel->SetLevel(BL_Last);
    comboLevel->setMinimumWidth(80);
    // Locked, so the level set above is the one FillOrderFromForm reads.
    comboLevel->setEnabled(false);
    editQuantity = new QLineEdit(QStringLiteral("1000"), form);
    comboAction = new ComboBox_Action(0, form);
    comboOffset = new ComboBox_Property(0, form);
    comboHedge = new ComboBox_Hedge(0, form);
    grid->addWidget(new QLabel(Text("账号："), form), 0, 0);
    grid->addWidget(comboAccount, 0, 1);
    grid->addWidget(new QLabel(Text("策略："), form), 1, 0);
    grid->addWidget(comboStrategy, 1, 1);
    grid->addWidget(new QLabel(Text("证券代码："), form), 2, 0);
    grid->addWidget(editCode, 2, 1);
    grid->addWidget(new QLabel(Text("证券简称："), form), 2, 2);
    grid->addWidget(editName, 2, 3);
    grid->addWidget(new QLabel(Text("组合编号："), form), 3, 0);
    grid->addWidget(editAlgoId, 3, 1);
    grid->addWidget(new QLabel(Text("委托价格："), form), 4, 0);
    grid->addWidget(editPrice, 4, 1);
    grid->addWidget(new QLabel(Text("档位"), form), 4, 2);
    grid->addWidget(comboLevel, 4, 3);
    grid->addWidget(new QLabel(Text("委托数量："), form), 5, 0);
    grid->addWidget(editQuantity, 5, 1);
    grid->addWidget(comboAction, 6, 1);
    grid->addWidget(comboOffset, 6, 2);
    grid->addWidget(comboHedge, 6, 3);
    QPushButton* explain = Button(form, "*");
    explain->setMaximumWidth(35);
    grid->addWidget(explain, 7, 3);
    auto* tabs = new QTabWidget(form);
    tabs->addTab(BuildTwapTab(), QStringLiteral("TWAP"));
    tabs->addTab(BuildIcebergTab(), QStringLiteral("Iceberg"));
    tabs->addTab(BuildStackerTab(), QStringLiteral("Stacker"));
    grid->addWidget(tabs, 8, 0, 1, 4);
    // The name follows the code only on Enter, not while typing. Adding an order does not depend
    // on it, because FillOrderFromForm looks the code up again.
    connect(editCode, &QLineEdit::returnPressed, this, &PanelAlgo::on_SecuCode_pressed);
    // The default code shows its name from the start, as a code typed and
    // entered does; a code the table lacks leaves the name empty, unasked.
    if (const SecuInfo* security = FindCode(editCode->text()))
        editName->setText(FromLocal8(GetSecuNameOrInvalid(security->Id)));
    connect(explain, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_algo_explain_clicked);
    // The caps below hold for the fonts they were drawn with; a wider font
    // widens a part to what its labels need rather than cutting them short.
    CapWidthToFit(form, 360);
    return form;
}

QWidget* PanelAlgo::BuildTwapTab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    // Read once, so that both defaults rest on the same instant: opened at 10:00:00, the form
    // offers 10:01:00 to 10:11:00.
    const QTime now = AlgoClock::TimeOfDay();
    // The two boxes choose which times the now and shift buttons move. Adding a TWAP reads both
    // times whatever the boxes say.
    checkStart = new QCheckBox(Text("开始时间"), tab);
    checkStart->setChecked(true);
    checkEnd = new QCheckBox(Text("结束时间"), tab);
    checkEnd->setChecked(true);
    timeStart = new QTimeEdit(now.addSecs(60), tab);
    timeEnd = new QTimeEdit(now.addSecs(60 + kDefaultTwapSeconds), tab);
    for (QTimeEdit* edit : {timeStart, timeEnd}) {
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setMinimumWidth(80);  // the whole "hh:mm:ss" stays readable
    }
    grid->addWidget(checkStart, 0, 0);
    grid->addWidget(timeStart, 0, 1);
    grid->addWidget(checkEnd, 0, 2);
    grid->addWidget(timeEnd, 0, 3);
    QPushButton* nowButton = Button(tab, "现在");
    auto* strip = new QHBoxLayout();
    // One amount serves both buttons: 10 means ten seconds for +S and ten minutes, or 600 seconds,
    // for +M.
    editShift = new QLineEdit(QStringLiteral("10"), tab);
    QPushButton* plusS = new QPushButton(QStringLiteral("+S"), tab);
    QPushButton* plusM = new QPushButton(QStringLiteral("+M"), tab);
    strip->addWidget(editShift);
    strip->addWidget(plusS);
    strip->addWidget(plusM);
    grid->addWidget(nowButton, 1, 0);
    grid->addLayout(strip, 1, 1, 1, 3);
    editTwapSize = new QLineEdit(QStringLiteral("100"), tab);
    grid->addWidget(new QLabel(Text("初始大小"), tab), 2, 0);
    grid->addWidget(editTwapSize, 2, 1);
    QPushButton* add = Button(tab, "添加订单");
    grid->addWidget(add, 3, 3);
    connect(nowButton, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_now_clicked);
    connect(plusS, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_second_clicked);
    connect(plusM, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_minute_clicked);
    connect(add, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_add_TWAP_clicked);
    CapWidthToFit(tab, 300);
    return tab;
}

QWidget* PanelAlgo::BuildIcebergTab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    editIcebergSize = new QLineEdit(QStringLiteral("100"), tab);
    grid->addWidget(new QLabel(Text("初始大小"), tab), 0, 0);
    grid->addWidget(editIcebergSize, 0, 1);
    QPushButton* add = Button(tab, "添加订单");
    grid->addWidget(add, 1, 1);
    grid->setRowStretch(2, 1);
    connect(add, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_add_iceberg_clicked);
    CapWidthToFit(tab, 300);
    return tab;
}

QWidget* PanelAlgo::BuildStackerTab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    editStackerSize = new QLineEdit(QStringLiteral("100"), tab);
    editStackerStep = new QLineEdit(QStringLiteral("0.2"), tab);
    grid->addWidget(new QLabel(Text("初始大小"), tab), 0, 0);
    grid->addWidget(editStackerSize, 0, 1);
    grid->addWidget(new QLabel(Text("价格偏移"), tab), 1, 0);
    grid->addWidget(editStackerStep, 1, 1);
    QPushButton* add = Button(tab, "添加订单");
    grid->addWidget(add, 2, 1);
    grid->setRowStretch(3, 1);
    connect(add, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_add_stacker_clicked);
    CapWidthToFit(tab, 300);
    return tab;
}

QGroupBox* PanelAlgo::BuildModifyGroup()
{
    auto* group = new QGroupBox(Text("修改计划订单"), this);
    auto* grid = new QGridLayout(group);
    // The two id fields are locked because they say which child the save button changes; a double
    // click on a child row fills them.
    editModifyAlgo = new QLineEdit(group);
    editModifyAlgo->setEnabled(false);
    editModifyOrder = new QLineEdit(group);
    editModifyOrder->setEnabled(false);
    editModifyPrice = new QLineEdit(group);
    editModifyQuantity = new QLineEdit(group);
    timeModify = new QTimeEdit(AlgoClock::TimeOfDay().addSecs(60), group);
    timeModify->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    // Labels and fields are paired by index, and the loop below runs to a fixed 5. A new row needs
    // an entry in both arrays, a higher bound, and a later grid row for the save button and the
    // stretch.
    const char* labels[] = {"组合：", "订单编号：", "委托价格：", "委托数量：", "委托时间"};
    QWidget* fields[] = {editModifyAlgo, editModifyOrder, editModifyPrice, editModifyQuantity, timeModify};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(Text(labels[i]), group), i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    QPushButton* save = Button(group, "保存修改");
    grid->addWidget(save, 5, 1);
    grid->setRowStretch(6, 1);
    connect(save, &QPushButton::clicked, this, &PanelAlgo::on_pushButton_modify_clicked);
    CapWidthToFit(group, 300);
    return group;
}

void PanelAlgo::on_SecuCode_pressed()
{
    const SecuInfo* security = FindCode(editCode->text());
    if (!security) {
        Dialogs::Critical(this, Text("错误:"), Text("错误的证券代码：") + editCode->text());
        return;
    }
    editName->setText(FromLocal8(GetSecuNameOrInvalid(security->Id)));
    // Futures and options cannot be added with offset index 0, so index 1 is preselected here,
    // over whatever was chosen before. Other classes leave the boxes alone, as FillOrderFromForm
    // writes their offset as 0 itself.
    if (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION)
        SetComboIndexByte(comboOffset, 1);
    if (security->SecurityClass == SECU_FUTURES)
        SetComboIndexByte(comboHedge, 1);
}

// Fills only the Template; type, times and step belong to the add slots and the size to
// AddWithSize. False means the user has already been told why, and the order may then be partly
// filled, so the caller must drop it.
bool PanelAlgo::FillOrderFromForm(AlgoOrder* algo)
{
    const SecuInfo* security = FindCode(editCode->text());
    if (!security) {
        Dialogs::Critical(this, Text("错误:"), Text("错误的证券代码：") + editCode->text());
        return false;
    }
    Order& order = algo->Template;
    order.GroupId = editAlgoId->text().toInt();
    // Text that is no number also reads as 0 and so gets a new id, while a typed 12 stays 12.
    if (order.GroupId == 0)
        order.GroupId = NextRequestId();
    order.Account = comboAccount->CurrentAccount();
    order.StrategyId = comboStrategy->currentText().toShort();
    order.Instrument = security->Id;
    // The index itself is stored as the value, here and for offset and hedge below, so the order
    // of the items in these boxes is part of the order's encoding.
    order.Direction = static_cast<uint8_t>(comboAction->currentIndex());
    order.Price = editPrice->text().toDouble();
    order.BookLevel = comboLevel->Level();
    // Thousands separators are taken out first because toInt rejects them: "1,000" gives 1000 here
    // and would otherwise give 0.
    order.Quantity = editQuantity->text().remove(QLatin1Char(',')).toInt();
    if (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION) {
        order.Offset = static_cast<uint8_t>(comboOffset->currentIndex());
        // Index 0 means that nothing was chosen. It is refused for futures and options, yet is the
        // value written for the other classes.
        if (order.Offset == 0) {
            Dialogs::Information(this, Text("提示:"), Text("未选择开平属性"));
            return false;
        }
        order.HedgeFlag = static_cast<uint8_t>(comboHedge->currentIndex());
    } else {
        // The box may still show a choice made for an earlier futures code, so it is not read
        // here. The hedge flag keeps the value the template was created with.
        order.Offset = 0;
    }
    order.OrderTime = PackedDateTime::NowOnToday();
    return true;
}

// The common end of the three add slots. It owns the order from its first line, so each early
// return frees it and callers must not touch the pointer after the call. The form is read first
// because the size is checked against the quantity it yields.
void PanelAlgo::AddWithSize(AlgoOrder* raw, const QString& sizeText, bool upToTotal)
{
    std::unique_ptr<AlgoOrder> algo(raw);
    if (!FillOrderFromForm(algo.get()))
        return;
    // The size divides the total (TWAP) or starts the children; a size the
    // engine cannot work with is refused before anything is added.
    if (!AlgoRows::ParseSize(sizeText, algo->Template.Quantity, upToTotal, algo->Size)) {
        Dialogs::Critical(this, Text("错误:"), Text("订单大小必须在1与委托数量之间"));
        return;
    }
    // The plan must come after the size and quantity are set and before the children are listed
    // for the check below. The caller has already set Start and End, which only a TWAP gets from
    // the form.
    if (algo->Type == Algo_TWAP)
        AlgoRows::PlanTwap(*algo);
    // Its orders are checked as the book will check them: one the book would
    // refuse is said now, and the algorithm is not added.
    if (const SecuInfo* security = GetSecuInfoManager()->Find(algo->Template.Instrument))
        for (const Order& child : AlgoRows::PlannedChildren(*algo)) {
            // An empty text means that the book would take the child. The first refusal ends the
            // whole addition, so the user sees one message, not one for each child. When the
            // instrument is not found the check is passed over.
            const QString refused = BookRefusalText(*security, child);
            if (!refused.isEmpty()) {
                Dialogs::Critical(this, Text("错误:"), Text("未添加订单：") + refused);
                return;
            }
        }
    // Ownership moves on to AddAlgo, which wraps the pointer again.
    AddAlgo(algo.release());
}

void PanelAlgo::on_pushButton_add_TWAP_clicked()
{
    const QTime start = timeStart->time();
    const QTime end = timeEnd->time();
    // The start must lie at least ten seconds ahead: at 10:00:00 a start of 10:00:09 is refused
    // and 10:00:10 passes. The form's default, set 60 seconds ahead, therefore goes stale about 50
    // seconds after opening; the now button sets one 20 seconds ahead.
    if (start < AlgoClock::TimeOfDay().addSecs(10)) {
        Dialogs::Critical(this, Text("错误:"),
                          Text("开始时间小于当前时间后10秒：") + start.toString(QStringLiteral("hh:mm:ss")));
        return;
    }
    // Only an earlier end is refused; an end equal to the start passes.
    if (end < start) {
        Dialogs::Critical(this, Text("错误:"), Text("开始时间大于结束时间。"));
        return;
    }
    // Created after both time checks, so that their returns have nothing to free.
    auto* algo = new AlgoOrder();
    algo->Type = Algo_TWAP;
    algo->Start = MakeTodayDateTime(start);
    algo->End = MakeTodayDateTime(end);
    AddWithSize(algo, editTwapSize->text(), true);
}

void PanelAlgo::on_pushButton_add_iceberg_clicked()
{
    auto* algo = new AlgoOrder();
    algo->Type = Algo_Iceberg;
    AddWithSize(algo, editIcebergSize->text(), false);
}

void PanelAlgo::on_pushButton_add_stacker_clicked()
{
    auto* algo = new AlgoOrder();
    algo->Type = Algo_Stacker;
    algo->Step = 0.2;
    if (!editStackerSize->text().isEmpty())
        algo->Step = editStackerStep->text().toDouble();
    AddWithSize(algo, editStackerSize->text(), false);
}

// Takes ownership in every case: a refused order is deleted here, an accepted one belongs to the
// engine.
void PanelAlgo::AddAlgo(AlgoOrder* raw)
{
    std::unique_ptr<AlgoOrder> algo(raw);
    // Copied now, since the order is not to be read through this pointer once the engine holds it.
    const int id = algo->Template.GroupId;
    Algo_Trader* engine = Algo_Trader::Ensure();
    if (!engine->InsertAlgo(algo.get())) {
        Dialogs::Critical(this, Text("错误："), Text("未能添加Algo订单：%1").arg(id));
        return;
    }
    algo.release();  // the engine holds it from now on
    AlgoSnapshot snap;
    // The row is filled from what the engine now holds, not from the form, just as a refresh would
    // fill it.
    engine->Snapshot(id, snap);
    const int row = tableAlgo->rowCount();
    InsertTableRow(tableAlgo, row, kRight);
    FillAlgoRow(tableAlgo, row, snap);
    // Without this key SlotChild could not find the row, and notifications would leave it
    // unchanged until a refresh.
    tableAlgo->SetKeyRow(id, row);
}

// The row must already exist. The texts start at column 1 because column 0 belongs to the check
// box, whose item is created on the first fill and used again later.
void PanelAlgo::FillAlgoRow(QTableWidget* table, int row, const AlgoSnapshot& algo)
{
    const QStringList texts = AlgoRows::AlgoTexts(algo);
    for (int c = 1; c < texts.size(); ++c)
        SetCellText(table, row, c, texts[c]);
    QTableWidgetItem* check = table->item(row, 0);
    if (!check) {
        check = new QTableWidgetItem();
        table->setItem(row, 0, check);
    }
    check->setText(QString());
    // Setting a state is also what makes the box appear. Each fill unticks the row, which is why
    // the start and stop slots call RecheckRows after their refresh.
    check->setCheckState(Qt::Unchecked);
    // Ids and times are longer than the widths drawn for them.
    WidenColumnsToFitRow(table, row);
}

void PanelAlgo::FillChildRow(QTableWidget* table, int row, const AlgoChild& child)
{
    const QStringList texts = AlgoRows::ChildTexts(child);
    for (int c = 0; c < texts.size(); ++c)
        SetCellText(table, row, c, texts[c]);
    WidenColumnsToFitRow(table, row);
}

// Takes row numbers, not ids, so it relies on the refresh listing the orders in the same sequence
// as before. A row that no longer exists has no item and is passed over.
void PanelAlgo::RecheckRows(const std::vector<int>& rows)
{
    for (int row : rows)
        if (QTableWidgetItem* item = tableAlgo->item(row, 0))
            item->setCheckState(Qt::Checked);
}

void PanelAlgo::on_pushButton_start_order_clicked()
{
    std::vector<int> rows;
    GetCheckedRows(tableAlgo, 0, rows);  // answers the row count, not the checked ones
    if (rows.empty()) {
        Dialogs::Critical(this, Text("错误:"), Text("无选中的算法订单"));
        return;
    }
    Algo_Trader* engine = Algo_Trader::Ensure();
    QStringList ended;
    for (int row : rows) {
        const QTableWidgetItem* idItem = tableAlgo->item(row, 1);
        const QTableWidgetItem* stateItem = tableAlgo->item(row, 3);
        if (!idItem)
            continue;
        const int id = idItem->text().toInt();
        const QByteArray state = stateItem ? ToLocal8(stateItem->text()) : QByteArray();
        // The state is judged by the text in the table, as of its last fill, without asking the
        // engine. Ended orders are collected and named in one warning after the loop.
        if (IsFinishedOrStoppedText(state.constData())) {
            ended << QString::number(id);
            continue;
        }
        QString message;
        // An empty message means there is nothing to tell. A message about one order does not keep
        // the remaining ones from being started.
        engine->StartAlgo(id, message);
        if (!message.isEmpty())
            Dialogs::Warning(this, Text("警告"), message);
    }
    // Only after the loop, because the refresh deletes the rows and items that the loop reads.
    on_pushButton_refresh_clicked();
    RecheckRows(rows);
    if (!ended.isEmpty())
        Dialogs::Warning(this, Text("警告:"), Text("已结束的订单不能再启动\n%1").arg(ended.join(QStringLiteral(", "))));
}

void PanelAlgo::on_pushButton_stop_order_clicked()
{
    std::vector<int> rows;
    GetCheckedRows(tableAlgo, 0, rows);  // answers the row count, not the checked ones
    if (rows.empty()) {
        Dialogs::Critical(this, Text("错误:"), Text("无选中的算法订单"));
        return;
    }
    Algo_Trader* engine = Algo_Trader::Ensure();
    // Unlike the start slot, this makes no check of the state: StopAlgo is called for each ticked
    // row that has an id.
    for (int row : rows)
        if (const QTableWidgetItem* idItem = tableAlgo->item(row, 1))
            engine->StopAlgo(idItem->text().toInt());
    on_pushButton_refresh_clicked();
    RecheckRows(rows);
}

void PanelAlgo::on_pushButton_refresh_clicked()
{
    tableAlgo->clearContents();
    tableAlgo->setRowCount(0);
    // The key map is cleared together with the rows; keys left behind would lead SlotChild to rows
    // that now belong to other orders.
    tableAlgo->RowMap().clear();
    const std::vector<AlgoSnapshot> all = Algo_Trader::Ensure()->SnapshotAll();
    for (const AlgoSnapshot& algo : all) {
        const int row = tableAlgo->rowCount();
        InsertTableRow(tableAlgo, row, kRight);
        FillAlgoRow(tableAlgo, row, algo);
        tableAlgo->SetKeyRow(algo.Parent.Template.GroupId, row);
    }
    // Shows the children of the first order, whichever order was shown before. With no rows the
    // call is left out, as it would only report a missing order.
    if (tableAlgo->rowCount() > 0)
        on_tableWidget_algo_cellDoubleClicked(0, 0);
}

void PanelAlgo::on_pushButton_select_all_clicked()
{
    CheckAllRows(tableAlgo, 0);
}

void PanelAlgo::on_pushButton_unselect_all_clicked()
{
    UncheckAllRows(tableAlgo, 0);
}

void PanelAlgo::on_tableWidget_algo_cellDoubleClicked(int row, int)
{
    if (row < 0)
        return;
    const QTableWidgetItem* idItem = tableAlgo->item(row, 1);
    const QString idText = idItem ? idItem->text() : QString();
    AlgoSnapshot snap;
    // The snapshot is taken before the child table is cleared, so an unknown id leaves the
    // children now shown in place.
    if (!Algo_Trader::Ensure()->Snapshot(idText.toInt(), snap)) {
        Dialogs::Critical(this, Text("错误："), Text("不存在的TWAP订单：") + idText);
        return;
    }
    tableChild->clearContents();
    tableChild->setRowCount(0);
    tableChild->RowMap().clear();
    for (const AlgoChild& child : snap.Children) {
        const int r = tableChild->rowCount();
        InsertTableRow(tableChild, r, kRight);
        tableChild->SetKeyRow(child.ChildOrder.OrderId, r);
        FillChildRow(tableChild, r, child);
    }
    // Tells SlotChild whose children the table holds; notifications for other orders then update
    // only their row in the upper table.
    shownAlgo = snap.Parent.Template.GroupId;
    hasShownAlgo = true;
}

void PanelAlgo::on_tableWidget_child_cellDoubleClicked(int row, int)
{
    if (row < 0)
        return;
    const QTableWidgetItem* algoItem = tableChild->item(row, 1);
    const QTableWidgetItem* orderItem = tableChild->item(row, 3);
    AlgoChild child;
    // The cells are tested first, so the engine is asked only when both ids can be read.
    if (!algoItem || !orderItem
        || !Algo_Trader::Ensure()->SnapshotChild(algoItem->text().toInt(), orderItem->text().toLongLong(), child)) {
        Dialogs::Critical(this, Text("错误："), Text("无效的子订单"));
        return;
    }
    editModifyAlgo->setText(algoItem->text());
    editModifyOrder->setText(orderItem->text());
    // Six significant digits without trailing zeros: 35.50 is shown as 35.5, and 12345.67 as
    // 12345.7.
    editModifyPrice->setText(QString::number(child.ChildOrder.Price, 'g', 6));
    editModifyQuantity->setText(QString::number(child.ChildOrder.Quantity));
    timeModify->setTime(child.DueTime.ToQTime());
}

void PanelAlgo::on_pushButton_modify_clicked()
{
    if (tableChild->currentRow() < 0)
        return;
    // The child is named by the locked id fields, thus the one last double-clicked, which need not
    // be the current row. The quantity is read as a double and cut to a whole number: 250.9 is
    // sent as 250.
    if (!Algo_Trader::Ensure()->ModifyChild(editModifyAlgo->text().toInt(), editModifyOrder->text().toLongLong(),
                                            editModifyPrice->text().toDouble(),
                                            static_cast<int32_t>(editModifyQuantity->text().toDouble())))
        Dialogs::Critical(this, Text("错误："), Text("无效的子订单"));
}

void PanelAlgo::on_pushButton_now_clicked()
{
    // Twenty seconds ahead leaves ten to spare over the lead that adding a TWAP demands.
    const QTime soon = AlgoClock::TimeOfDay().addSecs(20);
    // Moving both keeps the period between them: a TWAP whose end met its
    // start would go out whole at once, or need its end typed by hand.
    int period = timeStart->time().secsTo(timeEnd->time());
    // An end at or before the start has no usable period, so the default of 600 seconds takes its
    // place.
    if (period <= 0)
        period = kDefaultTwapSeconds;
    // The period had to be measured before this line changes the start. With both boxes ticked at
    // 10:00:00, a form showing 09:30:00 to 09:45:00 becomes 10:00:20 to 10:15:20.
    if (checkStart->isChecked())
        timeStart->setTime(soon);
    // With only the end ticked there is no moved start to count from, so the end itself goes to 20
    // seconds from now.
    if (checkEnd->isChecked())
        timeEnd->setTime(checkStart->isChecked() ? soon.addSecs(period) : soon);
}

// A negative amount moves the times back, and QTime wraps at midnight. With one box ticked the
// period changes; with both it stays the same.
void PanelAlgo::ShiftTimes(int seconds)
{
    if (checkStart->isChecked())
        timeStart->setTime(timeStart->time().addSecs(seconds));
    if (checkEnd->isChecked())
        timeEnd->setTime(timeEnd->time().addSecs(seconds));
}

void PanelAlgo::on_pushButton_second_clicked()
{
    // Text that is no whole number reads as 0 and moves nothing.
    ShiftTimes(editShift->text().toInt());
}

void PanelAlgo::on_pushButton_minute_clicked()
{
    ShiftTimes(editShift->text().toInt() * 60);
}

void PanelAlgo::on_pushButton_algo_explain_clicked()
{
    Dialogs::Information(
        this, Text("算法种类"),
        Text("1.TWAP\n将交易时间进行均匀分割，并在每个分割节点上将均匀拆分的订单提交，使交易对市场影响最小化的同时提供一个较低水平的平均成交价格，从而达到减少交易成本的目的。\n2.Iceberg\n把单笔数额大的单子划分成随机大小的小订单，起到向市场上的其他投资者隐藏动机和作为的目的，能够减小股价的大范围波动。\n3.Stacker\n将总委托数量拆分为多个订单，单个订单的数量自初始值翻倍递增，如100,200,400,800…，价格按指定偏移量递增或递减，如买单价格为10.5,10.4,10.3,10.2…，以期在单边行情下以更优的价格成交。\n"));
}

// The signal carries only ids, and the state is read when the slot runs. A queued notification may
// thus show something newer than what caused it, and several in a row simply repeat the latest
// state.
void PanelAlgo::SlotChild(int algoId, qlonglong orderId)
{
    Algo_Trader* engine = Algo_Trader::Ensure();
    AlgoSnapshot snap;
    if (!engine->Snapshot(algoId, snap))
        return;
    // The order may have no row yet, for instance when the engine notifies before AddAlgo has set
    // the key; the children are still updated below.
    const int row = tableAlgo->FindRow(algoId);
    if (row >= 0)
        FillAlgoRow(tableAlgo, row, snap);
    if (!hasShownAlgo || algoId != shownAlgo)
        return;
    int childRow = tableChild->FindRow(orderId);
    // A child seen for the first time gets a row at the end, keyed at once so that its next
    // notification updates that row instead of adding another.
    if (childRow < 0) {
        childRow = tableChild->rowCount();
        InsertTableRow(tableChild, childRow, kRight);
        tableChild->SetKeyRow(orderId, childRow);
    }
    AlgoChild child;
    if (engine->SnapshotChild(algoId, orderId, child))
        FillChildRow(tableChild, childRow, child);
}
