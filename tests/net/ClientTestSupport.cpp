/*
 * Runs the client application inside a test and records what it reports. ClientEnv prepares a
 * scratch database, writes config.ini and starts the application from it; the fake engines count
 * what is dispatched to them. The recorders and ScopedEngines put themselves into process-wide
 * places when built and empty those places when destroyed, so two of one kind must not overlap.
 * Recorded entries arrive through the GUI thread's event loop, which is why waiting for them means
 * pumping that loop with PumpUntil.
 */
#include "ClientTestSupport.h"

#include "app/records/SharedMetaTypes.h"
#include "foundation/Md5.h"
#include "net/OTCClient.h"
#include "net/ProtocolRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ClientTest {

namespace {

// Without an application object there is no GUI thread to compare with, and the answer is false.
bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// Call it on the GUI thread, since processEvents delivers only the calling thread's events. The
// condition is tested before the clock, so one that already holds succeeds even with a timeout of
// 0, and it is tested once more after the deadline to count a change made in between by another
// thread.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning while other threads work.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HubRecorder::HubRecorder()
{
    // The static makes this run once per process, before the first connect: a queued signal can
    // only carry argument types that the meta-type system knows.
    static const bool registered = [] {
        RegisterSharedMetaTypes();
        return true;
    }();
    (void)registered;
    SetDataSignal(&hub);
    // A receiver on the GUI thread: emissions from the I/O thread are queued.
    connect(&hub, &DataSignal::SigConnectError, this, [this] { Add("SigConnectError", {}); });
    connect(&hub, &DataSignal::SigCheckVersion, this,
            [this](bool required, QString url) { Add("SigCheckVersion", {required, url}); });
    connect(&hub, &DataSignal::SigCheckVersionFailed, this,
            [this](QString error) { Add("SigCheckVersionFailed", {error}); });
    // The signal has two overloads, so each is picked by its signature and recorded under a name
    // ending in its number of arguments, which lets a test wait for one form alone.
    connect(&hub, qOverload<bool, QString, int, int, QString>(&DataSignal::SigDataDownload), this,
            [this](bool ok, QString table, int status, int rows, QString error) {
                Add("SigDataDownload5", {ok, table, status, rows, error});
            });
    connect(&hub, qOverload<const QJsonObject&>(&DataSignal::SigDataDownload), this,
            [this](const QJsonObject& reply) { Add("SigDataDownload1", {reply}); });
    connect(&hub, &DataSignal::SigDataUpdated, this,
            [this](QString table, int status) { Add("SigDataUpdated", {table, status}); });
    connect(&hub, &DataSignal::SigDataInserted, this,
            [this](QString table, int status) { Add("SigDataInserted", {table, status}); });
    connect(&hub, &DataSignal::SigReceiveChatMessage, this, [this](QString table, QString data, int status) {
        Add("SigReceiveChatMessage", {table, data, status});
    });
    connect(&hub, &DataSignal::SigSendChatMessage, this, [this](QString table, QString receiver, int status) {
        Add("SigSendChatMessage", {table, receiver, status});
    });
    connect(&hub, &DataSignal::SigSearchTalkerName, this, [this](QString table, QString data, int status) {
        Add("SigSearchTalkerName", {table, data, status});
    });
    connect(&hub, &DataSignal::SigSearchNickName, this, [this](QString table, QString data, int status) {
        Add("SigSearchNickName", {table, data, status});
    });
    connect(&hub, &DataSignal::SigSaveBlackName, this, [this](QString table, QString data, int status) {
        Add("SigSaveBlackName", {table, data, status});
    });
}

HubRecorder::~HubRecorder()
{
    // Takes the pointer back so that later code cannot emit through a hub that is gone.
    SetDataSignal(nullptr);
}

// Reached from the slots, so the thread noted is the one the signal was delivered on, not the one
// that emitted it.
void HubRecorder::Add(const QString& name, const QVariantList& args)
{
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(Event{name, args, OnGuiThread()});
}

// Hands out a copy made under the lock, so callers can walk it while further events are added.
std::vector<HubRecorder::Event> HubRecorder::Events() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

std::vector<HubRecorder::Event> HubRecorder::Named(const QString& name) const
{
    std::vector<Event> out;
    for (const Event& e : Events())
        if (e.name == name)
            out.push_back(e);
    return out;
}

// The count is a total since construction or the last Clear, not a number of new events: after one
// "SigDataUpdated" has been seen, waiting for the next takes a count of 2, or a Clear first.
bool HubRecorder::WaitFor(const QString& name, size_t count, int timeoutMs)
{
    return PumpUntil([&] { return Named(name).size() >= count; }, timeoutMs);
}

void HubRecorder::Clear()
{
    // Delivers what is already queued so that it is wiped too, instead of turning up after the
    // clear. It must come before the lock, because the slots run here call Add, which takes the
    // same non-recursive mutex.
    QCoreApplication::processEvents();
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
}

TargetRecorder::TargetRecorder()
{
    using namespace DispatchTargets;
    // Builds one hook per panel. The inner lambda holds the name by value because it outlives this
    // call, and it records only the pointer's value, never reading what it points to.
    auto pointerHook = [this](const char* name) {
        return [this, name](const void* p) {
            Call call;
            call.target = name;
            call.pointer = p;
            Post(call);
        };
    };
    OrdersPanel().Install(pointerHook("orders"));
    OrderErrorsPanel().Install(pointerHook("orderErrors"));
    DealsPanel().Install(pointerHook("deals"));
    FundsPanel().Install(pointerHook("funds"));
    PositionsPanel().Install(pointerHook("positions"));
    DeskHedgePanel().Install(pointerHook("deskHedge"));
    RiskMonitorPanel().Install(pointerHook("riskMonitor"));
    MainWindowDisconnect().Install([this] {
        Call call;
        call.target = "disconnect";
        Post(call);
    });
    auto infoHook = [this](const char* name) {
        return [this, name](const ZebOTCRspInfo& info) {
            Call call;
            call.target = name;
            // Stored in the call during the hook, since the reference need not last until the
            // queued hop has run.
            call.info = info;
            Post(call);
        };
    };
    LoginResult().Install(infoHook("login"));
    ChangePasswordResult().Install(infoHook("changePassword"));
    RegisterResult().Install(infoHook("register"));
    VerificationCodeResult().Install([this](bool ok) {
        Call call;
        call.target = "sms";
        call.flag = ok;
        Post(call);
    });
}

// Each hook installed by the constructor captures this recorder, so each needs its Clear here; a
// target added above must be added to this list as well.
TargetRecorder::~TargetRecorder()
{
    using namespace DispatchTargets;
    OrdersPanel().Clear();
    OrderErrorsPanel().Clear();
    DealsPanel().Clear();
    FundsPanel().Clear();
    PositionsPanel().Clear();
    DeskHedgePanel().Clear();
    RiskMonitorPanel().Clear();
    MainWindowDisconnect().Clear();
    LoginResult().Clear();
    ChangePasswordResult().Clear();
    RegisterResult().Clear();
    VerificationCodeResult().Clear();
}

// Notes the thread twice: here for the caller, and again in the queued lambda for the delivery.
// The lambda owns its copy of the call and is mutable so that it can fill in the second flag. Even
// a call made on the GUI thread is queued, so it shows up in Calls only after the event loop has
// run.
void TargetRecorder::Post(Call call)
{
    call.calledOnGuiThread = OnGuiThread();
    // As a window's forwarder does: a queued hop to the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, call]() mutable {
            call.onGuiThread = OnGuiThread();
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
        },
        Qt::QueuedConnection);
}

std::vector<TargetRecorder::Call> TargetRecorder::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

std::vector<TargetRecorder::Call> TargetRecorder::Of(const QString& target) const
{
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.target == target)
            out.push_back(c);
    return out;
}

// As in HubRecorder, the count includes calls recorded earlier, and more calls than asked for also
// satisfy it.
bool TargetRecorder::WaitFor(const QString& target, size_t count, int timeoutMs)
{
    return PumpUntil([&] { return Of(target).size() >= count; }, timeoutMs);
}

void TargetRecorder::Clear()
{
    // Pumped before locking for the same two reasons as in HubRecorder::Clear; here it is the
    // lambda queued by Post that takes the mutex.
    QCoreApplication::processEvents();
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
}

// Counts the order whether or not it answers. With answers on, out points at the fake's own entry,
// the same one each time; otherwise out is null and the result false, so the two always agree.
bool FakeHedgeManager::OnOrder(const Order&, AccountInstrumentHedge*& out)
{
    ++orders;
    out = answers.load() ? &entry : nullptr;
    return out != nullptr;
}

bool FakeHedgeManager::OnTrade(const Trade&, AccountInstrumentHedge*& out)
{
    ++trades;
    out = answers.load() ? &entry : nullptr;
    return out != nullptr;
}

// Appends to the caller's list without emptying it, and leaves it untouched when answers are off.
void FakeHedgeManager::OnTick(const Tick&, int, std::vector<AccountInstrumentHedge*>& changed)
{
    ++ticks;
    if (answers.load())
        changed.push_back(&entry);
}

void FakeHedgeManager::OnAccountsReplaced(std::vector<AccountInstrumentHedge*>& changed)
{
    ++accountsReplaced;
    if (answers.load())
        changed.push_back(&entry);
}

void FakeAlgoTrader::OnOrder(const Order&)
{
    ++orders;
}

void FakeAlgoTrader::OnTrade(const Trade&)
{
    ++trades;
}

// Both hedge places are filled with separate fakes, so a test can tell from the counts which of
// them a record reached.
ScopedEngines::ScopedEngines()
{
    DispatchTargets::SetHedgeManager(DispatchTargets::DeskHedge, &desk);
    DispatchTargets::SetHedgeManager(DispatchTargets::RiskHedge, &risk);
    DispatchTargets::SetAlgoTrader(&algo);
}

// The places hold plain pointers to these fakes, so they are emptied before the fakes go.
ScopedEngines::~ScopedEngines()
{
    DispatchTargets::SetHedgeManager(DispatchTargets::DeskHedge, nullptr);
    DispatchTargets::SetHedgeManager(DispatchTargets::RiskHedge, nullptr);
    DispatchTargets::SetAlgoTrader(nullptr);
}

// Any failed step leaves its text in failure and returns before Start, so ready is set only for an
// environment whose application was started. Check ok() before using the application.
ClientEnv::ClientEnv(const ClientOptions& options)
{
    NetTest::Log::Ensure();
    db.reset(new TestDb::Scratch(options.backend));
    if (!db->ok()) {
        failure = db->error();
        return;
    }
    if (!options.fixtures.isEmpty()) {
        const QString connection = QStringLiteral("client_env_fixture");
        {
            // The handle lives in a scope of its own: Qt wants no QSqlDatabase copy left when
            // removeDatabase is called for its connection.
            QSqlDatabase fixtureDb = db->Open(connection);
            for (const QString& fixture : options.fixtures) {
                QString error;
                // The first script that fails ends the loop, but the connection is still closed
                // and removed before the constructor gives up.
                if (!TestDb::RunScript(fixtureDb, QStringLiteral(VELK_TEST_DATA_DIR "/") + fixture, &error)) {
                    failure = fixture + ": " + error;
                    break;
                }
            }
            fixtureDb.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (!failure.isEmpty())
            return;
    }

    QByteArray config = "[global]\napp_pos=1\n\n[database_client]\n";
    if (options.backend == TestDb::Backend::SQLite) {
        // The scratch name serves as the file for SQLite and as the database on the server for
        // MariaDB.
        config += "db_type=QSQLITE\ndb_file=" + db->name().toUtf8() + "\n";
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        config += "db_type=QMYSQL\nserver=" + p.host.toUtf8() + "\nport=" + QByteArray::number(p.port) +
                  "\ndatabase=" + db->name().toUtf8() + "\nuser=" + p.user.toUtf8() + "\npasswd=\"" +
                  p.password.toUtf8() + "\"\n";
    }
    config += "\n[OTC_KR]\nserver=127.0.0.1\n";
    // A port of 0 writes no key at all rather than "port=0"; sms_port below follows the same rule.
    if (options.port)
        config += "port=" + QByteArray::number(options.port) + "\n";
    config += "sms_server=127.0.0.1\n";
    if (options.smsPort)
        config += "sms_port=" + QByteArray::number(options.smsPort) + "\n";
    {
        // The block closes the file, and so flushes it, before Start has it read.
        QFile file(root.filePath("config.ini"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
            failure = "cannot write config.ini";
            return;
        }
    }
    Start();
    ready = true;
}

void ClientEnv::Start()
{
    // The application reads config.ini of the working directory.
    const QString saved = QDir::currentPath();
    // The working directory belongs to the whole process, so it is changed only for construction
    // and Init and then put back. Relative paths the application opens later resolve against the
    // restored directory.
    QDir::setCurrent(root.path());
    app.reset(new ApplicationOTC_Client);
    app->Init();
    QDir::setCurrent(saved);
}

// Starts again on the same database and config.ini, as after a program restart. The old
// application is destroyed first, because the reset in Start would build the new one while the old
// still lived. The handled trades do not go with the application object and are cleared
// separately, once the old client can no longer add to them.
void ClientEnv::Restart()
{
    app.reset();
    OTCClient::ClearHandledTrades();
    Start();
}

// The application goes first, while its database and directory still exist; clearing the handled
// trades keeps them from reaching the next environment.
ClientEnv::~ClientEnv()
{
    app.reset();
    OTCClient::ClearHandledTrades();
}

// Needs a started application: app is null if the constructor gave up early.
bool ClientEnv::WaitConnected(int timeoutMs)
{
    return NetTest::WaitUntil([&] { return app->IsConnected(); }, timeoutMs);
}

// The desk server must be up first, because its port is written into config.ini when the
// environment is built.
void DeskClientTest::SetUp()
{
    ASSERT_TRUE(desk.ok());
    ClientOptions options;
    options.port = desk.Server().Port();
    env.reset(new ClientEnv(options));
    ASSERT_TRUE(env->ok()) << env->error().toStdString();
}

// Waits for both ends: the client reporting its connection does not yet mean the server has
// received anything. A failed ASSERT leaves only this helper, so a caller that must stop has to
// check HasFatalFailure.
void DeskClientTest::ConnectVerification()
{
    env->App().ConnectServer(OTCClient::VerificationMode);
    ASSERT_TRUE(env->WaitConnected());
    ASSERT_TRUE(desk.Server().WaitForReceived(3, 1, kWaitMs));
}

// Binding with port 0 lets the kernel pick a free one, and getsockname reads it back in network
// byte order: bytes 0x1F 0x90 become 8080 through ntohs. If either call fails the result is 0,
// which ClientOptions takes as no port given.
uint16_t ClosedPort()
{
    // Bound and closed again, never listened on: a connect there is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

LoginRequest MakeLoginRequest(const char* user, const char* password)
{
    LoginRequest request;
    SetRecordText(request.UserName, QByteArray(user));
    // The record carries the hex digest of the password, 32 characters, and not the password
    // itself.
    SetRecordText(request.PasswordMd5, Md5Hex(QByteArray(password))->toLatin1());
    SetRecordText(request.IpAddress, QByteArray("127.0.0.1"));
    SetRecordText(request.MacAddress, QByteArray("00-00-00-00-00-00"));
    return request;
}

} // namespace ClientTest
