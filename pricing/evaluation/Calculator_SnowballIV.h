#pragma once

#include "pricing/params/TradeOTC.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Implied volatilities of a batch of snowball trades: for each trade the
// volatility in [0.05, 0.5] at which its finite-difference price meets its
// initial price. A batch thread deals the trades round robin to one chunk
// thread per processor and calls the completion callback (on the batch
// thread) when every chunk has ended.
//
// Threads: AddTrade, Start, Stop and the destructor belong to the owner's
// thread. Results() may be called at any time (it copies under the results
// lock); the owner usually reads it from the completion callback.
class Calculator_SnowballIV
{
public:
    Calculator_SnowballIV() = default;
    // Stops a running batch and frees the trade copies.
    ~Calculator_SnowballIV();
    Calculator_SnowballIV(const Calculator_SnowballIV&) = delete;
    Calculator_SnowballIV& operator=(const Calculator_SnowballIV&) = delete;

    // Keeps a copy of the trade for the next Start.
    void AddTrade(const Trade_OTC& trade);
    // Refused (console line) while started: Stop clears the flag.
    void Start();
    // Chunk threads stop after their current trade; every thread is joined,
    // the trade copies go and the results stay.
    void Stop();

    bool IsStarted() const { return started.load(); }
    size_t TradeCount() const { return trades.size(); }
    std::unordered_map<std::string, double> Results() const;
    // Set before Start; runs on the batch thread.
    void SetCompletionCallback(std::function<void()> callback);
    // Chunks per run; 0 (default) means one per processor.
    void SetChunkCount(int count) { chunkCount = count; }
    // Trades of each chunk thread the last run started, in chunk order.
    std::vector<size_t> LastChunkSizes() const;

private:
    void Run(std::vector<const Trade_OTC*> batch);
    void SolveChunk(std::vector<const Trade_OTC*> chunk);

    std::vector<Trade_OTC*> trades;
    std::unordered_map<std::string, double> results;
    mutable std::mutex resultsMutex;
    mutable std::mutex countMutex;
    std::condition_variable countChanged;
    int runningChunks = 0;
    std::function<void()> completion;
    std::thread batchThread;
    std::atomic<bool> started{false};
    std::atomic<int> chunkCount{0};
    std::vector<size_t> lastChunkSizes;
};
