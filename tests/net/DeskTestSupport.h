#pragma once

#include "NetTestSupport.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "tools/desk_server/DeskServer.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

class QSqlDatabase;

namespace NetTest {

// A desk server on a fresh data file in a temporary directory.
class DeskFixture
{
public:
    // prepare runs on the data file before the server opens it (the demo data
    // is already in), to add rows.
    explicit DeskFixture(const std::function<void(QSqlDatabase& db)>& prepare = {});
    // With options of the test's own (the data file is the fixture's).
    explicit DeskFixture(DeskServerOptions options, const std::function<void(QSqlDatabase& db)>& prepare = {});
    ~DeskFixture();

    bool ok() const { return started; }
    DeskServer& Server() { return *server; }
    QString DataFile() const { return dir.filePath("desk.db"); }
    // A new client, connected.
    std::unique_ptr<RecordingClient> Connect();
    // A new client, connected and logged in (null when either fails).
    std::unique_ptr<RecordingClient> ConnectAs(const char* user, const char* password);

private:
    QTemporaryDir dir;
    std::unique_ptr<DeskServer> server;
    bool started = false;
};

bool SendJson(RecordingClient& client, uint8_t type, uint8_t subtype, const QJsonObject& object);
// The next JSON reply of that kind after the first `skip` ones.
bool WaitJson(RecordingClient& client, uint8_t type, uint8_t subtype, size_t skip, QJsonObject* reply);
// The 0/4 login request of a user (the change form: IpAddress "change").
QByteArray LoginPayload(const char* user, const char* password, bool changeForm = false);
// Logs in and waits for the 0/5 reply.
bool Login(RecordingClient& client, const char* user, const char* password, ZebOTCRspInfo* reply,
           bool changeForm = false);
// Asks for a table the way the start dialog does; the joined 15/7 reply.
bool RequestTable(RecordingClient& client, const QString& table, const QString& sql, QJsonObject* reply);
// The client's synchronisation statement (oldest changes first).
QString SyncSql(const QString& table, const QString& since, int limit = 2000);
QString UserInfoSql(const QString& user);
// A fill of the workstation's own exchange as a counter record (today, its
// order numbered as the fill).
Trade LocalFill(int32_t tradeNo, int32_t account, INSTRUMENT instrument, uint8_t direction, uint8_t offset,
                double price, int32_t quantity);

} // namespace NetTest
