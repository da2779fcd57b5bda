/*
 * Shows the desk's hedge from the top down, and takes the user's commands on it. The desk totals
 * stand above two book tables; a double click on a book lists its lines, and one on a line lists
 * its option legs. Rows are filled from copies of the manager's live objects, while line updates
 * arrive as signals and rewrite only the rows they concern. currentBook, legsLine, tradeRows and
 * the tables' key rows remember what is on view, so they must change together with the rows.
 * Flattening, evaluation and price changes go through the manager, and a polled timer triggers the
 * timed flat.
 */
#include "desk_risk/PanelDeskHedge.h"

#include "app/ReferenceSql.h"
#include "desk_risk/BookedTrades.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/DeskRiskRouting.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/FlatOptions.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeSnapshots.h"
#include "desk_risk/PanelFlatOption.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/TradeInitialPrice.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/StatusNames.h"
#include "stores/TickStore.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

// Atomic because threads other than the GUI's look the panel up here before they signal it.
std::atomic<PanelDeskHedge*> PanelDeskHedge::openPanel{nullptr};

using namespace DeskRiskColumns;

namespace {

// A cell without an item reads as empty text, which the callers' toInt() turns into 0.
QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

void SetUnchecked(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setText(QString());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

// The headers stay. The key rows of an ITableWidget are not touched, so callers clear its RowMap
// themselves.
void EmptyTable(QTableWidget* table)
{
    table->clearContents();
    table->setRowCount(0);
}

QPushButton* CellButton(const QString& text, int width)
{
    auto* button = new QPushButton(text);
    button->setFixedWidth(width);
    return button;
}

// The tick of an instrument copied from the store; false without one.
bool CopyTick(int64_t instrument, Tick& out)
{
    TickStore* store = TickStore::Instance();
    return store && store->Get(instrument, out);
}

} // namespace

PanelDeskHedge::PanelDeskHedge(QWidget* parent)
    : QWidget(parent)
{
    // Lines cross from the connection's thread by value.
    qRegisterMetaType<AccountInstrumentHedge>("AccountInstrumentHedge");
    setWindowTitle(QStringLiteral("场外衍生品复制对冲"));
    BuildWidgets();
    connect(this, &PanelDeskHedge::SigCalced, this, &PanelDeskHedge::SlotCalced);
    // Emitted on another thread, the signal is queued, so the slot and its table writes run on the
    // GUI thread.
    connect(this, &PanelDeskHedge::SigUpdateAccountInstrumentHedge, this,
            &PanelDeskHedge::SlotUpdateAccountInstrumentHedge);
    FillBookTables();
    // Published only once the widgets and book rows exist, and before the watch below starts,
    // since the forwarded lines find the panel through this pointer.
    openPanel.store(this);
    DeskRisk::WatchDeskLines(DeskRisk::RW_DeskHedge, [](const AccountInstrumentHedge& copy) {
        PanelDeskHedge::UpdateAccountInstrumentHedge(copy);
    });
    Refresh();
    // Today's close comes with no tick: the panel looks for it.
    closeWatch = new QTimer(this);
    closeWatch->setTimerType(Qt::CoarseTimer);
    connect(closeWatch, &QTimer::timeout, this, &PanelDeskHedge::TakeTodaysClose);
    closeWatch->start(kCloseWatchMs);
    // A trade booked elsewhere while the panel runs comes to it, and a
    // close-out takes its trade away.
    DeskRisk::WatchBookedTrades(DeskRisk::RW_DeskHedge, [this] { ShowBookedTrades(); });
    tradeWatch = new QTimer(this);
    tradeWatch->setTimerType(Qt::CoarseTimer);
    connect(tradeWatch, &QTimer::timeout, this, [] { DeskRisk::FollowBookedTrades(false); });
    tradeWatch->start(DeskRisk::kBookedTradesWatchMs);
    // The close and the new day reach a panel left open at once, not at its next watch.
    DeskRisk::FollowDeskDay();
    // `this` as the context object ends the connection with the panel; the day object is a shared
    // instance that does not belong to it.
    connect(&DeskRisk::DeskRiskDay::Instance(), &DeskRisk::DeskRiskDay::DayTakenUp, this, [this] {
        ShowBookedTrades();
        TakeTodaysClose();
    });
    connect(&DeskRisk::DeskRiskDay::Instance(), &DeskRisk::DeskRiskDay::ClosesTaken, this, [this] {
        ShowBookedTrades();
        TakeTodaysClose();
    });
}

PanelDeskHedge::~PanelDeskHedge()
{
    // Once unwatched no forwarding call is under way; then nothing can reach this panel.
    DeskRisk::UnwatchDeskLines(DeskRisk::RW_DeskHedge);
    // The callback captured `this`, so it has to be withdrawn before the panel is gone.
    DeskRisk::UnwatchBookedTrades(DeskRisk::RW_DeskHedge);
    PanelDeskHedge* self = this;
    // Cleared only while it still names this panel: if another was opened in the meantime, its
    // entry stays.
    openPanel.compare_exchange_strong(self, nullptr);
}

// Looked up at each use instead of being stored. It is null while the desk is not loaded, so the
// callers test it first.
HedgeManager_OTC* PanelDeskHedge::Manager() const
{
    return DeskRisk::HedgeManager(0);
}

void PanelDeskHedge::BuildWidgets()
{
    auto* bar = new QHBoxLayout;
    auto* selectAll = new QPushButton(QStringLiteral("选择全部"));
    auto* unselectAll = new QPushButton(QStringLiteral("取消选择"));
    auto* reload = new QPushButton(QStringLiteral("重新加载"));
    auto* refresh = new QPushButton(QStringLiteral("刷新界面"));
    buttonMonitor = new ButtonStartStop(QStringLiteral("开始监控"));
    auto* component = new QPushButton(QStringLiteral("注册成分股行情"));
    // Both radio buttons end up under the same parent, where Qt lets only one be checked; testing
    // radioAll alone therefore decides between the two kinds of evaluation.
    radioAll = new QRadioButton(QStringLiteral("所有未计算"));
    radioAll->setChecked(true);
    radioSelected = new QRadioButton(QStringLiteral("选中结构"));
    auto* calc = new QPushButton(QStringLiteral("计算风险指标"));
    auto* flatAll = new QPushButton(QStringLiteral("全平"));
    flatAll->setStyleSheet(QStringLiteral("font-size:20px;background:red"));
    auto* flatHalf = new QPushButton(QStringLiteral("半平"));
    flatHalf->setStyleSheet(QStringLiteral("font-size:20px;background:cyan"));
    editFlatTime = new QTimeEdit(QTime(14, 55, 0));
    editFlatTime->setCalendarPopup(true);
    editFlatTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    checkConfirm = new QCheckBox(QStringLiteral("平仓前确认"));
    buttonAutoFlat = new ButtonStartStop(QStringLiteral("定时对冲"));
    buttonAutoFlat->setStyleSheet(QStringLiteral("font-size:30px;background:red"));
    buttonAutoFlat->setFixedSize(200, 40);

    bar->addWidget(selectAll);
    bar->addWidget(unselectAll);
    bar->addItem(new QSpacerItem(200, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(reload);
    bar->addWidget(refresh);
    bar->addWidget(buttonMonitor);
    bar->addWidget(component);
    bar->addItem(new QSpacerItem(200, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(radioAll);
    bar->addWidget(radioSelected);
    bar->addWidget(calc);
    bar->addWidget(flatAll);
    bar->addWidget(flatHalf);
    bar->addWidget(editFlatTime);
    bar->addWidget(checkConfirm);
    bar->addWidget(buttonAutoFlat);

    tableDesk = DeskRisk::CreateDeskTable();

    tableDesk->setFixedHeight(65);
    // The desk table keeps this single row for good; Refresh and the line updates write their
    // totals into row 0.
    InsertTableRow(tableDesk, 0, Qt::AlignRight);
    tableLeft = DeskRisk::CreateBookTable();
    tableRight = DeskRisk::CreateBookTable();
    tableUnderlier = DeskRisk::CreateUnderlierTable();
    tableLegs = DeskRisk::CreateLegTable();

    auto* books = new QWidget;
    auto* booksLayout = new QHBoxLayout(books);
    booksLayout->setContentsMargins(0, 0, 0, 0);
    booksLayout->addWidget(tableLeft);
    booksLayout->addWidget(tableRight);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(books);
    splitter->addWidget(tableUnderlier);
    splitter->addWidget(tableLegs);
    for (int i = 0; i < 3; ++i)
        splitter->setStretchFactor(i, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tableDesk);
    layout->addWidget(splitter);
    fixingLabel = new QLabel;
    fixingLabel->setObjectName(QStringLiteral("fixingLabel"));
    // With an ignored width a long fixing text cannot force the window wider.
    fixingLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fixingLabel);

    // The two book tables scroll as one.
    for (auto pair : {std::make_pair(tableLeft, tableRight), std::make_pair(tableRight, tableLeft)}) {
        // Linking both directions does not loop: setValue with the value a scroll bar already has
        // emits nothing.
        connect(pair.first->horizontalScrollBar(), &QScrollBar::valueChanged, pair.second->horizontalScrollBar(),
                &QScrollBar::setValue);
        connect(pair.first->verticalScrollBar(), &QScrollBar::valueChanged, pair.second->verticalScrollBar(),
                &QScrollBar::setValue);
    }

    connect(selectAll, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_select_all_clicked);
    connect(unselectAll, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_unselect_all_clicked);
    connect(reload, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_reload_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_refresh_clicked);
    connect(component, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_component_clicked);
    connect(calc, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_calc_clicked);
    connect(flatAll, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_flat_all_clicked);
    connect(flatHalf, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_flat_half_clicked);
    connect(tableDesk, &QTableWidget::cellClicked, this, &PanelDeskHedge::on_tableWidget_desk_cellClicked);
    connect(tableLeft, &QTableWidget::cellDoubleClicked, this,
            &PanelDeskHedge::on_tableWidget_account_cellDoubleClicked);
    connect(tableRight, &QTableWidget::cellDoubleClicked, this,
            &PanelDeskHedge::on_tableWidget_account_cellDoubleClicked);
    connect(tableUnderlier, &QTableWidget::cellDoubleClicked, this,
            &PanelDeskHedge::on_tableWidget_account_underlier_cellDoubleClicked);

    // The start callbacks answer false when they refuse, for instance when no book is ticked for
    // the timed flat, and that answer goes back to the button.
    buttonMonitor->SetCallback(ButtonStartStop::Start, [this] { return StartMonitoring(); });
    buttonMonitor->SetCallback(ButtonStartStop::Stop, [this] { return StopMonitoring(); });
    buttonAutoFlat->SetCallback(ButtonStartStop::Start, [this] { return StartAutoFlat(); });
    buttonAutoFlat->SetCallback(ButtonStartStop::Stop, [this] { return StopAutoFlat(); });
}

// Runs on the caller's thread and touches no widget: it only emits, and does nothing while no
// panel is open.
void PanelDeskHedge::UpdateAccountInstrumentHedge(const AccountInstrumentHedge& line)
{
    if (PanelDeskHedge* panel = openPanel.load())
        emit panel->SigUpdateAccountInstrumentHedge(line);
}

void PanelDeskHedge::PostCalcedNotice()
{
    PostRiskNotice(QStringLiteral("风险矩阵计算完毕"));
}

void PanelDeskHedge::NotifyCalced()
{
    if (!openPanel.load())
        return;
    PostCalcedNotice();
    // The evaluation ends on its worker thread: the box waits for the GUI
    // thread, where the panel can no longer go away under it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Looked up again on the GUI thread, because the panel may have closed since the call
            // was queued; then no box appears.
            if (PanelDeskHedge* panel = openPanel.load())
                emit panel->SigCalced();
        },
        Qt::QueuedConnection);
}

// Gives the book's row and, if asked, the table it is in. With -1 the caller's table pointer is
// left unchanged.
int PanelDeskHedge::BookRow(int32_t book, ITableWidget** table) const
{
    for (ITableWidget* books : {tableLeft, tableRight}) {
        const int row = books->FindRow(book);
        if (row >= 0) {
            if (table)
                *table = books;
            return row;
        }
    }
    return -1;
}

void PanelDeskHedge::AddBookRow(ITableWidget* table, int row, int32_t book)
{
    InsertTableRow(table, row, Qt::AlignRight);
    SetRowAlignment(table, row, 0, 1, Qt::AlignLeft);
    SetUnchecked(table, row, BookCheck);
    SetCellText(table, row, BookName, GetProductNameByBook(book));
    // The account cell is more than display: Refresh, the flat commands and the double click read
    // the book number back from its text, so it must stay a plain number.
    SetCellText(table, row, BookAccount, QString::number(book));
    SetCellText(table, row, BookExposureMode, GetBookExposureMode(book));
    // Lets BookRow find the row for a line update without searching the cells.
    table->SetKeyRow(book, row);
}

void PanelDeskHedge::FillBookTables()
{
    std::vector<int32_t> books;
    if (HedgeManager_OTC* manager = Manager())
        books = DeskHedge::ListBooks(*manager);
    const int n = static_cast<int>(books.size());
    // The left table takes the odd book. With 5 books left is 3: books 0 to 2 go left, and books 3
    // and 4 go right into rows 0 and 1.
    const int left = (n + 1) / 2;
    for (ITableWidget* table : {tableLeft, tableRight}) {
        // Key rows left from the earlier fill would lead updates to rows that now show another
        // book.
        table->RowMap().clear();
        EmptyTable(table);
    }
    for (int i = 0; i < left; ++i) {
        AddBookRow(tableLeft, i, books[i]);
        if (i + left < n)
            AddBookRow(tableRight, i, books[i + left]);
    }
}

// Rewrites the figures of the rows that are there; it adds and drops none, so FillBookTables has
// to come first when the list of books has changed.
void PanelDeskHedge::Refresh()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return;
    DeskRisk::FillDeskRow(tableDesk, 0, DeskRisk::CopyDeskTotals({manager}));
    fixingLabel->setText(DeskRisk::FixingState({manager}));
    for (ITableWidget* table : {tableLeft, tableRight})
        for (int row = 0; row < table->rowCount(); ++row) {
            const int32_t book = CellText(table, row, BookAccount).toInt();
            SetCellText(table, row, BookType, GetBookType(book));
            HedgeSummary summary;
            // A book the manager has no summary for keeps the cells it had.
            if (DeskHedge::BookSummary(*manager, book, summary))
                DeskRisk::FillBookRow(table, row, summary);
        }
    FitColumns();
}

void PanelDeskHedge::FitColumns()
{
    // The casts give the list a single element type, since the tables are declared with different
    // classes.
    for (QTableWidget* table : {tableDesk, static_cast<QTableWidget*>(tableLeft), static_cast<QTableWidget*>(tableRight),
                                static_cast<QTableWidget*>(tableUnderlier), tableLegs})
        WidenColumnsToFit(table);
}

void PanelDeskHedge::ClearCurrentItems()
{
    for (QTableWidget* table : {tableDesk, static_cast<QTableWidget*>(tableLeft),
                                static_cast<QTableWidget*>(tableRight), static_cast<QTableWidget*>(tableUnderlier),
                                tableLegs})
        table->setCurrentItem(nullptr);
}

// Fills the line table for one book and then the legs of one of its lines: keepLine if it is still
// there, otherwise the first. The lower tables are emptied before the lines are looked up.
void PanelDeskHedge::ShowBookLines(int32_t book, INSTRUMENT keepLine)
{
    HedgeManager_OTC* manager = Manager();
    tableUnderlier->RowMap().clear();
    EmptyTable(tableUnderlier);
    // tradeRows holds row numbers of the leg table, so it is emptied with it; a stale entry would
    // send a leg's figures to a wrong or missing row.
    tradeRows.clear();
    EmptyTable(tableLegs);
    std::vector<AccountInstrumentHedge*> lines;
    if (manager)
        manager->ListAccountLines(book, lines);
    // currentBook keeps its earlier value here. Updates for that book then find no key row in the
    // emptied table and write nothing.
    if (lines.empty()) {
        Dialogs::Information(this, QStringLiteral("提示:"),
                             QString::number(book) + QStringLiteral("账户没有OTC成交持仓"));
        return;
    }
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        // The listed pointers lead to live lines that updates go on changing, so each row is
        // filled from one copy and its cells agree with each other.
        const AccountInstrumentHedge line = DeskRisk::CopyLine(*manager, *lines[i]);
        InsertTableRow(tableUnderlier, i, Qt::AlignRight);
        DeskRisk::FillUnderlierRow(tableUnderlier, i, line);
        // The last known prices and Greeks, until the next tick refreshes them.
        DeskRisk::RefreshUnderlierRow(tableUnderlier, i, line);
        // A line's options outlive a reload: the rows built again show them.
        ShowLineOptions(i, line);
        tableUnderlier->SetKeyRow(DeskRisk::UnderlyingKey(line.Underlying), i);
        QPushButton* flat = CellButton(QStringLiteral("Flat"), 40);
        // The button carries neither row nor line; the slot works out its row through SenderRow.
        connect(flat, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_flat_instrument_clicked);
        tableUnderlier->setCellWidget(i, LineFlat, flat);
        QPushButton* options = CellButton(QStringLiteral("..."), 30);
        connect(options, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_flat_option_clicked);
        tableUnderlier->setCellWidget(i, LineOptions, options);
    }
    FitColumns();
    // Set before ShowLegs, which looks the line up under currentBook.
    currentBook = book;
    // FindRow gives a negative row for a line that has gone, and the first row is shown instead.
    const int kept = keepLine != 0 ? tableUnderlier->FindRow(DeskRisk::UnderlyingKey(keepLine)) : -1;
    ShowLegs(kept >= 0 ? kept : 0);
}

// Rebuilds the leg table for one row of the line table. A bad row or a code that resolves to no
// instrument leaves the legs already shown in place.
void PanelDeskHedge::ShowLegs(int underlierRow)
{
    HedgeManager_OTC* manager = Manager();
    if (underlierRow < 0 || underlierRow >= tableUnderlier->rowCount() || !manager)
        return;
    const INSTRUMENT instrument = DeskHedge::InstrumentOfCode(CellText(tableUnderlier, underlierRow, LineCode));
    if (instrument == 0)
        return;
    tradeRows.clear();
    EmptyTable(tableLegs);
    AccountInstrumentHedge* live = manager->Find(currentBook, instrument);
    // Remembered so that ShowBookedTrades can return to this line after a rebuild; 0 when the
    // manager no longer has it.
    legsLine = live ? instrument : 0;
    if (!live) {
        ClearCurrentItems();
        return;
    }
    const AccountInstrumentHedge line = DeskRisk::CopyLine(*manager, *live);
    const std::vector<TradeEval_OTC> legs = DeskRisk::CopyLegs(*manager, line.Trades);
    Tick tick;
    // The tick may be missing, for example before the first quote; the rows are then refreshed
    // with a null tick.
    const bool hasTick = CopyTick(line.Underlying, tick);
    for (int e = 0; e < static_cast<int>(legs.size()); ++e) {
        InsertTableRow(tableLegs, e, Qt::AlignRight);
        // Line updates find the row of a leg through this map, so it has to match the row order of
        // the table.
        tradeRows[legs[e].tradeNo] = e;
        DeskRisk::FillLegRow(tableLegs, e, legs[e]);
        DeskRisk::RefreshLegRow(tableLegs, e, legs[e], hasTick ? &tick : nullptr);
        QPushButton* modify = CellButton(QStringLiteral("修改期初价"), 90);
        connect(modify, &QPushButton::clicked, this, &PanelDeskHedge::on_pushButton_modify_trade_clicked);
        tableLegs->setCellWidget(e, LegAction, modify);
    }
    FitColumns();
    ClearCurrentItems();
}

void PanelDeskHedge::SlotCalced()
{
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("风险矩阵计算完毕"));
}

// Handles one line update on the GUI thread, from the outside in: the book's row, the desk totals,
// and then the line and its legs if that book is the one open below.
void PanelDeskHedge::SlotUpdateAccountInstrumentHedge(AccountInstrumentHedge signalled)
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return;
    // Only the line's identity is read from the signal: its references may be
    // from before a reload; the rows are filled from fresh copies.
    AccountHedgeEntry* entry = manager->FindAccount(signalled.Account);
    if (!entry)
        return;
    // Live figures grow past the widths of the first fill: the rows written
    // are widened for, and only they (this runs at every tick of every line).
    ITableWidget* books = nullptr;
    const int bookRow = BookRow(signalled.Account, &books);
    // A book without a row here changes neither the book tables nor the desk row.
    if (bookRow >= 0) {
        HedgeSummary account;
        HedgeSummary desk;
        DeskRisk::CopySummaries(*manager, *entry, account, desk);
        DeskRisk::FillBookRow(books, bookRow, account);
        WidenColumnsToFitRow(books, bookRow);
        // The user's books only, not the manager's whole desk.
        DeskRisk::FillDeskRow(tableDesk, 0, DeskRisk::CopyDeskTotals({manager}));
        WidenColumnsToFitRow(tableDesk, 0);
    }
    if (signalled.Account == currentBook)
        RefreshShownLine(*manager, signalled);
}

void PanelDeskHedge::RefreshShownLine(HedgeManager_OTC& manager, const AccountInstrumentHedge& signalled)
{
    // The row and the live line are found separately: the table may still list a line the manager
    // has dropped, or not yet show a new one.
    const int row = tableUnderlier->FindRow(DeskRisk::UnderlyingKey(signalled.Underlying));
    AccountInstrumentHedge* live = manager.Find(signalled.Account, signalled.Underlying);
    if (row < 0 || !live)
        return;
    const AccountInstrumentHedge line = DeskRisk::CopyLine(manager, *live);
    DeskRisk::RefreshUnderlierRow(tableUnderlier, row, line);
    WidenColumnsToFitRow(tableUnderlier, row);
    if (tradeRows.empty())
        return;
    Tick tick;
    const bool hasTick = CopyTick(line.Underlying, tick);
    for (const TradeEval_OTC& leg : DeskRisk::CopyLegs(manager, line.Trades)) {
        // Only the legs of the line on view are in tradeRows. An update of another line of the
        // same book refreshes its line row, and its legs find no match here.
        auto found = tradeRows.find(leg.tradeNo);
        if (found == tradeRows.end())
            continue;
        DeskRisk::RefreshLegRow(tableLegs, found->second, leg, hasTick ? &tick : nullptr);
        WidenColumnsToFitRow(tableLegs, found->second);
    }
}

void PanelDeskHedge::on_pushButton_select_all_clicked()
{
    CheckAllRows(tableLeft, BookCheck);
    CheckAllRows(tableRight, BookCheck);
}

void PanelDeskHedge::on_pushButton_unselect_all_clicked()
{
    UncheckAllRows(tableLeft, BookCheck);
    UncheckAllRows(tableRight, BookCheck);
}

void PanelDeskHedge::on_pushButton_refresh_clicked()
{
    Refresh();
}

void PanelDeskHedge::on_pushButton_reload_clicked()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return;
    // Reloading replaces the lines that the monitoring and a running evaluation work on, so either
    // one stops it here, before anything is read.
    if (manager->Monitoring()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("请先停止对冲监控!"));
        return;
    }
    if (manager->IsRunning()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("不能在计算风险矩阵的时候进行重新加载!"));
        return;
    }
    if (!manager->ReloadFromDatabase()) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("未能读取场外交易（数据库读取失败），未重新加载，对冲线保持不变"));
        return;
    }
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("已重新从数据库加载期权复制对冲账户和成交"));
    // The reload may have changed which books exist, so the rows are built before Refresh fills
    // their figures.
    FillBookTables();
    Refresh();
}

void PanelDeskHedge::on_pushButton_component_clicked()
{
    // Offered, with nothing behind it yet.
}

// Builds the panel again after the booked trades or the day changed. It is called by watches and
// not by the user, so it tries to leave the view where it was.
void PanelDeskHedge::ShowBookedTrades()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return;
    FillBookTables();
    Refresh();
    std::vector<AccountInstrumentHedge*> lines;
    // currentBook is 0 until a book has been opened; there is nothing to rebuild below then.
    if (currentBook != 0)
        manager->ListAccountLines(currentBook, lines);
    // ShowBookLines answers a book without lines with a message box, which must not pop up from a
    // background watch.
    if (lines.empty())
        return;
    // Built again for a close-out, a new price or a trade booked elsewhere:
    // the user stays on the line and the trade in view.
    const int top = tableLegs->rowAt(0);
    // Noted before ShowBookLines, which empties the leg table. rowAt(0) is the row at the top of
    // the visible area, or -1 when there is none.
    const QString topTrade = top >= 0 ? CellText(tableLegs, top, LegTradeNo) : QString();
    ShowBookLines(currentBook, legsLine);
    const auto kept = tradeRows.find(topTrade.toStdString());
    // A trade that was closed out is not found, and the table stays where the rebuild left it.
    if (kept != tradeRows.end())
        tableLegs->scrollToItem(tableLegs->item(kept->second, LegTradeNo), QAbstractItemView::PositionAtTop);
}

bool PanelDeskHedge::StartMonitoring()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return false;
    // Booked trades are followed before monitoring is switched on, so that it does not have to
    // wait for the next watch to learn of them.
    DeskRisk::FollowBookedTrades(false);
    DeskHedge::StartMonitoring(*manager);
    // A close already in is taken before the first tick of the monitoring.
    TakeTodaysClose();
    return true;
}

// Reached from the close timer, the desk day's signals and the start of monitoring, so it must
// bear being called repeatedly. The label is rewritten each time, whether or not a close came in.
void PanelDeskHedge::TakeTodaysClose()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager)
        return;
    DeskRisk::TakeTodaysClose(*manager);
    fixingLabel->setText(DeskRisk::FixingState({manager}));
}

bool PanelDeskHedge::StopMonitoring()
{
    if (HedgeManager_OTC* manager = Manager())
        manager->SetMonitoring(false);
    // True without a manager as well: there is no monitoring left to stop.
    return true;
}

// Evaluates either the whole desk, where the call only starts the work and its end is announced
// later, or the selected legs, where the loop runs right here.
void PanelDeskHedge::on_pushButton_calc_clicked()
{
    HedgeManager_OTC* manager = Manager();
    if (!manager) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("交易台尚未载入，无法计算风险指标。"));
        return;
    }
    // The trades booked since the load are evaluated with the rest.
    DeskRisk::FollowBookedTrades(true);
    if (radioAll->isChecked()) {
        // Checked up front so that an empty desk gets an explanation and no evaluation is started.
        if (manager->TradeCount() == 0) {
            Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("交易台没有场外交易，无风险指标可算。"));
            return;
        }
        // Said first: a quick evaluation may end before the start returns.
        PostRiskNotice(QStringLiteral("正在计算所有风险矩阵"));
        // Its end answers here, whoever else evaluates.
        DeskRisk::StartEvaluationFor(*manager, DeskRisk::RW_DeskHedge);
        return;
    }
    // The legs' check column is hidden: the user picks legs by selecting rows.
    std::vector<int> rows;
    GetSelectedRows(tableLegs, rows, true);
    if (rows.empty()) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("未选中结构：请先在场外结构表中选中要计算的结构。"));
        return;
    }
    // The trade number is read from the row's cell, as the leg rows hold no link to the trade.
    // This path posts its own notice and box once the loop is through.
    for (int row : rows)
        manager->EvaluateTrade(CellText(tableLegs, row, LegTradeNo).toStdString());
    PostRiskNotice(QStringLiteral("风险矩阵计算完毕"));
    SlotCalced();
}

int PanelDeskHedge::CheckedBookCount()
{
    std::vector<int> rows;
    GetCheckedRows(tableLeft, BookCheck, rows);
    GetCheckedRows(tableRight, BookCheck, rows);
    return static_cast<int>(rows.size());
}

// The common route of the full, half and timed flat: percent is 100 for the first and last and 50
// for the half, and sentBy tells the orders' origin. Without a ticked book it ends with an error
// box.
void PanelDeskHedge::FlatCheckedBooks(uint32_t percent, uint8_t sentBy)
{
    const int checked = CheckedBookCount();
    if (checked == 0) {
        Dialogs::Critical(nullptr, QStringLiteral("错误:"), QStringLiteral("无敞口被选中。"));
        return;
    }
    // The timed flat comes this way too, so with the box ticked it also waits for the user's
    // answer before anything is sent.
    if (checkConfirm->isChecked() &&
        Dialogs::Question(this, QStringLiteral("请确认!"),
                          QStringLiteral("确定平掉选中的") + QString::number(checked) +
                              QStringLiteral("只标的的") + QStringLiteral("敞口吗？"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<int32_t> books;
    // Read after the question was answered: events run while the box is open, and row numbers
    // taken earlier might no longer fit the tables.
    for (ITableWidget* table : {tableLeft, tableRight}) {
        std::vector<int> rows;
        GetCheckedRows(table, BookCheck, rows);
        for (int row : rows)
            books.push_back(CellText(table, row, BookAccount).toInt());
    }
    // Stays 0 without a manager, and the notice below then reports 0.
    int count = 0;
    if (HedgeManager_OTC* manager = Manager())
        count = DeskHedge::FlatBooks(*manager, books, percent, sentBy);
    PostRiskNotice(QStringLiteral("被") + QStringLiteral("平仓的标的数量：") + QString::number(count));
    PostRiskNotice(QStringLiteral("请注意检查敞口"));
}

void PanelDeskHedge::on_pushButton_flat_all_clicked()
{
    FlatCheckedBooks(100);
}

void PanelDeskHedge::on_pushButton_flat_half_clicked()
{
    FlatCheckedBooks(50);
}

// Finds the row of the button whose click is being handled. It works only inside a slot called by
// a signal, since sender() is null otherwise; -1 means there is no such button in that column.
int PanelDeskHedge::SenderRow(QTableWidget* table, int column) const
{
    QObject* from = sender();
    if (!qobject_cast<QPushButton*>(from))
        return -1;
    int row = GetButtonRow(table, from);
    // The row guessed from the button's position is accepted only if that cell really holds the
    // button. Acting on a neighbouring row would flatten or change the wrong line.
    if (row >= 0 && row < table->rowCount() && table->cellWidget(row, column) == from)
        return row;
    // A table not laid out yet answers no index for the button's corner.
    for (row = 0; row < table->rowCount(); ++row)
        if (table->cellWidget(row, column) == from)
            return row;
    return -1;
}

void PanelDeskHedge::on_pushButton_flat_instrument_clicked()
{
    HedgeManager_OTC* manager = Manager();
    const int row = SenderRow(tableUnderlier, LineFlat);
    if (!manager || row < 0)
        return;
    const int32_t account = CellText(tableUnderlier, row, LineAccount).toInt();
    const INSTRUMENT instrument = DeskHedge::InstrumentOfCode(CellText(tableUnderlier, row, LineCode));
    // A code that resolves to no instrument sends nothing. Otherwise the whole line goes at 100
    // percent at once: the confirmation box applies to ticked books, not to this button.
    if (instrument != 0)
        DeskHedge::FlatLine(*manager, account, instrument, 100);
}

// Writes a line's flat options into fixed column numbers. A column inserted ahead of them in the
// line table has to be followed here and in on_pushButton_flat_option_clicked.
void PanelDeskHedge::ShowLineOptions(int row, const AccountInstrumentHedge& line)
{
    SetCellText(tableUnderlier, row, 32, QString::number(line.FlatQuantity));
    SetCellText(tableUnderlier, row, 33,
                line.PriceLevel == 255 ? FlatOptionNumber(line.FlatPrice)
                                       : FromLocal8(BookLevelName(static_cast<int8_t>(line.PriceLevel))));
    SetCellText(tableUnderlier, row, 36, FlatOptionNumber(line.VolQuantile));
    SetCellText(tableUnderlier, row, 37, QString::number(static_cast<uint32_t>(line.MoveRatio)));
}

void PanelDeskHedge::on_pushButton_flat_option_clicked()
{
    HedgeManager_OTC* manager = Manager();
    const int row = SenderRow(tableUnderlier, LineOptions);
    if (!manager || row < 0)
        return;
    const int32_t account = CellText(tableUnderlier, row, LineAccount).toInt();
    const INSTRUMENT instrument = DeskHedge::InstrumentOfCode(CellText(tableUnderlier, row, LineCode));
    if (instrument == 0)
        return;
    {
        // The dialog has its own block, so it is destroyed before the line is read again below.
        PanelFlatOption dialog(account, instrument);
        Dialogs::Exec(&dialog);
    }
    // Looked up only now: events ran while the dialog was open, and a pointer taken earlier could
    // belong to a line that has since gone.
    AccountInstrumentHedge* live = manager->Find(account, instrument);
    if (!live)
        return;
    const AccountInstrumentHedge line = DeskRisk::CopyLine(*manager, *live);
    const bool accountValue = line.Entry && line.Entry->Mode == EM_AccountValue;
    SetCellText(tableUnderlier, row, 29, accountValue ? DeskRisk::HedgeModeText(line.HedgeKind) : QString());
    ShowLineOptions(row, line);
    // 0 stands for a line without a hedge reference, so any chosen instrument counts as different
    // from it.
    const INSTRUMENT current = line.HedgeRef ? line.HedgeRef->Hedge : 0;
    // The hedge instrument is switched only for a book in account value mode, and only if one was
    // chosen that differs from the present one.
    if (accountValue && line.ChosenHedgeInstrument != 0 && line.ChosenHedgeInstrument != current) {
        SetCellText(tableUnderlier, row, 18, QString::fromLatin1(GetSecuCodeText(line.ChosenHedgeInstrument)));
        // This changes the live line, which other threads use, so it needs the manager's lock;
        // everything read above came from the copy.
        std::lock_guard<std::mutex> guard(manager->Lock());
        SetHedgeInstrument(*live, line.ChosenHedgeInstrument);
    }
}

// Asks for a new initial price, then for the premium, and saves both in one call. Cancelling
// either prompt drops the whole change, the price included.
void PanelDeskHedge::on_pushButton_modify_trade_clicked()
{
    HedgeManager_OTC* manager = Manager();
    const int row = SenderRow(tableLegs, LegAction);
    if (!manager || row < 0)
        return;
    bool ok = false;
    const QString text = Dialogs::GetText(nullptr, QStringLiteral("调整参数"), QStringLiteral("建仓完毕，请输入期初价格："),
                                          QLineEdit::Normal, QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    const double price = DeskHedge::ParseInitialPrice(text);
    // NaN is the parser's sign for text that is not a usable price.
    if (std::isnan(price)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误:"), QStringLiteral("无效的期初价格!"));
        return;
    }
    const QString tradeNo = CellText(tableLegs, row, LegTradeNo);
    // The premium is what was agreed: a new price keeps it unless another is typed.
    const double booked = BookedPremium(tradeNo);
    // Offered as the default answer and compared with the reply below, so an untouched prompt is
    // recognised by its text and not by a rounded number.
    const QString bookedText = std::isnan(booked) ? QString() : StoredAmountText(booked);
    bool kept = false;
    const QString premiumText =
        Dialogs::GetText(nullptr, QStringLiteral("调整参数"),
                         bookedText.isEmpty()
                             ? QStringLiteral("未簿记权利金，如需簿记请输入：")
                             : QStringLiteral("权利金保持已簿记的%1，改为其他权利金请输入：").arg(bookedText),
                         QLineEdit::Normal, bookedText, &kept)
            .trimmed();
    if (!kept)
        return;
    // NaN tells ModifyInitialPrice to keep the booked premium. If 1200 was offered, then 1200 or
    // an empty reply stays NaN, 1300 is passed on as 1300, and -5, "abc" or "inf" is refused
    // before anything is saved.
    double premium = std::nan("");
    if (!premiumText.isEmpty() && premiumText != bookedText) {
        bool number = false;
        premium = premiumText.toDouble(&number);
        if (!number || !std::isfinite(premium) || premium < 0) {
            Dialogs::Critical(nullptr, QStringLiteral("错误:"), QStringLiteral("无效的权利金!"));
            return;
        }
    }
    QString why;
    if (!manager->ModifyInitialPrice(tradeNo.toStdString(), price, premium, &why)) {
        // Nothing changed: neither the rows nor what the desk values and hedges.
        const QString notSaved = tradeNo + QStringLiteral("期初价格未保存（%1），仍为原期初价格").arg(why);
        PostRiskNotice(notSaved);
        Dialogs::Critical(nullptr, QStringLiteral("调整参数"), notSaved);
        return;
    }
    // Reported only after the save succeeded, and only if a new premium was really passed.
    if (!std::isnan(premium))
        PostRiskNotice(tradeNo + (bookedText.isEmpty()
                                      ? QStringLiteral("权利金已簿记为%1").arg(StoredAmountText(premium))
                                      : QStringLiteral("权利金已由%1改为%2").arg(bookedText, StoredAmountText(premium))));
    // Shows the price as typed, and only after the save: a refused change leaves the old price in
    // the cell.
    SetCellText(tableLegs, row, 11, text);
}

void PanelDeskHedge::on_tableWidget_desk_cellClicked(int, int)
{
    ClearCurrentItems();
}

void PanelDeskHedge::on_tableWidget_account_cellDoubleClicked(int row, int)
{
    auto* clicked = qobject_cast<QTableWidget*>(sender());
    // The slot serves both book tables, so the sender tells which one was clicked; without a
    // sender the left one is taken.
    QTableWidget* table = clicked ? clicked : tableLeft;
    QTableWidget* other = table == tableLeft ? static_cast<QTableWidget*>(tableRight) : tableLeft;
    // The two tables look like one, so the mark in the other has to go or two books would seem
    // current.
    other->setCurrentItem(nullptr);
    tableDesk->setCurrentItem(nullptr);
    const int32_t book = CellText(table, row, BookAccount).toInt();
    if (book != 0)
        ShowBookLines(book);
}

void PanelDeskHedge::on_tableWidget_account_underlier_cellDoubleClicked(int row, int)
{
    ShowLegs(row);
}

// Arms the timed flat for today. A refusal returns before the timer is touched, so one armed
// earlier goes on running.
bool PanelDeskHedge::StartAutoFlat()
{
    if (CheckedBookCount() == 0) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("无账户被选中进行定时对冲。"));
        return false;
    }
    // A time already past today would fire at once (or never): refused.
    const int32_t today = GetToday();
    const QTime at = editFlatTime->time();
    if (DeskHedge::AutoFlatDelayMs(ClockTime(), at) < 0) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("定时对冲的时间已过，请重新设置。"));
        return false;
    }
    // Any earlier timer is ended first: its id would be overwritten, and nothing could stop it
    // afterwards.
    if (autoFlatTimer != -1)
        killTimer(autoFlatTimer);
    // Day and time are fixed here, so a later change in the time field has no effect until the
    // next start. The books are not fixed: the ones ticked when the time comes are flattened.
    autoFlatDay = today;
    autoFlatAt = at;
    // Polled instead of one long wait, so each look compares the stored day and time with the
    // desk's clock as it stands then.
    autoFlatTimer = startTimer(kAutoFlatPollMs);
    LOG_INFO("Timer of Autoflat is started!");
    return true;
}

bool PanelDeskHedge::StopAutoFlat()
{
    // -1 means that no timer is armed. Stopping twice is harmless, which timerEvent relies on when
    // it calls this after ending the timer itself.
    if (autoFlatTimer != -1)
        killTimer(autoFlatTimer);
    autoFlatTimer = -1;
    LOG_INFO("Timer of Autoflat is stopped!");
    return true;
}

void PanelDeskHedge::timerEvent(QTimerEvent* event)
{
    // Qt delivers every timer of this widget here; those that are not the armed one go to the base
    // class.
    if (autoFlatTimer == -1 || event->timerId() != autoFlatTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // One of three answers: not yet, due now, or missed because the armed day has passed.
    const DeskHedge::AutoFlatState state = DeskHedge::AutoFlatStateAt(autoFlatDay, autoFlatAt, GetToday(), ClockTime());
    if (state == DeskHedge::AutoFlatState::Waiting)
        return;
    // The flat goes once.
    killTimer(autoFlatTimer);
    // Disarmed before the flat starts: its message boxes run events, and another poll arriving
    // there would start a second flat.
    autoFlatTimer = -1;
    // If polling resumes only on a later day, the user is told and nothing is sent: an order meant
    // for one day's close must not go out on another.
    if (state == DeskHedge::AutoFlatState::Missed) {
        LOG_WARN("Auto flat of %d at %s missed: the day is over", autoFlatDay,
                 autoFlatAt.toString(QStringLiteral("hh:mm:ss")).toUtf8().constData());
        PostRiskNotice(QStringLiteral("定时对冲未执行：%1日的对冲时间%2已过")
                           .arg(autoFlatDay)
                           .arg(autoFlatAt.toString(QStringLiteral("hh:mm:ss"))));
        StopAutoFlat();
        return;
    }
    LOG_INFO("Auto flat is triggered!");
    PostRiskNotice(QStringLiteral(" 请注意：即将开始自动平仓"));
    // HO_TimedFlat marks these orders as sent by the timer and not by a button.
    FlatCheckedBooks(100, HO_TimedFlat);
    // The timer id is already -1, so this only logs the stop.
    StopAutoFlat();
}
