/*
 * Checks that business numbers and client accounts continue from what the database holds. The
 * GetMax functions return the highest stored value as text, or "0" when there is none, and a
 * DayNumberSequence built on one of them forms prefix, date and a four-digit counter. The sequence
 * also remembers the last number it gave, so the next one follows whichever of the two is higher.
 * An InstalledDb must exist before these readers can see any rows.
 */
#include "StoreTestSupport.h"

#include "app/OtcTradeSql.h"
#include "app/ReferenceSql.h"
#include "stores/BusinessNumbers.h"

#include <gtest/gtest.h>

#include <string>

using TestDb::Backend;

namespace {
class StoredNumbers : public ::testing::TestWithParam<Backend> {};
} // namespace

TEST_P(StoredNumbers, EmptyTablesStartEverySequenceAtOne)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"otc_numbers_fixture.sql"}, false);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    EXPECT_EQ(GetMaxTransactionTradeId(), "0");
    EXPECT_EQ(GetMaxStructureTradeId(), "0");
    EXPECT_EQ(GetMaxSettlementId(), "0");
    EXPECT_EQ(GetMaxClientAccount(), "0");
    EXPECT_EQ(ClientAccountAfter(GetMaxClientAccount()), 880001);

    // Nothing is stored between the two calls, so the step from 0001 to 0002 comes from the
    // sequence's own memory.
    DayNumberSequence trades("T", &GetMaxTransactionTradeId);
    EXPECT_EQ(trades.NextOn(20210615), "T202106150001");
    EXPECT_EQ(trades.NextOn(20210615), "T202106150002");
}

TEST_P(StoredNumbers, SequencesContinueTheStoredDay)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"otc_numbers_fixture.sql", "otc_numbers_rows.sql"}, false);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    EXPECT_EQ(GetMaxTransactionTradeId(), "T202106150012");
    EXPECT_EQ(GetMaxStructureTradeId(), "P202106150009");
    EXPECT_EQ(GetMaxSettlementId(), "TS202106150003");
    EXPECT_EQ(GetMaxClientAccount(), "880123");

    DayNumberSequence trades("T", &GetMaxTransactionTradeId);
    EXPECT_EQ(trades.NextOn(20210615), "T202106150013");
    DayNumberSequence structures("P", &GetMaxStructureTradeId);
    EXPECT_EQ(structures.NextOn(20210615), "P202106150010");
    DayNumberSequence settlements("TS", &GetMaxSettlementId);
    EXPECT_EQ(settlements.NextOn(20210615), "TS202106150004");
    // The stored maximum ends in 0012 but belongs to 20210615, so the 16th starts again at 0001.
    DayNumberSequence nextDay("T", &GetMaxTransactionTradeId);
    EXPECT_EQ(nextDay.NextOn(20210616), "T202106160001");
    EXPECT_EQ(NewClientAccountNo(), 880124);
}

// A number once handed out is never handed out again: what another start (or
// another desk) stored after this process began numbering counts for the next
// number, and a store that cannot be read does not turn the count back.
TEST_P(StoredNumbers, EveryNumberFollowsWhatIsStoredNow)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"otc_numbers_fixture.sql"}, false);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DayNumberSequence structures("P", &GetMaxStructureTradeId);
    EXPECT_EQ(structures.NextOn(20210615), "P202106150001");

    // The stored maximum spans both tables: 0001 here and 0002 in the tier table make the next
    // number 0003.
    ASSERT_TRUE(db.Exec("INSERT INTO option_structure VALUES ('P202106150001')"));
    ASSERT_TRUE(db.Exec("INSERT INTO option_structure_tier VALUES ('P202106150002', 'p', 'v')"));
    EXPECT_EQ(structures.NextOn(20210615), "P202106150003");
    EXPECT_EQ(structures.NextOn(20210615), "P202106150004");

    // The reader now has nothing to offer, yet the sequence has already given 0004 and goes on to
    // 0005.
    ASSERT_TRUE(db.Exec("DROP TABLE option_structure"));
    EXPECT_EQ(structures.NextOn(20210615), "P202106150005");
}

TEST(StoredNumbers, FailingOrMissingDatabaseReadsAsNothingStored)
{
    EXPECT_EQ(GetMaxTransactionTradeId(), "0");  // no database installed
    EXPECT_EQ(GetMaxClientAccount(), "0");
    StoreTest::InstalledDb db(Backend::SQLite, {"otc_numbers_fixture.sql"}, false);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // The database is still installed, but the settlement query fails without this table and gives
    // the same "0" as an empty one.
    ASSERT_TRUE(db.Exec("DROP TABLE termination_info"));
    EXPECT_EQ(GetMaxSettlementId(), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoredNumbers, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });
