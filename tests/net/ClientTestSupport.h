#pragma once

#include "DeskTestSupport.h"
#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DataSignal.h"
#include "net/DispatchTargets.h"
#include "support/TestDatabases.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Helpers of the tests of the application object and the server-message
// dispatch: a real desk server on 127.0.0.1, a real database, the real links.
namespace ClientTest {

using NetTest::kWaitMs;

// Runs the GUI thread's event loop (queued signals arrive there) until cond
// holds or the time is up.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = kWaitMs);

// The process hub for the life of the object, with every signal recorded as
// it reaches the GUI thread.
class HubRecorder : public QObject
{
public:
    struct Event
    {
        QString name;
        QVariantList args;
        bool onGuiThread = false;
    };

    HubRecorder();
    ~HubRecorder() override;

    DataSignal& Hub() { return hub; }
    std::vector<Event> Events() const;
    std::vector<Event> Named(const QString& name) const;
    // Waits (running the event loop) until `count` events of that name arrived.
    bool WaitFor(const QString& name, size_t count = 1, int timeoutMs = kWaitMs);
    void Clear();

private:
    void Add(const QString& name, const QVariantList& args);

    DataSignal hub;
    mutable std::mutex mutex;
    std::vector<Event> events;
};

// What the dispatch handed to the window forwarders and dialog relays. Every
// hook emits to a GUI-thread object, as a window does, so each call is
// recorded once it reaches the GUI thread.
class TargetRecorder : public QObject
{
public:
    struct Call
    {
        QString target;
        const void* pointer = nullptr;
        ZebOTCRspInfo info;
        bool flag = false;
        // Where the dispatch called the hook, and where the hop arrived.
        bool calledOnGuiThread = true;
        bool onGuiThread = false;
    };

    TargetRecorder();
    ~TargetRecorder() override;

    std::vector<Call> Calls() const;
    std::vector<Call> Of(const QString& target) const;
    bool WaitFor(const QString& target, size_t count = 1, int timeoutMs = kWaitMs);
    void Clear();

private:
    void Post(Call call);

    mutable std::mutex mutex;
    std::vector<Call> calls;
};

// A hedge manager that answers with entries of its own and counts what it saw.
class FakeHedgeManager : public HedgeTarget
{
public:
    bool OnOrder(const Order& order, AccountInstrumentHedge*& entry) override;
    bool OnTrade(const Trade& trade, AccountInstrumentHedge*& entry) override;
    void OnTick(const Tick& tick, int flag, std::vector<AccountInstrumentHedge*>& changed) override;
    void OnAccountsReplaced(std::vector<AccountInstrumentHedge*>& changed) override;

    // Whether the manager answers with its entry.
    std::atomic<bool> answers{true};
    std::atomic<int> orders{0};
    std::atomic<int> trades{0};
    std::atomic<int> ticks{0};
    std::atomic<int> accountsReplaced{0};
    AccountInstrumentHedge entry;
};

class FakeAlgoTrader : public AlgoTarget
{
public:
    void OnOrder(const Order& order) override;
    void OnTrade(const Trade& trade) override;
    std::atomic<int> orders{0};
    std::atomic<int> trades{0};
};

// Installs the fakes as the process engines for the life of the object.
struct ScopedEngines
{
    ScopedEngines();
    ~ScopedEngines();
    FakeHedgeManager desk;
    FakeHedgeManager risk;
    FakeAlgoTrader algo;
};

struct ClientOptions
{
    // The main link's server port; 0 leaves OTC_KR/port empty.
    uint16_t port = 0;
    uint16_t smsPort = 0;
    TestDb::Backend backend = TestDb::Backend::SQLite;
    // Scripts under the test data folder, run on the scratch database.
    QStringList fixtures;
};

// An initialised application object (Init done) whose config.ini points the
// links at 127.0.0.1 and the database at a scratch database. The object is
// the process's current application while it lives.
class ClientEnv
{
public:
    explicit ClientEnv(const ClientOptions& options);
    ~ClientEnv();

    bool ok() const { return ready; }
    QString error() const { return failure; }
    ApplicationOTC_Client& App() { return *app; }
    // Waits for the main link to be up.
    bool WaitConnected(int timeoutMs = kWaitMs);
    // The workstation started again: the application object ends (its links
    // close) and a new one is initialised over the same database.
    void Restart();

private:
    void Start();

    QTemporaryDir root;
    std::unique_ptr<TestDb::Scratch> db;
    std::unique_ptr<ApplicationOTC_Client> app;
    bool ready = false;
    QString failure;
};

// A desk server on 127.0.0.1 and an application object whose links point at
// it; a failed start fails the test before its body runs.
class DeskClientTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Brings the main link up in verification mode (it greets and sends
    // nothing else) and waits for the greeting to arrive.
    void ConnectVerification();
    ApplicationOTC_Client& App() { return env->App(); }

    NetTest::DeskFixture desk;
    std::unique_ptr<ClientEnv> env;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

// A login request as the login dialog builds it (password as MD5 hex).
LoginRequest MakeLoginRequest(const char* user, const char* password);

template <class T>
QByteArray Bytes(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

} // namespace ClientTest
