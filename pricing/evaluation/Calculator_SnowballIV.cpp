#include "pricing/evaluation/Calculator_SnowballIV.h"
#include "pricing/evaluation/RoundRobin.h"

#include "foundation/MachineIds.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/pde/Snowball_PDE.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace {

const int kSnowballType = 23;
const double kLowVolatility = 0.05;
const double kHighVolatility = 0.5;

// The batch whose thread this is, so that Stop from the completion callback
// knows not to join (or even look at) its own thread object.
thread_local const Calculator_SnowballIV* t_batch = nullptr;

} // namespace

Calculator_SnowballIV::~Calculator_SnowballIV()
{
    Stop();
}

void Calculator_SnowballIV::AddTrade(const Trade_OTC& trade)
{
    trades.push_back(new Trade_OTC(trade));
}

void Calculator_SnowballIV::Start()
{
    // From the completion callback the batch thread is still this batch's.
    if (started || t_batch == this) {
        std::printf("Calculator of SnowballIV already started.\n");
        std::fflush(stdout);
        return;
    }
    std::printf("Calculator of SnowballIV started.\n");
    std::fflush(stdout);
    started = true;
    if (batchThread.joinable())
        batchThread.join();
    // The batch thread gets its own list: trades added meanwhile wait for the
    // next run.
    std::vector<const Trade_OTC*> batch(trades.begin(), trades.end());
    batchThread = std::thread(&Calculator_SnowballIV::Run, this, std::move(batch));
}

void Calculator_SnowballIV::Run(std::vector<const Trade_OTC*> batch)
{
    t_batch = this;
    const int configured = chunkCount.load();
    const int n = configured > 0 ? configured : GetProcessorCount();
    std::vector<std::vector<const Trade_OTC*>> chunks = DealRoundRobin(batch, n);
    {
        std::vector<size_t> sizes;
        for (const auto& chunk : chunks)
            if (!chunk.empty())
                sizes.push_back(chunk.size());
        std::lock_guard<std::mutex> lock(countMutex);
        lastChunkSizes = std::move(sizes);
    }

    // Chunk threads live in this thread's slots and are joined here, so Stop
    // only ever joins the batch thread.
    std::vector<std::thread> slots(n);
    {
        std::lock_guard<std::mutex> lock(countMutex);
        runningChunks = 0;
    }
    for (int i = 0; i < n; ++i) {
        if (chunks[i].empty())
            continue;
        {
            std::lock_guard<std::mutex> lock(countMutex);
            ++runningChunks;
        }
        slots[i] = std::thread(&Calculator_SnowballIV::SolveChunk, this, std::move(chunks[i]));
    }
    {
        std::unique_lock<std::mutex> lock(countMutex);
        countChanged.wait(lock, [this] { return runningChunks == 0; });
    }
    for (std::thread& slot : slots)
        if (slot.joinable())
            slot.join();

    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(countMutex);
        callback = completion;
    }
    if (callback)
        callback();
}

void Calculator_SnowballIV::SolveChunk(std::vector<const Trade_OTC*> chunk)
{
    for (const Trade_OTC* trade : chunk) {
        if (!started)
            break;
        std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(kSnowballType, trade->values, trade->series));
        auto* snowball = dynamic_cast<Snowball_PDE*>(calculator.get());
        if (!snowball)
            continue;
        double volatility = 0;
        const int code = snowball->SolveForTarget(trade->initialPrice, Snowball_PDE::Volatility, &volatility,
                                                  kLowVolatility, kHighVolatility);
        calculator.reset();
        if (code != 0)
            continue;
        std::lock_guard<std::mutex> lock(resultsMutex);
        results.emplace(trade->tradeNo, volatility);  // the first result stays
    }
    std::lock_guard<std::mutex> lock(countMutex);
    --runningChunks;
    countChanged.notify_all();
}

void Calculator_SnowballIV::Stop()
{
    started = false;
    // From the completion callback the batch thread cannot join itself; its
    // chunks have ended by then, so the copies are free to go.
    if (t_batch != this && batchThread.joinable())
        batchThread.join();
    for (Trade_OTC* trade : trades)
        delete trade;
    trades.clear();
}

std::unordered_map<std::string, double> Calculator_SnowballIV::Results() const
{
    std::lock_guard<std::mutex> lock(resultsMutex);
    return results;
}

void Calculator_SnowballIV::SetCompletionCallback(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(countMutex);
    completion = std::move(callback);
}

std::vector<size_t> Calculator_SnowballIV::LastChunkSizes() const
{
    std::lock_guard<std::mutex> lock(countMutex);
    return lastChunkSizes;
}
