#include "DeskFixture.h"
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"

#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/PrevDayQuoteStore.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using TradingTest::kEtf;
using TradingTest::kFutures;
using TradingTest::kStock;

namespace {

const int kToday = HedgeBooksCase::kBooksDay;

using hedgetest::MakeTick;

using hedgetest::StockLinkTo;

// Book 10001 (by underlying) holds H1, a call on 1,000,000 of 600000.SH, and
// one IF2106 lot (4,000 x 300 = 1,200,000) bought while IF2106 was the
// stock's default hedge; then the default moves to the fund 510050.SH (3.00).
class MovedHedgeLink : public HedgeBooksCase
{
protected:
    void TearDown() override
    {
        DispatchTargets::DeskHedgePanel().Clear();
        DeskRisk::InstallHedgeManager(0, nullptr);
        HedgeInstrumentMap::Instance().Clear();
        HedgeBooksCase::TearDown();
    }

    // The links as the correlation table holds them; Update needs a built map.
    static void Links(bool futuresDefault)
    {
        HedgeInstrumentMap::Instance().Clear();
        HedgeInstrumentMap::Instance().Build();
        HedgeInstrumentMap::Instance().Add({StockLinkTo(kFutures, futuresDefault), StockLinkTo(kEtf, !futuresDefault)});
    }

    // What the line counts now the fund is its hedge: the lot at its own price
    // and multiplier, the exposure in fund shares, the name beside them.
    static void ExpectTheLotCounted(const AccountInstrumentHedge& line, const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_NE(line.HedgeRef, nullptr);
        EXPECT_EQ(line.HedgeRef->Hedge, kEtf);
        EXPECT_NEAR(line.MarketValue, 1200000, 1e-6);
        ASSERT_FALSE(std::isnan(line.DeltaCash));
        EXPECT_NEAR(line.Exposure, 1200000 + line.DeltaCash, 1e-6);
        EXPECT_NEAR(line.DeltaUnits, line.Exposure / 3.0, 1e-6);
    }

    // The line's row in a hedge table, first filled with `shown`, then
    // refreshed with `line`, as a window's row lives.
    static void ExpectTheRow(const AccountInstrumentHedge& shown, const AccountInstrumentHedge& line)
    {
        std::unique_ptr<ITableWidget> table(DeskRisk::CreateUnderlierTable());
        InsertTableRow(table.get(), 0, Qt::AlignRight);
        DeskRisk::FillUnderlierRow(table.get(), 0, shown);
        DeskRisk::RefreshUnderlierRow(table.get(), 0, line);
        EXPECT_EQ(table->item(0, 18)->text(), QStringLiteral("510050.SH"));
        EXPECT_EQ(table->item(0, 19)->text(), DeskRisk::FixedThousandsText(line.DeltaUnits, 1));
        EXPECT_EQ(table->item(0, 14)->text(), QStringLiteral("120.00万"));
        for (int column : {14, 18})
            EXPECT_EQ(table->item(0, column)->toolTip(), QStringLiteral("按合约持仓：\nIF2106.CFE：1，120.00万"))
                << column;
    }
};

TEST_P(MovedHedgeLink, TheOldLotCountsInTheLineBeforeAndAfterARestart)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(
        hedgetest::LoadPreviousCloses(quotes, {{"600000.SH", 9.8}, {"IF2106.CFE", 4000}, {"510050.SH", 3}}));
    hedgetest::Hold(desk, kFutures, 1, 10001, PS_LongSpeculation);
    desk.ticks->Update(MakeTick(kFutures, 4000, 4000));
    desk.ticks->Update(MakeTick(kEtf, 3, 3));
    Links(true);

    {
        HedgeManager_OTC manager("src", 0);
        DeskRisk::InstallHedgeManager(0, &manager);
        std::vector<AccountInstrumentHedge> forwarded;
        DispatchTargets::DeskHedgePanel().Install([&](AccountInstrumentHedge* line) {
            AccountInstrumentHedge copy;
            if (manager.CopyIfHeld(line, copy))
                forwarded.push_back(copy);
        });
        manager.SetMonitoring(true);
        hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
        AccountInstrumentHedge before;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, before));
        ASSERT_NE(before.HedgeRef, nullptr);
        ASSERT_EQ(before.HedgeRef->Hedge, kFutures);
        ASSERT_NEAR(before.MarketValue, 1200000, 1e-6);
        // The line's day kept (as after a hedge of it) on the old link.
        manager.KeepLineDay(10001, kStock);

        // Saved while the line runs: the windows get it at once, no tick needed.
        HedgeInstrumentMap::Instance().Update(StockLinkTo(kEtf, true));
        // Book 10002's line (by account value) on the same stock moves too.
        ASSERT_EQ(forwarded.size(), 2u);
        auto moved = std::find_if(forwarded.begin(), forwarded.end(),
                                  [](const AccountInstrumentHedge& line) { return line.Account == 10001; });
        ASSERT_NE(moved, forwarded.end());
        ExpectTheLotCounted(*moved, "at the move");
        ExpectTheRow(before, *moved);

        hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
        AccountInstrumentHedge after;
        ASSERT_TRUE(manager.CopyLine(10001, kStock, after));
        ExpectTheLotCounted(after, "at the next tick");
        DispatchTargets::DeskHedgePanel().Clear();
        DeskRisk::InstallHedgeManager(0, nullptr);
    }

    // The next start reads the links as saved (the fund is the default) and
    // takes the line's day up where it was kept.
    Links(false);
    HedgeManager_OTC restarted("src", 0);
    restarted.SetMonitoring(true);
    hedgetest::Feed(desk, restarted, MakeTick(kStock, 10, 9.8));
    AccountInstrumentHedge line;
    ASSERT_TRUE(restarted.CopyLine(10001, kStock, line));
    ExpectTheLotCounted(line, "after the restart");
    ExpectTheRow(line, line);
}

INSTANTIATE_TEST_SUITE_P(Backends, MovedHedgeLink,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
