/*
 * Prices test snowballs at known volatilities, hands those prices to Calculator_SnowballIV as
 * quotes and checks the volatilities that come back. The batch solves on another thread, so a test
 * registers a callback, adds trades, calls Start and then blocks in Completion::Wait before it
 * reads the results, which are keyed by trade number. Other tests pin the edges: an empty batch, a
 * second Start, trades without an answer, a repeated number, and Stop or destruction during a run.
 */
#include "BookTestSupport.h"

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/Calculator_SnowballIV.h"
#include "pricing/pde/Snowball_PDE.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using booktest::Snowball;

namespace {

const double kLife = 0.25;  // three monthly observations: quick solves

// The finite-difference price of the test snowball at a volatility.
double PriceAt(double volatility)
{
    Trade_OTC t = Snowball("P", 1, 0, kLife);
    // Set before the factory call, because the calculator is built from these values.
    set_param(t.values, ParamId::Volatility, volatility);
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(23, t.values, t.series));
    // The cast is unchecked: the factory number 23 has to yield a Snowball_PDE, otherwise this is
    // undefined behaviour.
    return static_cast<Snowball_PDE&>(*c).Price();
}

// A snowball whose initial price is the model price at `volatility`.
Trade_OTC Quoted(const std::string& no, double volatility)
{
    // PriceAt works on a trade of its own, so `volatility` reaches this one solely through
    // initialPrice. That is what the search has to invert.
    Trade_OTC t = Snowball(no, 1, 0, kLife);
    t.initialPrice = PriceAt(volatility);
    return t;
}

// Completion as seen by the test thread.
struct Completion
{
    // Guards calls and thread, which the batch's thread writes and the test thread reads.
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    std::thread::id thread;

    // The returned callable keeps a pointer to this object, so the Completion has to live until
    // the last call has returned.
    std::function<void()> Callback()
    {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            thread = std::this_thread::get_id();
            done.notify_all();
        };
    }
    // The count is cumulative: after a second run the caller waits for 2, not 1. A callback that
    // came before the wait is not lost, since the predicate is tested first. False after five
    // minutes turns a hang into a failed test.
    bool Wait(int calls_)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::minutes(5), [&] { return calls >= calls_; });
    }
};

// Round trip: a price made at a known volatility gives that volatility back
// within the search's price tolerance (0.05).
TEST(Calculator_SnowballIV, FindsTheVolatilityOfEachQuote)
{
    Calculator_SnowballIV batch;
    Completion completion;
    batch.SetCompletionCallback(completion.Callback());
    batch.SetChunkCount(2);
    const double vols[] = {0.15, 0.25, 0.35};
    for (int i = 0; i < 3; ++i)
        batch.AddTrade(Quoted("Q" + std::to_string(i), vols[i]));
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    EXPECT_NE(completion.thread, std::this_thread::get_id());
    // Three trades in two chunks: the first chunk takes the odd one.
    EXPECT_EQ(batch.LastChunkSizes(), (std::vector<size_t>{2, 1}));
    const auto results = batch.Results();
    ASSERT_EQ(results.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const double found = results.at("Q" + std::to_string(i));
        // The search stops on a price difference, so the error is measured in price by repricing
        // at the found volatility. The bound on the volatility itself is a looser 0.02.
        const double priceError = std::fabs(PriceAt(found) - PriceAt(vols[i]));
        std::printf("quote at vol %.3f: found %.5f, price error %.5f (tolerance 0.05)\n", vols[i], found,
                    priceError);
        EXPECT_LE(priceError, 0.05);
        EXPECT_NEAR(found, vols[i], 0.02);
    }
}

TEST(Calculator_SnowballIV, EmptyBatchCallsBackAtOnce)
{
    Calculator_SnowballIV batch;
    Completion completion;
    batch.SetCompletionCallback(completion.Callback());
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    // No trades means no chunks, rather than chunks of size zero.
    EXPECT_TRUE(batch.LastChunkSizes().empty());
    EXPECT_TRUE(batch.Results().empty());
    EXPECT_TRUE(batch.IsStarted());  // finished but still started until Stop
}

TEST(Calculator_SnowballIV, SecondStartIsRefusedUntilStop)
{
    Calculator_SnowballIV batch;
    Completion completion;
    batch.SetCompletionCallback(completion.Callback());
    batch.AddTrade(Quoted("Q", 0.2));
    ::testing::internal::CaptureStdout();
    batch.Start();
    // Refused whether or not the first run has finished solving, since the batch counts as started
    // until Stop.
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Calculator of SnowballIV started.\n"), std::string::npos);
    EXPECT_NE(out.find("Calculator of SnowballIV already started.\n"), std::string::npos);
    EXPECT_EQ(completion.calls, 1);

    batch.Stop();
    EXPECT_FALSE(batch.IsStarted());
    // Stop drops the trades, so the next batch begins empty while the results carry over.
    EXPECT_EQ(batch.TradeCount(), 0u);
    EXPECT_EQ(batch.Results().size(), 1u);  // results stay
    // A new batch after Stop.
    batch.AddTrade(Quoted("R", 0.3));
    batch.Start();
    ASSERT_TRUE(completion.Wait(2));
    // Q from the first run and R from the second: Start does not clear earlier results.
    EXPECT_EQ(batch.Results().size(), 2u);
}

// Holds a function rather than a finished trade, so the trade is built inside the test body and
// not while the cases are being registered.
struct NoResultCase
{
    const char* name;
    Trade_OTC (*make)();
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const NoResultCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoResultTest : public ::testing::TestWithParam<NoResultCase>
{
};

// Both cases number their trade X. The solvable trade added after it shows that a failure does not
// end the batch: the single entry expected is OK's.
TEST_P(NoResultTest, TradeGetsNoEntry)
{
    Calculator_SnowballIV batch;
    Completion completion;
    batch.SetCompletionCallback(completion.Callback());
    batch.AddTrade(GetParam().make());
    batch.AddTrade(Quoted("OK", 0.2));
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    const auto results = batch.Results();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(results.count("X"), 0u);
}

// The last argument turns the case name into the test's suffix, so names have to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoResultTest,
    ::testing::Values(
        // The price falls with volatility and is above the quote even at 0.5 (code -4).
        NoResultCase{"quote_below_every_price",
                     [] {
                         Trade_OTC t = Snowball("X", 1, 0, kLife);
                         t.initialPrice = 10;
                         return t;
                     }},
        NoResultCase{"factory_refuses", [] {
                         Trade_OTC t = booktest::RefusedSnowball("X", 1, 0);
                         t.initialPrice = 100;
                         return t;
                     }}),
    [](const ::testing::TestParamInfo<NoResultCase>& info) { return std::string(info.param.name); });

TEST(Calculator_SnowballIV, RepeatedTradeNumberKeepsTheFirstResult)
{
    Calculator_SnowballIV batch;
    Completion completion;
    batch.SetCompletionCallback(completion.Callback());
    batch.SetChunkCount(1);  // one chunk: the order of the batch is the order of solving
    batch.AddTrade(Quoted("SAME", 0.15));
    batch.AddTrade(Quoted("SAME", 0.35));
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    const auto results = batch.Results();
    ASSERT_EQ(results.size(), 1u);
    // The quotes were made at 0.15 and 0.35, far enough apart for a tolerance of 0.02 to tell
    // which result was kept.
    EXPECT_NEAR(results.at("SAME"), 0.15, 0.02);
}

TEST(Calculator_SnowballIV, StopEndsARunEarlyAndDestructionJoins)
{
    // Atomic because the callback runs on the batch's thread, and declared outside the block so
    // that it outlives the batch whose callback refers to it.
    std::atomic<int> calls{0};
    {
        Calculator_SnowballIV batch;
        batch.SetCompletionCallback([&] { ++calls; });
        batch.SetChunkCount(1);
        for (int i = 0; i < 8; ++i)
            batch.AddTrade(Quoted("Q" + std::to_string(i), 0.2));
        batch.Start();
        batch.Stop();
        EXPECT_FALSE(batch.IsStarted());
        EXPECT_EQ(batch.TradeCount(), 0u);
        // Stop follows Start directly, so a full set of eight would mean that it had waited for
        // the whole run.
        EXPECT_LT(batch.Results().size(), 8u);

        for (int i = 0; i < 4; ++i)
            batch.AddTrade(Quoted("R" + std::to_string(i), 0.2));
        batch.Start();
        // Destroyed while running: stops and joins.
    }
    // Two runs give at most one call each, and a stopped run may give none. The batch is gone by
    // now, so the count is final.
    EXPECT_LE(calls.load(), 2);
}

TEST(Calculator_SnowballIV, StopFromTheCompletionCallback)
{
    Calculator_SnowballIV batch;
    Completion completion;
    // Stop runs here on the thread that delivers the completion, so it must not wait for that
    // thread to end. It comes before the count, so once Wait returns the batch is already stopped.
    batch.SetCompletionCallback([&] {
        batch.Stop();
        completion.Callback()();
    });
    batch.AddTrade(Quoted("Q", 0.2));
    batch.Start();
    ASSERT_TRUE(completion.Wait(1));
    EXPECT_FALSE(batch.IsStarted());
    EXPECT_EQ(batch.Results().size(), 1u);
}

} // namespace
