#pragma once

#include "app/Facade.h"
#include "app/records/AccountUserLogin.h"

#include <QString>

#include <cstdint>

class GUIPriceUpdator;
class QJsonObject;
struct LoginRequest;
struct Order;
struct RegisterRequest;

// The free functions through which windows, stores and message handlers reach
// the application object (ApplicationOTC_Client::Current()): the server links,
// the logged-in user and the price updater. Each forwards and holds no logic;
// before the application object exists they do nothing and answer empty
// values. GetDatabase, GetCalendar and SubscribeTick come from app/Facade.h.

GUIPriceUpdator* GetPriceUpdator();
QString CurrentUserName();
// A copy of the logged-in user's record (the network thread rewrites it).
AccountUserLogin CurrentUserInfo();
void SetStartupAllowed(int allowed);

// Logs in again when the main link is down; nothing when it is up.
void EnsureConnected();
void Login(const LoginRequest& request);
void RegisterUser(const RegisterRequest& request);
void CheckVersion();
bool CheckDownloadLimit(QString& message);

void SendJson(uint8_t type, uint8_t subtype, const QJsonObject& object, bool counted);
void SendJsonFragmented(uint8_t type, uint8_t subtype, const QJsonObject& object);
void RequestUserInfo();
void RequestBlackList();
void SetUserInfoFromReply(const QJsonObject& reply);
void SetBlackListFromReply(const QJsonObject& reply);

void RegisterPriceInstrument(int64_t instrument);
// New orders never go to the server: the simulated exchange accepts them
// (id, time and status are set in place). Cancellations and supply orders do.
void SubmitOrder(Order& order);
// A working order of the local book is cancelled there at once; the cancel
// request goes to the server as well.
void CancelOrder(int64_t orderId);
// A new order in place of a working one (改价补单, 平变开, 立刻补单): the
// local book takes the original off and the new one on in one step, the new
// one checked as the book checks any order, against the lines as the
// original's cancel leaves them. Refused: the original stays working,
// nothing is sent, and the reason is returned. Taken: empty, and the cancel
// request goes to the server.
QString ReplaceOrder(int64_t originalId, Order& fresh);
void SupplyOrder(int64_t orderId);
