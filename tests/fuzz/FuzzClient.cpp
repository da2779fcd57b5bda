#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTargets.h"

#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "net/DataSignal.h"
#include "net/DispatchTargets.h"
#include "net/FragmentAssembler.h"
#include "net/MessageHeader.h"
#include "net/OTCClient.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "stores/TickStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace Fuzz {
namespace {

// A client that never connects: the frames go straight to its dispatch.
class OfflineClient : public OTCClient
{
public:
    OfflineClient() : OTCClient("127.0.0.1", 1) {}
    void Feed(const MessageHeader& header, const char* payload) { OnMessage(header, payload); }
};

// Hedge managers and the algorithmic trader that only count what reaches them.
struct CountingHedge : HedgeTarget
{
    bool OnOrder(const Order& order, AccountInstrumentHedge*& entry) override
    {
        ++orders;
        skipped |= order.SkipHedgeFlag == '1';
        entry = nullptr;
        return false;
    }
    bool OnTrade(const Trade&, AccountInstrumentHedge*& entry) override
    {
        entry = nullptr;
        return false;
    }
    void OnTick(const Tick&, int, std::vector<AccountInstrumentHedge*>&) override {}
    int orders = 0;
    bool skipped = false;  // an order that asked to stay away came anyway
};

struct CountingAlgo : AlgoTarget
{
    void OnOrder(const Order&) override {}
    void OnTrade(const Trade&) override {}
};

// What reached the windows and dialogs during one input.
struct Seen
{
    std::map<int32_t, int> dealsByNumber;
    int loginResults = 0;
    int passwordResults = 0;
};
Seen* seen = nullptr;

void InstallOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The process hub lives for the whole process, as in the program.
    SetDataSignal(new DataSignal);
    static CountingHedge desk;
    static CountingHedge risk;
    static CountingAlgo algo;
    DispatchTargets::SetHedgeManager(DispatchTargets::DeskHedge, &desk);
    DispatchTargets::SetHedgeManager(DispatchTargets::RiskHedge, &risk);
    DispatchTargets::SetAlgoTrader(&algo);
    DispatchTargets::DealsPanel().Install([](Trade* trade) {
        if (seen && trade)
            ++seen->dealsByNumber[trade->TradeNo];
    });
    DispatchTargets::LoginResult().Install([](const ZebOTCRspInfo&) {
        if (seen)
            ++seen->loginResults;
    });
    DispatchTargets::ChangePasswordResult().Install([](const ZebOTCRspInfo&) {
        if (seen)
            ++seen->passwordResults;
    });
    // Table replies are saved elsewhere (table_reply); here the saver only answers.
    DispatchTargets::InstallTableSaver([](const QJsonObject&, QStringList& summary) {
        summary << QString() << QString() << QString() << QString();
        return false;
    });
}

CountingHedge& DeskHedge()
{
    return *static_cast<CountingHedge*>(DispatchTargets::GetHedgeManager(DispatchTargets::DeskHedge));
}

} // namespace

// The input is a run of frames: type, subtype, a two-byte length, the payload.
// Pushed records reach fresh stores; a trade number is booked once; no login
// or password reply is passed on without a request of this link; an order
// marked to stay away from the hedge managers never reaches them.
int Client(const uint8_t* data, size_t size)
{
    InstallOnce();
    OrderStore orders;
    TickStore ticks;
    TickStore::SetInstance(&ticks);
    AccountManager accounts(QString(), false);
    OTCClient::ClearHandledTrades();
    Seen now;
    seen = &now;
    DeskHedge().skipped = false;

    std::set<int64_t> sendTimes;
    {
        OfflineClient client;
        size_t at = 0;
        while (at + 4 <= size) {
            MessageHeader header;
            header.Type = data[at];
            header.Subtype = data[at + 1];
            const size_t wanted = data[at + 2] | (data[at + 3] << 8);
            at += 4;
            const size_t length = std::min({wanted, size - at, static_cast<size_t>(Wire::kMaxPayload)});
            header.Length = static_cast<uint16_t>(length);
            // The payload in a buffer of its own size, as the frame cutter hands it over.
            std::unique_ptr<char[]> payload(length ? new char[length] : nullptr);
            if (length)
                std::memcpy(payload.get(), data + at, length);
            at += length;
            FragmentHeader fragment;
            if (length >= sizeof fragment) {
                std::memcpy(&fragment, payload.get(), sizeof fragment);
                sendTimes.insert(fragment.SendTime);
            }
            client.Feed(header, payload.get());

            if ((header.Type == 4) && length >= sizeof(Tick)) {
                // The tick store holds the tick as it came.
                Tick sent;
                std::memcpy(&sent, payload.get(), sizeof sent);
                Tick stored;
                FUZZ_CHECK(ticks.Get(sent.Instrument, stored));
                FUZZ_CHECK(std::memcmp(&stored, &sent, sizeof sent) == 0);
            }
        }
        // Queued hub signals and table saves run here, as on the GUI thread.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    for (const auto& booked : now.dealsByNumber)
        FUZZ_CHECK(booked.second == 1);
    FUZZ_CHECK(now.loginResults == 0);
    FUZZ_CHECK(now.passwordResults == 0);
    FUZZ_CHECK(!DeskHedge().skipped);

    seen = nullptr;
    for (int64_t sendTime : sendTimes)
        FragmentAssembler::Instance().Erase(sendTime);
    TickStore::SetInstance(nullptr);
    return 0;
}

} // namespace Fuzz
