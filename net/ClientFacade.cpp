/*
 * Free functions let callers reach the application object without holding it: each call looks the
 * object up again and forwards to it. While no object exists, getters return null or an empty
 * value and senders silently do nothing. Orders take a different path, since submit, cancel and
 * replace act on the local simulated exchange first, and only cancels are passed on to the server
 * from here.
 */
#include "net/ClientFacade.h"

#include "net/ApplicationOTC_Client.h"
#include "stores/SimulatedExchange.h"

#include <QJsonObject>

namespace {

ApplicationOTC_Client* App()
{
    // Not cached, because Current() is null before construction and can change when an object is
    // created or destroyed.
    return ApplicationOTC_Client::Current();
}

} // namespace

GUIPriceUpdator* GetPriceUpdator()
{
    ApplicationOTC_Client* app = App();
    return app ? app->GetPriceUpdator() : nullptr;
}

QString CurrentUserName()
{
    ApplicationOTC_Client* app = App();
    return app ? app->GetUserName() : QString();
}

AccountUserLogin CurrentUserInfo()
{
    ApplicationOTC_Client* app = App();
    return app ? app->GetUserInfo() : AccountUserLogin();
}

void SetStartupAllowed(int allowed)
{
    if (ApplicationOTC_Client* app = App())
        app->SetStartupAllowed(allowed);
}

void EnsureConnected()
{
    ApplicationOTC_Client* app = App();
    // Login() takes no request here, so it relies on the one an earlier Login(request) stored.
    if (app && !app->IsConnected())
        app->Login();
}

void Login(const LoginRequest& request)
{
    if (ApplicationOTC_Client* app = App()) {
        // Stored before the link starts, because the link's I/O thread reads the request while
        // connecting.
        app->SetLoginRequest(request);
        app->Login();
    }
}

void RegisterUser(const RegisterRequest& request)
{
    if (ApplicationOTC_Client* app = App())
        app->RegisterUser(request);
}

void CheckVersion()
{
    if (ApplicationOTC_Client* app = App())
        app->CheckVersion();
}

bool CheckDownloadLimit(QString& message)
{
    ApplicationOTC_Client* app = App();
    if (!app) {
        message = QStringLiteral("请先登录!");
        return false;
    }
    return app->CheckDownloadLimit(message);
}

void SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object, bool counted)
{
    if (ApplicationOTC_Client* app = App())
        app->SendJson(type, subtype, object, counted);
}

void SendJsonFragmented(uint8_t type, uint8_t subtype, const QJsonObject& object)
{
    if (ApplicationOTC_Client* app = App())
        app->SendJsonFragmented(type, subtype, object);
}

void RequestUserInfo()
{
    if (ApplicationOTC_Client* app = App())
        app->RequestUserInfo();
}

void RequestBlackList()
{
    if (ApplicationOTC_Client* app = App())
        app->RequestBlackList();
}

void SetUserInfoFromReply(const QJsonObject& reply)
{
    if (ApplicationOTC_Client* app = App())
        app->SetUserInfoFromReply(reply);
}

void SetBlackListFromReply(const QJsonObject& reply)
{
    if (ApplicationOTC_Client* app = App())
        app->SetBlackListFromReply(reply);
}

void RegisterPriceInstrument(int64_t instrument)
{
    if (ApplicationOTC_Client* app = App())
        app->RegisterPriceInstrument(instrument);
}

void SubmitOrder(Order& order)
{
    // Works without an application object; nothing is sent to the server here.
    MockSubmitOrder(order);
}

void CancelOrder(int64_t orderId)
{
    // Orders of the local book never reach the server's book: the cancel
    // takes effect here, and the server still hears of it.
    MockCancelOrder(orderId);
    if (ApplicationOTC_Client* app = App())
        app->CancelOrder(orderId);
}

QString ReplaceOrder(int64_t originalId, Order& fresh)
{
    const QString refused = MockReplaceOrder(originalId, fresh);
    // An empty text means the local book accepted the replacement. Only then is the original
    // cancelled at the server; after a refusal, no cancel is sent and the caller gets the reason.
    if (refused.isEmpty())
        if (ApplicationOTC_Client* app = App())
            app->CancelOrder(originalId);
    return refused;
}

void SupplyOrder(int64_t orderId)
{
    if (ApplicationOTC_Client* app = App())
        app->SupplyOrder(orderId);
}
