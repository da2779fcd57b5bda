/*
 * Stresses one AccountManager with fund and position deltas from six writer threads while two
 * readers copy the lines and look for records whose fields disagree. The writers are joined first,
 * then a flag stops the readers, and only then are the stored totals compared with the number of
 * deltas sent.
 */
#include "stores/AccountManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The GUI thread, the network thread and the algorithmic-order thread all add
// deltas while windows read the lines: no delta may be lost and no reader may
// see a torn record. Bounded: a fixed number of operations per thread.
TEST(AccountStoreConcurrency, DeltasFromSeveralThreadsAllCount)
{
    constexpr int kWriters = 6;
    constexpr int kRounds = 4000;
    constexpr int kAccounts = 3;
    constexpr INSTRUMENT kInstruments[] = {180000000000600000LL, 280000000000000002LL, 310805240600000000LL};

    AccountManager store(QString(), false);
    for (int a = 0; a < kAccounts; ++a) {
        // Only fund lines exist beforehand. Position lines come into being with their first delta,
        // so their creation is contended as well.
        Fund fund;
        fund.Account = 10001 + a;
        fund.AccountType = AT_Stock;
        store.LocalAccounts().AddFund(fund);
    }

    std::atomic<bool> writing{true};
    std::atomic<long> tornReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                // Writer 0 pairs account 10001 with the first instrument, 10002 with the second
                // and 10003 with the third. Writers 0 to 2 together reach all nine pairs and
                // writers 3 to 5 repeat them, so two threads compete for each position line.
                const int32_t account = 10001 + (i + w) % kAccounts;
                Fund fund;
                fund.Account = account;
                fund.AccountType = AT_Stock;
                fund.Balance = 1.0;
                fund.Available = 1.0;
                fund.Frozen = 1.0;
                fund.Margin = 1.0;
                fund.InitialEquity = 1.0;
                store.AddFundDelta(fund);

                Position1 position;
                position.Account = account;
                position.Instrument = kInstruments[i % 3];
                position.Slot = static_cast<uint8_t>(i % 3 == 2 ? PS_LongSpeculation : PS_Stock);
                position.Total = 2;
                position.Available = 2;
                position.Unfilled = 2;
                position.Frozen = 2;
                store.AddPositionDelta(position);
            }
        });
    }
    // Readers: whole copies only, each of which must hold equal quantities
    // (every delta adds the same to all four).
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (writing.load()) {
                std::vector<Position1> positions;
                store.LocalAccounts().CopyPositions(positions);
                for (const Position1& p : positions)
                    if (p.Total != p.Available || p.Total != p.Unfilled || p.Total != p.Frozen)
                        ++tornReads;
                std::vector<Fund*> funds;
                store.GetAllFunds(funds);
                for (const Fund* stored : funds) {
                    // The list holds pointers to the stored lines, which writers may be changing,
                    // so the fields are compared in a copy taken by Read.
                    const Fund f = store.LocalAccounts().Read(*stored);
                    if (f.Balance != f.Available || f.Balance != f.Frozen || f.Balance != f.Margin)
                        ++tornReads;
                }
                // The result is not examined; the call makes the account listing run alongside the
                // writers.
                std::vector<TradeAccount*> accounts;
                store.LocalAccounts().GetTradeAccounts(accounts);
            }
        });
    }
    // The writers fill the first six places. Joining the readers before the flag is cleared would
    // wait forever, as they loop until then.
    for (int w = 0; w < kWriters; ++w)
        threads[w].join();
    writing = false;
    for (size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(tornReads.load(), 0);
    double balances = 0.0;
    std::vector<Fund> funds;
    store.LocalAccounts().CopyFunds(funds);
    ASSERT_EQ(funds.size(), static_cast<size_t>(kAccounts));
    for (const Fund& f : funds) {
        balances += f.Balance;
        EXPECT_DOUBLE_EQ(f.Balance, f.Margin);
    }
    // 6 * 4,000 deltas of 1.0 make 24,000; whole numbers of this size add up exactly in a double,
    // so one lost delta shows.
    EXPECT_DOUBLE_EQ(balances, double(kWriters) * kRounds);

    long quantity = 0;
    std::vector<Position1> positions;
    store.LocalAccounts().CopyPositions(positions);
    // Three accounts with three instruments each: more than nine lines would mean that two threads
    // both created the same one.
    EXPECT_EQ(positions.size(), static_cast<size_t>(kAccounts * 3));
    for (const Position1& p : positions)
        quantity += p.Total;
    // Each of the 24,000 position deltas adds 2, which makes 48,000.
    EXPECT_EQ(quantity, 2L * kWriters * kRounds);
}
