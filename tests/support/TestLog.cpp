/*
 * Points the process logger at a file in a temporary directory and reads that file back as lines.
 * A caller takes a line count with Mark(), acts, then passes the count to LinesSince() or
 * MessagesSince(), which reread the whole file and drop that many lines. Blank lines are left out
 * of both the count and the reading, so the two agree.
 */
#include "support/TestLog.h"

#include "foundation/Logger.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace TestLog {

namespace {

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QStringList AllLines()
{
    // Flushed first, so that lines still buffered are counted too.
    Logger::Instance().Flush();
    QFile f(FilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

void Ensure()
{
    // Always (re)opened: another test may have pointed the logger elsewhere.
    // The file is appended to, so earlier lines stay.
    const QString base = Dir().filePath(QStringLiteral("log/OTC_KR"));
    Logger::Instance().Init(QFile::encodeName(base).constData());
}

QString FilePath()
{
    return Dir().filePath(QStringLiteral("log/OTC_KR_") + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
}

int Mark()
{
    Ensure();
    return AllLines().size();
}

QStringList LinesSince(int mark)
{
    return AllLines().mid(mark);
}

QStringList MessagesSince(int mark)
{
    QStringList out;
    for (const QString& line : LinesSince(mark)) {
        QString message;
        // A line without the logger's prefix, such as the continuation of a multi-line message, is
        // kept whole.
        out << (ParseLine(line, nullptr, &message) ? message : line);
    }
    return out;
}

bool ParseLine(const QString& line, QChar* level, QString* message)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[([TDIWEC])\]\[\d+\] (.*)$)"));
    const auto m = pattern.match(line);
    if (!m.hasMatch())
        return false;
    if (level)
        *level = m.captured(1).at(0);
    if (message)
        *message = m.captured(2);
    return true;
}

} // namespace TestLog
