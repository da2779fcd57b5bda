#include "desk_risk/PanelRiskMonitor.h"

#include "app/Facade.h"
#include "app/RowTables.h"
#include "app/records/SysInfo.h"
#include "desk_risk/BookedTrades.h"
#include "desk_risk/DeskRiskRouting.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeSnapshots.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "net/DispatchTargets.h"
#include "stores/SecuInfoManager.h"
#include "stores/UserBooks.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <vector>

using namespace DeskRisk;

namespace {

std::atomic<PanelRiskMonitor*> openPanel{nullptr};
// Started at most once per run, whoever opens the panel again.
bool evaluationStarted = false;

// The number of instruments subscribed.
int SubscribeLines(std::initializer_list<int> modes)
{
    std::vector<int64_t> instruments;
    for (int mode : modes)
        if (HedgeManager_OTC* manager = HedgeManager(mode))
            CollectLineInstruments(*manager, instruments);
    for (int64_t instrument : instruments)
        SubscribeTick(instrument);
    return static_cast<int>(instruments.size());
}

QString TimeText()
{
    return ClockTime().toString(QStringLiteral("hh:mm:ss"));
}

QString MonitorStatus(const QString& notice, int subscribed)
{
    const QString time = ClockTime().toString(QStringLiteral("hh:mm:ss"));
    if (subscribed == 0)
        return notice + QStringLiteral("：没有可订阅行情的持仓合约（") + time + QStringLiteral("）");
    return notice + QStringLiteral("：已订阅%1个合约的行情（").arg(subscribed) + time + QStringLiteral("）");
}

} // namespace

PanelRiskMonitor::PanelRiskMonitor(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<AccountInstrumentHedge>("AccountInstrumentHedge");
    tradeRows.max_load_factor(1.0f);
    tradeRows.rehash(8);
    setWindowTitle(QStringLiteral("风险监控"));
    resize(1200, 768);
    SetupUi();
    LoadBooks();
    RefreshBookRows();
    connect(this, &PanelRiskMonitor::SigUpdateAccountInstrumentHedge, this,
            &PanelRiskMonitor::SlotUpdateAccountInstrumentHedge, Qt::AutoConnection);
    openPanel.store(this);
    // The clients' lines through the same held-check copy as the desk's own.
    DispatchTargets::RiskMonitorPanel().Install([](AccountInstrumentHedge* line) {
        HedgeManager_OTC* clients = HedgeManager(1);
        AccountInstrumentHedge copy;
        if (line && clients && clients->CopyIfHeld(line, copy))
            PanelRiskMonitor::UpdateAccountInstrumentHedge(copy);
    });
    ShowFixingState();
    // Today's close comes with no tick: the panel looks for it.
    closeWatch = new QTimer(this);
    closeWatch->setTimerType(Qt::CoarseTimer);
    connect(closeWatch, &QTimer::timeout, this, &PanelRiskMonitor::TakeTodaysClose);
    closeWatch->start(kCloseWatchMs);
    // A trade booked while the panel runs comes to it, and a close-out takes
    // its trade away.
    WatchBookedTrades(RW_RiskMonitor, [this] { ShowBookedTrades(); });
    tradeWatch = new QTimer(this);
    tradeWatch->setTimerType(Qt::CoarseTimer);
    connect(tradeWatch, &QTimer::timeout, this, [] { FollowBookedTrades(false); });
    tradeWatch->start(kBookedTradesWatchMs);
    // The close and the new day reach a panel left open at once, not at its next watch.
    FollowDeskDay();
    connect(&DeskRiskDay::Instance(), &DeskRiskDay::DayTakenUp, this, [this] {
        ShowBookedTrades();
        TakeTodaysClose();
    });
    connect(&DeskRiskDay::Instance(), &DeskRiskDay::ClosesTaken, this, [this] {
        ShowBookedTrades();
        TakeTodaysClose();
    });
}

PanelRiskMonitor::~PanelRiskMonitor()
{
    // Once cleared and unwatched no network call is under way.
    DispatchTargets::RiskMonitorPanel().Clear();
    DeskRisk::UnwatchDeskLines(DeskRisk::RW_RiskMonitor);
    DeskRisk::UnwatchBookedTrades(DeskRisk::RW_RiskMonitor);
    PanelRiskMonitor* self = this;
    openPanel.compare_exchange_strong(self, nullptr);
}

void PanelRiskMonitor::UpdateAccountInstrumentHedge(const AccountInstrumentHedge& line)
{
    if (PanelRiskMonitor* panel = openPanel.load())
        emit panel->SigUpdateAccountInstrumentHedge(line);
}

bool PanelRiskMonitor::EvaluationStarted()
{
    return evaluationStarted;
}

void PanelRiskMonitor::ResetEvaluationStartedForTests()
{
    evaluationStarted = false;
}

void PanelRiskMonitor::NotifyCalced(HedgeManager_OTC* manager)
{
    // On the manager's worker thread: the panel is reached on the GUI thread,
    // where it cannot go away under the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [manager] {
            if (PanelRiskMonitor* panel = openPanel.load())
                panel->EvaluationEnded(manager);
        },
        Qt::QueuedConnection);
}

void PanelRiskMonitor::EvaluationEnded(const HedgeManager_OTC* manager)
{
    if (evaluating.erase(manager) == 0 || !evaluating.empty())
        return;
    PostRiskNotice(QStringLiteral("风险矩阵计算完毕"));
    statusLabel->setText(QStringLiteral("风险矩阵计算完毕（") + TimeText() + QStringLiteral("）"));
}

QTableWidget* PanelRiskMonitor::DeskTable() const
{
    return tableDesk;
}

QPushButton* PanelRiskMonitor::Button(const QString& text) const
{
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void PanelRiskMonitor::SetupUi()
{
    auto* monitor = new QPushButton(QStringLiteral("开始监控"), this);
    auto* monitorAll = new QPushButton(QStringLiteral("开始监控(含复制)"), this);
    auto* calc = new QPushButton(QStringLiteral("计算风险指标"), this);
    connect(monitor, &QPushButton::clicked, this, &PanelRiskMonitor::on_pushButton_monitor_clicked);
    connect(monitorAll, &QPushButton::clicked, this, &PanelRiskMonitor::on_pushButton_monitor_all_clicked);
    connect(calc, &QPushButton::clicked, this, &PanelRiskMonitor::on_pushButton_calc_clicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(monitor);
    buttons->addWidget(monitorAll);
    // The notices of the buttons go to the system messages; this line shows
    // them where the button was pressed.
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    buttons->addWidget(statusLabel);
    buttons->addItem(new QSpacerItem(200, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(calc);

    tableDesk = CreateDeskTable();
    InsertTableRow(tableDesk, 0, Qt::AlignRight);
    tableDesk->setFixedHeight(65);
    connect(tableDesk, &QTableWidget::cellClicked, this, &PanelRiskMonitor::on_tableWidget_desk_cellClicked);

    tableBooks = CreateBookTable();
    connect(tableBooks, &QTableWidget::cellDoubleClicked, this,
            &PanelRiskMonitor::on_tableWidget_account_cellDoubleClicked);
    tableLines = CreateUnderlierTable();
    connect(tableLines, &QTableWidget::cellDoubleClicked, this,
            &PanelRiskMonitor::on_tableWidget_account_underlier_cellDoubleClicked);
    tableLegs = CreateLegTable();

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tableBooks);
    splitter->addWidget(tableLines);
    splitter->addWidget(tableLegs);
    for (int i = 0; i < 3; ++i)
        splitter->setStretchFactor(i, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    replicaLabel = new QLabel(this);
    replicaLabel->setObjectName(QStringLiteral("replicaLabel"));
    replicaLabel->setStyleSheet(QStringLiteral("color: #b22222;"));
    replicaLabel->hide();
    layout->addWidget(replicaLabel);
    layout->addWidget(tableDesk);
    layout->addWidget(splitter);
    fixingLabel = new QLabel(this);
    fixingLabel->setObjectName(QStringLiteral("fixingLabel"));
    fixingLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fixingLabel);
}

void PanelRiskMonitor::ShowFixingState()
{
    fixingLabel->setText(DeskRisk::FixingState({HedgeManager(1), HedgeManager(0)}));
}

void PanelRiskMonitor::ShowReplicaState()
{
    // Only the desk hedge window switches the desk's own manager on: it may
    // send hedge orders then, which this window never asks for.
    HedgeManager_OTC* own = HedgeManager(0);
    const bool waiting = includeReplication && own && !own->Monitoring();
    if (waiting)
        replicaLabel->setText(QStringLiteral("复制账户未随行情估值：“场外衍生品复制对冲”尚未开始监控，"
                                             "其开始监控后复制账户在此随行情更新"));
    replicaLabel->setVisible(waiting);
}

void PanelRiskMonitor::TakeTodaysClose()
{
    for (int mode : {1, 0})
        if (HedgeManager_OTC* manager = HedgeManager(mode))
            DeskRisk::TakeTodaysClose(*manager);
    ShowFixingState();
    ShowReplicaState();
}

void PanelRiskMonitor::LoadBooks()
{
    const QString sql = QLatin1String("select * from ") + QLatin1String("book") + QLatin1String(" ")
                        + BuildWhereClause({QStringLiteral("正常")}, {QStringLiteral("Status")}) + QLatin1String(";");
    // The user's books only: another user's, registered here, are not his to watch.
    std::vector<BookRow> books;
    if (!QueryOwnBooks(books, sql))
        return;
    for (size_t i = 0; i < books.size(); ++i) {
        const int row = static_cast<int>(i);
        const BookRow& book = books[i];
        InsertTableRow(tableBooks, row, Qt::AlignRight);
        SetRowAlignment(tableBooks, row, 0, 1, Qt::AlignLeft);
        SetCellText(tableBooks, row, DeskRiskColumns::BookCheck, QString());
        if (QTableWidgetItem* check = tableBooks->item(row, DeskRiskColumns::BookCheck)) {
            check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
            check->setCheckState(Qt::Unchecked);
        }
        SetCellText(tableBooks, row, DeskRiskColumns::BookName, book.BookName);
        SetCellText(tableBooks, row, DeskRiskColumns::BookAccount, QString::number(book.BookAccount));
        SetCellText(tableBooks, row, DeskRiskColumns::BookType, book.BookType);
        // The mode the hedge manager values the book by, as the desk hedge panel shows it.
        SetCellText(tableBooks, row, DeskRiskColumns::BookExposureMode, book.ModeExposure);
        tableBooks->SetKeyRow(book.BookAccount, row);
    }
}

void PanelRiskMonitor::RefreshBookRows()
{
    for (int row = 0; row < tableBooks->rowCount(); ++row) {
        QTableWidgetItem* item = tableBooks->item(row, DeskRiskColumns::BookAccount);
        if (!item)
            continue;
        const int32_t book = item->text().toInt();
        HedgeManager_OTC* manager = ManagerOfBook(book);
        AccountHedgeEntry* entry = manager ? manager->FindAccount(book) : nullptr;
        if (!entry)
            continue;
        HedgeSummary account;
        HedgeSummary desk;
        CopySummaries(*manager, *entry, account, desk);
        FillBookRow(tableBooks, row, account);
    }
    FitColumns();
}

void PanelRiskMonitor::ShowBookedTrades()
{
    RefreshBookRows();
    if (HedgeManager_OTC* clients = HedgeManager(1))
        FillDesk(*clients);
    HedgeManager_OTC* manager = currentBook != 0 ? ManagerOfBook(currentBook) : nullptr;
    std::vector<AccountInstrumentHedge*> lines;
    if (manager)
        manager->ListAccountLines(currentBook, lines);
    if (!lines.empty())
        ShowBookLines(currentBook);
}

void PanelRiskMonitor::ShowBookLines(int32_t book)
{
    std::vector<AccountInstrumentHedge*> lines;
    HedgeManager_OTC* manager = ManagerOfBook(book);
    if (manager)
        manager->ListAccountLines(book, lines);
    if (lines.empty()) {
        Dialogs::Information(this, QStringLiteral("提示:"),
                             QString::number(book) + QStringLiteral("账户没有OTC成交持仓"), QMessageBox::Ok);
        return;
    }
    tableLines->clearContents();
    tableLines->setRowCount(0);
    tableLines->RowMap().clear();
    tradeRows.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i);
        const AccountInstrumentHedge line = CopyLine(*manager, *lines[i]);
        InsertTableRow(tableLines, row, Qt::AlignRight);
        FillUnderlierRow(tableLines, row, line);
        // The last valuation, until the next tick of the line refreshes it:
        // lines of "复制" books get no live updates here.
        RefreshUnderlierRow(tableLines, row, line);
        MarkFrozenLast(tableLines, row, line, manager->Monitoring());
        tableLines->SetKeyRow(UnderlyingKey(line.Underlying), row);
        // The "T" button has no action here.
        auto* flat = new QPushButton(QStringLiteral("T"));
        flat->setFixedWidth(40);
        tableLines->setCellWidget(row, DeskRiskColumns::LineFlat, flat);
    }
    currentBook = book;
    FitColumns();
    on_tableWidget_account_underlier_cellDoubleClicked(0, 0);
}

void PanelRiskMonitor::SlotUpdateAccountInstrumentHedge(AccountInstrumentHedge signalled)
{
    // Only the line's identity is read from the signal: its entry and trades
    // may be from before a reload, and a new entry of the same book can come
    // back at the old address. The rows are filled from a copy of the line the
    // manager holds now, looked up under its lock.
    HedgeManager_OTC* owner = OwnerOf(signalled);
    AccountInstrumentHedge line;
    if (!owner || !owner->CopyLine(signalled.Account, signalled.Underlying, line) || !line.Entry)
        return;
    if (owner == HedgeManager(0) && !replicaLabel->isHidden())
        ShowReplicaState();
    // Live figures grow past the widths of the first fill: the rows written
    // are widened for, and only they (this runs at every tick of every line).
    const int bookRow = tableBooks->FindRow(line.Account);
    if (bookRow >= 0) {
        HedgeSummary account;
        HedgeSummary desk;
        CopySummaries(*owner, *line.Entry, account, desk);
        FillBookRow(tableBooks, bookRow, account);
        WidenColumnsToFitRow(tableBooks, bookRow);
        FillDesk(*owner);
        WidenColumnsToFitRow(tableDesk, 0);
    }
    const int lineRow = line.Account == currentBook ? tableLines->FindRow(UnderlyingKey(line.Underlying)) : -1;
    if (lineRow >= 0) {
        RefreshUnderlierRow(tableLines, lineRow, line);
        // A replica line beside live client rows: frozen while 105 does not monitor.
        MarkFrozenLast(tableLines, lineRow, line, owner->Monitoring());
        WidenColumnsToFitRow(tableLines, lineRow);
        for (const TradeEval_OTC& leg : CopyLegs(*owner, line.Trades)) {
            auto found = tradeRows.find(leg.tradeNo);
            if (found == tradeRows.end())
                continue;
            RefreshLegRow(tableLegs, found->second, leg, line.UnderlyingTick);
            WidenColumnsToFitRow(tableLegs, found->second);
        }
    }
}

void PanelRiskMonitor::FillDesk(HedgeManager_OTC& owner)
{
    // 合计 sums the logged-in user's books, the only ones the managers hold.
    if (!includeReplication) {
        // The clients' desk alone, as before "开始监控(含复制)".
        if (&owner == HedgeManager(1))
            FillDeskRow(tableDesk, 0, CopyDeskTotals({&owner}));
        return;
    }
    FillDeskRow(tableDesk, 0, CopyDeskTotals({HedgeManager(1), HedgeManager(0)}));
}

void PanelRiskMonitor::FitColumns()
{
    for (QTableWidget* table : {tableDesk, static_cast<QTableWidget*>(tableBooks),
                                static_cast<QTableWidget*>(tableLines), tableLegs})
        WidenColumnsToFit(table);
}

void PanelRiskMonitor::on_pushButton_refresh_clicked()
{
    RefreshBookRows();
    ShowFixingState();
}

void PanelRiskMonitor::on_pushButton_calc_clicked()
{
    // At the latest here the trades booked since the load are taken.
    FollowBookedTrades(true);
    const QString time = TimeText();
    if (evaluationStarted) {
        statusLabel->setText(QStringLiteral("风险矩阵本次运行已开始计算，不再重复计算（") + time + QStringLiteral("）"));
        return;
    }
    // Their ends answer here, once both are done.
    for (int mode : {0, 1})
        if (HedgeManager_OTC* manager = HedgeManager(mode)) {
            evaluating.insert(manager);
            StartEvaluationFor(*manager, RW_RiskMonitor);
        }
    PostRiskNotice(QStringLiteral("正在计算所有风险矩阵"));
    statusLabel->setText(QStringLiteral("正在计算所有风险矩阵（") + time + QStringLiteral("）"));
    evaluationStarted = true;
}

void PanelRiskMonitor::on_pushButton_monitor_clicked()
{
    FollowBookedTrades(false);
    const int subscribed = SubscribeLines({1});
    // Without monitoring the clients' manager never revalues its lines; its
    // lines keep auto hedge off, so it only watches.
    if (HedgeManager_OTC* clients = HedgeManager(1))
        clients->SetMonitoring(true);
    // A close already in is taken before the first tick of the monitoring.
    TakeTodaysClose();
    PostRiskNotice(QStringLiteral("开始监控交易台"));
    statusLabel->setText(MonitorStatus(QStringLiteral("开始监控交易台"), subscribed));
}

void PanelRiskMonitor::on_pushButton_monitor_all_clicked()
{
    FollowBookedTrades(false);
    const int subscribed = SubscribeLines({1, 0});
    if (HedgeManager_OTC* clients = HedgeManager(1))
        clients->SetMonitoring(true);
    // The desk's own books are shown and summed live from now on; their lines
    // move while the desk's manager monitors (its hedging stays with 105).
    if (!includeReplication) {
        includeReplication = true;
        WatchDeskLines(RW_RiskMonitor, [](const AccountInstrumentHedge& copy) {
            PanelRiskMonitor::UpdateAccountInstrumentHedge(copy);
        });
    }
    TakeTodaysClose();
    RefreshBookRows();
    FillDeskRow(tableDesk, 0, CopyDeskTotals({HedgeManager(1), HedgeManager(0)}));
    FitColumns();
    PostRiskNotice(QStringLiteral("开始监控交易台(含复制)"));
    statusLabel->setText(MonitorStatus(QStringLiteral("开始监控交易台(含复制)"), subscribed));
}

void PanelRiskMonitor::ClearCurrentItems()
{
    for (QTableWidget* table : {tableDesk, static_cast<QTableWidget*>(tableBooks),
                                static_cast<QTableWidget*>(tableLines), tableLegs})
        table->setCurrentItem(nullptr);
}

void PanelRiskMonitor::on_tableWidget_desk_cellClicked(int, int)
{
    ClearCurrentItems();
}

void PanelRiskMonitor::on_tableWidget_account_cellDoubleClicked(int row, int)
{
    if (!qobject_cast<QTableWidget*>(sender()))
        return;
    tableBooks->setCurrentItem(nullptr);
    tableDesk->setCurrentItem(nullptr);
    QTableWidgetItem* item = tableBooks->item(row, DeskRiskColumns::BookAccount);
    const int32_t book = item ? item->text().toInt() : 0;
    if (book != 0)
        ShowBookLines(book);
}

void PanelRiskMonitor::on_tableWidget_account_underlier_cellDoubleClicked(int row, int)
{
    QTableWidgetItem* code = tableLines->item(row, DeskRiskColumns::LineCode);
    if (!code)
        return;
    // The cell shows "code.market"; a bare code is looked up stock first.
    const QByteArray text = ToLocal8(code->text());
    const INSTRUMENT instrument =
        text.contains('.') ? GetInstrumentIdByCode(text.constData()) : GetInstrumentId(text.constData());
    if (instrument == 0)
        return;
    QTableWidgetItem* account = tableLines->item(row, DeskRiskColumns::LineAccount);
    HedgeManager_OTC* manager = account ? ManagerOfBook(account->text().toInt()) : nullptr;
    if (!manager)
        return;
    AccountInstrumentHedge* line = manager->Find(currentBook, instrument);
    if (!line)
        return;
    const AccountInstrumentHedge copy = CopyLine(*manager, *line);
    tableLegs->clearContents();
    tableLegs->setRowCount(0);
    tradeRows.clear();
    int legRow = 0;
    for (const TradeEval_OTC& leg : CopyLegs(*manager, copy.Trades)) {
        InsertTableRow(tableLegs, legRow, Qt::AlignRight);
        tradeRows.emplace(leg.tradeNo, legRow);
        FillLegRow(tableLegs, legRow, leg);
        RefreshLegRow(tableLegs, legRow, leg, copy.UnderlyingTick);
        ++legRow;
    }
    WidenColumnsToFit(tableLegs);
    ClearCurrentItems();
}
