#pragma once

#include "app/DatabaseManager.h"
#include "stores/PortfolioTables.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A node of the portfolio tree; leaves are trading accounts.
struct PortfolioNode
{
    int32_t Id = 0;
    QString Name;
    QString Mark;
    int32_t ParentId = 0;
    int32_t Kind = 0;
    std::vector<PortfolioNode*> Children;  // in the order their rows were read
    PortfolioSettlement Settlement;
    bool HasRow = false;  // false for a placeholder named only as a parent
};

// The portfolio tree of account_portfolio, read once whole, and its settlement
// into account_portfolio_settle. One per process, made on first use; GUI
// thread only.
//
// Every node sits under one parent only (the one of its last row), so a
// repeated row never lists or sums a node twice. Nodes whose parents form a
// cycle are reported when the tree is built and left out, like nodes under a
// parent that has no row of its own.
class PortfolioManager
{
public:
    // The process-wide manager, made (and the tree read) on the first call.
    static PortfolioManager* Instance();

    // Reads the tree and registers itself as the process-wide manager (until
    // it is destroyed).
    PortfolioManager();
    ~PortfolioManager();
    PortfolioManager(const PortfolioManager&) = delete;
    PortfolioManager& operator=(const PortfolioManager&) = delete;

    const std::vector<PortfolioNode*>& GetRoots() const { return roots; }
    // All nodes reachable from the top-level ones: per top-level node its
    // descendants in post-order, then the node; each once.
    const std::vector<PortfolioNode*>& GetAllNodes();

    // Sums the date's rows of the leaves into every inner node and writes one
    // computed row per inner node (children before parents), replacing the
    // date's earlier computed rows. The delete and the inserts run in one
    // transaction: Failed (nothing stored changed, the date's stored figures
    // reloaded) when any of them fails or there is no database; Unknown when
    // the commit's reply was lost (the date's figures reloaded as the
    // database then holds them).
    WriteOutcome Settle(int32_t date);
    // Clears every node's record and fills it from the date's rows; false
    // (the records as they were) when the read failed. A settlement whose
    // read of the leaves' rows or of the tree failed writes nothing: Failed.
    bool LoadSettlement(int32_t date);
    // False while the tree could not be read: it is then empty, and read
    // again at the next Instance().
    bool TreeRead() const { return treeRead; }

private:
    PortfolioNode* FindOrMake(int32_t id);
    void Build(const AccountPortfolioTable& rows);
    void Place(PortfolioNode* node, int32_t parentId);
    void FindCycles(const AccountPortfolioTable& rows);
    void Collect(PortfolioNode* node, std::vector<const PortfolioNode*>& path);
    void Sum(PortfolioNode* node, int32_t date, std::vector<const PortfolioNode*>& path, bool& written);
    bool ReadTree();
    void ClearSettlements();
    bool ReadSettlements(int32_t date);

    std::unordered_map<int32_t, std::unique_ptr<PortfolioNode>> nodes;
    std::vector<PortfolioNode*> roots;
    std::vector<PortfolioNode*> all;
    bool treeRead = false;
};
