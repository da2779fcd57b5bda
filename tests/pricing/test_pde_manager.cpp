#include "BookTestSupport.h"
#include "LegTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/evaluation/RoundRobin.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/params/StructureDictionary.h"

#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using booktest::CountingCalculator;
using booktest::Snowball;

namespace {

// Valuation on Wednesday 2024-03-06 over weekdays; trades end on trading days
// after it unless a case says otherwise.
const int kToday = 20240306;

// The read delta (the grid's differences at the spot) is checked against a Monte Carlo's
// delta by bumps of +-0.2 % on common paths (the +-1 % ones leave out where the value bends
// near a level), within three standard errors and this allowance for the grid's own error.
const double kReadBump = 0.002;
const double kReadDeltaAllowance = 0.02;

class PDEManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        // During the session unless a test says otherwise: today's close still to come.
        SetClock(10, 0);
        TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return std::nan(""); });
        TodaysFixing::SetKnockInKeeper([this](const std::string& tradeNo, std::int32_t date, double close) {
            std::lock_guard<std::mutex> lock(keptMutex);
            kept.push_back(tradeNo + " " + std::to_string(date) + " " + std::to_string(close));
        });
    }
    void TearDown() override
    {
        SetToday(0);
        TodaysFixing::SetClock({});
        TodaysFixing::SetCloseSource({});
        TodaysFixing::SetKnockInKeeper({});
    }

    std::vector<std::string> Kept()
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        return kept;
    }

    static void SetClock(int hour, int minute, int date = kToday)
    {
        const QDateTime now(QDate::fromString(QString::number(date), QStringLiteral("yyyyMMdd")), QTime(hour, minute));
        TodaysFixing::SetClock([now] { return now; });
    }

    int End(int tradingDays) const { return calendar.After(kToday, tradingDays); }

    legtest::WeekdayCalendar calendar;
    std::mutex keptMutex;
    std::vector<std::string> kept;  // the knock-ins handed to the store
};

// --- Adding trades -------------------------------------------------------------------------

struct AddCase
{
    const char* name;
    int book;
    int endDate;          // 0: the valuation date itself
    bool accepted;
    int daysLeft;
    const char* logLine;  // expected message, empty for none
};
void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddTradeTest : public PDEManagerTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddTradeTest, AcceptsOrRefuses)
{
    const AddCase& c = GetParam();
    PDE_Manager manager("src", kToday, 2);
    const int mark = TestLog::Mark();
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", c.book, c.endDate));
    const QStringList lines = TestLog::MessagesSince(mark);
    std::printf("case %s: book %d end %d -> %s\n", c.name, c.book, c.endDate, record ? "kept" : "refused");
    if (c.accepted) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->daysLeft, c.daysLeft);
        EXPECT_DOUBLE_EQ(record->yearsLeft, c.daysLeft / 252.0);
        EXPECT_EQ(record->source, "src");
        EXPECT_EQ(record->calculator, nullptr);
        EXPECT_FALSE(record->evaluated);
        EXPECT_TRUE(std::isnan(record->risk.value)) << "not valued yet";
        EXPECT_EQ(manager.TradeCount(), 1u);
    } else {
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(manager.TradeCount(), 0u);
    }
    if (*c.logLine) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.logLine))) << lines.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddTradeTest,
    ::testing::Values(
        AddCase{"ends_in_five_days", 7, 20240313, true, 6, ""},
        AddCase{"ends_today", 7, kToday, true, 1, ""},
        AddCase{"ends_on_a_saturday", 7, 20240309, true, 4, ""},
        AddCase{"no_book", 0, 20240313, false, 0, "NO book assigned to T1"},
        // Counting from the next trading day gives yesterday's end 0 days; it has ended.
        AddCase{"ended_yesterday", 7, 20240305, false, 0, "Trade:T1 20240305 with -1 day to end"},
        AddCase{"ended_last_week", 7, 20240301, false, 0, "Trade:T1 20240301 with -2 day to end"}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(PDEManagerTest, RepeatedTradeNumberKeepsTheFirst)
{
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* first = manager.AddTrade(Snowball("T1", 7, End(5)));
    ASSERT_NE(first, nullptr);
    const int mark = TestLog::Mark();
    EXPECT_EQ(manager.AddTrade(Snowball("T1", 8, End(9))), nullptr);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains("Try add Repeated TradeNO:T1. FAILED"));
    EXPECT_EQ(manager.FindTrade("T1"), first);
    EXPECT_EQ(first->book, 7);
}

TEST(PDEManagerNoCalendar, EveryTradeIsRefused)
{
    PDE_Manager manager("src", kToday, 2);
    EXPECT_EQ(manager.AddTrade(Snowball("T1", 7, 20240313)), nullptr);
}

TEST_F(PDEManagerTest, FindTradeEmptiesItsArgument)
{
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", 7, End(5)));
    std::string number = "T1";
    EXPECT_EQ(manager.FindTrade(std::move(number)), record);
    EXPECT_TRUE(number.empty());
    EXPECT_EQ(manager.FindTrade("T2"), nullptr);
}

// --- Round robin ---------------------------------------------------------------------------

TEST(RoundRobin, ChunksDifferByAtMostOneInDealingOrder)
{
    const std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const auto chunks = DealRoundRobin(items, 4);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0], (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(chunks[1], (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(chunks[2], (std::vector<int>{2, 6}));
    EXPECT_EQ(chunks[3], (std::vector<int>{3, 7}));
    EXPECT_EQ(DealRoundRobin(items, 0).size(), 1u);
    EXPECT_EQ(DealRoundRobin(std::vector<int>{}, 3), (std::vector<std::vector<int>>(3)));
}

struct ChunkCase
{
    const char* name;
    int chunks;
    int trades;
    std::vector<size_t> sizes;
};
void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChunkTest : public PDEManagerTest, public ::testing::WithParamInterface<ChunkCase>
{
};

TEST_P(ChunkTest, OneThreadPerChunkWithWork)
{
    const ChunkCase& c = GetParam();
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(c.chunks);
    for (int i = 0; i < c.trades; ++i)
        ASSERT_NE(manager.AddTrade(Snowball("T" + std::to_string(i), 7, End(60))), nullptr);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(manager.LastChunkSizes(), c.sizes);
    EXPECT_EQ(manager.CalculatorCount(), static_cast<size_t>(c.trades));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkTest,
                         ::testing::Values(ChunkCase{"eight_processors_three_trades", 8, 3, {1, 1, 1}},
                                           ChunkCase{"three_processors_seven_trades", 3, 7, {3, 2, 2}},
                                           ChunkCase{"no_trades", 4, 0, {}}),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// --- Evaluation, callbacks -----------------------------------------------------------------

TEST_F(PDEManagerTest, EvaluationAttachesSolvedCalculators)
{
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* a = manager.AddTrade(Snowball("A", 7, End(60)));
    TradeEval_OTC* b = manager.AddTrade(Snowball("B", 7, End(60)));
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_FALSE(manager.IsRunning());
    ASSERT_NE(a->calculator, nullptr);
    EXPECT_TRUE(a->evaluated);
    EXPECT_EQ(a->calculator, manager.FindCalculator("A"));
    EXPECT_EQ(b->calculator, manager.FindCalculator("B"));
    // A solved calculator reads a price near par for this note.
    const double price = a->calculator->GetPrice(100, a->yearsLeft, false);
    std::printf("snowball price at 100 with %.4f years left: %.4f\n", a->yearsLeft, price);
    EXPECT_GT(price, 90);
    EXPECT_LT(price, 110);

    // The stored calculator reads what a calculator built directly reads,
    // vega and rho included, though it keeps no bumped-market grids.
    const Trade_OTC terms = Snowball("A", 7, End(60));
    std::unique_ptr<Calculator_PDE> direct(price_with_pde(23, true, terms.values, terms.series, nullptr, -1, -1, false));
    ASSERT_NE(direct, nullptr);
    for (double spot : {85.0, 100.0, 104.0}) {
        PricingResult stored, fresh;
        a->calculator->ReadResults(stored, spot, a->yearsLeft, false);
        direct->ReadResults(fresh, spot, a->yearsLeft, false);
        EXPECT_EQ(stored.price, fresh.price) << spot;
        EXPECT_EQ(stored.delta, fresh.delta) << spot;
        EXPECT_EQ(stored.gamma, fresh.gamma) << spot;
        EXPECT_EQ(stored.vega, fresh.vega) << spot;
        EXPECT_EQ(stored.theta, fresh.theta) << spot;
        EXPECT_EQ(stored.rho, fresh.rho) << spot;
        EXPECT_NE(stored.vega, 0) << spot;
    }
    EXPECT_EQ(a->calculator->PriceVolUp.Storage(), 0);
}

struct ModeCase
{
    const char* name;
    int mode;
    const char* logLine;
    char level;  // of the completion's log line
    bool resultsReady;
};
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModeCallbackTest : public PDEManagerTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ModeCallbackTest, RunsTheModesCallback)
{
    const ModeCase& c = GetParam();
    PDE_Manager manager("src", kToday, c.mode);
    const int mark = TestLog::Mark();
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(manager.ResultsReady(), c.resultsReady);
    QChar level;
    bool found = false;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QString message;
        QChar lineLevel;
        if (TestLog::ParseLine(line, &lineLevel, &message) && message == QLatin1String(c.logLine)) {
            found = true;
            level = lineLevel;
        }
    }
    EXPECT_TRUE(found) << TestLog::MessagesSince(mark).join('\n').toStdString();
    EXPECT_EQ(level, QLatin1Char(c.level)) << c.logLine;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeCallbackTest,
                         ::testing::Values(ModeCase{"evaluator", 1, "OnAllFinish_Evaluator", 'I', true},
                                           ModeCase{"clear", 2, "OnAllFinish_Clear", 'E', false}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

std::atomic<int> g_modeZeroCalls{0};
std::atomic<void*> g_modeZeroUserData{nullptr};
std::atomic<bool> g_modeZeroOnWorker{false};
std::thread::id g_callerThread;

void ModeZeroNotifier(void* userData)
{
    ++g_modeZeroCalls;
    g_modeZeroUserData = userData;
    g_modeZeroOnWorker = std::this_thread::get_id() != g_callerThread;
}

TEST_F(PDEManagerTest, ModeZeroRunsTheOwnersNotifierOnTheWorker)
{
    g_modeZeroCalls = 0;
    g_callerThread = std::this_thread::get_id();
    PDE_Manager manager("hedge", kToday, 0);
    manager.StartEvaluation();  // nothing installed yet: no call
    manager.WaitForEvaluation();
    EXPECT_EQ(g_modeZeroCalls.load(), 0);
    manager.SetCompletionCallback(&ModeZeroNotifier);
    manager.AddTrade(Snowball("A", 7, End(30)));
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(g_modeZeroCalls.load(), 1);
    EXPECT_EQ(g_modeZeroUserData.load(), &manager);
    EXPECT_TRUE(g_modeZeroOnWorker.load());
    EXPECT_NE(manager.FindCalculator("A"), nullptr);
}

void RestartFromCallback(void* userData)
{
    auto* manager = static_cast<PDE_Manager*>(userData);
    manager->StartEvaluation();  // refused: it would wait for itself
    manager->WaitForEvaluation();
    ++g_modeZeroCalls;
}

TEST_F(PDEManagerTest, CallbackCannotStartOrAwaitItsOwnEvaluation)
{
    g_modeZeroCalls = 0;
    PDE_Manager manager("hedge", kToday, 0);
    manager.SetCompletionCallback(&RestartFromCallback);
    const int mark = TestLog::Mark();
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(g_modeZeroCalls.load(), 1);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains(
        "hedge: an evaluation cannot be started from its own completion callback."));
    // The owner can start the next one.
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(g_modeZeroCalls.load(), 2);
}

TEST_F(PDEManagerTest, NothingPendingStartsNoChunkButAttachesAndCalls)
{
    std::atomic<int> destroyed{0};
    PDE_Manager manager("src", kToday, 1);
    TradeEval_OTC* vanilla = manager.AddTrade(booktest::VanillaCall("V", 7, End(20), 0.5, 1));
    // A vanilla has no calculator of its own: an evaluation builds nothing for
    // it and attaches what was stored under its number.
    auto* stored = new CountingCalculator(destroyed);
    ASSERT_TRUE(manager.SetCalculator("V", stored));
    EXPECT_EQ(vanilla->calculator, nullptr);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(vanilla->calculator, stored);
    EXPECT_TRUE(vanilla->evaluated);
    EXPECT_TRUE(manager.ResultsReady());

    // Now nothing is pending: no chunk thread, the callback still runs.
    PDE_Manager idle("idle", kToday, 1);
    idle.StartEvaluation();
    idle.WaitForEvaluation();
    EXPECT_TRUE(idle.LastChunkSizes().empty());
    EXPECT_TRUE(idle.ResultsReady());
}

TEST_F(PDEManagerTest, SecondStartWaitsAndEvaluatesOnlyWhatIsLeft)
{
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(2);
    TradeEval_OTC* a = manager.AddTrade(Snowball("A", 7, End(60), 0.5));
    TradeEval_OTC* b = manager.AddTrade(Snowball("B", 7, End(60), 0.5));
    manager.StartEvaluation();
    // While the first runs: a new trade, then a second start.
    TradeEval_OTC* c = manager.AddTrade(Snowball("C", 7, End(60)));
    ASSERT_NE(c, nullptr);
    manager.StartEvaluation();
    // The first evaluation had finished and attached before the second collected.
    Calculator_PDE* first;
    {
        std::lock_guard<std::mutex> lock(manager.Mutex());
        ASSERT_TRUE(a->evaluated);
        first = a->calculator;
    }
    manager.WaitForEvaluation();
    EXPECT_EQ(manager.LastChunkSizes(), std::vector<size_t>{1});
    EXPECT_EQ(a->calculator, first);
    EXPECT_NE(b->calculator, nullptr);
    EXPECT_NE(c->calculator, nullptr);
    EXPECT_EQ(manager.CalculatorCount(), 3u);
}

// A trade edited while an evaluation runs (taken out and added again with new terms, as
// a reload does) never keeps a grid of its old terms: a build of the old record is not
// stored for the new one, which is built on its own terms by the next evaluation. The
// edit is made at once after the start, within the builds of the long trades.
TEST_F(PDEManagerTest, AnEditDuringTheEvaluationKeepsNoGridOfTheOldTerms)
{
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(1);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(manager.AddTrade(Snowball("T" + std::to_string(i), 7, End(200), 0.75)), nullptr);
    ASSERT_NE(manager.AddTrade(Snowball("E", 7, End(200), 0.75)), nullptr);
    manager.StartEvaluation();
    Trade_OTC edited = Snowball("E", 7, End(200), 0.75);
    for (double& level : edited.series[ParamId::KnockOutLevel])
        level = 110;
    ASSERT_TRUE(manager.RemoveTrade("E"));
    TradeEval_OTC* record = manager.AddTrade(edited);
    ASSERT_NE(record, nullptr);
    manager.WaitForEvaluation();
    // Read once the evaluation is over: nothing builds meanwhile.
    const auto knockOutOf = [&]() -> double {
        const auto* grid = dynamic_cast<const Snowball_PDE*>(manager.FindCalculator("E"));
        return grid ? grid->knockOutLevels.front() : std::nan("");
    };
    const double held = knockOutOf();
    EXPECT_TRUE(std::isnan(held) || held == 110) << held;
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(knockOutOf(), 110);
    EXPECT_EQ(record->calculator, manager.FindCalculator("E"));
}

// --- Failed solves -------------------------------------------------------------------------

struct FailCase
{
    const char* name;
    Trade_OTC (*make)(const std::string&, int, int);
};
void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedSolveTest : public PDEManagerTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(FailedSolveTest, LeavesNoCalculatorAndIsTriedAgain)
{
    const FailCase& c = GetParam();
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* bad = manager.AddTrade(c.make("BAD", 7, End(30)));
    TradeEval_OTC* good = manager.AddTrade(Snowball("GOOD", 7, End(30)));
    manager.SetChunkCount(1);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(bad->calculator, nullptr);
    EXPECT_FALSE(bad->evaluated);
    EXPECT_EQ(manager.FindCalculator("BAD"), nullptr);
    EXPECT_NE(good->calculator, nullptr);
    // The next evaluation collects the failed trade again, and only it.
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(manager.LastChunkSizes(), std::vector<size_t>{1});
    EXPECT_EQ(manager.CalculatorCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSolveTest,
                         ::testing::Values(FailCase{"solve_rejects", &booktest::UnsolvableSnowball},
                                           FailCase{"factory_refuses", &booktest::RefusedSnowball}),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

class EvaluateTradeTest : public PDEManagerTest
{
protected:
    void SetUp() override
    {
        PDEManagerTest::SetUp();
        dictionary = std::make_unique<StructureDictionary>();
        dictionary->Load();
    }
    std::unique_ptr<StructureDictionary> dictionary;
};

TEST_F(EvaluateTradeTest, RebuildReplacesAndFreesTheOldCalculator)
{
    std::atomic<int> destroyed{0};
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("A", 7, End(30)));
    auto* old = new CountingCalculator(destroyed);
    manager.SetCalculator("A", old);
    manager.StartEvaluation();  // rebuilds A (not evaluated) and frees the stored one
    manager.WaitForEvaluation();
    EXPECT_EQ(destroyed.load(), 1);
    Calculator_PDE* built = record->calculator;
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built, static_cast<Calculator_PDE*>(old));

    // Replacing through SetCalculator frees the replaced one and keeps the
    // record pointing at a live calculator.
    auto* second = new CountingCalculator(destroyed);
    manager.SetCalculator("A", second);
    EXPECT_EQ(record->calculator, second);
    EXPECT_FALSE(manager.SetCalculator("A", nullptr));

    manager.EvaluateTrade("A");
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_NE(record->calculator, nullptr);
    EXPECT_NE(record->calculator, static_cast<Calculator_PDE*>(second));
    EXPECT_EQ(record->calculator, manager.FindCalculator("A"));
    EXPECT_TRUE(record->evaluated);
}

TEST_F(EvaluateTradeTest, FailedRebuildLeavesNoCalculator)
{
    std::atomic<int> destroyed{0};
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("A", 7, End(30)));
    manager.SetCalculator("A", new CountingCalculator(destroyed));
    {
        std::lock_guard<std::mutex> lock(manager.Mutex());
        for (double& level : record->series[ParamId::KnockOutLevel])
            level = 300;  // above the grid: the solve rejects it
    }
    manager.EvaluateTrade("A");
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(record->calculator, nullptr);
    EXPECT_EQ(manager.FindCalculator("A"), nullptr);
    EXPECT_FALSE(record->evaluated);
}

TEST_F(EvaluateTradeTest, OnlyStructuresEvaluatedByFiniteDifferences)
{
    std::atomic<int> destroyed{0};
    PDE_Manager manager("src", kToday, 2);
    Trade_OTC asian = booktest::VanillaCall("ASIAN", 7, End(30), 0.5, 1);
    set_param(asian.values, ParamId::Structure, 10);  // 亚式: not evaluated by finite differences
    TradeEval_OTC* record = manager.AddTrade(asian);
    manager.SetCalculator("ASIAN", new CountingCalculator(destroyed));
    manager.EvaluateTrade("ASIAN");
    manager.EvaluateTrade("NONE");
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_NE(manager.FindCalculator("ASIAN"), nullptr);
    EXPECT_FALSE(record->evaluated);
}

// --- Stop, clear, destruction --------------------------------------------------------------

TEST_F(PDEManagerTest, ClearAndDestructionFreeEverything)
{
    std::atomic<int> destroyed{0};
    {
        PDE_Manager manager("src", kToday, 2);
        manager.AddTrade(Snowball("A", 7, End(30)));
        manager.SetCalculator("A", new CountingCalculator(destroyed));
        manager.SetCalculator("X", new CountingCalculator(destroyed));
        manager.Clear();
        EXPECT_EQ(destroyed.load(), 2);
        EXPECT_EQ(manager.TradeCount(), 0u);
        EXPECT_EQ(manager.CalculatorCount(), 0u);
        manager.AddTrade(Snowball("A", 7, End(30)));
        manager.SetCalculator("A", new CountingCalculator(destroyed));
    }
    EXPECT_EQ(destroyed.load(), 3);
}

TEST_F(PDEManagerTest, DestroyedWhileEvaluatingStopsAndJoins)
{
    const int mark = TestLog::Mark();
    {
        PDE_Manager manager("busy", kToday, 0);
        manager.SetChunkCount(2);
        for (int i = 0; i < 6; ++i)
            manager.AddTrade(Snowball("T" + std::to_string(i), 7, End(200), 0.75));
        manager.SetCompletionCallback(&ModeZeroNotifier);
        g_modeZeroCalls = 0;
        manager.StartEvaluation();
        EXPECT_TRUE(manager.IsRunning());
    }
    // An evaluation cut short is no completion.
    EXPECT_EQ(g_modeZeroCalls.load(), 0);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains("busy PDE_Manager finished."));
}

TEST_F(PDEManagerTest, ClearWhileEvaluatingStopsFirst)
{
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(1);
    for (int i = 0; i < 4; ++i)
        manager.AddTrade(Snowball("T" + std::to_string(i), 7, End(200), 0.75));
    manager.StartEvaluation();
    manager.Clear();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.TradeCount(), 0u);
    EXPECT_EQ(manager.CalculatorCount(), 0u);
    // The manager is usable again.
    manager.AddTrade(Snowball("A", 7, End(30)));
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    EXPECT_EQ(manager.CalculatorCount(), 1u);
}

// --- Queued solves ------------------------------------------------------------------------

// Records what each queued batch reports, on the solver's thread.
class ReportingManager : public PDE_Manager
{
public:
    ReportingManager() : PDE_Manager("src", kToday, 0) {}
    ~ReportingManager() override { StopEvaluation(); }

    std::vector<std::string> Solved() const
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        return solved;
    }
    std::vector<std::string> Failed() const
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        return failed;
    }
    std::vector<std::string> Dropped() const
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        return dropped;
    }
    bool ReportedOnAnotherThread() const
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        return reporter != std::thread::id() && reporter != std::this_thread::get_id();
    }

protected:
    void OnQueuedSolved(const std::vector<std::string>& s, const std::vector<std::string>& f) override
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        solved.insert(solved.end(), s.begin(), s.end());
        failed.insert(failed.end(), f.begin(), f.end());
        reporter = std::this_thread::get_id();
    }
    void OnQueuedDropped(const std::vector<std::string>& d) override
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        dropped.insert(dropped.end(), d.begin(), d.end());
    }

private:
    mutable std::mutex reportMutex;
    std::vector<std::string> solved, failed, dropped;
    std::thread::id reporter;
};

// Queued trades are built on the workers without an evaluation: attached,
// failures reported, unknown and already built trades skipped.
TEST_F(PDEManagerTest, QueuedSolvesBuildOnTheWorkersAndReport)
{
    std::atomic<int> destroyed{0};
    ReportingManager manager;
    manager.AddTrade(Snowball("A", 7, End(30)));
    manager.AddTrade(Snowball("B", 7, End(30)));
    manager.AddTrade(booktest::UnsolvableSnowball("U", 7, End(30)));
    manager.AddTrade(Snowball("K", 7, End(30)));
    manager.SetCalculator("K", new CountingCalculator(destroyed));
    manager.QueueSolve({"A", "U", "K", "nope", "A"});
    EXPECT_FALSE(manager.IsRunning());
    manager.QueueSolve({"B"});
    manager.WaitForQueuedSolves();

    // Every number is reported once: K had its calculator already, "nope" has no record.
    std::vector<std::string> solved = manager.Solved();
    std::sort(solved.begin(), solved.end());
    EXPECT_EQ(solved, (std::vector<std::string>{"A", "B", "K"}));
    std::vector<std::string> failed = manager.Failed();
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"U", "nope"}));
    EXPECT_TRUE(manager.ReportedOnAnotherThread());
    EXPECT_EQ(destroyed.load(), 0);  // K kept the calculator it had
    for (const char* no : {"A", "B"}) {
        Calculator_PDE* stored = manager.FindCalculator(no);
        TradeEval_OTC* record = manager.FindTrade(no);
        ASSERT_NE(record, nullptr);
        std::lock_guard<std::mutex> lock(manager.Mutex());
        EXPECT_TRUE(record->evaluated);
        EXPECT_NE(record->calculator, nullptr);
        EXPECT_EQ(record->calculator, stored);
    }
}

// Destruction and Clear stop the queued solves and join their threads; the
// manager queues again afterwards.
TEST_F(PDEManagerTest, QueuedSolvesStopOnClearAndDestruction)
{
    {
        ReportingManager manager;
        manager.SetChunkCount(2);
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back("T" + std::to_string(i));
            manager.AddTrade(Snowball(names.back(), 7, End(200), 0.75));
        }
        manager.QueueSolve(names);
        manager.Clear();
        EXPECT_EQ(manager.CalculatorCount(), 0u);
        manager.AddTrade(Snowball("A", 7, End(30)));
        manager.QueueSolve({"A"});
        manager.WaitForQueuedSolves();
        EXPECT_EQ(manager.CalculatorCount(), 1u);
        manager.AddTrade(Snowball("B", 7, End(200), 0.75));
        manager.QueueSolve({"B"});
    }
}

// Holds the solver thread in the report of its first batch until a stop has
// begun, so that what is queued meanwhile waits, in one batch, for the stop.
class HeldSolver : public ReportingManager
{
public:
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(holdMutex);
        holdChanged.wait(lock, [this] { return held; });
    }

protected:
    void OnQueuedSolved(const std::vector<std::string>& s, const std::vector<std::string>& f) override
    {
        ReportingManager::OnQueuedSolved(s, f);
        {
            std::lock_guard<std::mutex> lock(holdMutex);
            if (held)
                return;
            held = true;
        }
        holdChanged.notify_all();
        while (!QueuedSolvesStopping())
            std::this_thread::yield();
    }

private:
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool held = false;
};

// A stop reports what it drops: every queued number comes back once, built (solved),
// failed or dropped, so an owner that remembers what it queued can queue it again.
TEST_F(PDEManagerTest, QueuedSolvesStoppedReportEveryNumberOnce)
{
    std::atomic<int> destroyed{0};
    HeldSolver manager;
    manager.SetChunkCount(1);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("T" + std::to_string(i));
        manager.AddTrade(Snowball(names.back(), 7, End(200), 0.75));
    }
    manager.AddTrade(Snowball("K", 7, End(30)));
    manager.SetCalculator("K", new CountingCalculator(destroyed));
    manager.QueueSolve({"K"});  // built already: reported at once, and the solver is held there
    manager.WaitUntilHeld();
    manager.QueueSolve(names);
    manager.QueueSolve({"T0", "nope"});
    manager.Clear();

    EXPECT_EQ(manager.Solved(), std::vector<std::string>{"K"});
    EXPECT_TRUE(manager.Failed().empty());
    std::vector<std::string> dropped = manager.Dropped();
    std::sort(dropped.begin(), dropped.end());
    names.push_back("nope");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dropped, names);  // once each, T0 queued twice included
    EXPECT_EQ(manager.CalculatorCount(), 0u);
}

// --- Threads -------------------------------------------------------------------------------

// Trades added, rebuilt and looked up on other threads while evaluations run;
// run under ThreadSanitizer by scripts/tsan.sh.
TEST_F(PDEManagerTest, ThreadsAddAndReadWhileEvaluating)
{
    StructureDictionary dictionary;
    dictionary.Load();
    PDE_Manager manager("src", kToday, 1);
    manager.SetChunkCount(3);
    for (int i = 0; i < 6; ++i)
        manager.AddTrade(Snowball("T" + std::to_string(i), 7, End(30)));
    manager.StartEvaluation();

    std::atomic<bool> done{false};
    std::thread adder([&] {
        for (int i = 0; i < 6; ++i)
            manager.AddTrade(Snowball("N" + std::to_string(i), 7, End(30)));
        manager.EvaluateTrade("N0");
    });
    std::thread reader([&] {
        while (!done) {
            for (int i = 0; i < 6; ++i) {
                PricingResult result;
                manager.ReadResults("T" + std::to_string(i), result, 100, 0.05, false);
            }
            std::this_thread::yield();
        }
    });
    adder.join();
    manager.StartEvaluation();  // waits for the first, then evaluates the additions
    manager.WaitForEvaluation();
    done = true;
    reader.join();
    EXPECT_EQ(manager.TradeCount(), 12u);
    EXPECT_EQ(manager.CalculatorCount(), 12u);
    for (const char* no : {"T0", "N0", "N5"}) {
        TradeEval_OTC* record = manager.FindTrade(no);
        ASSERT_NE(record, nullptr) << no;
        EXPECT_EQ(record->calculator, manager.FindCalculator(no)) << no;
    }
}

// Grid storage has a hard cap: a trade whose solve would map past it is left
// unvalued ("-") with one log line, and the storage it took goes back, so a
// trade that fits is valued after it (and the long one once the cap allows).
TEST_F(EvaluateTradeTest, GridStoragePastItsCapLeavesTheTradeUnvalued)
{
    PDE_Manager manager("src", kToday, 2);
    // 20 years: 5040 steps x 201 nodes x 8 B = 8.1 MB a grid, and a solve holds six
    // output grids (value and knocked-in, base and bumped): more than one 32 MB block.
    TradeEval_OTC* longTrade = manager.AddTrade(Snowball("LONG", 7, End(30), 20));
    // One year: 0.4 MB a grid, a few MB in all.
    TradeEval_OTC* shortTrade = manager.AddTrade(Snowball("SHORT", 7, End(30), 1));
    ASSERT_NE(longTrade, nullptr);
    ASSERT_NE(shortTrade, nullptr);

    const booktest::GridLimitsGuard limits;
    GridPool::SetBlockBound(0);  // empty blocks go: what stays mapped is in use
    GridPool::SetBlockCap(GridPool::Blocks().mappedBytes + (32u << 20));  // one block more

    const size_t liveBefore = GridPool::Blocks().liveStores;
    const int mark = TestLog::Mark();
    manager.EvaluateTrade("LONG");
    const QStringList lines = TestLog::MessagesSince(mark);
    EXPECT_EQ(longTrade->calculator, nullptr);
    EXPECT_FALSE(longTrade->evaluated);
    ASSERT_EQ(lines.filter("Grid storage:").size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter("Grid storage:").first().contains("would pass the cap"));
    EXPECT_EQ(GridPool::Blocks().liveStores, liveBefore);

    manager.EvaluateTrade("SHORT");
    EXPECT_NE(shortTrade->calculator, nullptr);
    EXPECT_TRUE(shortTrade->evaluated);

    GridPool::SetBlockCap(limits.Cap());
    manager.EvaluateTrade("LONG");
    EXPECT_NE(longTrade->calculator, nullptr);
    EXPECT_TRUE(longTrade->evaluated);
}

// --- Today's close -------------------------------------------------------------------------

struct FixingCase
{
    const char* name;
    int hour;
    int clockDate;        // the clock's date; a later one is an end-of-day valuation
    double close;         // today's close in the daily quotes, NaN while not there
    int tradingDaysToEnd; // the snowball of two months (observations on its 21st and 42nd
                          // open day) ends that many open days after today
    bool applied;
    bool knockedIn;
    bool knockedOut;
    // Today's close against the read of the same spot before it: +1 worth more after it,
    // -1 less, 0 about a day's carry apart (within 0.1 % of S0).
    int afterVsBefore;
};
void PrintTo(const FixingCase& c, std::ostream* os)
{
    *os << c.name;
}

class TodaysCloseTest : public PDEManagerTest, public ::testing::WithParamInterface<FixingCase>
{
};

// The Monte Carlo of the test snowball (booktest::Snowball: on 100, knock-out 103 on
// its 21st and 42nd open day, 15 % a year, knock-in 75, 20 %, 3 %) today, `day` open
// days into its life, at `spot`: before today's close (to come) or from it.
SnowballMcResult SnowballMonteCarlo(int day, double spot, bool closeKnown)
{
    SnowballMcTerms terms;
    terms.initialPrice = 100;
    terms.observationDays = {21, 42};
    terms.knockOutLevels = {103, 103};
    terms.coupons = {0.15, 0.15};
    terms.knockInLevels = {75, 75};
    terms.bonusCoupon = 0.15;
    terms.maturityDay = 42;
    SnowballMcSettings settings;
    settings.paths = 400000;
    settings.bump = 0.01;
    settings.seed = 7 + day;
    return snowball_monte_carlo_live(terms, {day, spot, closeKnown, false}, {0.03, 0, 0.2}, settings);
}

// Before the close a trade counts today as a whole day left (the grid is read before
// today's observation); once today's close is known it is valued from the close, a day
// less, with today's knock-in and knock-out applied. Either read agrees with the Monte
// Carlo of its state (value within 0.05 % of S0 and three standard errors, delta by the
// Monte Carlo's +-1 % bumps within 0.01 and three standard errors).
TEST_P(TodaysCloseTest, AppliesTodaysObservationOnceTheCloseIsKnown)
{
    const FixingCase& c = GetParam();
    SetClock(c.hour, 0, c.clockDate);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t underlying, std::int32_t date) {
        return underlying == 1 && date == kToday ? close : std::nan("");
    });
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", 7, End(c.tradingDaysToEnd)));
    ASSERT_NE(record, nullptr);
    const int days = c.tradingDaysToEnd + 1;
    EXPECT_EQ(record->daysLeft, days);
    EXPECT_EQ(record->closeApplied, c.applied);
    EXPECT_DOUBLE_EQ(record->yearsLeft, (c.applied ? days - 1 : days) / 252.0);
    EXPECT_EQ(record->knockedIn, c.knockedIn);
    EXPECT_EQ(record->knockedOutToday, c.knockedOut);
    EXPECT_EQ(manager.CloseAppliedCount(), c.applied ? 1u : 0u);
    // A knock-in at the close is handed to the store, once.
    EXPECT_EQ(Kept(), c.knockedIn ? std::vector<std::string>{"T1 20240306 74.000000"} : std::vector<std::string>{});
    manager.ApplyTodaysClose();
    EXPECT_EQ(Kept().size(), c.knockedIn ? 1u : 0u);

    manager.StartEvaluation();
    manager.WaitForEvaluation();
    PricingResult r;
    const double spot = std::isnan(c.close) ? 100 : c.close;
    ASSERT_TRUE(manager.ReadResults("T1", r, spot, record->yearsLeft, record->knockedIn));
    if (c.knockedOut) {
        // Knocked out on its first observation (21 open days): principal and a coupon
        // of 15 % a year for 21 days; it moves no more.
        EXPECT_NEAR(r.price, 100 * (1 + 0.15 * 21 / 252.0), 1e-9);
        EXPECT_EQ(r.delta, 0);
        EXPECT_EQ(r.gamma, 0);
        return;
    }
    // The read by the Monte Carlo's bumps, and the same spot's read before the close.
    auto read = [&](const PDE_Manager& on, double s, double years, bool knockedIn) {
        PricingResult out;
        EXPECT_TRUE(on.ReadResults("T1", out, s, years, knockedIn));
        return out.price;
    };
    auto bumpedDelta = [&](const PDE_Manager& on, double years, bool knockedIn) {
        return (read(on, spot * 1.01, years, knockedIn) - read(on, spot * 0.99, years, knockedIn)) / (0.02 * spot);
    };
    const int today = 42 - c.tradingDaysToEnd;
    const SnowballMcResult mc = SnowballMonteCarlo(today, spot, c.applied);
    const std::string state = std::string(c.name) + (c.applied ? ", from the close" : ", the close to come");
    EXPECT_NEAR(r.price, mc.value, 3 * mc.valueError + 0.05) << state;
    EXPECT_NEAR(bumpedDelta(manager, record->yearsLeft, record->knockedIn), mc.delta, 3 * mc.deltaError + 0.01)
        << state;
    if (!c.applied)
        return;
    // The book of the same day during the session, today's close still to come.
    SetClock(10, 0);
    PDE_Manager session("src", kToday, 2);
    TradeEval_OTC* open = session.AddTrade(Snowball("T1", 7, End(c.tradingDaysToEnd)));
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(open->closeApplied);
    EXPECT_DOUBLE_EQ(open->yearsLeft, days / 252.0);
    session.StartEvaluation();
    session.WaitForEvaluation();
    const double before = read(session, spot, open->yearsLeft, false);
    // Below the knock-in level too: before the close the trade can still close above it.
    const SnowballMcResult mcBefore = SnowballMonteCarlo(today, spot, false);
    EXPECT_NEAR(before, mcBefore.value, 3 * mcBefore.valueError + 0.05) << c.name << ", before the close";
    EXPECT_NEAR(bumpedDelta(session, open->yearsLeft, false), mcBefore.delta, 3 * mcBefore.deltaError + 0.01)
        << c.name << ", before the close";
    switch (c.afterVsBefore) {
    case 0:
        EXPECT_NEAR(r.price, before, 0.1) << c.name;
        break;
    case 1:
        EXPECT_GT(r.price, before + 0.1) << c.name;
        break;
    default:
        EXPECT_LT(r.price, before - 0.1) << c.name;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TodaysCloseTest,
    ::testing::Values(
        FixingCase{"session", 10, kToday, 99, 30, false, false, false, 0},
        FixingCase{"after_three_without_the_close", 15, kToday, std::nan(""), 30, false, false, false, 0},
        FixingCase{"after_three_with_the_close", 15, kToday, 99, 30, true, false, false, 0},
        FixingCase{"end_of_day_valuation_next_morning", 9, 20240307, 99, 30, true, false, false, 0},
        // Knocked in at the close: the chance of closing back above the level is gone.
        FixingCase{"knocked_in_at_the_close", 16, kToday, 74, 30, true, true, false, -1},
        FixingCase{"above_the_knock_out_on_no_observation_day", 16, kToday, 104, 30, true, false, false, 0},
        FixingCase{"knocked_out_on_todays_observation", 16, kToday, 104, 21, true, false, true, 0},
        // Below the level on today's observation: the chance of today's shorter coupon is gone.
        FixingCase{"below_the_knock_out_on_todays_observation", 16, kToday, 101.5, 21, true, false, false, 1}),
    [](const ::testing::TestParamInfo<FixingCase>& info) { return std::string(info.param.name); });

// DH002's terms on a two-month life: a stock snowball on 6.60 knocking out at 6.80
// (observations on its 21st and 42nd open day, 18 % a year) and in at 4.95.
Trade_OTC StockSnowball(const std::string& tradeNo, int endDate, double knockOut = 6.80)
{
    Trade_OTC t = Snowball(tradeNo, 7, endDate);
    t.initialPrice = 6.60;
    t.quantity = t.notional / t.initialPrice;
    set_param(t.values, ParamId::Spot, 6.60);
    set_param(t.values, ParamId::Volatility, 0.22);
    for (double& level : t.series[ParamId::KnockOutLevel])
        level = knockOut;
    for (double& level : t.series[ParamId::KnockInLevel])
        level = 4.95;
    for (double& coupon : t.series[ParamId::KnockOutCoupon])
        coupon = 0.18;
    return t;
}

struct KnockOutCase
{
    const char* name;
    double knockOut;  // the level of every observation
    double close;     // today's close, on today's first observation
    double spot;      // the spot the trade is read at (an evening tick, a past date's)
    bool knockedOut;
};
void PrintTo(const KnockOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnockOutAtTheCloseTest : public PDEManagerTest, public ::testing::WithParamInterface<KnockOutCase>
{
};

// A close at or above the level on an observation date knocks the trade out: from then
// on it is worth what that knock-out pays (principal and 21 days of 18 %, paid today),
// with no Greeks, whatever spot it is read at.
TEST_P(KnockOutAtTheCloseTest, IsWorthTheKnockOutPaymentWhateverTheSpot)
{
    const KnockOutCase& c = GetParam();
    SetClock(16, 0);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t) { return close; });
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(StockSnowball("DH002", End(21), c.knockOut));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->knockedOutToday, c.knockedOut);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    PricingResult r;
    ASSERT_TRUE(manager.ReadResults("DH002", r, c.spot, record->yearsLeft, record->knockedIn));
    if (!c.knockedOut) {
        EXPECT_LT(r.price, 6.60 * (1 + 0.18 * 42 / 252.0));
        EXPECT_NE(r.delta, 0);
        return;
    }
    EXPECT_NEAR(r.price, 6.60 * (1 + 0.18 * 21 / 252.0), 1e-12);
    for (double greek : {r.delta, r.gamma, r.vega, r.theta, r.rho, r.charm, r.vanna, r.speed})
        EXPECT_EQ(greek, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnockOutAtTheCloseTest,
    ::testing::Values(KnockOutCase{"close_on_the_level_read_there", 6.80, 6.80, 6.80, true},
                      KnockOutCase{"close_on_the_level_evening_tick_below_it", 6.80, 6.80, 6.71, true},
                      KnockOutCase{"close_above_read_far_below", 6.80, 6.93, 6.20, true},
                      KnockOutCase{"close_a_tick_below_the_level", 6.80, 6.79, 6.80, false},
                      KnockOutCase{"four_decimal_level_close_a_tick_above", 6.7918, 6.80, 6.79, true},
                      KnockOutCase{"four_decimal_level_close_below_it", 6.7918, 6.79, 6.80, false}),
    [](const ::testing::TestParamInfo<KnockOutCase>& info) { return std::string(info.param.name); });

struct ContinuationCase
{
    const char* name;
    double initial;   // the initial price; the knock-in lies at 90 % of it
    double knockOut;  // the level of both observations
    double close;     // today's close on the first observation, below the level
    double spot;      // the spot read
    bool dayAfter;    // read the next open day during its session, its close to come
    bool knockedIn;   // knocked in on a close before today
};
void PrintTo(const ContinuationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContinuationAfterTheCloseTest : public PDEManagerTest, public ::testing::WithParamInterface<ContinuationCase>
{
};

// A close just below the level on an observation date leaves the trade alive: from then
// on (the evening after, the next day) it is worth what a trade past that observation is
// worth, at any spot, above the level too: its knock-in gives it a delta. Checked against the Monte Carlo of the terms
// without that observation (value within 0.05 % of S0 and three standard errors, delta
// read and by +-1 % bumps within 0.01 and three standard errors).
TEST_P(ContinuationAfterTheCloseTest, ReadsTheTradePastTheObservation)
{
    const ContinuationCase& c = GetParam();
    const int valuationDate = c.dayAfter ? End(1) : kToday;
    SetClock(c.dayAfter ? 10 : 16, 0, valuationDate);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t date) {
        return date == kToday ? close : std::nan("");
    });
    // Four months: observations on its 21st, 42nd, 63rd and 84th open day, today the first.
    Trade_OTC trade = Snowball("T1", 7, End(63), 4.0 / 12);
    trade.initialPrice = c.initial;
    trade.knockedIn = c.knockedIn;
    trade.quantity = trade.notional / trade.initialPrice;
    set_param(trade.values, ParamId::Spot, c.initial);
    for (double& level : trade.series[ParamId::KnockOutLevel])
        level = c.knockOut;
    for (double& level : trade.series[ParamId::KnockInLevel])
        level = 0.9 * c.initial;
    PDE_Manager manager("src", valuationDate, 2);
    TradeEval_OTC* record = manager.AddTrade(trade);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->closeApplied, !c.dayAfter);
    ASSERT_FALSE(record->knockedOutToday);
    EXPECT_DOUBLE_EQ(record->yearsLeft, 63 / 252.0);
    manager.StartEvaluation();
    manager.WaitForEvaluation();

    auto read = [&](double s) {
        PricingResult out;
        EXPECT_TRUE(manager.ReadResults("T1", out, s, record->yearsLeft, c.knockedIn));
        return out;
    };
    const PricingResult r = read(c.spot);
    const double bumpedDelta = (read(c.spot * 1.01).price - read(c.spot * 0.99).price) / (0.02 * c.spot);

    const SnowballMcTerms terms =
        booktest::SnowballTermsAfterTheFirstObservation(c.initial, c.knockOut, 0.9 * c.initial);
    SnowballMcSettings settings;
    settings.paths = 400000;
    settings.bump = 0.01;
    settings.seed = 11;
    const SnowballMcResult mc = snowball_monte_carlo_live(
        terms, {c.dayAfter ? 22 : 21, c.spot, !c.dayAfter, c.knockedIn}, {0.03, 0, 0.2}, settings);
    EXPECT_NEAR(r.price, mc.value, 3 * mc.valueError + 0.0005 * c.initial);
    EXPECT_NEAR(r.delta, mc.delta, 3 * mc.deltaError + 0.01);
    EXPECT_NEAR(bumpedDelta, mc.delta, 3 * mc.deltaError + 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContinuationAfterTheCloseTest,
    ::testing::Values(ContinuationCase{"close_below_the_level_read_there", 100, 103, 102, 102, false, false},
                      ContinuationCase{"close_below_the_level_evening_tick_above_it", 100, 103, 102, 103.5, false, false},
                      ContinuationCase{"next_day_above_the_level", 100, 103, 102, 103.5, true, false},
                      ContinuationCase{"knocked_in_before_evening_tick_above", 100, 103, 102, 103.5, false, true},
                      ContinuationCase{"real_terms_close_a_ten_thousandth_below", 3512.34, 3617.7102, 3617.7101,
                                       3617.7101, false, false},
                      ContinuationCase{"real_terms_evening_tick_above", 3512.34, 3617.7102, 3617.7101, 3630.5,
                                       false, false}),
    [](const ::testing::TestParamInfo<ContinuationCase>& info) { return std::string(info.param.name); });

struct KnockInCloseCase
{
    const char* name;
    double close;  // today's close on the first observation, below the knock-out
    double spot;   // the spot read
};
void PrintTo(const KnockInCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnockInAtTheCloseTest : public PDEManagerTest, public ::testing::WithParamInterface<KnockInCloseCase>
{
};

// The knock-in state after today's close is the one the close decided, whatever the spot
// read: a close above the daily knock-in level 75 leaves the trade alive, read below the
// level too (it can knock in from the next close on); a close on the level knocks it in.
// Checked against the Monte Carlo of the terms from the spot (value within 0.05 % of S0
// and three standard errors, delta by +-1 % bumps within 0.01 and three standard errors,
// the read delta as kReadDeltaAllowance says).
TEST_P(KnockInAtTheCloseTest, ReadsTheStateTheCloseDecided)
{
    const KnockInCloseCase& c = GetParam();
    SetClock(16, 0);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t) { return close; });
    // Four months on 100 knocking out at 103 (today the first observation), in at 75.
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", 7, End(63), 4.0 / 12));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->closeApplied);
    ASSERT_FALSE(record->knockedOutToday);
    const bool knockedIn = c.close <= 75;
    EXPECT_EQ(record->knockedIn, knockedIn);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    auto read = [&](double s) {
        PricingResult out;
        EXPECT_TRUE(manager.ReadResults("T1", out, s, record->yearsLeft, record->knockedIn));
        return out;
    };
    const PricingResult r = read(c.spot);
    const double bumpedDelta = (read(c.spot * 1.01).price - read(c.spot * 0.99).price) / (0.02 * c.spot);

    const SnowballMcTerms terms = booktest::SnowballTermsAfterTheFirstObservation();
    SnowballMcSettings settings;
    settings.paths = 400000;
    settings.seed = 11;
    // From the spot at today's close: the first close simulated is the next day's.
    const SnowballMcResult mc =
        snowball_monte_carlo_live(terms, {22, c.spot, false, knockedIn}, {0.03, 0, 0.2}, settings);
    EXPECT_NEAR(r.price, mc.value, 3 * mc.valueError + 0.05);
    EXPECT_NEAR(bumpedDelta, mc.delta, 3 * mc.deltaError + 0.01);
    settings.bump = kReadBump;
    const SnowballMcResult near =
        snowball_monte_carlo_live(terms, {22, c.spot, false, knockedIn}, {0.03, 0, 0.2}, settings);
    EXPECT_NEAR(r.delta, near.delta, 3 * near.deltaError + kReadDeltaAllowance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnockInAtTheCloseTest,
    ::testing::Values(KnockInCloseCase{"close_above_the_level_read_below_it", 76, 74},
                      KnockInCloseCase{"close_above_the_level_read_far_below", 76, 70},
                      KnockInCloseCase{"close_above_the_level_read_on_it", 76, 75},
                      KnockInCloseCase{"close_on_the_level_read_above_it", 75, 76}),
    [](const ::testing::TestParamInfo<KnockInCloseCase>& info) { return std::string(info.param.name); });

// A phoenix and a simple autocall past an observation: the terms of the snowball above
// (four months, observations every 21 open days, today the first), per unit of underlying.
struct PassedCase
{
    const char* name;
    int structure;    // 24 phoenix: 1 % of S0 a date closing at or above 75 % of S0 (also its
                      // knock-in, watched every close), knock-out at the level paying 1 + 1 %;
                      // 22 autocall: knock-out at the level paying 15 % a year, strike 80 %;
                      // 13 double shark fin: knock-out on every close at the level (3 % of S0)
                      // or at 80 % (2 %), at maturity the put below 95 % and the call above 105 %;
                      // 25 airbag: knock-in on every close at or below 70 % of S0, at maturity
                      // S - S0 once knocked in, else 0.78 of the rise above S0 up to 130 %
    double initial;
    double knockOut;  // the level of every observation
    double close;     // today's close on the first observation, below the level
    double spot;      // the spot read
    bool dayAfter;    // read the next open day during its session, its close to come
    bool couponPaid;  // the close earned today's coupon (phoenix)
};
void PrintTo(const PassedCase& c, std::ostream* os)
{
    *os << c.name;
}

Trade_OTC PassedTrade(const PassedCase& c, int endDate)
{
    Trade_OTC t = Snowball("T1", 7, endDate, 4.0 / 12);
    t.initialPrice = c.initial;
    t.quantity = t.notional / t.initialPrice;
    set_param(t.values, ParamId::Structure, c.structure);
    set_param(t.values, ParamId::Spot, c.initial);
    for (double& level : t.series[ParamId::KnockOutLevel])
        level = c.knockOut;
    if (c.structure == 24) {
        set_param(t.values, ParamId::PhoenixCoupon, 0.01);
        t.series[ParamId::KnockInLevel] = {0.75 * c.initial};
        t.series.erase(ParamId::KnockOutCoupon);
    } else if (c.structure == 25) {
        t.series.clear();
        t.series[ParamId::KnockInLevel] = {0.7 * c.initial};
        set_param(t.values, ParamId::LowStrike, c.initial);
        set_param(t.values, ParamId::HighStrike, 1.3 * c.initial);
        set_param(t.values, ParamId::Participation, 0.78);
    } else if (c.structure == 13) {
        t.series.clear();
        set_param(t.values, ParamId::LowBarrier, 0.8 * c.initial);
        set_param(t.values, ParamId::HighBarrier, c.knockOut);
        set_param(t.values, ParamId::LowStrike, 0.95 * c.initial);
        set_param(t.values, ParamId::HighStrike, 1.05 * c.initial);
        set_param(t.values, ParamId::LowParticipation, 1);
        set_param(t.values, ParamId::HighParticipation, 1);
        set_param(t.values, ParamId::LowRebate, 0.02);
        set_param(t.values, ParamId::HighRebate, 0.03);
    } else {
        set_param(t.values, ParamId::Strike, 0.8 * c.initial);
        t.series.erase(ParamId::KnockInLevel);
    }
    return t;
}

struct DailyMcResult
{
    double value = 0, valueError = 0, delta = 0, deltaError = 0;
    double readDelta = 0, readDeltaError = 0;  // by +-kReadBump
};

// The structure from the price `spot` at the end of open day `from` (21: today's close;
// 20: today's close still to come, a whole day away) on: one close a day to day 84 on a
// log-normal path (20 %, 3 %, no dividend), antithetic pairs on a seeded generator; the
// value discounted to day `from` and the delta by +-1 % and by +-kReadBump of the spot on
// the same draws, each with its standard error over the pairs.
DailyMcResult PassedMonteCarlo(const PassedCase& c, bool knockedIn, int paths, std::uint64_t seed, int from = 21)
{
    const int to = 84, days = to - from;
    const double S0 = c.initial, ko = c.knockOut, r = 0.03, sigma = 0.2, dt = 1 / 252.0;
    const double ki = (c.structure == 25 ? 0.7 : 0.75) * S0, coupon = 0.01 * S0, strike = 0.8 * S0;
    const double drift = (r - sigma * sigma / 2) * dt, shock = sigma * std::sqrt(dt);
    // Path of closes S[1..days] (S[0] the spot): what the trade pays, discounted.
    auto payoff = [&](const std::vector<double>& S) {
        bool in = knockedIn;
        double paid = 0;
        for (int k = 1; k <= days; ++k) {
            const int day = from + k;
            const double df = std::exp(-r * k * dt);
            in = in || S[k] <= ki;
            if (c.structure == 25) {
                if (day < to)
                    continue;
                const double rise = std::min(std::max(0.0, S[k] - S0), 0.3 * S0);
                return (in ? S[k] - S0 : 0.78 * rise) * df;
            }
            if (c.structure == 13) {
                if (S[k] <= 0.8 * S0)
                    return 0.02 * S0 * df;
                if (S[k] >= ko)
                    return 0.03 * S0 * df;
                if (day == to)
                    return (std::max(0.0, S[k] - 1.05 * S0) + std::max(0.0, 0.95 * S0 - S[k])) * df;
                continue;
            }
            if (day % 21 != 0)
                continue;
            if (c.structure == 22) {
                if (S[k] >= ko)
                    return (1 + 0.15 * day / 252.0) * S0 * df;
                if (day == to)
                    return (S0 - std::max(0.0, strike - S[k])) * df;
                continue;
            }
            if (S[k] >= ko)
                return paid + (1 + 0.01) * S0 * df;
            if (day == to)
                return paid + (!in ? S0 + coupon : (S[k] >= ki ? S[k] + coupon : S[k])) * df;
            if (S[k] >= ki)
                paid += coupon * df;
        }
        return paid;
    };
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    const double scale[5] = {1, 1.01, 0.99, 1 + kReadBump, 1 - kReadBump};
    std::vector<double> z(days), growth(days + 1, 1.0), S(days + 1);
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    const int pairs = paths / 2;
    for (int p = 0; p < pairs; ++p) {
        for (double& x : z)
            x = normal(engine);
        double v[5] = {0, 0, 0, 0, 0};
        for (int side : {1, -1}) {
            double x = 0;
            for (int k = 1; k <= days; ++k) {
                x += drift + side * shock * z[k - 1];
                growth[k] = std::exp(x);
            }
            for (int b = 0; b < 5; ++b) {
                for (int k = 0; k <= days; ++k)
                    S[k] = c.spot * scale[b] * growth[k];
                v[b] += 0.5 * payoff(S);
            }
        }
        const double x[3] = {v[0], (v[1] - v[2]) / (0.02 * c.spot), (v[3] - v[4]) / (2 * kReadBump * c.spot)};
        for (int m = 0; m < 3; ++m) {
            sum[m] += x[m];
            squares[m] += x[m] * x[m];
        }
    }
    double mean[3], error[3];
    for (int m = 0; m < 3; ++m) {
        mean[m] = sum[m] / pairs;
        error[m] = std::sqrt(std::max(0.0, squares[m] / pairs - mean[m] * mean[m]) / (pairs - 1));
    }
    DailyMcResult out;
    out.value = mean[0];
    out.valueError = error[0];
    out.delta = mean[1];
    out.deltaError = error[1];
    out.readDelta = mean[2];
    out.readDeltaError = error[2];
    return out;
}

class PassedObservationTest : public PDEManagerTest, public ::testing::WithParamInterface<PassedCase>
{
};

// A close below the level on an observation date leaves a phoenix or an autocall alive:
// from then on it is worth what the trade past that observation is worth, at any spot,
// above the level too, and a phoenix holds today's coupon only when its close earned it
// (the next day that coupon is paid and gone); an airbag whose close stayed above its
// knock-in level is the trade still alive, read below the level too. Checked against the
// Monte Carlo of the terms from the spot (value within 0.05 % of S0 and three standard
// errors, delta by +-1 % bumps within 0.01 and three standard errors, the read delta as
// kReadDeltaAllowance says).
TEST_P(PassedObservationTest, ReadsTheTradePastTheObservation)
{
    const PassedCase& c = GetParam();
    const int valuationDate = c.dayAfter ? End(1) : kToday;
    SetClock(c.dayAfter ? 10 : 16, 0, valuationDate);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t date) {
        return date == kToday ? close : std::nan("");
    });
    PDE_Manager manager("src", valuationDate, 2);
    TradeEval_OTC* record = manager.AddTrade(PassedTrade(c, End(63)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->closeApplied, !c.dayAfter);
    ASSERT_FALSE(record->knockedOutToday);
    EXPECT_DOUBLE_EQ(record->yearsLeft, 63 / 252.0);
    const bool knockedIn = (c.structure == 24 && c.close <= 0.75 * c.initial)
                           || (c.structure == 25 && c.close <= 0.7 * c.initial);
    EXPECT_EQ(record->knockedIn, knockedIn && !c.dayAfter);
    manager.StartEvaluation();
    manager.WaitForEvaluation();

    auto read = [&](double s) {
        PricingResult out;
        EXPECT_TRUE(manager.ReadResults("T1", out, s, record->yearsLeft, knockedIn));
        return out;
    };
    const PricingResult r = read(c.spot);
    const double bumpedDelta = (read(c.spot * 1.01).price - read(c.spot * 0.99).price) / (0.02 * c.spot);

    const DailyMcResult mc = PassedMonteCarlo(c, knockedIn, 400000, 11);
    // Today's coupon is paid today: part of this evening's value, not the next day's.
    const double today = c.couponPaid && !c.dayAfter ? 0.01 * c.initial : 0;
    EXPECT_NEAR(r.price, mc.value + today, 3 * mc.valueError + 0.0005 * c.initial);
    EXPECT_NEAR(r.delta, mc.readDelta, 3 * mc.readDeltaError + kReadDeltaAllowance);
    EXPECT_NEAR(bumpedDelta, mc.delta, 3 * mc.deltaError + 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassedObservationTest,
    ::testing::Values(
        PassedCase{"phoenix_coupon_earned_read_at_the_close", 24, 100, 103, 102, 102, false, true},
        PassedCase{"phoenix_coupon_earned_evening_tick_above", 24, 100, 103, 102, 103.5, false, true},
        PassedCase{"phoenix_next_day_above_the_level", 24, 100, 103, 102, 103.5, true, true},
        PassedCase{"phoenix_close_knocks_in_tick_above_the_barrier", 24, 100, 103, 74.5, 76, false, false},
        PassedCase{"phoenix_close_above_the_knock_in_tick_below_it", 24, 100, 103, 76, 74, false, true},
        PassedCase{"phoenix_real_terms_evening_tick_above", 24, 3512.34, 3617.7102, 3617.7101, 3630.5, false,
                   true},
        PassedCase{"autocall_evening_tick_above", 22, 100, 103, 102, 103.5, false, false},
        PassedCase{"autocall_next_day_above_the_level", 22, 100, 103, 102, 103.5, true, false},
        PassedCase{"autocall_real_terms_close_a_ten_thousandth_below", 22, 3512.34, 3617.7102, 3617.7101,
                   3617.7101, false, false},
        PassedCase{"autocall_real_terms_evening_tick_above", 22, 3512.34, 3617.7102, 3617.7101, 3630.5, false,
                   false},
        PassedCase{"shark_fin_evening_tick_above", 13, 100, 120, 119, 121, false, false},
        PassedCase{"shark_fin_next_day_above_the_level", 13, 100, 120, 119, 121, true, false},
        PassedCase{"shark_fin_real_terms_evening_tick_above", 13, 3512.34, 4214.8080, 4214.8079, 4230.5, false,
                   false},
        PassedCase{"airbag_close_above_the_knock_in_tick_below_it", 25, 100, 103, 71, 69.5, false, false},
        PassedCase{"airbag_next_day_below_the_knock_in", 25, 100, 103, 71, 69.5, true, false},
        PassedCase{"airbag_close_knocks_in_tick_above", 25, 100, 103, 69.9, 71, false, false}),
    [](const ::testing::TestParamInfo<PassedCase>& info) { return std::string(info.param.name); });

// --- Before today's close --------------------------------------------------------------------

struct BeforeCloseCase
{
    const char* name;
    int structure;  // 23 the four-month snowball (knock-out 103, knock-in 75), else as PassedCase
    double level;   // the level read 0.1 % below and above
};
void PrintTo(const BeforeCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class BeforeTheCloseTest : public PDEManagerTest, public ::testing::WithParamInterface<BeforeCloseCase>
{
};

// The four-month snowball's terms from its start (observations on its 21st, 42nd, 63rd
// and 84th open day).
SnowballMcTerms FourMonthSnowball()
{
    SnowballMcTerms terms = booktest::SnowballTermsAfterTheFirstObservation();
    terms.observationDays.insert(terms.observationDays.begin(), 21);
    terms.knockOutLevels.push_back(103);
    terms.coupons.push_back(0.15);
    terms.knockInLevels.push_back(75);
    return terms;
}

// During the session of an observation day (today the first of the four-month terms),
// today's close still to come, a spot just beyond a level has not decided anything: the
// read is the trade with today's close ahead, what the Monte Carlo from the spot with a
// whole day to today's close gives (value within 0.05 % of S0 and three standard errors,
// the read delta as kReadDeltaAllowance says), and it runs on across the level
// as its delta says.
TEST_P(BeforeTheCloseTest, ReadsTodaysObservationStillAhead)
{
    const BeforeCloseCase& c = GetParam();
    const double knockOut = c.structure == 13 ? 120 : 103;
    const PassedCase terms{c.name, c.structure, 100, knockOut, 0, 0, false, false};
    const Trade_OTC trade = c.structure == 23 ? Snowball("T1", 7, End(63), 4.0 / 12) : PassedTrade(terms, End(63));
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(trade);
    ASSERT_NE(record, nullptr);
    ASSERT_FALSE(record->closeApplied);
    EXPECT_DOUBLE_EQ(record->yearsLeft, 64 / 252.0);
    manager.StartEvaluation();
    manager.WaitForEvaluation();

    PricingResult side[2];
    for (int k = 0; k < 2; ++k) {
        const double spot = c.level * (k == 0 ? 0.999 : 1.001);
        ASSERT_TRUE(manager.ReadResults("T1", side[k], spot, record->yearsLeft, false));
        DailyMcResult mc;
        if (c.structure == 23) {
            SnowballMcSettings settings;
            settings.paths = 400000;
            settings.seed = 13;
            settings.bump = kReadBump;
            const SnowballMcResult s =
                snowball_monte_carlo_live(FourMonthSnowball(), {21, spot, false, false}, {0.03, 0, 0.2}, settings);
            mc.value = s.value;
            mc.valueError = s.valueError;
            mc.readDelta = s.delta;
            mc.readDeltaError = s.deltaError;
        } else {
            PassedCase at = terms;
            at.spot = spot;
            mc = PassedMonteCarlo(at, false, 400000, 13, 20);
        }
        EXPECT_NEAR(side[k].price, mc.value, 3 * mc.valueError + 0.05) << "spot " << spot;
        EXPECT_NEAR(side[k].delta, mc.readDelta, 3 * mc.readDeltaError + kReadDeltaAllowance) << "spot " << spot;
    }
    const double across = 0.002 * c.level;
    EXPECT_NEAR(side[1].price - side[0].price, across * (side[0].delta + side[1].delta) / 2, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BeforeTheCloseTest,
    ::testing::Values(BeforeCloseCase{"snowball_knock_in", 23, 75}, BeforeCloseCase{"snowball_knock_out", 23, 103},
                      BeforeCloseCase{"phoenix_knock_in", 24, 75}, BeforeCloseCase{"phoenix_knock_out", 24, 103},
                      BeforeCloseCase{"shark_fin_low_barrier", 13, 80},
                      BeforeCloseCase{"shark_fin_high_barrier", 13, 120},
                      BeforeCloseCase{"airbag_knock_in", 25, 70}),
    [](const ::testing::TestParamInfo<BeforeCloseCase>& info) { return std::string(info.param.name); });

// --- The read delta beside a daily knock-in, against the full run ------------------------------

// The read deltas above are held to three standard errors of 400,000 paths and 0.02:
// 0.046 for the phoenix read below its knock-in past a close, 0.067 for the airbag there,
// wider than the grid's error beside a knock-in on every close when it stepped smoothly
// into the read columns (the phoenix 1.6680 for 1.6919, the airbag 2.2418 for 2.2104 and,
// before the close, 2.6605 for 2.6807 and 2.7888 for 2.8191, the shark fin 0.2658 for
// 0.2721: 0.7 to 2.3 % of the delta). The same spots against the Monte Carlo above
// (PassedMonteCarlo, the same seeds) run on 12,800,000 paths, within three of its standard
// errors and 0.002 + 0.2 % of the delta.
struct FullRunCase
{
    const char* name;
    PassedCase terms;   // spot and, past a close, the close (as PassedObservationTest)
    bool beforeClose;   // read during the session, today's close to come (as BeforeTheCloseTest)
    double readDelta, readDeltaError;  // PassedMonteCarlo by +-kReadBump, 12,800,000 paths
};
void PrintTo(const FullRunCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadDeltaFullRunTest : public PDEManagerTest, public ::testing::WithParamInterface<FullRunCase>
{
};

TEST_P(ReadDeltaFullRunTest, ReadsTheDeltaBesideTheDailyKnockIn)
{
    const FullRunCase& c = GetParam();
    const PassedCase& t = c.terms;
    const int valuationDate = t.dayAfter ? End(1) : kToday;
    SetClock(c.beforeClose || t.dayAfter ? 10 : 16, 0, valuationDate);
    const double close = t.close;
    if (!c.beforeClose)
        TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t date) {
            return date == kToday ? close : std::nan("");
        });
    PDE_Manager manager("src", valuationDate, 2);
    TradeEval_OTC* record = manager.AddTrade(PassedTrade(t, End(63)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->closeApplied, !c.beforeClose && !t.dayAfter);
    const bool knockedIn = !c.beforeClose && ((t.structure == 24 && t.close <= 0.75 * t.initial)
                                              || (t.structure == 25 && t.close <= 0.7 * t.initial));
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    PricingResult r;
    ASSERT_TRUE(manager.ReadResults("T1", r, t.spot, record->yearsLeft, knockedIn));
    EXPECT_NEAR(r.delta, c.readDelta, 3 * c.readDeltaError + 0.002 + 0.002 * std::fabs(c.readDelta));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDeltaFullRunTest,
    ::testing::Values(
        FullRunCase{"phoenix_close_above_the_knock_in_tick_below_it",
                    {"", 24, 100, 103, 76, 74, false, true}, false, 1.69192, 0.00152},
        FullRunCase{"airbag_close_above_the_knock_in_tick_below_it",
                    {"", 25, 100, 103, 71, 69.5, false, false}, false, 2.21038, 0.00277},
        FullRunCase{"airbag_next_day_below_the_knock_in", {"", 25, 100, 103, 71, 69.5, true, false}, false,
                    2.21038, 0.00277},
        FullRunCase{"airbag_before_the_close_under_the_knock_in", {"", 25, 100, 103, 0, 69.93, false, false},
                    true, 2.68065, 0.00326},
        FullRunCase{"airbag_before_the_close_over_the_knock_in", {"", 25, 100, 103, 0, 70.07, false, false},
                    true, 2.81911, 0.00339},
        FullRunCase{"shark_fin_before_the_close_under_the_low_barrier",
                    {"", 13, 100, 120, 0, 79.92, false, false}, true, 0.25217, 0.00081},
        FullRunCase{"shark_fin_before_the_close_over_the_low_barrier",
                    {"", 13, 100, 120, 0, 80.08, false, false}, true, 0.27209, 0.00084}),
    [](const ::testing::TestParamInfo<FullRunCase>& info) { return std::string(info.param.name); });

// Every read off a calculator follows the book's one rule: a single pricing that keeps its
// grids (a dialog's, the hedge's fallback), one that drops them, a solved calculator read
// by its Get functions, and a priced-only run read after its spot Greeks all read what
// the book reads, 0.1 % either side of the four-month snowball's knock-in level on the
// day of its first observation: before the close with today's close ahead (continuous
// across the level), after it as the close decided (above the level: still alive below
// it; below: knocked in).
struct StorageReadCase
{
    const char* name;
    int hour;      // of the read
    double close;  // today's close once stored (NaN: still to come)
};
void PrintTo(const StorageReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class StorageReadTest : public PDEManagerTest, public ::testing::WithParamInterface<StorageReadCase>
{
};

TEST_P(StorageReadTest, EveryReadIsTheBooksRead)
{
    const StorageReadCase& c = GetParam();
    SetClock(c.hour, 0);
    const double close = c.close;
    TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t date) {
        return date == kToday ? close : std::nan("");
    });
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", 7, End(63), 4.0 / 12));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->closeApplied, !std::isnan(c.close));
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    const double years = record->yearsLeft;
    const bool ki = record->knockedIn;
    const int type = static_cast<int>(get_param(record->values, ParamId::Structure));

    std::unique_ptr<Calculator_PDE> solved(create_pde_calculator(type, record->values, record->series));
    ASSERT_TRUE(solved);
    solved->SetReadLife(years);
    ASSERT_TRUE(solved->Solve());
    solved->create_Greeks(false);
    std::unique_ptr<Calculator_PDE> priced(create_pde_calculator(type, record->values, record->series));
    auto* stress = dynamic_cast<Snowball_PDE*>(priced.get());
    ASSERT_NE(stress, nullptr);
    stress->SetReadLife(years);
    stress->SolvePrice();
    stress->CalcSpotGreeks();

    PricingResult book[2];
    for (int k = 0; k < 2; ++k) {
        const double spot = 75 * (k == 0 ? 0.999 : 1.001);
        SCOPED_TRACE(spot);
        ASSERT_TRUE(manager.ReadResults("T1", book[k], spot, years, ki));
        PricingResult kept, single, read;
        std::unique_ptr<Calculator_PDE> full(
            price_with_pde(type, true, record->values, record->series, &kept, spot, years, ki));
        ASSERT_TRUE(full);
        price_with_pde(type, false, record->values, record->series, &single, spot, years, ki);
        solved->ReadResults(read, spot, years, ki);
        const struct { const char* what; double price, delta; } reads[] = {
            {"kept grids", kept.price, kept.delta},
            {"dropped grids", single.price, single.delta},
            {"ReadResults", read.price, read.delta},
            {"Get", solved->GetPrice(spot, years, ki), solved->GetDelta(spot, years, ki)},
            {"priced only", stress->GetPrice(spot, years, ki), stress->GetDelta(spot, years, ki)}};
        for (const auto& r : reads) {
            EXPECT_NEAR(r.price, book[k].price, 1e-9) << r.what;
            EXPECT_NEAR(r.delta, book[k].delta, 1e-9) << r.what;
        }
    }
    // Where nothing was decided, the reads run on across the level as their delta says.
    if (!ki) {
        const double across = 0.002 * 75;
        EXPECT_NEAR(book[1].price - book[0].price, across * (book[0].delta + book[1].delta) / 2, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageReadTest,
                         ::testing::Values(StorageReadCase{"before_the_close", 10, std::nan("")},
                                           StorageReadCase{"after_a_close_above_the_level", 16, 80},
                                           StorageReadCase{"after_a_close_below_the_level", 16, 74}),
                         [](const ::testing::TestParamInfo<StorageReadCase>& info) {
                             return std::string(info.param.name);
                         });

// The price a target solve and the implied-volatility batch bisect on is read by the same
// rule at the start: a snowball starting today, priced from a spot 0.1 % below or above
// its knock-in level during the session, is what the book reads for it (its first close
// still ahead), what a Monte Carlo whose first close is a whole day away gives (value
// within 0.05 and three standard errors), and runs on across the level.
TEST_F(PDEManagerTest, TheStartPriceIsTheBooksRead)
{
    double price[2];
    for (int k = 0; k < 2; ++k) {
        const double knockIn = k == 0 ? 100.1 : 99.9;
        SCOPED_TRACE(knockIn);
        Trade_OTC t = Snowball("T1", 7, End(83), 4.0 / 12);
        t.series[ParamId::KnockInLevel].assign(t.series[ParamId::KnockInLevel].size(), knockIn);
        PDE_Manager manager("src", kToday, 2);
        TradeEval_OTC* record = manager.AddTrade(t);
        ASSERT_NE(record, nullptr);
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        PricingResult book;
        ASSERT_TRUE(manager.ReadResults("T1", book, 100, record->yearsLeft, false));

        std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(23, record->values, record->series));
        auto* snowball = dynamic_cast<Snowball_PDE*>(calculator.get());
        ASSERT_NE(snowball, nullptr);
        price[k] = snowball->Price();
        EXPECT_NEAR(price[k], book.price, 1e-9);

        SnowballMcTerms terms = FourMonthSnowball();
        terms.knockInLevels.assign(terms.knockInLevels.size(), knockIn);
        SnowballMcSettings settings;
        settings.paths = 400000;
        settings.seed = 17;
        settings.bump = 0;
        const SnowballMcResult mc = snowball_monte_carlo_live(terms, {0, 100, false, false}, {0.03, 0, 0.2}, settings);
        EXPECT_NEAR(price[k], mc.value, 3 * mc.valueError + 0.05);
    }
    EXPECT_NEAR(price[0], price[1], 0.1);
}

// A double shark fin closing on a barrier knocks out at that close: worth that barrier's
// rebate, with no Greeks, whatever spot it is read at.
TEST_F(PDEManagerTest, DoubleSharkFinClosingOnABarrierIsWorthItsRebate)
{
    SetClock(16, 0);
    struct
    {
        double close, spot, rebate;
    } const cases[] = {{4214.808, 4190.5, 0.03}, {0.8 * 3512.34, 2830.25, 0.02}};  // the low barrier's own figure
    for (const auto& c : cases) {
        const double close = c.close;
        TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t) { return close; });
        PDE_Manager manager("src", kToday, 2);
        TradeEval_OTC* record = manager.AddTrade(PassedTrade({"", 13, 3512.34, 4214.808, 0, 0, false, false}, End(63)));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->knockedOutToday) << c.close;
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        PricingResult r;
        ASSERT_TRUE(manager.ReadResults("T1", r, c.spot, record->yearsLeft, false));
        EXPECT_NEAR(r.price, c.rebate * 3512.34, 1e-9) << c.close;
        for (double greek : {r.delta, r.gamma, r.vega, r.theta, r.rho})
            EXPECT_EQ(greek, 0) << c.close;
    }
}

// The life every window reads a trade at on a day, counted by hand on weekdays
// (Wednesday 2024-03-06, the end ten open days later on Wednesday the 20th): a day is
// done once its close is known, not when the clock passes 15:00. Before the day's
// close is stored it is still ahead (11), at 10:00 and at 15:30 alike; once stored the
// day is done (10); on the start day the whole term (10); on a Saturday Monday's close
// is ahead (Monday to the 20th: 8); an earlier day whose close is stored is done
// (Tuesday the 5th to the 20th: 11), one whose close never came still counts (12); a
// day two open days past the end has nothing left. The manager (105/107/134 and the
// close-out) values each day at the life the calculator reads.
TEST_F(PDEManagerTest, EveryWindowReadsTheDaysLeftByOneRule)
{
    const int end = End(10);
    ASSERT_EQ(end, 20240320);
    const std::int64_t underlying = 7;
    const struct
    {
        const char* name;
        int start, date, clockDate, hour;
        bool closeStored;
        int days;
    } cases[] = {
        {"later day before the close", 20240301, kToday, kToday, 10, false, 11},
        {"later day past 15:00 before its close is stored", 20240301, kToday, kToday, 15, false, 11},
        {"later day once its close is stored", 20240301, kToday, kToday, 16, true, 10},
        {"start day before the close", kToday, kToday, kToday, 10, false, 10},
        {"start day once its close is stored", kToday, kToday, kToday, 16, true, 10},
        {"a Saturday", 20240301, 20240309, 20240309, 10, false, 8},
        {"a day already closed, its close stored", 20240301, 20240305, kToday, 10, true, 11},
        {"a day already closed, its close never stored", 20240301, 20240305, kToday, 10, false, 12},
        {"past the end", 20240301, End(12), End(12), 10, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetClock(c.hour, 30, c.clockDate);
        TodaysFixing::SetCloseSource([c, underlying](std::int64_t u, std::int32_t date) {
            return c.closeStored && u == underlying && date == c.date ? 100.0 : std::nan("");
        });
        EXPECT_EQ(TodaysFixing::ReadDaysLeft(c.start, end, c.date, underlying), c.days);
        if (c.date > end)
            continue;
        PDE_Manager manager("src", c.date, 2);
        Trade_OTC trade = booktest::Snowball("T1", 7, end, 2.0 / 12, underlying);
        trade.startDate = c.start;
        TradeEval_OTC* record = manager.AddTrade(trade);
        ASSERT_NE(record, nullptr);
        manager.ApplyTodaysClose();
        EXPECT_DOUBLE_EQ(record->yearsLeft, TradeYears(trade, c.days));
    }
    TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return std::nan(""); });
}

// A manager made during the session takes today's close once it comes in.
TEST_F(PDEManagerTest, TradesOfTheSessionTakeTheCloseWhenItComes)
{
    PDE_Manager manager("src", kToday, 2);
    TradeEval_OTC* record = manager.AddTrade(Snowball("T1", 7, End(30)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(manager.ApplyTodaysClose(), 0);
    SetClock(15, 5);
    EXPECT_EQ(manager.ApplyTodaysClose(), 0) << "no close in the daily quotes yet";
    TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return 99.0; });
    EXPECT_EQ(manager.ApplyTodaysClose(), 1);
    EXPECT_DOUBLE_EQ(record->yearsLeft, 30 / 252.0);
    EXPECT_EQ(manager.ApplyTodaysClose(), 0) << "applied once";
    EXPECT_DOUBLE_EQ(record->yearsLeft, 30 / 252.0);
}

TEST(TodaysFixingText, SaysWhichFiguresTheWindowShows)
{
    EXPECT_EQ(TodaysFixing::StateText(0, 0), QString());
    EXPECT_EQ(TodaysFixing::StateText(0, 3), QStringLiteral("盘中估值：今日收盘未定，今日观察待计"));
    EXPECT_EQ(TodaysFixing::StateText(3, 3), QStringLiteral("收盘后估值：已计入今日收盘及今日观察"));
    EXPECT_EQ(TodaysFixing::StateText(1, 3), QStringLiteral("收盘后估值：1/3笔已计入今日收盘及今日观察，其余为盘中估值"));
}

} // namespace
