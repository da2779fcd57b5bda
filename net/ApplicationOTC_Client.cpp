#include "net/ApplicationOTC_Client.h"

#include "app/AppSettings.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "net/DayCloseFetch.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "net/WorkstationId.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/FeeMarginStore.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/MarkSaving.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/DeskDay.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickStore.h"

#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

namespace {

std::atomic<ApplicationOTC_Client*> current{nullptr};

std::mutex instanceMutex;
std::unique_ptr<ApplicationOTC_Client> instance;

const char* const kNotConnected = "Server is NOT connected.";

// A day's download allowance the server may grant; anything outside is its error.
constexpr int kMinDownloadLimit = 0;
constexpr int kMaxDownloadLimit = 1000000;

} // namespace

ApplicationOTC_Client* ApplicationOTC_Client::Instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance) {
        // An embedding that never calls ReleaseInstance: the object goes at
        // exit before the statics that were there when it was made, not at
        // the place of `instance` in the order of static destruction.
        static const bool releasedAtExit = std::atexit(&ApplicationOTC_Client::ReleaseInstance) == 0;
        (void)releasedAtExit;
        instance.reset(new ApplicationOTC_Client);
    }
    return instance.get();
}

void ApplicationOTC_Client::ReleaseInstance()
{
    std::unique_ptr<ApplicationOTC_Client> released;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        released = std::move(instance);
    }
}

ApplicationOTC_Client* ApplicationOTC_Client::Current()
{
    return current.load();
}

struct ApplicationOTC_Client::QueuedFill
{
    Trade part;
    QString user;
    int32_t day = 0;
    bool sent = false;
};

ApplicationOTC_Client::ApplicationOTC_Client()
{
    current.store(this);
    InstallTickSubscriber([](int64_t instrument) {
        ApplicationOTC_Client* app = Current();
        return app ? app->Subscribe(instrument) : 0;
    });
    // Local orders and fills go the way the server's pushes go; the funds and
    // positions they change are the store's own records, so only the windows
    // are told (writing them back would undo another thread's delta).
    ExchangeHandlers handlers;
    handlers.order = &OTCClient::HandleOrder;
    handlers.trade = &OTCClient::HandleTrade;
    handlers.orderError = &OTCClient::HandleOrderError;
    handlers.fund = [](Fund* fund) { DispatchTargets::FundsPanel().Call(fund); };
    handlers.position = &OTCClient::HandlePositionChanged;
    handlers.filled = [](const Trade& trade, int32_t closed) {
        if (ApplicationOTC_Client* app = Current())
            app->ReportLocalFill(trade, closed);
    };
    InstallExchangeHandlers(std::move(handlers));
}

ApplicationOTC_Client::~ApplicationOTC_Client()
{
    // The links' threads end first: a handler still running may use this object.
    if (OTCClient* link = smsLink.load())
        link->Shutdown();
    if (OTCClient* link = mainLink.load())
        link->Shutdown();
    // The last marks stay with the lines for the next start.
    if (current.load() == this)
        SaveLinesAtExit();

    ApplicationOTC_Client* self = this;
    if (current.compare_exchange_strong(self, nullptr)) {
        DayCloseFetch::Instance().Stop();
        InstallTickSubscriber(nullptr);
        ResetExchangeHandlers();
    }

    // Nothing global may point into what this object owns once it is gone.
    if (!calendars.empty() && GetCalendar() == calendars.back().get())
        InstallCalendar(nullptr);
    if (!secuManagers.empty() && GetSecuInfoManager() == secuManagers.back().get())
        InstallSecuInfoManager(nullptr);
    if (!tickStores.empty() && TickStore::Instance() == tickStores.back().get())
        TickStore::SetInstance(nullptr);
    if (prevDayStore && PrevDayQuoteStore::Instance() == prevDayStore.get())
        PrevDayQuoteStore::SetInstance(nullptr);
    mainLink.store(nullptr);
    smsLink.store(nullptr);
    priceUpdator.store(nullptr);
}

int ApplicationOTC_Client::Init()
{
    LoadSettings();
    if (!AccountManager::Instance())
        ownAccounts.reset(new AccountManager(GetUserName(), false));
    accounts = AccountManager::Instance();
    if (!ownOrders)
        ownOrders.reset(new OrderStore);
    orders = ownOrders.get();
    InitDatabase();
    return 1;
}

int ApplicationOTC_Client::InitAfterLogin()
{
    InitCalendar();
    InitMarketData();
    for (const std::function<void()>& hook : LoginHooks())
        hook();

    // The store of the login before is freed once its last reader lets go.
    auto prevDay = std::make_shared<PrevDayQuoteStore>();
    prevDay->Load();
    PrevDayQuoteStore::Install(prevDay);
    PrevDayQuoteStore::TakeUpDesksDay(prevDay.get());
    prevDayStore = std::move(prevDay);

    if (!FeeMarginStore::Instance()) {
        feeMargins.reset(new FeeMarginStore);
        feeMargins->Load();
    }
    InitStructures();

    if (accounts) {
        if (linesUser.isEmpty())
            linesUser = accounts->UserName();
        accounts->SetUserName(GetUserName());
        // The ids and records read here are read again with the lines while
        // they are owed.
        if (!accounts->LoadAccounts())
            NoteLinesOwed();
        else
            ReloadAccountLines();
    }
    return 0;
}

void ApplicationOTC_Client::NoteLinesOwed()
{
    const QString user = GetUserName();
    // What is held is another user's (a change of user): the new user sees
    // none of it while his own cannot be read.
    const bool another = linesUser != user;
    if (another && accounts) {
        accounts->DropUserAccounts();
        OTCClient::HandleAccountsReplaced();
    }
    linesUser = user;
    if (!linesOwed || another) {
        LOG_ERROR("The accounts, funds and positions of %s could not be read: the desk %s and reads them again "
                  "in %d s",
                  user.toUtf8().constData(), another ? "holds none of the user before's" : "keeps what it holds",
                  kLinesRetrySeconds);
        const QString text = QStringLiteral("%1的账户、资金与持仓读取失败，稍后重试").arg(user);
        SysInfo info(SIS_PS, 5 /* 系统 */, ToLocal8(text).constData());
        info.Level = SIL_Warning;
        SysInfo::Post(info);
    }
    linesOwed = true;
    if (!linesRetry) {
        linesRetry.reset(new QTimer);
        linesRetry->setInterval(kLinesRetrySeconds * 1000);
        QObject::connect(linesRetry.get(), &QTimer::timeout, [this] { RetryOwedLines(); });
    }
    if (!linesRetry->isActive())
        linesRetry->start();
}

bool ApplicationOTC_Client::RetryOwedLines()
{
    if (!linesOwed)
        return true;
    if (!accounts || !accounts->LoadAccounts())
        return false;
    return ReloadAccountLines();
}

bool ApplicationOTC_Client::ReloadAccountLines()
{
    if (!accounts)
        return true;
    // Unread ids would read no account's lines and replace every line held
    // with none; a failed read of the lines replaces nothing. Either way the
    // day is not restored or started on lines that were not read.
    if (!accounts->UserAccountIdsRead() || !accounts->LoadFundsAndPositions(0)) {
        NoteLinesOwed();
        return false;
    }
    linesUser = GetUserName();
    if (linesOwed) {
        linesOwed = false;
        linesRetry->stop();
        LOG_INFO("The accounts, funds and positions of %s are read.", GetUserName().toUtf8().constData());
    }
    // The local exchange's day so far (a restart on the same day) before
    // anyone reads the lines or the order store.
    RestoreSimulatedDay();
    // From here the desk's day is announced, not noticed by each part.
    DeskDay::Instance().Start();
    // The closes of each session's end are fetched while the desk runs.
    DayCloseFetch::Instance().Start();
    // A day that ended without every close here is asked for now, not at the next session's end.
    DayCloseFetch::Instance().AskForTheEndedDay();
    // The hedge lines of a second login point at the retired accounts until told.
    OTCClient::HandleAccountsReplaced();
    QueueDayFillsForCounter();
    // The views of a second login still show the old lines' records.
    std::vector<Fund*> funds;
    accounts->GetAllFunds(funds);
    for (Fund* fund : funds)
        DispatchTargets::FundsPanel().Call(fund);
    std::vector<Position1*> positions;
    accounts->GetAllPositions(positions);
    for (Position1* position : positions)
        DispatchTargets::PositionsPanel().Call(position);
    return true;
}

void ApplicationOTC_Client::InitCalendar()
{
    std::unique_ptr<Calendar> calendar(new Calendar(0));
    calendar->LoadFromDatabase(QStringLiteral("CAL_CNY"));
    InstallCalendar(calendar.get());
    calendars.push_back(std::move(calendar));
}

void ApplicationOTC_Client::InitMarketData()
{
    // Loaded before they are published: readers on other threads never see a
    // half-filled manager or store.
    std::unique_ptr<SecuInfoManager> manager(new SecuInfoManager);
    manager->Load();
    InstallSecuInfoManager(manager.get());

    std::vector<INSTRUMENT> ids;
    manager->CollectInstrumentIds(ids);
    secuManagers.push_back(std::move(manager));

    std::unique_ptr<TickStore> ticks(new TickStore);
    ticks->Init(ids);
    TickStore::SetInstance(ticks.get());
    tickStores.push_back(std::move(ticks));
}

void ApplicationOTC_Client::InitStructures()
{
    if (GetStructureDictionary())
        return;
    structures.reset(new StructureDictionary);
    structures->Load();
}

GUIPriceUpdator* ApplicationOTC_Client::CreatePriceUpdator()
{
    if (GUIPriceUpdator* existing = priceUpdator.load())
        return existing;
    TickServerRequests requests;
    requests.registerInstrument = [this](INSTRUMENT instrument) { RegisterPriceInstrument(instrument); };
    requests.subscribeTick = [this](INSTRUMENT instrument) { Subscribe(instrument); };
    ownUpdator.reset(new GUIPriceUpdator(std::move(requests)));
    priceUpdator.store(ownUpdator.get());
    return ownUpdator.get();
}

void ApplicationOTC_Client::StartTrading()
{
    if (tradingStarted)
        return;
    tradingStarted = true;
    LOG_INFO("Start trading...");
    HedgeInstrumentMap::Instance().Build();
    // The two hedge managers and the algorithmic trader register themselves
    // with DispatchTargets when their subsystems create them.
    for (const std::function<void()>& hook : StartTradingHooks())
        hook();
    AccountManager::SubscribePositionQuotes();
}

// Filled by the Register...Panels() functions before any login.
std::vector<std::function<void()>>& ApplicationOTC_Client::StartTradingHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

void ApplicationOTC_Client::AddStartTradingHook(std::function<void()> hook)
{
    StartTradingHooks().push_back(std::move(hook));
}

std::vector<std::function<void()>>& ApplicationOTC_Client::LoginHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

void ApplicationOTC_Client::AddLoginHook(std::function<void()> hook)
{
    LoginHooks().push_back(std::move(hook));
}

OTCClient* ApplicationOTC_Client::EnsureMainLink()
{
    std::lock_guard<std::mutex> lock(linkMutex);
    if (!mainOwner) {
        const AppSettings* s = GetSettings();
        const std::string host = s ? s->Server.toStdString() : std::string();
        const uint16_t port = s ? static_cast<uint16_t>(s->Port) : 0;
        mainOwner.reset(new OTCClient(host, port));
        mainLink.store(mainOwner.get());
    }
    return mainOwner.get();
}

OTCClient* ApplicationOTC_Client::EnsureSmsLink()
{
    std::lock_guard<std::mutex> lock(linkMutex);
    if (!smsOwner) {
        const AppSettings* s = GetSettings();
        const std::string host = s ? s->SmsServer.toStdString() : std::string();
        const uint16_t port = s ? static_cast<uint16_t>(s->SmsPort) : 0;
        smsOwner.reset(new OTCClient(host, port));
        smsLink.store(smsOwner.get());
    }
    return smsOwner.get();
}

void ApplicationOTC_Client::ConnectServer(int mode)
{
    OTCClient* link = EnsureMainLink();
    if (link->IsConnected())
        return;
    link->SetMode(mode);
    link->Connect();
}

void ApplicationOTC_Client::Login()
{
    OTCClient* link = MainLink();
    if (!link || !link->IsConnected()) {
        // The link sends the stored request itself once it is up.
        ConnectServer(OTCClient::LoginMode);
        return;
    }
    LOG_INFO("Try use ip:%s", link->LocalAddressText().c_str());
    LoginRequest request;
    GetLoginRequest(request);
    link->SendLogin(request);
}

void ApplicationOTC_Client::RegisterUser(const RegisterRequest& request)
{
    OTCClient* link = MainLink();
    if (!link || !link->IsConnected()) {
        // The link sends it once it is up: one click registers.
        {
            std::lock_guard<std::mutex> lock(requestMutex);
            registerRequest = request;
            registerWaiting = true;
        }
        ConnectServer(OTCClient::RegisterMode);
        return;
    }
    LOG_INFO("Try use ip:%s", link->LocalAddressText().c_str());
    link->SendRegister(request);
}

void ApplicationOTC_Client::CheckVersion()
{
    ConnectServer(OTCClient::VersionCheckMode);
}

void ApplicationOTC_Client::ChangePassword(const LoginRequest& request)
{
    SetUserName(QString::fromUtf8(RecordText(request.UserName)));
    OTCClient* link = MainLink();
    if (!link) {
        LOG_ERROR(kNotConnected);
        return;
    }
    link->SendLogin(request);
}

void ApplicationOTC_Client::ConnectSmsServer()
{
    OTCClient* link = EnsureSmsLink();
    if (link->IsConnected())
        return;
    link->SetMode(OTCClient::VerificationMode);
    link->Connect();
}

bool ApplicationOTC_Client::RequestVerificationCode(const QString& phone)
{
    if (!SmsLink())
        ConnectSmsServer();
    // Sent at once: a link that is not up yet refuses it.
    return SmsLink()->SendVerificationCodeRequest(phone);
}

bool ApplicationOTC_Client::IsConnected() const
{
    OTCClient* link = MainLink();
    return link && link->IsConnected();
}

QString ApplicationOTC_Client::GetServerAddressText() const
{
    OTCClient* link = MainLink();
    return link ? QString::fromStdString(link->RemoteAddressText()) : QString();
}

void ApplicationOTC_Client::SetLoginRequest(const LoginRequest& request)
{
    LoginRequest stored = request;
    // A login names this workstation by its own id: the counter books a fill
    // once whatever adapter the login came through. The change form keeps its
    // processor field as it is.
    if (RecordText(request.IpAddress) != "change" && !SetLoginWorkstationId(stored, WorkstationId()))
        LOG_WARN("The login carries no workstation id: its processor field has no room");
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        loginRequest = stored;
    }
    SetUserName(QString::fromUtf8(RecordText(request.UserName)));
}

void ApplicationOTC_Client::GetLoginRequest(LoginRequest& out) const
{
    std::lock_guard<std::mutex> lock(requestMutex);
    out = loginRequest;
}

bool ApplicationOTC_Client::TakeRegisterRequest(RegisterRequest& out)
{
    std::lock_guard<std::mutex> lock(requestMutex);
    if (!registerWaiting)
        return false;
    registerWaiting = false;
    out = registerRequest;
    return true;
}

AccountUserLogin ApplicationOTC_Client::GetUserInfo() const
{
    std::lock_guard<std::mutex> lock(userMutex);
    return user;
}

bool ApplicationOTC_Client::SendOnMain(uint8_t type, uint8_t subtype, const void* data, int length)
{
    OTCClient* link = MainLink();
    return link && link->Send(type, subtype, data, length);
}

void ApplicationOTC_Client::SendOrderRequest(uint8_t subtype, int64_t orderId, const char* flags)
{
    Order request;
    request.SourceOrderId = orderId;
    request.CancelFlag = flags[0];
    request.SkipHedgeFlag = flags[1];
    request.SpareFlag = flags[2];
    SendOnMain(6, subtype, &request, sizeof request);
}

void ApplicationOTC_Client::CancelOrder(int64_t orderId)
{
    SendOrderRequest(0, orderId, "100");
}

void ApplicationOTC_Client::SupplyOrder(int64_t orderId)
{
    SendOrderRequest(1, orderId, "000");
}

void ApplicationOTC_Client::QueryCounterAccount(int32_t account)
{
    SendOnMain(8, 2, &account, sizeof account);
}

void ApplicationOTC_Client::SendFund(const Fund& fund)
{
    SendOnMain(8, 3, &fund, sizeof fund);
}

void ApplicationOTC_Client::SendPosition(const Position1& position)
{
    SendOnMain(8, 4, &position, sizeof position);
}

void ApplicationOTC_Client::QueryCounterFunds(int32_t account, uint8_t kind)
{
    CounterQuery query;
    query.Account = account;
    query.Kind = kind;
    SendOnMain(9, 0, &query, sizeof query);
}

void ApplicationOTC_Client::QueryCounterPositions(int32_t account, uint8_t kind)
{
    CounterQuery query;
    query.Account = account;
    query.Kind = kind;
    SendOnMain(9, 1, &query, sizeof query);
}

void ApplicationOTC_Client::QueryCounterOrders(int32_t account)
{
    SendOnMain(9, 2, &account, sizeof account);
}

void ApplicationOTC_Client::QueryCounterDeals(int32_t account)
{
    SendOnMain(9, 3, &account, sizeof account);
}

namespace {

// What the counter is sent of a fill: a close-first fill as the exchange split
// it, its closing part (平) and its opening part (开) under the fill's number,
// each marked as a part of a close-first fill (its closing part takes the
// earlier contracts first, as the exchange closed them); any other fill as it is.
std::vector<Trade> CounterRecordsOf(const Trade& trade, int32_t closed)
{
    if (trade.Offset != OF_CloseOldFirst || closed < 0)
        return {trade};
    Trade closing = trade;
    closing.SplitFrom = OF_CloseOldFirst;
    closing.Offset = OF_Close;
    closing.MatchedQuantity = std::min(closed, trade.MatchedQuantity);
    Trade opening = trade;
    opening.SplitFrom = OF_CloseOldFirst;
    opening.Offset = OF_Open;
    opening.MatchedQuantity = trade.MatchedQuantity - closing.MatchedQuantity;
    std::vector<Trade> parts;
    for (const Trade& part : {closing, opening})
        if (part.MatchedQuantity > 0)
            parts.push_back(part);
    return parts;
}

} // namespace

namespace {

// The user the main link's last accepted login was for, of the application
// object that logged in: fills go to the counter under that user.
struct LinkUser
{
    std::mutex mutex;
    const ApplicationOTC_Client* app = nullptr;
    QString user;
};

LinkUser& TheLinkUser()
{
    static LinkUser* const linkUser = new LinkUser;
    return *linkUser;
}

QString LinkUserOf(const ApplicationOTC_Client* app)
{
    LinkUser& linkUser = TheLinkUser();
    std::lock_guard<std::mutex> lock(linkUser.mutex);
    return linkUser.app == app ? linkUser.user : QString();
}

} // namespace

bool ApplicationOTC_Client::IsUserAccount(int32_t account) const
{
    if (!accounts)
        return false;
    const QString holder = accounts->UserName();
    const QString loggedIn = LinkUserOf(this);
    // The link may already speak for the next user while the store still
    // holds the accounts of the one before (it is reloaded after the login).
    return !holder.isEmpty() && holder == loggedIn && accounts->IsAccountLoaded(account);
}

namespace {

// A record of a fill as the counter knows it: its day, number and source,
// and which part of a split fill it is.
std::tuple<int32_t, uint64_t, int> CounterKey(const Trade& part)
{
    return std::make_tuple(part.TradeTime.GetDate(), FillKey(part), static_cast<int>(part.Offset));
}

} // namespace

void ApplicationOTC_Client::ReportLocalFill(const Trade& trade, int32_t closed)
{
    // The fill goes under the user who holds its account, whoever the link
    // speaks for now (it may already speak for the next user).
    const QString holder = accounts ? accounts->UserName() : QString();
    if (holder.isEmpty() || !accounts->IsAccountLoaded(trade.Account)) {
        LOG_WARN("Local fill %d of account %d is not sent to the counter: not an account of the user", trade.TradeNo,
                 trade.Account);
        return;
    }
    // Under the lock: a login that sends the waiting fills meanwhile either
    // finds this one queued or has made the link ready before it is sent.
    // Behind the fills that wait: the counter books them in the order made.
    // Each under the day its record is kept under (a night's is the next
    // trading day's), where the counter's answer goes.
    std::lock_guard<std::mutex> lock(waitingFillsMutex);
    for (const Trade& part : CounterRecordsOf(trade, closed)) {
        const auto key = CounterKey(part);
        const bool queued = std::any_of(waitingFills.begin(), waitingFills.end(),
                                        [&key](const QueuedFill& q) { return CounterKey(q.part) == key; });
        if (!queued && !answeredFills.count(key))
            waitingFills.push_back({part, holder, DayOfFillRecord(part), false});
    }
    SendWaitingUnlocked();
    for (const QueuedFill& queued : waitingFills)
        if (!queued.sent && FillKey(queued.part) == FillKey(trade)) {
            LOG_WARN("Local fill %d waits for the server link to be sent to the counter", trade.TradeNo);
            break;
        }
}

size_t ApplicationOTC_Client::SendWaitingUnlocked()
{
    OTCClient* link = MainLink();
    if (!link || !link->IsLoggedIn())
        return 0;
    const QString linkUser = LinkUserOf(this);
    size_t sent = 0;
    for (QueuedFill& queued : waitingFills) {
        // Another user's fill waits for his login.
        if (queued.sent || linkUser.isEmpty() || queued.user != linkUser)
            continue;
        if (!link->Send(10, 10, &queued.part, sizeof queued.part))
            break;
        queued.sent = true;
        ++sent;
    }
    return sent;
}

namespace {

bool InFillOrder(int32_t dayA, const Trade& a, int32_t dayB, const Trade& b)
{
    return std::make_pair(dayA, a.TradeNo) < std::make_pair(dayB, b.TradeNo);
}

} // namespace

void ApplicationOTC_Client::SendWaitingLocalFills()
{
    // From this login on, the fills go under its user.
    LoginRequest request;
    GetLoginRequest(request);
    {
        LinkUser& linkUser = TheLinkUser();
        std::lock_guard<std::mutex> lock(linkUser.mutex);
        linkUser.app = this;
        linkUser.user = QString::fromUtf8(RecordText(request.UserName));
    }
    std::lock_guard<std::mutex> lock(waitingFillsMutex);
    // What went on an earlier link and was not answered goes again, in the
    // order the fills were made: the link may have dropped before the
    // counter read it.
    for (QueuedFill& queued : waitingFills)
        queued.sent = false;
    std::stable_sort(waitingFills.begin(), waitingFills.end(), [](const QueuedFill& a, const QueuedFill& b) {
        return InFillOrder(a.day, a.part, b.day, b.part);
    });
    const size_t sent = SendWaitingUnlocked();
    if (sent > 0)
        LOG_INFO("%d waiting local fills sent to the counter", static_cast<int>(sent));
}

void ApplicationOTC_Client::QueueDayFillsForCounter()
{
    std::vector<CounterFill> kept;
    LoadDayFillsForCounter(kept);
    if (kept.empty())
        return;
    std::lock_guard<std::mutex> lock(waitingFillsMutex);
    std::set<std::tuple<int32_t, uint64_t, int>> queued;
    for (const QueuedFill& fill : waitingFills)
        queued.insert(CounterKey(fill.part));
    const QString holder = accounts ? accounts->UserName() : QString();
    // Every user's fills the counter has not answered wait, each for his own
    // login. A close-first fill goes in the parts the exchange split it into.
    for (const CounterFill& fill : kept) {
        // A fill kept by an earlier version names no user: the holder's, if
        // the account is his.
        const QString user = !fill.user.isEmpty() ? fill.user
                             : IsUserAccount(fill.trade.Account) ? holder
                                                                 : QString();
        if (user.isEmpty())
            continue;
        for (const Trade& part : CounterRecordsOf(fill.trade, fill.closed))
            if (!answeredFills.count(CounterKey(part)) && queued.insert(CounterKey(part)).second)
                waitingFills.push_back({part, user, fill.day, false});
    }
    // In the order they were made: a close-first fill closes what the fills
    // before it opened.
    std::stable_sort(waitingFills.begin(), waitingFills.end(), [](const QueuedFill& a, const QueuedFill& b) {
        return InFillOrder(a.day, a.part, b.day, b.part);
    });
    const size_t sent = SendWaitingUnlocked();
    if (sent > 0)
        LOG_INFO("%d waiting local fills sent to the counter", static_cast<int>(sent));
}

void ApplicationOTC_Client::LocalFillAnswered(const Trade& part, bool booked)
{
    const auto key = CounterKey(part);
    int32_t day = DayOfFillRecord(part);
    bool whole = true;
    {
        std::lock_guard<std::mutex> lock(waitingFillsMutex);
        answeredFills.insert(key);
        for (auto it = waitingFills.begin(); it != waitingFills.end();) {
            if (CounterKey(it->part) == key) {
                day = it->day;
                it = waitingFills.erase(it);
            } else {
                ++it;
            }
        }
        // The other part of a split fill still waits for its answer.
        for (const QueuedFill& queued : waitingFills)
            if (FillKey(queued.part) == FillKey(part) && queued.part.TradeTime.GetDate() == std::get<0>(key))
                whole = false;
    }
    if (booked)
        LOG_INFO("The counter holds local fill %d of account %d", part.TradeNo, part.Account);
    else
        LOG_WARN("The counter refused local fill %d of account %d: it is not sent again", part.TradeNo,
                 part.Account);
    if (whole)
        RecordCounterAnswered(day, part);
}

void ApplicationOTC_Client::RegisterPriceInstrument(int64_t instrument)
{
    SendOnMain(4, 3, &instrument, sizeof instrument);
}

int ApplicationOTC_Client::Subscribe(int64_t instrument)
{
    OTCClient* link = MainLink();
    return link ? link->Subscribe(instrument) : 0;
}

void ApplicationOTC_Client::SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object, bool counted)
{
    OTCClient* link = MainLink();
    if (!link) {
        LOG_ERROR(kNotConnected);
        return;
    }
    QJsonObject request = object;
    if (counted) {
        // Only CheckDownloadLimit refuses; a counted request is always sent.
        std::lock_guard<std::mutex> lock(userMutex);
        if (user.DownloadLimit > kMinDownloadLimit)
            --user.DownloadLimit;
    } else {
        request.insert(QStringLiteral("isNotCheckLimit"), true);
    }
    const QByteArray text = RequestPayload(request);
    link->Send(type, subtype, text.constData(), text.size());
}

void ApplicationOTC_Client::SendJsonFragmented(uint8_t type, uint8_t subtype, const QJsonObject& object)
{
    OTCClient* link = MainLink();
    if (!link) {
        LOG_ERROR(kNotConnected);
        return;
    }
    const QByteArray text = RequestPayload(object);
    link->SendFragmented(type, subtype, text.constData(), text.size());
}

void ApplicationOTC_Client::RequestUserInfo()
{
    QJsonObject inner;
    inner.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    // The name goes in as a quoted literal, its quotes doubled.
    inner.insert(QStringLiteral("sql"),
                 QStringLiteral("select UserID,UserName,NickName,TradingPermission,Role,State,created,Disabled,"
                                "operator,IsRejected,BlackList,WechatNO,Email,CardPic,VERSION,Expire,AccessList,"
                                "Remark from account_user_login where UserID=")
                     + SqlLiteral(GetUserName()));
    QJsonObject outer;
    outer.insert(QStringLiteral("sql"), inner);
    SendJson(15, 6, outer, false);
}

void ApplicationOTC_Client::RequestBlackList()
{
    QJsonObject request;
    request.insert(QStringLiteral("table"), QStringLiteral("account_user_login"));
    request.insert(QStringLiteral("user"), GetUserName());
    SendJson(16, 6, request, false);
}

void ApplicationOTC_Client::SetUserInfoFromReply(const QJsonObject& reply)
{
    QString data = ReplyText(reply, QStringLiteral("data"));
    data.remove(QLatin1Char('\''));
    const QStringList rows = data.split(QStringLiteral(";$$;"));
    if (rows.isEmpty() || rows.first().isEmpty())
        return;
    const QStringList f = rows.first().split(QLatin1Char(','));
    if (f.size() < 18) {
        // Fields would land in the wrong members: keep the record as it is.
        LOG_ERROR("User information with %d fields ignored (18 expected).", static_cast<int>(f.size()));
        return;
    }
    bool limitOk = false;
    const int limit = std::clamp(ReplyText(reply, QStringLiteral("downloadLimit")).trimmed().toInt(&limitOk),
                                 kMinDownloadLimit, kMaxDownloadLimit);

    std::lock_guard<std::mutex> lock(userMutex);
    user.UserID = f[0];
    user.UserName = f[1];
    user.NickName = f[2];
    user.TradingPermission = f[3];
    user.Role = f[4];
    user.State = f[5];
    user.created = f[6];
    user.Disabled = f[7];
    user.Operator = f[8];
    user.IsRejected = f[9];
    user.BlackList = f[10];
    user.WechatNO = f[11];
    user.Email = f[12];
    user.CardPic = f[13];
    user.VERSION = f[14];
    user.Expire = f[15];
    user.AccessList = f[16];
    user.Remark = f[17];
    // The allowance only goes down; a missing or garbled limit is no limit of 0.
    if (limitOk && limit < user.DownloadLimit)
        user.DownloadLimit = limit;
}

void ApplicationOTC_Client::SetBlackListFromReply(const QJsonObject& reply)
{
    const QString list = ReplyText(reply, QStringLiteral("data"));
    std::lock_guard<std::mutex> lock(userMutex);
    user.BlackList = list;
}

bool ApplicationOTC_Client::CheckDownloadLimit(QString& message)
{
    const QString name = GetUserName();
    int remaining = 0;
    {
        std::lock_guard<std::mutex> lock(userMutex);
        remaining = user.DownloadLimit;
    }
    LOG_INFO("User:%s, CheckDownloadLimit:%d", name.toUtf8().constData(), remaining);
    if (name.isEmpty()) {
        message = QStringLiteral("请先登录!");
        return false;
    }
    if (remaining <= 0) {
        message = QStringLiteral("达到今日下载上限!");
        return false;
    }
    if (!MainLink()) {
        message = QStringLiteral("请先连接服务器!");
        return false;
    }
    return true;
}
