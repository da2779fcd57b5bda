#include "StoreTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "stores/PortfolioManager.h"
#include "support/FailingReads.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

using StoreTest::InstalledDb;
using TestDb::Backend;

namespace {

std::vector<int32_t> Ids(const std::vector<PortfolioNode*>& nodes)
{
    std::vector<int32_t> ids;
    for (const PortfolioNode* node : nodes)
        ids.push_back(node->Id);
    return ids;
}

const PortfolioNode* FindNode(PortfolioManager& manager, int32_t id)
{
    for (const PortfolioNode* node : manager.GetAllNodes())
        if (node->Id == id)
            return node;
    return nullptr;
}

// A computed row as read back: node id and its 16 values.
struct StoredRow
{
    int32_t id;
    QString flag;
    std::vector<double> values;
};

class PortfolioDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(),
                                           QStringList{"portfolio_tree.sql", "portfolio_settle.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }

    // Rows of the date in the order the table holds them (insertion order).
    std::vector<StoredRow> RowsOf(int32_t date, const char* flag)
    {
        std::vector<StoredRow> rows;
        QSqlQuery query(db->manager().Connection());
        EXPECT_TRUE(query.exec("select * from account_portfolio_settle"));
        while (query.next()) {
            if (query.value(0).toInt() != date || query.value(2).toString() != flag)
                continue;
            StoredRow row{query.value(1).toInt(), query.value(2).toString(), {}};
            for (int i = 3; i < 19; ++i)
                row.values.push_back(query.value(i).toDouble());
            rows.push_back(row);
        }
        return rows;
    }

    std::unique_ptr<InstalledDb> db;
};

TEST_P(PortfolioDb, TreeKeepsEachNodeOnceUnderItsLastParent)
{
    StoreTest::LogCapture log;
    PortfolioManager manager;
    EXPECT_EQ(PortfolioManager::Instance(), &manager);
    EXPECT_TRUE(log.Contains("Protfolio is created"));

    // Children read before their parents still end below them; 11 stored twice
    // is listed once, 12 follows its last row to portfolio 3.
    EXPECT_EQ(Ids(manager.GetRoots()), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(Ids(manager.GetAllNodes()), (std::vector<int32_t>{10, 11, 2, 1, 12, 3}));
    // Asked twice, the list is refilled, not extended.
    EXPECT_EQ(manager.GetAllNodes().size(), 6u);

    const PortfolioNode* node11 = FindNode(manager, 11);
    ASSERT_NE(node11, nullptr);
    EXPECT_EQ(node11->Name, QString("账户11 bis"));
    EXPECT_EQ(node11->Mark, QString("B"));
    EXPECT_EQ(node11->ParentId, 2);
    EXPECT_EQ(node11->Kind, 1);
    const PortfolioNode* node2 = FindNode(manager, 2);
    ASSERT_NE(node2, nullptr);
    EXPECT_EQ(node2->Name, QString("子组合"));
    EXPECT_EQ(Ids(node2->Children), (std::vector<int32_t>{10, 11}));

    // Parent cycles are reported, once each, and kept out like the node under
    // a parent without a row.
    EXPECT_EQ(log.Count("portfolio parent cycle, nodes left out: 30 31"), 1);
    EXPECT_EQ(log.Count("portfolio parent cycle, nodes left out: 32"), 1);
    for (int32_t outside : {20, 30, 31, 32, 40, 99})
        EXPECT_EQ(FindNode(manager, outside), nullptr) << outside;
}

TEST_P(PortfolioDb, SettleWritesInnerNodesFromTheirLeaves)
{
    PortfolioManager manager;
    manager.Settle(20210615);

    // Children before parents; the stale computed row of node 2 is gone.
    const std::vector<StoredRow> rows = RowsOf(20210615, "0");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 2);
    EXPECT_EQ(rows[1].id, 1);
    EXPECT_EQ(rows[2].id, 3);

    // Values 1 to 16 of node 2 (and of node 1 above it): the sums of leaves
    // 10 and 11, value 5 left at 0, values 5 to 9 written with 4 decimals.
    const std::vector<double> expected = {150, 2, 4, 6, 0, 0.1235, 1, 0.5, 0.25, 30, 2, 4, 6, 8, 10, 1};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(rows[r].values[i], expected[i], 1e-9) << "node " << rows[r].id << " value " << i + 1;
    EXPECT_DOUBLE_EQ(rows[2].values[0], 9);
    EXPECT_DOUBLE_EQ(rows[2].values[4], 0);

    // Leaves are never written; their rows stay as they were.
    EXPECT_EQ(RowsOf(20210615, "1").size(), 4u);

    // The in-memory records match what was written.
    const PortfolioNode* node1 = FindNode(manager, 1);
    ASSERT_NE(node1, nullptr);
    EXPECT_EQ(node1->Settlement.Date, 20210615);
    EXPECT_EQ(node1->Settlement.Flag, '0');
    EXPECT_DOUBLE_EQ(node1->Settlement.Values[0], 150);

    // Settling again replaces the computed rows with the same values.
    manager.Settle(20210615);
    const std::vector<StoredRow> again = RowsOf(20210615, "0");
    ASSERT_EQ(again.size(), 3u);
    for (size_t r = 0; r < again.size(); ++r) {
        EXPECT_EQ(again[r].id, rows[r].id);
        EXPECT_EQ(again[r].values, rows[r].values);
    }
}

// A row that cannot be stored undoes the whole settlement: the date's
// computed rows stay as they were and the nodes show what is stored.
TEST_P(PortfolioDb, SettleThatCannotStoreARowChangesNothing)
{
    const std::vector<StoredRow> before = RowsOf(20210615, "0");
    ASSERT_FALSE(before.empty());
    // Nodes 2 and 1 sum to the same first value: the second insert is refused.
    ASSERT_TRUE(db->Exec(
        QStringLiteral("create unique index settle_once on account_portfolio_settle (date, IsTrade, Value1)")));
    PortfolioManager manager;
    EXPECT_EQ(manager.Settle(20210615), WriteOutcome::Failed);
    const std::vector<StoredRow> after = RowsOf(20210615, "0");
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < after.size(); ++r) {
        EXPECT_EQ(after[r].id, before[r].id);
        EXPECT_EQ(after[r].values, before[r].values);
    }
    const PortfolioNode* node = FindNode(manager, before[0].id);
    ASSERT_NE(node, nullptr);
    EXPECT_DOUBLE_EQ(node->Settlement.Values[0], before[0].values[0]);
}

TEST_P(PortfolioDb, SettleUsesOnlyTheDatesOwnRows)
{
    PortfolioManager manager;
    manager.LoadSettlement(20210614);
    const PortfolioNode* node11 = FindNode(manager, 11);
    ASSERT_NE(node11, nullptr);
    EXPECT_DOUBLE_EQ(node11->Settlement.Values[0], 8);

    // 11 has no row on 20210616: it contributes zero, never the 8 shown before.
    manager.Settle(20210616);
    const std::vector<StoredRow> rows = RowsOf(20210616, "0");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 2);
    EXPECT_DOUBLE_EQ(rows[0].values[0], 100);
    EXPECT_DOUBLE_EQ(rows[2].values[0], 0);
    EXPECT_EQ(node11->Settlement.Id, 11);
    EXPECT_DOUBLE_EQ(node11->Settlement.Values[0], 0);

    // Loading clears first: a node without a row that date reads as fresh.
    manager.LoadSettlement(20210615);
    EXPECT_DOUBLE_EQ(node11->Settlement.Values[0], 50);
    EXPECT_EQ(node11->Settlement.Flag, '1');
    manager.LoadSettlement(20210101);
    EXPECT_EQ(node11->Settlement.Id, 0);
    EXPECT_EQ(node11->Settlement.Flag, '0');
    EXPECT_DOUBLE_EQ(node11->Settlement.Values[0], 0);
}

TEST_P(PortfolioDb, SettleWithoutDatabaseWritesNothing)
{
    PortfolioManager manager;
    InstallDatabase(nullptr);
    StoreTest::StdoutCapture out;
    manager.Settle(20210615);
    // One line per inner node (2, 1, 3), none per leaf.
    EXPECT_EQ(out.Text().count("NO database loaded."), 3);
    InstallDatabase(&db->manager());
    EXPECT_EQ(RowsOf(20210615, "0").size(), 1u);  // the stale row is untouched
}

// A read that fails changes nothing: a settlement whose read of the leaves'
// rows fails writes no zeros over the date's computed rows (node 2 stays at
// its stored value) and leaves the figures shown; a failed load keeps the
// figures shown (node 11: 50 of 20210615, not 0); a tree whose read failed is
// empty, says so, and is read again at the next use (roots 1 and 3).
TEST_P(PortfolioDb, AFailedReadChangesNothing)
{
    const std::vector<StoredRow> before = RowsOf(20210615, "0");
    ASSERT_EQ(before.size(), 1u);
    PortfolioManager manager;
    ASSERT_TRUE(manager.TreeRead());
    ASSERT_TRUE(manager.LoadSettlement(20210615));
    const PortfolioNode* node11 = FindNode(manager, 11);
    ASSERT_NE(node11, nullptr);
    ASSERT_DOUBLE_EQ(node11->Settlement.Values[0], 50);
    {
        TestDb::FailingReads away({QStringLiteral("account_portfolio_settle")});
        EXPECT_EQ(manager.Settle(20210615), WriteOutcome::Failed);
        EXPECT_FALSE(manager.LoadSettlement(20210614));
    }
    const std::vector<StoredRow> after = RowsOf(20210615, "0");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[0].values, before[0].values);
    EXPECT_DOUBLE_EQ(node11->Settlement.Values[0], 50);

    std::optional<TestDb::FailingReads> away;
    away.emplace(QStringList{QStringLiteral("from account_portfolio ;")});
    PortfolioManager unread;
    EXPECT_FALSE(unread.TreeRead());
    EXPECT_TRUE(unread.GetRoots().empty());
    EXPECT_EQ(unread.Settle(20210615), WriteOutcome::Failed);
    EXPECT_EQ(PortfolioManager::Instance(), &unread);
    EXPECT_FALSE(unread.TreeRead());
    away.reset();
    EXPECT_EQ(PortfolioManager::Instance(), &unread);
    EXPECT_TRUE(unread.TreeRead());
    EXPECT_EQ(Ids(unread.GetRoots()), (std::vector<int32_t>{1, 3}));
}

INSTANTIATE_TEST_SUITE_P(Backends, PortfolioDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

TEST(PortfolioSettlement, InsertSqlWritesEachColumnAtItsDecimals)
{
    PortfolioSettlement row;
    row.Date = 20210615;
    row.Id = 2;
    for (int i = 0; i < PortfolioSettlement::kValueCount; ++i)
        row.Values[i] = 1.23456789;
    row.Values[15] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(row.InsertSql(),
              QString("insert into account_portfolio_settle values ('20210615','2','0','1.23','1.23','1.23','1.23',"
                      "'1.2346','1.2346','1.2346','1.2346','1.2346','1.23','1.23','1.23','1.23','1.23','1.23',"
                      "null);"));
}

TEST(PortfolioManagerNoDatabase, EmptyTreeWithoutDatabase)
{
    InstallDatabase(nullptr);
    PortfolioManager manager;
    EXPECT_TRUE(manager.GetRoots().empty());
    EXPECT_TRUE(manager.GetAllNodes().empty());
    StoreTest::StdoutCapture out;
    manager.Settle(20210615);
    EXPECT_EQ(out.Text(), QString());
}

} // namespace
