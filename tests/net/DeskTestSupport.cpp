/*
 * Runs a desk server on a data file of its own and talks to it over a real client link. Requests
 * leave through the client's send queue. Replies are found in the client's record of received
 * messages by type and subtype, so the helpers tell a new reply from an old one by its position
 * among those of its kind. Table replies take another path: they come in fragments that the client
 * joins. The remaining functions build statements and records for tests to send or compare.
 */
#include "DeskTestSupport.h"

#include "app/ServerTableSync.h"
#include "foundation/PackedDateTime.h"

#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"
#include "tools/desk_server/DeskDatabase.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSqlDatabase>

#include <cstring>

namespace NetTest {

DeskFixture::DeskFixture(const std::function<void(QSqlDatabase&)>& prepare) : DeskFixture(DeskServerOptions(), prepare)
{
}

// The data is prepared first and the server starts last, so the server opens a file that already
// holds the added rows. A failed start shows only in ok().
DeskFixture::DeskFixture(DeskServerOptions options, const std::function<void(QSqlDatabase&)>& prepare)
{
    // The inner block ends the QSqlDatabase handle before removeDatabase, because Qt wants no
    // handle of a connection left when it is removed.
    if (prepare) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "desk_fixture_prepare");
            db.setDatabaseName(DataFile());
            if (db.open() && DeskDatabase::CreateDemoData(db, nullptr))
                prepare(db);
            db.close();
        }
        QSqlDatabase::removeDatabase("desk_fixture_prepare");
    }
    // Replaces any file named in the caller's options, so the server and prepare work on the same
    // file.
    options.databaseFile = DataFile();
    server.reset(new DeskServer(options));
    started = server->Start();
}

DeskFixture::~DeskFixture()
{
    // The server member is declared after the temporary directory and so is destroyed before it;
    // the data file outlives its user.
    server->Stop();
}

std::unique_ptr<RecordingClient> DeskFixture::Connect()
{
    std::unique_ptr<RecordingClient> client(new RecordingClient("127.0.0.1", server->Port()));
    client->Connect();
    if (!WaitUntil([&] { return client->IsConnected(); }))
        return nullptr;
    return client;
}

std::unique_ptr<RecordingClient> DeskFixture::ConnectAs(const char* user, const char* password)
{
    std::unique_ptr<RecordingClient> client = Connect();
    ZebOTCRspInfo reply;
    if (!client || !Login(*client, user, password, &reply))
        return nullptr;
    return client;
}

bool SendJson(RecordingClient& client, uint8_t type, uint8_t subtype, const QJsonObject& object)
{
    const QByteArray payload = RequestPayload(object);
    return client.PushMessageInQueue(type, subtype, payload.size(), payload.constData());
}

bool WaitJson(RecordingClient& client, uint8_t type, uint8_t subtype, size_t skip, QJsonObject* reply)
{
    // With skip 1 the wait ends at the second reply of the kind, and index 1 is the one decoded.
    const bool ok = WaitUntil([&] { return client.OfKind(type, subtype).size() > skip; });
    if (ok && reply)
        *reply = PayloadObject(client.OfKind(type, subtype)[skip].payload);
    return ok;
}

QByteArray LoginPayload(const char* user, const char* password, bool changeForm)
{
    LoginRequest request;
    SetRecordText(request.UserName, QByteArray(user));
    // The password travels as the 32 hex characters of its MD5, not as the raw 16 bytes.
    SetRecordText(request.PasswordMd5, QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex());
    SetRecordText(request.IpAddress, changeForm ? QByteArray("change") : QByteArray("127.0.0.1"));
    SetRecordText(request.MacAddress, "00-00-00-00-00-00");
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof request);
}

bool Login(RecordingClient& client, const char* user, const char* password, ZebOTCRspInfo* reply, bool changeForm)
{
    const QByteArray request = LoginPayload(user, password, changeForm);
    // Counted before sending, so a fast reply still counts as new: with one old 0/5 message the
    // wait is for a second, read at index 1.
    const size_t before = client.OfKind(0, 5).size();
    if (!client.PushMessageInQueue(0, 4, request.size(), request.constData()))
        return false;
    if (!WaitUntil([&] { return client.OfKind(0, 5).size() > before; }))
        return false;
    const QByteArray payload = client.OfKind(0, 5)[before].payload;
    // The size must match exactly before the raw copy into the record. True from here on means
    // that a reply came; its content is left to the caller.
    if (payload.size() != sizeof(ZebOTCRspInfo))
        return false;
    std::memcpy(reply, payload.constData(), sizeof *reply);
    return true;
}

bool RequestTable(RecordingClient& client, const QString& table, const QString& sql, QJsonObject* reply)
{
    // The request nests the table name and the statement in an outer "sql" object:
    // {"sql":{"table":...,"sql":...}}.
    QJsonObject inner;
    inner.insert("table", table);
    inner.insert("sql", sql);
    QJsonObject request;
    request.insert("sql", inner);
    if (!SendJson(client, 15, 6, request))
        return false;
    QByteArray joined;
    if (!client.WaitFragmented(15, 7, &joined))
        return false;
    *reply = PayloadObject(joined);
    return true;
}

QString SyncSql(const QString& table, const QString& since, int limit)
{
    return SyncStatement(table, SyncPoint{since, {}}, limit);
}

QString UserInfoSql(const QString& user)
{
    return QStringLiteral("select UserID,UserName,NickName,TradingPermission,Role,State,created,Disabled,operator,"
                          "IsRejected,BlackList,WechatNO,Email,CardPic,VERSION,Expire,AccessList,Remark from "
                          "account_user_login where UserID='%1'")
        .arg(user);
}

Trade LocalFill(int32_t tradeNo, int32_t account, INSTRUMENT instrument, uint8_t direction, uint8_t offset,
                double price, int32_t quantity)
{
    Trade t;
    t.TradeNo = tradeNo;
    // Fills with different numbers therefore belong to different orders.
    t.OrderId = tradeNo;
    t.Source = FS_Local;
    t.Account = account;
    t.Instrument = instrument;
    t.Direction = direction;
    t.Offset = offset;
    t.MatchedPrice = price;
    t.MatchedQuantity = quantity;
    t.TradeTime = PackedDateTime::NowOnToday();
    return t;
}

} // namespace NetTest
