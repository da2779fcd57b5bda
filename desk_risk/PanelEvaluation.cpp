/*
 * Shows the desk's OTC books as valued by a primary and a secondary pricing source, drilling down
 * from desk to accounts, underlyings and trades. A refresh takes a snapshot from the books, fills
 * the desk and account tables, then goes through ShowAccount to ShowTrades for the remembered
 * selection. Risk evaluation is started here and its end found by polling, after which a waiting
 * monitor may start and repeat the refresh on a timer. Evaluators must exist before anything can
 * be shown; when creating them fails, a flag and a retry timer keep the renewal pending while the
 * old books stay in use.
 */
#include "desk_risk/PanelEvaluation.h"

#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/data_market/PanelProducer.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeOrders.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/SecuInfoManager.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelPlayTick.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

// MonitoringText() divides this by 1000 with integer division, so only a whole number of seconds
// is shown to the user exactly.
const int kMonitorIntervalMs = 10000;
// How often the panel looks whether the evaluators' workers are done.
const int kEvaluationWatchMs = 500;

// The time comes from the desk's clock helper, not straight from the system time, so the status
// texts follow the same clock as the desk day.
QString Now()
{
    return ClockTime().toString(QStringLiteral("hh:mm:ss"));
}

// The titles are UTF-8 bytes and must be decoded as such, or the Chinese headers would be garbled.
// Widths are narrowed to 16 bits, so a column width has to fit in that range.
std::vector<HeaderColumn> HeaderOf(const std::vector<Valuation::Column>& columns)
{
    std::vector<HeaderColumn> header;
    for (const Valuation::Column& column : columns)
        AppendHeaderColumn({QString::fromUtf8(column.title), -1, static_cast<int16_t>(column.width)}, header);
    return header;
}

// With listStyle the table is read-only and a click selects one whole row, which suits the
// account, underlying and trade lists. The desk table passes false and keeps Qt's defaults.
void SetUpTable(QTableWidget* table, const std::vector<Valuation::Column>& columns, bool listStyle)
{
    std::vector<HeaderColumn> header = HeaderOf(columns);
    SetTableHeader(table, header);
    WidenColumnsToFit(table);
    if (listStyle) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
    }
}

// Writes a row made by InsertTableRow; check-box columns get an unchecked box.
void WriteRow(QTableWidget* table, int row, const QStringList& texts, bool checkFirst)
{
    // The shorter of the two counts wins: 12 texts for a 10-column table write 10 cells, and 8
    // texts leave the last two columns untouched.
    const int columns = std::min(table->columnCount(), static_cast<int>(texts.size()));
    for (int column = 0; column < columns; ++column)
        SetCellText(table, row, column, texts[column]);
    if (checkFirst)
        if (QTableWidgetItem* item = table->item(row, 0)) {
            // The first text is written by the loop and then blanked, so the cell shows only its
            // box. Since each refill goes through here, a box ticked by the user is unticked again
            // by the next refresh.
            item->setText(QString());
            item->setCheckState(Qt::Unchecked);
        }
}

void EmptyTable(QTableWidget* table)
{
    // clearContents() removes the cells but keeps the headers, so the columns need no new set-up
    // before rows are inserted again. An ITableWidget with keyed rows also needs its RowMap()
    // cleared by the caller, or keys would point at rows that are gone.
    table->clearContents();
    table->setRowCount(0);
}

// The owner is cast without a check, so it must be a PanelEvaluation. The button gets its parent
// widget later, when the bar's layout is added to the panel's layout.
QPushButton* AddButton(QHBoxLayout* bar, const QString& text, QWidget* owner, void (PanelEvaluation::*slot)())
{
    auto* button = new QPushButton(text);
    bar->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, static_cast<PanelEvaluation*>(owner), slot);
    return button;
}

QComboBox* SourceCombo()
{
    QComboBox* box = CreateSourceCombo(false);
    // Must come before setCurrentText(): an editable box takes any text, while a fixed one ignores
    // a name that is not in its list. Typed source names therefore work as well.
    box->setEditable(true);
    // Wide enough for the default source's name.
    box->setMinimumWidth(110);
    box->setCurrentText(QStringLiteral("Brennic估值"));
    return box;
}

void ShowProducer(const QString& source)
{
    // The window has no parent and deletes itself on closing, so no pointer is kept. A further
    // click opens another window, not the earlier one.
    auto* producer = new PanelProducer(source);
    producer->setAttribute(Qt::WA_DeleteOnClose);
    producer->show();
}

} // namespace

PanelEvaluation::PanelEvaluation(ValuationBooks::TradeLoader loader) : QWidget(nullptr), books(std::move(loader))
{
    setWindowTitle(QStringLiteral("资产估值一览表"));
    resize(1200, 768);
    // The combos and the status label must exist before CreateEvaluators() below, which reads the
    // source names from the first and reports a failure on the second. The retry timer has to be
    // made before that call for the same reason.
    BuildUi();
    evaluationWatch = new QTimer(this);
    evaluationWatch->setInterval(kEvaluationWatchMs);
    connect(evaluationWatch, &QTimer::timeout, this, &PanelEvaluation::on_evaluation_watch);
    // A failed read of the trades is made again on a timer, as the hedge
    // managers' failed reloads are, whether the monitor runs or not.
    renewRetry = new QTimer(this);
    renewRetry->setTimerType(Qt::CoarseTimer);
    renewRetry->setInterval(HedgeManager_OTC::kRetrySeconds * 1000);
    connect(renewRetry, &QTimer::timeout, this, [this] {
        // A successful renewal stops this timer inside CreateEvaluators(). The other branch ends
        // it when nothing is owed any more.
        if (renewOwed)
            RenewBooks();
        else
            renewRetry->stop();
    });
    monitorButton->SetCallback(ButtonStartStop::Start, [this] { return StartMonitor(); });
    monitorButton->SetCallback(ButtonStartStop::Stop, [this] { return StopMonitor(); });
    CreateEvaluators();
    on_pushButton_calc_and_refresh_clicked();
    // The close and the new day reach a panel left open at once, not at its next refresh.
    DeskRisk::FollowDeskDay();
    connect(&DeskRisk::DeskRiskDay::Instance(), &DeskRisk::DeskRiskDay::DayTakenUp, this,
            [this](int32_t day) { TakeUpDay(day); });
    connect(&DeskRisk::DeskRiskDay::Instance(), &DeskRisk::DeskRiskDay::ClosesTaken, this,
            [this](int32_t day) { TakeUpCloses(day); });
}

// Books already valued on that day are left alone, so a repeated signal costs nothing. Without a
// primary evaluator there is no valuation date to compare with.
void PanelEvaluation::TakeUpDay(int32_t day)
{
    const PDE_Evaluator* primary = books.Primary();
    if (!primary || primary->ValuationDate() == day)
        return;
    RenewBooks();
}

// Closes of a day after the valuation date do not concern these books. For an earlier day the
// closes already taken are compared with the stored ones; for the valuation day itself either
// evaluator having untaken closes is enough. If neither applies, a plain refresh follows.
void PanelEvaluation::TakeUpCloses(int32_t day)
{
    const PDE_Evaluator* primary = books.Primary();
    if (!primary || day > primary->ValuationDate())
        return;
    // A close the books stand on changed under them, or the day's close stored
    // and not taken: they are made again as a start now would make them (a
    // grid solved before the close is not the one solved from it).
    const PDE_Evaluator* secondary = books.Secondary();
    // With books valued on day D, closes arriving for D-1 make this true and closes for D make it
    // false; those for D+1 have already returned above.
    const bool earlier = day < primary->ValuationDate();
    if ((earlier && DeskRisk::EarlierClosesChanged(earlierClosesTaken, day, books.Underlyings()))
        || (!earlier && (primary->StoredClosesUntaken() || (secondary && secondary->StoredClosesUntaken())))) {
        RenewBooks();
        return;
    }
    on_pushButton_calc_and_refresh_clicked();
}

// Returns true once the books are made again and either shown or being evaluated, so the caller
// need not refresh too. On false the renewal stays owed and the books held remain usable.
bool PanelEvaluation::RenewBooks()
{
    // The same sources, on the day's trades; solved again when they were.
    const bool evaluated = books.BothEvaluated();
    // The watch is stopped first so that it cannot report on evaluators about to be replaced. The
    // workers are then waited for, as they work on those same evaluators; this holds up the
    // calling thread until they finish.
    evaluationWatch->stop();
    books.WaitForEvaluation();
    if (!CreateEvaluators())
        return false;
    if (evaluated) {
        on_pushButton_calc_PDE_clicked();
        return true;
    }
    // This does not loop back into RenewBooks(), because the successful CreateEvaluators() above
    // has cleared renewOwed.
    on_pushButton_calc_and_refresh_clicked();
    return true;
}

// Both windows are opened without a parent, so Qt does not delete them with the panel. Deleting a
// null pointer does nothing, so a window that was never opened needs no check.
PanelEvaluation::~PanelEvaluation()
{
    delete dealWindow.data();
    delete exchangeWindow.data();
}

void PanelEvaluation::BuildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    AddButton(bar, QStringLiteral("场外簿记"), this, &PanelEvaluation::on_pushButton_book_clicked);
    AddButton(bar, QStringLiteral("场内成交"), this, &PanelEvaluation::on_pushButton_trade_clicked);
    AddButton(bar, QStringLiteral("录入行情"), this, &PanelEvaluation::on_pushButton_quote_clicked);
    bar->addItem(new QSpacerItem(100, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    AddButton(bar, QStringLiteral("加载"), this, &PanelEvaluation::on_pushButton_load_clicked);
    AddButton(bar, QStringLiteral("计算风险指标"), this, &PanelEvaluation::on_pushButton_calc_PDE_clicked);
    monitorButton = new ButtonStartStop(QStringLiteral("开始监控"));
    bar->addWidget(monitorButton);
    AddButton(bar, QStringLiteral("刷新"), this, &PanelEvaluation::on_pushButton_calc_and_refresh_clicked);
    bar->addItem(new QSpacerItem(200, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(new QLabel(QStringLiteral("主定价环境:")));
    primaryCombo = SourceCombo();
    bar->addWidget(primaryCombo);
    QPushButton* primaryShow = AddButton(bar, QStringLiteral("*"), this, &PanelEvaluation::on_pushButton_primary_clicked);
    AddButton(bar, QStringLiteral("<-->"), this, &PanelEvaluation::on_pushButton_switch_clicked);
    bar->addWidget(new QLabel(QStringLiteral("辅定价环境:")));
    secondaryCombo = SourceCombo();
    bar->addWidget(secondaryCombo);
    QPushButton* secondaryShow =
        AddButton(bar, QStringLiteral("*"), this, &PanelEvaluation::on_pushButton_secondary_clicked);
    for (QPushButton* button : {primaryShow, secondaryShow}) {
        button->setMaximumWidth(20);
        button->setToolTip(QStringLiteral("点击显示定价环境内容"));
    }
    layout->addLayout(bar);

    deskTable = CreateDeskTable();
    accountTable = CreateAccountTable();
    underlierTable = CreateUnderlierTable();
    tradeTable = CreateTradeTable();
    auto* splitter = new QSplitter(Qt::Vertical);
    int index = 0;
    // The casts give the braced list a single element type; without them the loop would not
    // compile, since two of the pointers are to ITableWidget.
    for (QTableWidget* table : {deskTable, static_cast<QTableWidget*>(accountTable),
                                static_cast<QTableWidget*>(underlierTable), tradeTable}) {
        splitter->addWidget(table);
        splitter->setStretchFactor(index++, 1);
    }
    layout->addWidget(splitter);
    // The evaluation runs on worker threads: this line tells whether it is
    // running or done, and whether the monitor waits for it. A row of its own
    // across the window: the top bar leaves no room for it at 1200 px. A text
    // wider than the window is cut rather than widening (and moving) it.
    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(statusLabel);
    fixingLabel = new QLabel;
    fixingLabel->setObjectName(QStringLiteral("fixingLabel"));
    fixingLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fixingLabel);
    // The desk table has this one row for the panel's whole life. FillDeskRow() overwrites row 0
    // and relies on it being there, whereas the other tables are emptied and refilled.
    InsertTableRow(deskTable, 0, Qt::AlignRight);

    connect(deskTable, &QTableWidget::cellClicked, this, &PanelEvaluation::on_tableWidget_desk_cellClicked);
    connect(accountTable, &QTableWidget::cellDoubleClicked, this,
            &PanelEvaluation::on_tableWidget_account_cellDoubleClicked);
    connect(underlierTable, &QTableWidget::cellDoubleClicked, this,
            &PanelEvaluation::on_tableWidget_account_underlier_cellDoubleClicked);
}

QTableWidget* PanelEvaluation::CreateDeskTable()
{
    auto* table = new QTableWidget;
    SetUpTable(table, Valuation::DeskColumns(), false);
    return table;
}

ITableWidget* PanelEvaluation::CreateAccountTable()
{
    auto* table = new ITableWidget;
    SetUpTable(table, Valuation::AccountColumns(), true);
    return table;
}

ITableWidget* PanelEvaluation::CreateUnderlierTable()
{
    auto* table = new ITableWidget;
    SetUpTable(table, Valuation::UnderlierColumns(), true);
    // A hidden column keeps its index, so the code that reads the instrument from column 3 counts
    // this one too.
    table->setColumnHidden(1, true);
    return table;
}

QTableWidget* PanelEvaluation::CreateTradeTable()
{
    auto* table = new QTableWidget;
    SetUpTable(table, Valuation::TradeColumns(), true);
    return table;
}

void PanelEvaluation::FillDeskRow(QTableWidget* table, const RiskSummary& primary, const RiskSummary& secondary)
{
    WriteRow(table, 0, Valuation::DeskRowTexts(primary, secondary), false);
}

void PanelEvaluation::FillAccountRow(QTableWidget* table, int row, const AccountRiskNode& primary,
                                     const AccountRiskNode* secondary)
{
    WriteRow(table, row, Valuation::AccountRowTexts(primary, secondary), true);
}

void PanelEvaluation::FillUnderlierRow(QTableWidget* table, int row, const UnderlierRiskNode& node)
{
    // The tick the node's figures were valued at, not a later one: a row
    // shown again between two refreshes (monitor stopped) stands still whole.
    WriteRow(table, row, Valuation::UnderlierRowTexts(node, node.valuedTickKnown ? &node.valuedTick : nullptr),
             true);
}

void PanelEvaluation::FillTradeRow(QTableWidget* table, int row, const TradeEval_OTC& trade)
{
    WriteRow(table, row, Valuation::TradeRowTexts(trade), true);
}

// Reads the source names from the combos at each call, so a retry uses whatever is chosen at that
// moment. Success settles an owed renewal; failure marks one as owed and starts the retries.
bool PanelEvaluation::CreateEvaluators()
{
    if (books.Create(primaryCombo->currentText(), secondaryCombo->currentText())) {
        renewOwed = false;
        renewRetry->stop();
        return true;
    }
    // A running timer is left alone: starting it again would reset its countdown, and frequent
    // failing refreshes could then keep postponing the retry.
    if (!renewRetry->isActive())
        renewRetry->start();
    // Tested before the flag is set below, so a series of failures gives one notice and not one
    // for each retry. The next success clears the flag and lets a later failure be reported again.
    if (!renewOwed) {
        const QString text = QStringLiteral("资产估值未能读取场外交易（数据库读取失败），估值保持不变，稍后重试");
        PostRiskNotice(text);
        statusLabel->setText(text);
    }
    renewOwed = true;
    return false;
}

// Only starts the work. The end is picked up by on_evaluation_watch(), which then refreshes the
// tables.
void PanelEvaluation::on_pushButton_calc_PDE_clicked()
{
    // At the latest here the trades booked since the load are taken.
    books.FollowBookedTrades(true);
    books.StartEvaluation();
    ShowEvaluationRunning();
    evaluationWatch->start();
}

void PanelEvaluation::ShowEvaluationRunning()
{
    QString text = QStringLiteral("正在计算风险指标…（") + Now() + QStringLiteral("）");
    if (monitorAfterEvaluation)
        text += QStringLiteral("，计算完毕后开始监控");
    statusLabel->setText(text);
}

// True while either evaluator still works, so the results are handled only after both have
// stopped. An absent evaluator counts as not running.
bool PanelEvaluation::EvaluationRunning() const
{
    return (books.Primary() && books.Primary()->IsRunning()) || (books.Secondary() && books.Secondary()->IsRunning());
}

void PanelEvaluation::on_evaluation_watch()
{
    if (EvaluationRunning())
        return;
    evaluationWatch->stop();
    // The wish is copied and cleared before the outcome is known, so a failed evaluation does not
    // leave a monitor start pending for a later one.
    const bool monitorNext = monitorAfterEvaluation;
    monitorAfterEvaluation = false;
    // Workers that have stopped without both evaluators being done mean the evaluation failed. The
    // tables are then left as they are and a waiting monitor is not started.
    if (!books.BothEvaluated()) {
        statusLabel->setText(QStringLiteral("风险指标未能计算完毕（") + Now() + QStringLiteral("）")
                             + (monitorNext ? QStringLiteral("，未开始监控") : QString()));
        return;
    }
    on_pushButton_calc_and_refresh_clicked();
    if (monitorNext && !monitorButton->IsRunning()) {
        // As a click: the button shows the monitor running.
        monitorButton->on_clicked();
        // Replaces the text StartMonitor() has just set; the monitor's first tick, 10 seconds
        // later, puts the monitoring text back.
        statusLabel->setText(QStringLiteral("风险指标计算完毕，已开始监控（") + Now() + QStringLiteral("）"));
        return;
    }
    statusLabel->setText(QStringLiteral("风险指标计算完毕，可以开始监控（") + Now() + QStringLiteral("）"));
}

// Used by the button, the monitor's timer, the close handling and the end of an evaluation alike,
// so a change here affects all of them.
void PanelEvaluation::on_pushButton_calc_and_refresh_clicked()
{
    // Books whose renewal failed are made again first; while that fails the
    // books held are refreshed as they are.
    if (renewOwed && RenewBooks())
        return;
    // Each revaluation takes the trades booked, closed out or terminated meanwhile.
    books.FollowBookedTrades(false);
    ValuationBooks::Snapshot snapshot;
    // On failure the function leaves before any table is emptied, so the figures shown before stay
    // in place.
    if (!books.Refresh(snapshot))
        return;
    FillDeskRow(deskTable, snapshot.primaryDesk, snapshot.secondaryDesk);
    if (const PDE_Evaluator* primary = books.Primary())
        fixingLabel->setText(TodaysFixing::StateTextOn(primary->ValuationDate(), primary->CloseAppliedCount(),
                                                       primary->TradeCount()));
    WidenColumnsToFit(deskTable);

    EmptyTable(accountTable);
    accountTable->RowMap().clear();
    int row = 0;
    for (const Valuation::AccountPair& pair : snapshot.accounts) {
        InsertTableRow(accountTable, row, Qt::AlignRight);
        SetRowAlignment(accountTable, row, 0, 1, Qt::AlignLeft);
        // The primary node is dereferenced and must be present in each pair. The secondary is
        // handed on as a pointer, as the fill function allows an account without one.
        FillAccountRow(accountTable, row, *pair.primary, pair.secondary);
        accountTable->SetKeyRow(pair.primary->account, row);
        ++row;
    }
    WidenColumnsToFit(accountTable);
    // Zero means no account has been chosen yet, so the first one is taken. Later refreshes keep
    // the user's choice, and the lower tables follow the same account.
    if (selectedAccount == 0 && !snapshot.accounts.empty())
        selectedAccount = snapshot.accounts.front().primary->account;
    if (selectedAccount != 0)
        ShowAccount(selectedAccount);
}

void PanelEvaluation::ShowAccount(int32_t account)
{
    PDE_Evaluator* primary = books.Primary();
    const AccountRiskNode* node = primary ? primary->FindAccount(account) : nullptr;
    // An account the primary evaluator does not hold changes neither the tables nor the selection.
    if (!node)
        return;
    if (node->underliers.empty()) {
        Dialogs::Information(this, QStringLiteral("提示:"),
                             QString::number(account) + QStringLiteral("账户没有OTC成交持仓"));
        return;
    }
    EmptyTable(underlierTable);
    underlierTable->RowMap().clear();
    int row = 0;
    for (const UnderlierRiskNode* underlier : SortedUnderliers(*node)) {
        InsertTableRow(underlierTable, row, Qt::AlignRight);
        FillUnderlierRow(underlierTable, row, *underlier);
        ++row;
    }
    WidenColumnsToFit(underlierTable);
    // Set only after both early returns, so an unknown or empty account never becomes the selected
    // one.
    selectedAccount = account;
    // The chosen underlying stays chosen while the account holds it; else the
    // account's first one shows, not the trades of the account shown before.
    if (selectedUnderlying != 0 && primary->FindUnderlier(account, selectedUnderlying)) {
        ShowTrades(account, selectedUnderlying);
        return;
    }
    // The first underlying is read back from the row just filled, so it is the one on top of the
    // sorted list. The code in column 3 is turned into an instrument id, and an id of 0 counts as
    // not found.
    const QTableWidgetItem* code = underlierTable->item(0, 3);
    const INSTRUMENT first = code ? GetInstrumentIdByCode(code->text().toLatin1().constData()) : 0;
    if (first != 0) {
        selectedUnderlying = first;
        ShowTrades(account, first);
    }
}

void PanelEvaluation::ShowTrades(int32_t account, int64_t underlying)
{
    PDE_Evaluator* primary = books.Primary();
    const UnderlierRiskNode* node = primary ? primary->FindUnderlier(account, underlying) : nullptr;
    if (!node)
        return;
    EmptyTable(tradeTable);
    int row = 0;
    for (const TradeEval_OTC* record : node->trades) {
        if (!record)
            continue;
        // The record's risk and parameters change under the manager's lock
        // while calculators are attached: a copy is shown.
        std::unique_ptr<TradeEval_OTC> copy;
        {
            // The lock covers only the copy, not the filling of the cells, so the table work does
            // not hold up the threads that need it. It is taken afresh for each trade, so two rows
            // can show figures from slightly different moments.
            std::lock_guard<std::mutex> lock(primary->Mutex());
            copy = std::make_unique<TradeEval_OTC>(*record);
        }
        InsertTableRow(tradeTable, row, Qt::AlignRight);
        FillTradeRow(tradeTable, row, *copy);
        // Counted apart from the records, so a skipped null record leaves no blank row.
        ++row;
    }
    WidenColumnsToFit(tradeTable);
    ClearCurrentItems();
}

// Removes the current cell from all four tables, so no highlight from an earlier click remains
// after a refill.
void PanelEvaluation::ClearCurrentItems()
{
    for (QTableWidget* table : {deskTable, static_cast<QTableWidget*>(accountTable),
                                static_cast<QTableWidget*>(underlierTable), tradeTable})
        table->setCurrentItem(nullptr);
}

void PanelEvaluation::on_pushButton_book_clicked()
{
    OpenPanel(131);
}

void PanelEvaluation::on_pushButton_trade_clicked()
{
    // The window is made at the first click and reused afterwards; show() and raise() bring an
    // already open one to the front.
    if (!dealWindow)
        dealWindow = new PanelDeal_Manual;
    dealWindow->show();
    dealWindow->raise();
}

void PanelEvaluation::on_pushButton_quote_clicked()
{
    if (!exchangeWindow)
        exchangeWindow = new PanelSimuExchange;
    exchangeWindow->show();
    exchangeWindow->raise();
}

// Both combos start on the same source, so loading without changing one of them leads to the first
// question. Both questions default to No, and declining either leaves the books and the monitor as
// they were.
void PanelEvaluation::on_pushButton_load_clicked()
{
    if (primaryCombo->currentText() == secondaryCombo->currentText()
        && Dialogs::Question(this, QStringLiteral("提示:"),
                             QStringLiteral("您选择的主辅定价环境一样，定价结果一样，是否继续？"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    if (monitorButton->IsRunning()) {
        if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("正在监控，是否继续重新加载？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // The monitor is stopped through its button, so the button's state and the timer stay in
        // step. It is not started again after the load.
        monitorButton->on_clicked();
    }
    // A load that fails keeps what is shown.
    if (!CreateEvaluators())
        return;
    // New evaluators: whatever the line said of the old ones no longer holds,
    // and a monitor waiting for their evaluation waits no more.
    evaluationWatch->stop();
    monitorAfterEvaluation = false;
    statusLabel->clear();
}

void PanelEvaluation::on_pushButton_primary_clicked()
{
    ShowProducer(primaryCombo->currentText());
}

void PanelEvaluation::on_pushButton_secondary_clicked()
{
    ShowProducer(secondaryCombo->currentText());
}

// Swaps the names only; the evaluators in use keep their sources until they are next created. The
// primary's text is saved first because the next line overwrites it.
void PanelEvaluation::on_pushButton_switch_clicked()
{
    const QString primary = primaryCombo->currentText();
    primaryCombo->setCurrentText(secondaryCombo->currentText());
    secondaryCombo->setCurrentText(primary);
}

void PanelEvaluation::on_tableWidget_desk_cellClicked(int, int)
{
    ClearCurrentItems();
}

void PanelEvaluation::on_tableWidget_account_cellDoubleClicked(int row, int)
{
    accountTable->setCurrentItem(nullptr);
    deskTable->setCurrentItem(nullptr);
    // Column 2 holds the account number as text. A missing cell or a text that is no number gives
    // 0, and the double click is then ignored.
    const QTableWidgetItem* item = accountTable->item(row, 2);
    const int account = item ? item->text().toInt() : 0;
    if (account != 0)
        ShowAccount(account);
}

void PanelEvaluation::on_tableWidget_account_underlier_cellDoubleClicked(int row, int)
{
    const QTableWidgetItem* item = underlierTable->item(row, 3);
    const INSTRUMENT underlying = item ? GetInstrumentIdByCode(item->text().toLatin1().constData()) : 0;
    if (underlying == 0)
        return;
    // Remembered before the trades are shown, so later refreshes return to this underlying for as
    // long as the account holds it. The lookup uses selectedAccount because the underlying table
    // lists that account's rows.
    selectedUnderlying = underlying;
    ShowTrades(selectedAccount, underlying);
}

// Called by the button, which takes the return value as whether the monitor is running. It gets
// past the first block only when both evaluators have results.
bool PanelEvaluation::StartMonitor()
{
    if (!books.BothEvaluated()) {
        // The monitor needs the risk figures: they are calculated first (unless
        // they are being) and the monitor starts when they are done; the
        // status line says so, and the button shows it running only then.
        monitorAfterEvaluation = true;
        if (EvaluationRunning()) {
            ShowEvaluationRunning();
            evaluationWatch->start();
        } else {
            on_pushButton_calc_PDE_clicked();
        }
        return false;
    }
    for (INSTRUMENT id : books.Underlyings())
        SubscribeTick(id);
    // The Greek quantities are counted in the hedge instruments' units.
    for (INSTRUMENT id : books.HedgeInstruments())
        SubscribeTick(id);
    // The id is kept for timerEvent() to recognise its ticks and for StopMonitor() to end them. A
    // coarse timer may drift by a few percent, which is of no matter at 10 seconds.
    monitorTimerId = startTimer(kMonitorIntervalMs, Qt::CoarseTimer);
    statusLabel->setText(MonitoringText());
    const QByteArray text = ToLocal8(QStringLiteral("开始监控交易台"));
    SysInfo info(SIS_Risk, 4 /* 风控 */, text.constData());
    info.Level = SIL_Information;
    SysInfo::Post(info);
    return true;
}

// Ends only the timed refresh; the tables keep their last figures and can still be refreshed by
// hand.
bool PanelEvaluation::StopMonitor()
{
    killTimer(monitorTimerId);
    statusLabel->setText(QStringLiteral("监控已停止（") + Now() + QStringLiteral("）"));
    return true;
}

QString PanelEvaluation::MonitoringText()
{
    // With 10000 ms the placeholder becomes 10. The time is appended after arg() has run, so it
    // plays no part in the substitution.
    return QStringLiteral("正在监控，每%1秒刷新（最近刷新 ").arg(kMonitorIntervalMs / 1000) + Now()
           + QStringLiteral("）");
}

void PanelEvaluation::timerEvent(QTimerEvent* event)
{
    // Other timers of this widget would arrive here as well, so only the monitor's id leads to a
    // refresh.
    if (event->timerId() != monitorTimerId)
        return;
    on_pushButton_calc_and_refresh_clicked();
    // Set after the refresh, so the time shown is that of its end.
    statusLabel->setText(MonitoringText());
}
