#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <map>
#include <vector>

class QTcpServer;

namespace UpdaterTest {

// One entry of a test archive. A name ending in "/" is a folder entry.
struct ZipEntry
{
    QString name;
    QByteArray data;
    int mode = -1;        // Unix permission bits to store, -1 for none
    bool stored = false;  // no compression, so the data can be found and damaged
    bool symlink = false; // a symbolic-link entry whose data is the link's target
};

// Writes a real zip archive with QuaZip; false when it could not be made.
bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries);

// Flips one byte of the first occurrence of marker inside the file.
bool DamageFile(const QString& path, const QByteArray& marker);

// Every file and folder under root with content and permission bits, except
// the updater's own "latest.zip" and "log" folder.
struct PathState
{
    bool isDir = false;
    QByteArray content;
    int mode = 0;
    bool operator==(const PathState& o) const
    {
        return isDir == o.isDir && content == o.content && mode == o.mode;
    }
};
using DirState = std::map<QString, PathState>;
DirState Snapshot(const QString& root);
QString Describe(const DirState& state);

bool WriteFile(const QString& path, const QByteArray& data, int mode = 0644);
QByteArray ReadFile(const QString& path);
int ModeOf(const QString& path);

// A small HTTP/1.1 server on 127.0.0.1 running on a thread of its own, so
// that blocking downloads in the calling thread are served.
class LocalHttpServer : public QThread
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        qint64 declaredLength = -1;  // larger than body: the connection breaks off early
        QByteArray extraHeaders = {};  // "Name: value\r\n" lines
        bool noLength = false;       // no Content-Length: the body runs until the connection closes
        bool endless = false;        // the body goes out again and again until the client hangs up
        // When set, the body goes out this many bytes at a time, one piece per interval.
        int trickleBytes = 0;
        int trickleIntervalMs = 0;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    void Route(const QString& path, const Reply& reply);
    quint16 Port() const { return port; }
    QString Url(const QString& path) const;
    int RequestCount() const { return requests; }

protected:
    void run() override;

private:
    Reply Lookup(const QString& path);

    QMutex mutex;
    QMap<QString, Reply> routes;
    std::atomic<quint16> port{0};
    std::atomic<int> requests{0};
    std::atomic<bool> ready{false};
};

// A loopback port with nobody listening on it.
quint16 ClosedPort();

} // namespace UpdaterTest
