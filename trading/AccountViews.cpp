/*
 * Feeds a funds table and a positions table from the account store's updates. An update passes
 * through DispatchTargets to a handler that emits the panel's signal; the slot then copies the
 * record with ReadStored, finds or adds its row by key and writes the texts. The LoadAll functions
 * send stored records down the same signal path, so first fill and live update share one row
 * logic. Target panels sit in atomics and extra fund panels in a mutex-guarded set, as updates may
 * arrive on another thread.
 */
#include "trading/AccountViews.h"

#include "net/DispatchTargets.h"
#include "stores/AccountManager.h"
#include "stores/SimulatedDay.h"
#include "trading/ViewFormats.h"
#include "trading/TableColumns.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace {

std::atomic<PanelFund*> fundInstance{nullptr};

// The panels that show the store's funds beside the target: 账户持仓与资金
// over the trade window follows the marks as its 资金 does.
std::mutex& FollowersMutex()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe, so the order of static construction across files does not matter.
    static std::mutex mutex;
    return mutex;
}

std::set<PanelFund*>& Followers()
{
    static std::set<PanelFund*> followers;
    return followers;
}

void TellFundPanels(Fund* fund)
{
    // The target may be null when only followers are left; UpdateFund ignores a null panel.
    PanelFund::UpdateFund(fundInstance.load(), fund);
    // The lock is held while the followers are told, so a panel being destroyed cannot leave the
    // set halfway through the loop.
    std::lock_guard<std::mutex> lock(FollowersMutex());
    for (PanelFund* panel : Followers())
        PanelFund::UpdateFund(panel, fund);
}
std::atomic<PanelPosition*> positionInstance{nullptr};

// The values of a stored record, copied under the account store's lock.
template <class Record>
Record ReadStored(const Record& stored)
{
    // Returning by value lets the slot format a snapshot after the lock is released, while the
    // store goes on changing its record.
    if (AccountManager* accounts = AccountManager::Instance())
        return accounts->LocalAccounts().Read(stored);
    // Without an account manager there is no store lock to take, and the record is copied as it
    // is.
    return stored;
}

ExportTableWidget* MakeTable(QWidget* panel, std::vector<HeaderColumn> columns)
{
    auto* table = new ExportTableWidget();
    SetColumnsInOrder(table, columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The layout installs itself on the panel, and addWidget makes the table the panel's child, so
    // both are deleted with it.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    return table;
}

void WriteRow(QTableWidget* table, int row, const QStringList& texts)
{
    // Cells without an item are skipped, so a row must get its items from InsertTableRow before
    // its texts can show.
    for (int column = 0; column < texts.size(); ++column)
        if (QTableWidgetItem* item = table->item(row, column))
            item->setText(texts[column]);
}

void PrepareWindow(QWidget* panel)
{
    panel->setWindowFlags(panel->windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    panel->resize(950, 800);
}

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// ---- funds -------------------------------------------------------------------

PanelFund::PanelFund(QWidget* parent) : QWidget(parent)
{
    // A queued signal stores its argument in an event, for which Qt must know the pointer type by
    // the name used in the signal.
    qRegisterMetaType<const Fund*>("const Fund*");
    PrepareWindow(this);
    setWindowTitle(QStringLiteral("资金"));
    table = MakeTable(this, {{QStringLiteral("账号"), -1, 70},
                             {QStringLiteral("市场"), -1, 60},
                             {QStringLiteral("期初权益"), -1, 120},
                             {QStringLiteral("可用资金"), -1, 120},
                             {QStringLiteral("占用保证金"), -1, 100},
                             {QStringLiteral("冻结资金"), -1, 100},
                             {QStringLiteral("动态权益"), -1, 100},
                             {QStringLiteral("今日盈亏"), -1, 100},
                             {QStringLiteral("平仓盈亏"), -1, 100},
                             {QStringLiteral("持仓盈亏"), -1, 100},
                             {QStringLiteral("手续费"), -1, 90},
                             {QStringLiteral("风险度"), -1, 65}});
    connect(this, &PanelFund::SigUpdateFund, this, &PanelFund::SlotUpdateFund);
}

PanelFund::~PanelFund()
{
    // A failed exchange overwrites its expected value, so it gets a copy of this. The exchange
    // fails when another panel has become the target, which then stays in place.
    PanelFund* self = this;
    const bool target = fundInstance.compare_exchange_strong(self, nullptr);
    bool followed = false;
    bool followersLeft = false;
    {
        // The lock ends with this block, before Install is called: Install waits for a running
        // delivery, and TellFundPanels needs this mutex to finish. Holding it across the call
        // could deadlock.
        std::lock_guard<std::mutex> lock(FollowersMutex());
        followed = Followers().erase(this) > 0;
        followersLeft = !Followers().empty();
    }
    // A panel that was neither target nor follower has no delivery to wait for and leaves the
    // handler alone.
    if (!target && !followed)
        return;
    // Installing waits for a delivery in progress, which may still name this panel.
    if (fundInstance.load() || followersLeft)
        DispatchTargets::FundsPanel().Install(&TellFundPanels);
    else
        DispatchTargets::FundsPanel().Clear();
}

void PanelFund::UpdateFund(PanelFund* panel, const Fund* fund)
{
    if (panel)
        emit panel->SigUpdateFund(fund);
}

void PanelFund::SetInstance(PanelFund* panel)
{
    fundInstance.store(panel);
    DispatchTargets::FundsPanel().Install(&TellFundPanels);
}

void PanelFund::Follow(PanelFund* panel)
{
    if (!panel)
        return;
    {
        std::lock_guard<std::mutex> lock(FollowersMutex());
        Followers().insert(panel);
    }
    // Installed again even if a target has already done so, since a follower may come first. The
    // handler is the same one, and it reads the target and the set at each delivery.
    DispatchTargets::FundsPanel().Install(&TellFundPanels);
}

PanelFund* PanelFund::Instance()
{
    return fundInstance.load();
}

// Called on the panel's own thread, the slots have run by the time this returns; from another
// thread they are queued. A repeated load refreshes the known rows instead of adding new ones.
void PanelFund::LoadAllFunds(PanelFund* panel)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts || !panel)
        return;
    std::vector<Fund*> funds;
    accounts->GetAllFunds(funds);
    for (const Fund* fund : funds)
        UpdateFund(panel, fund);
}

void PanelFund::SlotUpdateFund(const Fund* stored)
{
    if (!stored)
        return;
    const Fund fund = ReadStored(*stored);
    // The key joins account and account type, so an account with two fund lines gets two rows.
    const int32_t key = FundRowKey(fund.Account, fund.AccountType);
    auto found = rows.constFind(key);
    int row = 0;
    if (found != rows.constEnd()) {
        row = found.value();
    } else {
        // The next free row equals the number of known keys: with two lines shown, the third gets
        // row 2. This holds as long as rows are not removed or moved, and the size must be read
        // before the insert.
        row = rows.size();
        rows.insert(key, row);
        InsertTableRow(table, row, kRight);
    }
    // Without a manager, default day figures fill the texts.
    AccountManager* accounts = AccountManager::Instance();
    QStringList texts =
        FundRowTexts(fund, accounts ? accounts->ReadDayFigures(fund.Account, fund.AccountType) : FundDayFigures());
    // Lines a start could not take up are as the login loaded them, not the
    // day's: their figures wait for the start rather than read as the day's.
    if (SimulatedStartOwed())
        for (int column = 2; column < texts.size(); ++column)
            texts[column] = QStringLiteral("待启动接续");
    WriteRow(table, row, texts);
    // The set widths hold seven figures; a larger amount widens its column
    // rather than read elided.
    for (int column = 0; column < table->columnCount(); ++column) {
        // The width before the resize is the lower bound: at 120, contents needing 150 widen the
        // column to 150, while contents needing 80 put it back to 120. Earlier growth is kept the
        // same way.
        const int set = table->columnWidth(column);
        table->resizeColumnToContents(column);
        if (table->columnWidth(column) < set)
            table->setColumnWidth(column, set);
    }
}

// ---- positions ---------------------------------------------------------------

PanelPosition::PanelPosition(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<const Position1*>("const Position1*");
    PrepareWindow(this);
    table = MakeTable(this, {{QStringLiteral("账号"), -1, 70},
                             {QStringLiteral("证券代码"), -1, 60},
                             {QStringLiteral("证券简称"), -1, 160},
                             {QStringLiteral("类型"), -1, 60},
                             {QStringLiteral("总持仓"), -1, 80},
                             {QStringLiteral("可用数量"), -1, 70},
                             {QStringLiteral("冻结数量"), -1, 85},
                             {QStringLiteral("未成交"), -1, 85}});
    connect(this, &PanelPosition::SigUpdatePosition, this, &PanelPosition::SlotUpdatePosition);
}

PanelPosition::~PanelPosition()
{
    PanelPosition* self = this;
    // The handler is cleared only while this panel is still the target; if a later panel took
    // over, the exchange fails and that panel's handler stays.
    if (positionInstance.compare_exchange_strong(self, nullptr))
        DispatchTargets::PositionsPanel().Clear();
}

void PanelPosition::UpdatePosition(PanelPosition* panel, const Position1* position)
{
    if (panel)
        emit panel->SigUpdatePosition(position);
}

void PanelPosition::SetInstance(PanelPosition* panel)
{
    positionInstance.store(panel);
    // The handler holds the panel itself rather than reading positionInstance, so changing the
    // target takes a new Install, and the destructor has to clear it.
    DispatchTargets::PositionsPanel().Install([panel](Position1* position) { UpdatePosition(panel, position); });
}

PanelPosition* PanelPosition::Instance()
{
    return positionInstance.load();
}

void PanelPosition::LoadAllPositions(PanelPosition* panel)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts || !panel)
        return;
    std::vector<Position1*> positions;
    accounts->GetAllPositions(positions);
    for (const Position1* position : positions)
        UpdatePosition(panel, position);
}

void PanelPosition::SlotUpdatePosition(const Position1* stored)
{
    if (!stored)
        return;
    const Position1 p = ReadStored(*stored);
    // The key is the raw bytes of account and instrument plus one byte for the slot. The first two
    // have fixed widths, so the parts need no separator.
    QByteArray key;
    key.append(reinterpret_cast<const char*>(&p.Account), sizeof p.Account);
    key.append(reinterpret_cast<const char*>(&p.Instrument), sizeof p.Instrument);
    key.append(static_cast<char>(p.Slot));
    auto found = rows.constFind(key);
    int row = 0;
    if (found != rows.constEnd()) {
        row = found.value();
    } else {
        // A position with four zero quantities gets no new row, but one already shown is still
        // written and stays with zeros. Total 0 with Unfilled 200 does get a row.
        if (p.Total == 0 && p.Available == 0 && p.Unfilled == 0 && p.Frozen == 0)
            return;
        row = rows.size();
        rows.insert(key, row);
        InsertTableRow(table, row, kRight);
        // Columns 4 to 7 are the four quantities, from 总持仓 to 未成交.
        SetCellsAlignment(table, row, {4, 5, 6, 7}, kRight);
    }
    WriteRow(table, row, PositionRowTexts(p));
}
