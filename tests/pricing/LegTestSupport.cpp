#include "tests/pricing/LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/Calendar.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace legtest {

QString DataPath(const QString& name)
{
    return QStringLiteral(VELK_TEST_DATA_DIR) + QLatin1Char('/') + name;
}

LegDatabase::LegDatabase(TestDb::Backend backend, const QStringList& fixtures)
    : scratch(backend), db(std::make_unique<DatabaseManager>())
{
    if (!scratch.ok()) {
        failure = scratch.error();
        return;
    }
    QStringList paths;
    for (const QString& fixture : fixtures)
        paths << DataPath(fixture);
    scratch.RunFixtures(paths, &failure);
    if (!failure.isEmpty())
        return;

    if (backend == TestDb::Backend::SQLite) {
        db->SetDatabaseType(QStringLiteral("QSQLITE"));
        db->SetSqliteFile(scratch.name());
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        db->SetDatabaseType(QStringLiteral("QMYSQL"));
        db->SetServer(p.host);
        db->SetPort(p.port);
        db->SetUser(p.user);
        db->SetPassword(p.password);
        db->SetDatabaseName(scratch.name());
    }
    if (!db->Connect()) {
        failure = QStringLiteral("connect failed");
        return;
    }
    InstallDatabase(db.get());
    ready = true;
}

LegDatabase::~LegDatabase()
{
    InstallDatabase(nullptr);
}

bool LegDatabase::Exec(const QString& sql, QString* error)
{
    QSqlQuery query(db->Connection());
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

QStringList LegDatabase::Rows(const QString& select)
{
    QStringList rows;
    QSqlQuery query(db->Connection());
    if (!query.exec(select))
        return {query.lastError().text()};
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i)
            fields << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        rows << fields.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

LoadedDictionary::LoadedDictionary() : dictionary(std::make_unique<StructureDictionary>())
{
    dictionary->Load();
}

LoadedDictionary::~LoadedDictionary() = default;

WeekdayCalendar::WeekdayCalendar(std::initializer_list<int> holidays) : calendar(std::make_unique<Calendar>(0))
{
    QByteArray text = "iTradeDay\n";
    for (QDate d(2023, 12, 1); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
        const int day = d.toString(QStringLiteral("yyyyMMdd")).toInt();
        if (d.dayOfWeek() <= 5 && std::find(holidays.begin(), holidays.end(), day) == holidays.end())
            text += QByteArray::number(day) + '\n';
    }
    const QString path = dir.filePath(QStringLiteral("weekdays.csv"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) {
        file.close();
        loaded = calendar->LoadCsv(path);
    }
    InstallCalendar(calendar.get());
}

WeekdayCalendar::~WeekdayCalendar()
{
    InstallCalendar(nullptr);
}

int WeekdayCalendar::After(int date, int count) const
{
    return calendar->DayAt(static_cast<int16_t>(calendar->DayIndex(date, 0) + count));
}

} // namespace legtest
