/*
 * Captures what the tested code logs or prints, and supplies fixture databases and files.
 * LogCapture points the process logger at a temporary directory and reads the day's file back on
 * each query. StdoutCapture swaps the standard output descriptor for a file until Text or the
 * destructor restores it.
 */
#include "StoreTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/Logger.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace StoreTest {

LogCapture::LogCapture() : base(dir.filePath("log/test"))
{
    Logger::Instance().Init(base.toUtf8().constData());
}

QStringList LogCapture::Messages() const
{
    // Without the flush, lines the logger still buffers could be missing from the file.
    Logger::Instance().Flush();
    QFile file(base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Matches a start such as "[06-01 09:30:00.123][I][42] "; a line without one is kept whole.
    static const QRegularExpression prefix(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[[TDIWEC]\]\[\d+\] )");
    QStringList out;
    for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
        line.remove(prefix);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

bool LogCapture::Contains(const QString& text) const
{
    return Count(text) > 0;
}

QString LogCapture::Levels(const QString& text) const
{
    Logger::Instance().Flush();
    QFile file(base + "_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression level(R"(^\[[^\]]*\]\[([TDIWEC])\])");
    QString out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QRegularExpressionMatch m = level.match(line);
        // Works on raw lines, as Messages strips the level; two warnings and then an error give
        // "WWE".
        if (m.hasMatch() && line.contains(text))
            out += m.captured(1);
    }
    return out;
}

int LogCapture::Count(const QString& text) const
{
    int n = 0;
    // Counts lines, so a text occurring twice in one line adds one.
    for (const QString& line : Messages())
        n += line.contains(text);
    return n;
}

InstalledDb::InstalledDb(TestDb::Backend backend, const QStringList& fixtures, bool withSchema)
    : TestDb::InstalledDb(backend, QStringLiteral(VELK_TEST_DATA_DIR), fixtures, withSchema)
{
}

QString DataPath(const QString& name)
{
    return QStringLiteral(VELK_TEST_DATA_DIR) + "/" + name;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

StdoutCapture::StdoutCapture() : path(dir.filePath("stdout.txt"))
{
    // Text printed earlier must leave the stdio buffer now, or it would end up in the capture.
    std::fflush(stdout);
    saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture()
{
    // Restores the output if the test never called Text; the members, and so the directory, are
    // still alive here.
    Text();
}

QString StdoutCapture::Text()
{
    // The first call ends the capture: buffered text goes to the file before the descriptor is
    // switched back. Later calls only read the file again.
    if (!done) {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        done = true;
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace StoreTest
