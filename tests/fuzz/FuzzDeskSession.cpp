#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTargets.h"

#include "foundation/Md5.h"
#include "net/FragmentAssembler.h"
#include "net/MessageHeader.h"
#include "net/ProtocolRecords.h"
#include "tools/desk_server/DeskServerCore.h"
#include "tools/desk_server/DeskSession.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Fuzz {
namespace {

// The server's end of a link that has no socket: frames go straight to its dispatch.
class OfflineSession : public DeskSession
{
public:
    OfflineSession(DeskServerCore& core, bool smsLink) : DeskSession(core, smsLink) {}
    ~OfflineSession() override { Shutdown(); }
    void Feed(const MessageHeader& header, const char* payload) { OnMessage(header, payload); }
};

const char* const kCanary = "fuzz_canary";

struct Server
{
    QString file;
    QString pristine;
    std::unique_ptr<DeskServerCore> core;
    QString schema;
    qlonglong openedChanges = 0;  // what opening the copy wrote
    int inputs = 0;
};

// The schema's text, the canary's rows and the connection's changes so far.
struct State
{
    QString schema;
    QString canary;
    qlonglong changes = 0;
};

State Read(DeskServerCore& core)
{
    State state;
    const bool open = core.Database().WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (query.exec("select group_concat(type || ':' || name || ':' || ifnull(sql, ''), char(10)) "
                       "from (select * from sqlite_master order by name)")
            && query.next())
            state.schema = query.value(0).toString();
        if (query.exec(QStringLiteral("select group_concat(v, '|') from %1").arg(kCanary)) && query.next())
            state.canary = query.value(0).toString();
        if (query.exec("select total_changes()") && query.next())
            state.changes = query.value(0).toLongLong();
    });
    if (!open)
        Fail("read the desk database");
    return state;
}

void OpenCore(Server& server)
{
    server.core.reset();
    if (QFile::exists(server.file))
        QFile::remove(server.file);
    if (!QFile::copy(server.pristine, server.file))
        Fail("copy the pristine desk database");
    DeskServerOptions options;
    options.databaseFile = server.file;
    options.maxRecordedBytes = 64 << 10;
    server.core = std::make_unique<DeskServerCore>(options);
    QString error;
    if (!server.core->Database().Open(server.file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        Fail("open the desk database");
    }
    server.openedChanges = Read(*server.core).changes;
}

Server& TheServer()
{
    static Server server = [] {
        Server made;
        const QString root = QString::fromStdString(ScratchRoot());
        made.file = root + "/desk.sqlite";
        made.pristine = root + "/desk-pristine.sqlite";
        {
            // The demo database of every subsystem, plus a table no request may reach.
            DeskServerOptions options;
            options.databaseFile = made.pristine;
            DeskServerCore core(options);
            QString error;
            if (!core.Database().Open(made.pristine, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                Fail("make the demo desk database");
            }
            core.Database().WithDatabase([](QSqlDatabase& db) {
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("create table %1 (v text)").arg(kCanary))
                    || !query.exec(QStringLiteral("insert into %1 values ('untouched')").arg(kCanary)))
                    Fail("make the canary table");
            });
            core.Database().Close();
        }
        OpenCore(made);
        made.schema = Read(*made.core).schema;
        return made;
    }();
    return server;
}

QByteArray LoginFrame()
{
    LoginRequest request;
    SetRecordText(request.UserName, QByteArray("demo"));
    SetRecordText(request.PasswordMd5, Md5Hex(QByteArray("demo123"))->toLatin1());
    SetRecordText(request.IpAddress, QByteArray("127.0.0.1"));
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof request);
}

} // namespace

// The first byte picks the link (bit 0: the verification-code link) and
// whether the demo user logs in first (bit 1); then a run of frames: type,
// subtype, a two-byte length, the payload. Whatever the frames ask, the
// database keeps its schema and the table no request names.
int DeskSessionFrames(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Server& server = TheServer();
    {
        OfflineSession session(*server.core, data[0] & 1);
        if (data[0] & 2) {
            const QByteArray login = LoginFrame();
            MessageHeader header;
            header.Type = 0;
            header.Subtype = 4;
            header.Length = static_cast<uint16_t>(login.size());
            session.Feed(header, login.constData());
        }
        size_t at = 1;
        while (at + 4 <= size) {
            MessageHeader header;
            header.Type = data[at];
            header.Subtype = data[at + 1];
            const size_t wanted = data[at + 2] | (data[at + 3] << 8);
            at += 4;
            const size_t length = std::min({wanted, size - at, static_cast<size_t>(Wire::kMaxPayload)});
            header.Length = static_cast<uint16_t>(length);
            std::unique_ptr<char[]> payload(length ? new char[length] : nullptr);
            if (length)
                std::memcpy(payload.get(), data + at, length);
            at += length;
            session.Feed(header, payload.get());
        }
    }
    const State state = Read(*server.core);
    FUZZ_CHECK(state.schema == server.schema);
    FUZZ_CHECK(state.canary == QLatin1String("untouched"));
    {
        std::lock_guard<std::mutex> lock(server.core->receivedMutex);
        server.core->received.clear();
        server.core->receivedBytes = 0;
    }
    // A request that wrote (a registration, a new password, a saved row)
    // gets a fresh copy of the demo database, so inputs do not meet each other's rows.
    if (state.changes != server.openedChanges || ++server.inputs % 5000 == 0)
        OpenCore(server);
    return 0;
}

} // namespace Fuzz
