#include "BenchSupport.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"

namespace BenchSupport {

WeekdayCalendar::WeekdayCalendar(int today) : calendar(0)
{
    QByteArray text = "iTradeDay\n";
    for (QDate d(2023, 12, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
    const QString path = dir.filePath(QStringLiteral("weekdays.csv"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    file.close();
    calendar.LoadCsv(path);
    InstallCalendar(&calendar);
    SetToday(today);
}

WeekdayCalendar::~WeekdayCalendar()
{
    InstallCalendar(nullptr);
}

bool RunSchema(QSqlDatabase db)
{
    QFile file(QStringLiteral(VELK_SOURCE_DIR "/db/schema.sqlite.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QSqlQuery query(db);
    for (const QString& statement : SplitDumpStatements(QString::fromUtf8(file.readAll()))) {
        // Comment lines before a statement are no SQL of their own.
        QStringList lines = statement.split(QLatin1Char('\n'));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.trimmed().startsWith(QLatin1String("--")); }),
                    lines.end());
        const QString sql = lines.join(QLatin1Char('\n')).trimmed();
        if (!sql.isEmpty() && !query.exec(sql)) {
            std::fprintf(stderr, "schema: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

} // namespace BenchSupport
