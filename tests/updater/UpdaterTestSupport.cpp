/*
 * Gives the updater tests their surroundings: zip archives built to order, file trees that can be
 * compared before and after, and an HTTP server on the loopback address. The file helpers report
 * failure through their return values. The server runs its own event loop on a separate thread, so
 * a test can block on a download while it answers; replies are registered with Route and looked up
 * under a mutex for each request. Its constructor returns once the port is known, so Url can be
 * used at once.
 */
#include "UpdaterTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>

#include <sys/stat.h>
#include <zlib.h>

namespace UpdaterTest {

// Writes the entries in the given order and stops at the first error, which may leave a partial
// archive at the path.
bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        if (entry.mode >= 0) {
            // Unix permissions sit in the upper 16 bits of the external attributes, together with
            // the file type. A regular file of mode 0755 gives 0100755, or 0x81ED0000 after the
            // shift. A negative mode skips this and leaves the attributes unset.
            const quint32 type = entry.symlink ? 0120000 : entry.name.endsWith('/') ? 0040000 : 0100000;
            info.externalAttr = (type | static_cast<quint32>(entry.mode)) << 16;
        }
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, entry.stored ? 0 : Z_DEFLATED))
            return false;
        if (file.write(entry.data) != entry.data.size())
            return false;
        file.close();
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    // Closing writes the central directory, so its error is checked as well: without that part the
    // archive cannot be read.
    return zip.getZipError() == UNZ_OK;
}

// Flips one bit in the first byte of the first match, so 'A' becomes 'a'. The size and all offsets
// stay the same, which leaves the damage to be found by content checks. Returns false when the
// marker is absent.
bool DamageFile(const QString& path, const QByteArray& marker)
{
    QByteArray bytes = ReadFile(path);
    const int at = bytes.indexOf(marker);
    if (at < 0)
        return false;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

DirState Snapshot(const QString& root)
{
    DirState state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        // Compares paths relative to the root, so only the top-level latest.zip and log folder are
        // left out; a "log" deeper in the tree or a sibling "logs" is still recorded.
        if (rel == "latest.zip" || rel == "log" || rel.startsWith("log/"))
            continue;
        PathState entry;
        entry.isDir = QFileInfo(path).isDir();
        entry.mode = ModeOf(path);
        if (!entry.isDir)
            entry.content = ReadFile(path);
        state[rel] = entry;
    }
    return state;
}

QString Describe(const DirState& state)
{
    QStringList lines;
    for (const auto& [rel, entry] : state)
        lines << QString("%1 %2 %3 bytes").arg(rel, QString::number(entry.mode, 8)).arg(entry.content.size());
    return lines.join('\n');
}

bool WriteFile(const QString& path, const QByteArray& data, int mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    // chmod sets the exact mode whatever the umask, and comes after the writing so that a
    // read-only mode cannot get in its way.
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int ModeOf(const QString& path)
{
    struct stat st;
    // lstat reports on a symbolic link itself and not its target. The mask keeps the permission,
    // setuid, setgid and sticky bits and drops the file type; -1 means the path could not be
    // examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Waits until run() has stored the port, since Url would otherwise build an address with a port
// not yet set.
LocalHttpServer::LocalHttpServer()
{
    start();
    while (!ready.load())
        QThread::yieldCurrentThread();
}

// Ends the event loop and waits for the thread, which still uses this object's members until run()
// returns.
LocalHttpServer::~LocalHttpServer()
{
    quit();
    wait();
}

void LocalHttpServer::Route(const QString& path, const Reply& reply)
{
    QMutexLocker lock(&mutex);
    routes[path] = reply;
}

QString LocalHttpServer::Url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(port.load()).arg(path);
}

// Returns a copy, so the reply stays valid after the lock is released even if Route replaces the
// entry meanwhile.
LocalHttpServer::Reply LocalHttpServer::Lookup(const QString& path)
{
    QMutexLocker lock(&mutex);
    if (routes.contains(path))
        return routes.value(path);
    Reply missing;
    missing.status = 404;
    missing.body = "<html><body>404 Not Found</body></html>";
    return missing;
}

// The server is created here and not as a member so that it and its sockets belong to this thread,
// whose event loop delivers their signals.
void LocalHttpServer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Request headers may arrive in several pieces. The shared buffer lives as long as the
            // handler that collects them.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                ++requests;
                // From "GET /a HTTP/1.1" this takes "/a". value() gives an empty path for a
                // malformed line instead of reading past the list.
                const Reply reply = Lookup(QString::fromUtf8(requestLine.value(1)));
                // A declared length can differ from the body on purpose: 100 declared for a body
                // of 10 bytes looks like a download that broke off.
                const qint64 length = reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size();
                QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Test\r\n";
                head += "Content-Type: application/octet-stream\r\n";
                if (!reply.noLength)
                    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
                head += reply.extraHeaders;
                head += "Connection: close\r\n\r\n";
                if (reply.endless) {
                    socket->write(head + reply.body);
                    // Topped up as it drains; the socket goes when the client hangs up.
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, reply] {
                        // Writes another body only when less than one is waiting, so the queue
                        // stays below two bodies however slowly the client reads.
                        if (socket->state() == QAbstractSocket::ConnectedState &&
                            socket->bytesToWrite() < reply.body.size())
                            socket->write(reply.body);
                    });
                    return;
                }
                if (reply.trickleBytes <= 0) {
                    socket->write(head + reply.body);
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(head);
                // The timer goes with the socket when the client hangs up.
                auto* timer = new QTimer(socket);
                auto sent = std::make_shared<int>(0);
                QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply] {
                    socket->write(reply.body.mid(*sent, reply.trickleBytes));
                    *sent += reply.trickleBytes;
                    // The count goes up by the full step even for a short last piece: 10 bytes in
                    // steps of 4 go out as 4, 4 and 2, and 12 ends the timer.
                    if (*sent >= reply.body.size()) {
                        timer->stop();
                        socket->disconnectFromHost();
                    }
                });
                timer->start(reply.trickleIntervalMs);
            });
        }
    });
    // Must be stored before ready, which the constructor waits for.
    port = server.serverPort();
    ready = true;
    exec();
}

// Lets the system pick a free port, then releases it, so a connection should be refused there.
// Nothing reserves the number afterwards, so use it promptly.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace UpdaterTest
