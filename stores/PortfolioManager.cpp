#include "stores/PortfolioManager.h"

#include "app/Facade.h"
#include "app/DatabaseManager.h"
#include "app/SqlHelpers.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

PortfolioManager* g_manager = nullptr;

const QString kSettleTable = QStringLiteral("account_portfolio_settle");

bool OnPath(const std::vector<const PortfolioNode*>& path, const PortfolioNode* node)
{
    return std::find(path.begin(), path.end(), node) != path.end();
}

void ReportCycleStep(const PortfolioNode* node)
{
    LOG_ERROR("portfolio node %d is its own ancestor: not followed", node->Id);
}

} // namespace

PortfolioManager* PortfolioManager::Instance()
{
    // Made here, kept until the process ends (then freed): callers hold on to
    // the pointer, also after a manager of their own has taken the place.
    static std::vector<std::unique_ptr<PortfolioManager>> made;
    if (!g_manager)
        made.emplace_back(new PortfolioManager());  // registers itself
    else if (!g_manager->TreeRead())
        g_manager->ReadTree();
    return g_manager;
}

PortfolioManager::PortfolioManager()
{
    ReadTree();
    g_manager = this;
    LOG_INFO("Protfolio is created");
}

bool PortfolioManager::ReadTree()
{
    if (treeRead)
        return true;
    AccountPortfolioTable rows;
    // A failed read is no tree without portfolios: the next use reads again.
    if (!rows.Query(QStringLiteral("select * from account_portfolio ;"))) {
        if (SayFailedRead(QStringLiteral("The portfolio tree could not be read")))
            LOG_ERROR("The portfolio tree could not be read: read again at its next use");
        return false;
    }
    Build(rows);
    FindCycles(rows);
    treeRead = true;
    return true;
}

PortfolioManager::~PortfolioManager()
{
    if (g_manager == this)
        g_manager = nullptr;
}

PortfolioNode* PortfolioManager::FindOrMake(int32_t id)
{
    std::unique_ptr<PortfolioNode>& slot = nodes[id];
    if (!slot) {
        slot = std::make_unique<PortfolioNode>();
        slot->Id = id;
    }
    return slot.get();
}

void PortfolioManager::Build(const AccountPortfolioTable& rows)
{
    for (const AccountPortfolioRow& row : rows) {
        PortfolioNode* node = FindOrMake(row.Id);
        const bool listed = node->HasRow;
        const int32_t oldParent = node->ParentId;
        node->Name = row.Name;
        node->Mark = row.Mark;
        node->ParentId = row.ParentId;
        node->Kind = row.Kind;
        node->HasRow = true;
        if (listed && oldParent == row.ParentId)
            continue;  // a repeated row: refilled, listed once
        if (listed) {
            // A repeated row naming another parent moves the node there.
            std::vector<PortfolioNode*>& old = oldParent == 0 ? roots : FindOrMake(oldParent)->Children;
            old.erase(std::remove(old.begin(), old.end(), node), old.end());
        }
        Place(node, row.ParentId);
    }
}

void PortfolioManager::Place(PortfolioNode* node, int32_t parentId)
{
    if (parentId == 0)
        roots.push_back(node);
    else
        FindOrMake(parentId)->Children.push_back(node);
}

// With one parent per node, a node in a parent cycle can never be reached
// from a top-level portfolio; the cycle is reported here once.
void PortfolioManager::FindCycles(const AccountPortfolioTable& rows)
{
    std::unordered_set<int32_t> settled;
    for (const AccountPortfolioRow& row : rows) {
        std::vector<int32_t> chain;
        int32_t id = row.Id;
        while (id != 0 && !settled.count(id)) {
            const auto again = std::find(chain.begin(), chain.end(), id);
            if (again != chain.end()) {
                QStringList ids;
                for (auto it = again; it != chain.end(); ++it)
                    ids << QString::number(*it);
                LOG_ERROR("portfolio parent cycle, nodes left out: %s", ids.join(' ').toUtf8().constData());
                break;
            }
            chain.push_back(id);
            const auto found = nodes.find(id);
            id = found == nodes.end() ? 0 : found->second->ParentId;
        }
        settled.insert(chain.begin(), chain.end());
    }
}

const std::vector<PortfolioNode*>& PortfolioManager::GetAllNodes()
{
    all.clear();
    std::vector<const PortfolioNode*> path;
    for (PortfolioNode* root : roots)
        Collect(root, path);
    return all;
}

void PortfolioManager::Collect(PortfolioNode* node, std::vector<const PortfolioNode*>& path)
{
    if (OnPath(path, node)) {
        ReportCycleStep(node);
        return;
    }
    if (std::find(all.begin(), all.end(), node) != all.end())
        return;
    path.push_back(node);
    for (PortfolioNode* child : node->Children)
        Collect(child, path);
    path.pop_back();
    all.push_back(node);
}

void PortfolioManager::ClearSettlements()
{
    for (auto& entry : nodes)
        entry.second->Settlement.Clear();
}

bool PortfolioManager::ReadSettlements(int32_t date)
{
    // Read whole before any record is replaced: a failed read leaves them.
    PortfolioSettleTable rows;
    if (!rows.Load(kSettleTable, BuildWhereClause({QString::number(date)}, {QStringLiteral("date")}))) {
        if (SayFailedRead(QStringLiteral("The portfolio figures of %1 could not be read").arg(date)))
            LOG_ERROR("The portfolio figures of %d could not be read: the figures held stay", date);
        return false;
    }
    ClearSettlements();
    for (const PortfolioSettlement& row : rows) {
        const auto found = nodes.find(row.Id);
        if (found != nodes.end())
            found->second->Settlement = row;
    }
    return true;
}

bool PortfolioManager::LoadSettlement(int32_t date)
{
    return ReadSettlements(date);
}

WriteOutcome PortfolioManager::Settle(int32_t date)
{
    // Unread leaves would sum to zeros written over the date's figures.
    // (Without a database nothing is read or written: each node says so.)
    if (!treeRead || (GetDatabase() && !ReadSettlements(date)))
        return WriteOutcome::Failed;
    DatabaseManager* manager = GetDatabase();
    const QString what = QStringLiteral("of a portfolio settlement");
    const bool inTransaction = manager && manager->Transaction();
    if (manager && !inTransaction)
        BeginFailed(*manager, what);
    bool written = inTransaction &&
                   DeleteFromTable(kSettleTable, BuildWhereClause({QString::number(date), QStringLiteral("0")},
                                                                  {QStringLiteral("date"), QStringLiteral("IsTrade")}));
    std::vector<const PortfolioNode*> path;
    for (PortfolioNode* root : roots)
        Sum(root, date, path, written);
    WriteOutcome outcome = WriteOutcome::Failed;
    if (written)
        outcome = CommitOrRollBack(*manager, what).outcome;
    else if (inTransaction)
        RollBackGroup(*manager);
    if (outcome == WriteOutcome::Stored)
        return outcome;
    // The sums in memory may not be stored: show what the date holds.
    LoadSettlement(date);
    return outcome;
}

// Sums a node's children into its own record and writes it; a leaf keeps the
// row read for it. Value 5 is not summed: an inner node's value 5 is 0.
void PortfolioManager::Sum(PortfolioNode* node, int32_t date, std::vector<const PortfolioNode*>& path,
                           bool& written)
{
    if (node->Children.empty())
        return;
    if (OnPath(path, node)) {
        ReportCycleStep(node);
        return;
    }
    path.push_back(node);
    PortfolioSettlement& total = node->Settlement;
    total.Clear();
    for (PortfolioNode* child : node->Children) {
        child->Settlement.Id = child->Id;
        Sum(child, date, path, written);
        for (int i = 0; i < PortfolioSettlement::kValueCount; ++i)
            if (i != 4)
                total.Values[i] += child->Settlement.Values[i];
    }
    path.pop_back();
    total.Date = date;
    total.Id = node->Id;
    total.Flag = '0';
    DatabaseManager* manager = GetDatabase();
    if (manager) {
        // After a failure the transaction is rolled back: no further insert.
        if (written)
            written = manager->Exec(total.InsertSql());
    } else {
        written = false;
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
    }
}
