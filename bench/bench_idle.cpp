// What the workstation costs while nothing happens, and what one live line
// update of a risk window costs its tables.
//
// BM_IdleLinkCpu, BM_IdleSpeechCpu: the process's CPU time per second of wall
// time while a connected server link (its send thread) or the speech thread
// waits with nothing to do (target: the whole idle desk under 2 % of a core;
// a 1 ms poll of the send queue cost 1-8 % per link, a 10 ms poll of the
// speech queue about 1 %). The time reported is CPU milliseconds per idle
// second.
// BM_WidenColumns/table, BM_WidenColumns/row: fitting the columns of a risk
// window's line table (38 columns) and leg table (34 columns) to their texts
// after one line update: every cell of both tables, or the updated rows only.

#include "desk_risk/DeskRiskTables.h"
#include "net/MessageClient.h"
#include "stores/SpeakManager.h"
#include "foundation/SpeechVoice.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QApplication>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// One idle second: the CPU time the process used meanwhile.
void IdleSecond(benchmark::State& state)
{
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.SetIterationTime(ProcessCpuSeconds() - before);
}

// A loopback peer that accepts one link and never writes.
class SilentPeer
{
public:
    SilentPeer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { accepted = accept(listener, nullptr, nullptr); });
    }
    ~SilentPeer()
    {
        shutdown(listener, SHUT_RDWR);
        if (acceptor.joinable())
            acceptor.join();
        if (accepted >= 0)
            close(accepted);
        if (listener >= 0)
            close(listener);
    }
    uint16_t Port() const { return port; }

private:
    int listener = -1;
    int accepted = -1;
    uint16_t port = 0;
    std::thread acceptor;
};

class IdleClient : public MessageClient
{
public:
    using MessageClient::MessageClient;
    ~IdleClient() override { Shutdown(); }
    std::atomic<bool> up{false};

protected:
    void OnConnected() override { up = true; }
    void OnMessage(const MessageHeader&, const char*) override {}
};

void BM_IdleLinkCpu(benchmark::State& state)
{
    SilentPeer peer;
    IdleClient client("127.0.0.1", peer.Port());
    client.Connect();
    for (int i = 0; i < 500 && !client.up.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!client.up.load()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    for (auto _ : state)
        IdleSecond(state);
}
BENCHMARK(BM_IdleLinkCpu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

class SilentVoice : public SpeechVoice
{
public:
    void SetVolumeAndRate(unsigned, long) override {}
    void Speak(const char*) override {}
};

void BM_IdleSpeechCpu(benchmark::State& state)
{
    SilentVoice voice;
    SpeakManager speech([&voice]() -> SpeechVoice& { return voice; });
    speech.Start(100, 0);
    for (auto _ : state)
        IdleSecond(state);
}
BENCHMARK(BM_IdleSpeechCpu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A line table of 20 lines and a leg table of 30 legs, every cell written.
struct RiskTables
{
    std::unique_ptr<QTableWidget> lines{DeskRisk::CreateUnderlierTable()};
    std::unique_ptr<QTableWidget> legs{DeskRisk::CreateLegTable()};

    RiskTables()
    {
        Fill(lines.get(), 20);
        Fill(legs.get(), 30);
    }
    static void Fill(QTableWidget* table, int rows)
    {
        for (int row = 0; row < rows; ++row) {
            InsertTableRow(table, row, Qt::AlignRight);
            for (int column = 0; column < table->columnCount(); ++column)
                SetCellText(table, row, column, QString::number(-1234567.8 * (row + 1) / (column + 1), 'f', 1));
        }
    }
};

void BM_WidenColumns(benchmark::State& state)
{
    RiskTables tables;
    const bool rowOnly = state.range(0) != 0;
    for (auto _ : state) {
        if (rowOnly) {
            WidenColumnsToFitRow(tables.lines.get(), 7);
            WidenColumnsToFitRow(tables.legs.get(), 11);
        } else {
            WidenColumnsToFit(tables.lines.get());
            WidenColumnsToFit(tables.legs.get());
        }
    }
}
BENCHMARK(BM_WidenColumns)->ArgName("row")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
