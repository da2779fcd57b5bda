/*
 * Checks how rows of the correlation table become hedge links, and how one saved row later moves
 * an underlying's default. Correlation rows pass through LoadCorrelationRecords into the map's
 * Build, which joins them with the securities' classes and the installed tick store; Find,
 * FindDefault and List then read the links back. The fixture therefore has securities, database
 * and ticks in place before a test builds its map. Links are handed out as pointers, and several
 * tests compare those pointers to show that a link kept its place.
 */
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "stores/CorrelationRecords.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/TickStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace TradingTest;
using TestDb::Backend;

namespace {

const INSTRUMENT k510300 = MakeInstrumentId("510300", "SSE", SECU_FUND);
const INSTRUMENT kIc2106 = MakeInstrumentId("IC2106", "CFFEX", SECU_FUTURES);

void AddSecurity(SecuInfoManager& manager, INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = market;
    // The type is worked out from the fields set above, so this lookup has to follow them. With no
    // class record the link falls back to a multiplier of 1.0, which the IC2106 case relies on.
    s.Class = manager.FindClass(SecuTypeOf(s));
    manager.AddSecuInfo(s);
}

class HedgeMap : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        AddSecurity(securities.manager(), k510300, "510300", SECU_FUND, MARKET_SSE);
        AddSecurity(securities.manager(), kIc2106, "IC2106", SECU_FUTURES, MARKET_CFFEX);  // no class record
        db = std::make_unique<StoreTest::InstalledDb>(GetParam(), QStringList{"correlation.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        // IC2106 is left out on purpose: its link must then carry a null HedgeTick, while the one
        // of 510300 points into this store.
        ticks.Init({kFutures, k510300});
        TickStore::SetInstance(&ticks);
    }
    // GoogleTest runs this even when SetUp stopped early, so db may still be null here. The global
    // tick store pointer is withdrawn before the member it points to is destroyed.
    void TearDown() override
    {
        TickStore::SetInstance(nullptr);
        db.reset();
    }

    Securities securities;
    TickStore ticks;
    std::unique_ptr<StoreTest::InstalledDb> db;
};

} // namespace

TEST_P(HedgeMap, NewestCorrelationOfEachPairBecomesALink)
{
    std::vector<CorrelationRecord> records;
    LoadCorrelationRecords(records);
    // The four are IF2106 with 510300 and with IC2106, and 600000 with kSzStock and with kEtf; the
    // lookups below find each of them.
    ASSERT_EQ(records.size(), 4u) << "newest row of each pair of securities";
    EXPECT_EQ(records.front().Date, 20210602) << "newest date first";

    HedgeInstrumentMap map;
    map.Build();

    const HedgeLink* etf = map.Find(kFutures, k510300);
    ASSERT_NE(etf, nullptr);
    EXPECT_EQ(etf->Date, 20210601);
    EXPECT_EQ(etf->Underlying, kFutures);
    EXPECT_EQ(etf->IsDefault, 0) << "the older row's default flag is gone with it";
    EXPECT_DOUBLE_EQ(etf->Multiplier, 1.0);
    EXPECT_EQ(etf->HedgeTick, ticks.Find(k510300));

    const HedgeLink* preferred = map.FindDefault(kFutures);
    ASSERT_NE(preferred, nullptr);
    EXPECT_EQ(preferred->Hedge, kIc2106);
    EXPECT_EQ(preferred->HedgeTick, nullptr) << "no tick in the tick store";
    EXPECT_DOUBLE_EQ(preferred->Multiplier, 1.0) << "no class record";

    // No default among 600000's links: the first, i.e. the newest.
    const HedgeLink* first = map.FindDefault(kStock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Hedge, kSzStock);
    ASSERT_NE(map.Find(kStock, kEtf), nullptr);

    // Links run one way: 600000 to kEtf was found just above, yet the reverse is not.
    EXPECT_EQ(map.Find(kEtf, kStock), nullptr) << "an underlying without records";
    EXPECT_EQ(map.FindDefault(kEtf), nullptr);
    EXPECT_EQ(map.Find(kFutures, kStock), nullptr);
}

TEST_P(HedgeMap, ABuildAddsToTheLinksAlreadyThere)
{
    HedgeInstrumentMap map;
    map.Build();
    const HedgeLink* before = map.FindDefault(kFutures);
    map.Build();
    EXPECT_EQ(map.FindDefault(kFutures), before) << "earlier links stay first and in place";
}

// Trading's start and the valuation monitor both build the map, whichever
// comes first: the second build lists no link twice (the hedge options
// dialog's boxes list them all).
TEST_P(HedgeMap, ASecondBuildListsNoLinkTwice)
{
    HedgeInstrumentMap map;
    map.Build();
    std::vector<const HedgeLink*> once;
    map.List(kFutures, once);
    ASSERT_FALSE(once.empty());
    map.Build();
    std::vector<const HedgeLink*> twice;
    map.List(kFutures, twice);
    // The vectors hold pointers, so equality means the same link objects in the same order, not
    // merely equal contents.
    EXPECT_EQ(twice, once);
    // Cleared (a test's next case), it reads the records again.
    map.Clear();
    EXPECT_EQ(map.FindDefault(kFutures), nullptr);
    map.Build();
    std::vector<const HedgeLink*> again;
    map.List(kFutures, again);
    // Only the counts are compared, since links built after Clear need not lie at the addresses
    // kept in once.
    EXPECT_EQ(again.size(), once.size());
}

// A saved correlation row against the stored links (IF2106: 510300 of
// 20210601, IC2106 the default of 20210601): a row older than its pair's link
// changes nothing, the default flag included; a newer or new default takes the
// default from the others; the default pair saved as no default leaves none,
// and the first link stands in. The listener hears each move of the default.
TEST_P(HedgeMap, ASavedRowMovesTheDefaultOnlyWhenItIsThePairsNewest)
{
    struct Case
    {
        const char* name;
        int32_t date;
        INSTRUMENT target;
        uint8_t isDefault;
        // Zero stands for the fallback, because which link comes first is read from the map at run
        // time.
        INSTRUMENT defaultAfter;  // 0: the first link
        bool icStaysDefault;
        bool heard;
    };
    const Case cases[] = {
        {"older default row of the ETF pair", 20210501, k510300, 1, kIc2106, true, false},
        {"older row of the default pair", 20210501, kIc2106, 0, kIc2106, true, false},
        {"newer default row of the ETF pair", 20210602, k510300, 1, k510300, false, true},
        {"same-day default row of the ETF pair", 20210601, k510300, 1, k510300, false, true},
        {"a new pair as default", 20210601, kStock, 1, kStock, false, true},
        {"a new pair not default", 20210601, kStock, 0, kIc2106, true, false},
        {"the default pair saved as none", 20210601, kIc2106, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, built from the same table, so a default moved by one case does
        // not reach the next; the assertions on before confirm the starting point.
        HedgeInstrumentMap map;
        map.Build();
        const HedgeLink* before = map.FindDefault(kFutures);
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->Hedge, kIc2106);
        int heard = 0;
        const HedgeLink* heardBefore = nullptr;
        const HedgeLink* heardAfter = nullptr;
        map.SetDefaultListener([&](INSTRUMENT underlying, const HedgeLink* from, const HedgeLink* to) {
            EXPECT_EQ(underlying, kFutures);
            ++heard;
            heardBefore = from;
            heardAfter = to;
            EXPECT_EQ(map.FindDefault(kFutures), to) << "told after the map changed, outside its lock";
        });
        CorrelationRecord row;
        row.Date = c.date;
        row.Origin = kFutures;
        row.Target = c.target;
        row.IsDefault = c.isDefault;
        map.Update(row);

        std::vector<const HedgeLink*> links;
        map.List(kFutures, links);
        ASSERT_FALSE(links.empty());
        const HedgeLink* found = map.FindDefault(kFutures);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Hedge, c.defaultAfter != 0 ? c.defaultAfter : links.front()->Hedge);
        // The flag itself is read here, as FindDefault alone could still return IC2106 merely for
        // being the first link.
        EXPECT_EQ(map.Find(kFutures, kIc2106)->IsDefault != 0, c.icStaysDefault);
        EXPECT_EQ(heard, c.heard && found != before ? 1 : 0);
        if (heard) {
            EXPECT_EQ(heardBefore, before);
            EXPECT_EQ(heardAfter, found);
        }
        // The pair's link keeps the newest date it was given.
        const HedgeLink* pair = map.Find(kFutures, c.target);
        ASSERT_NE(pair, nullptr);
        // For a pair already linked the later date wins: 20210501 against 20210601 leaves
        // 20210601, while 20210602 replaces it. A new pair such as 600000 simply takes the row's
        // date.
        EXPECT_EQ(pair->Date, std::max(c.date, c.target == k510300 || c.target == kIc2106 ? 20210601 : c.date));
    }
}

TEST_P(HedgeMap, AFailingQueryAddsNothing)
{
    // The loss of the table stays within this test, since SetUp installs the script anew for the
    // next one.
    ASSERT_TRUE(db->Exec(QStringLiteral("drop table correlation")));
    std::vector<CorrelationRecord> records;
    // Taken after the drop, so that the message looked for comes from the load.
    const int mark = TestLog::Mark();
    LoadCorrelationRecords(records);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(Logged(mark, QStringLiteral("correlation could not be read")));
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeMap, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
