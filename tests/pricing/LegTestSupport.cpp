/*
 * Sets up what the product-leg tests share: an installed database, a dictionary loaded from it and
 * a trading calendar. The database must be installed before the dictionary is constructed, because
 * loading happens in the constructor. The calendar is process-wide while its object lives.
 */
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
    : TestDb::InstalledDb(backend, QStringLiteral(VELK_TEST_DATA_DIR), fixtures)
{
}

LoadedDictionary::LoadedDictionary() : dictionary(std::make_unique<StructureDictionary>())
{
    dictionary->Load();
}

// Defined here, where StructureDictionary is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
LoadedDictionary::~LoadedDictionary() = default;

WeekdayCalendar::WeekdayCalendar(std::initializer_list<int> holidays) : WeekdayCalendar(20251231, holidays)
{
}

WeekdayCalendar::WeekdayCalendar(int lastDay, std::initializer_list<int> holidays)
    : calendar(std::make_unique<Calendar>(0))
{
    QByteArray text = "iTradeDay\n";
    const QDate last = QDate::fromString(QString::number(lastDay), QStringLiteral("yyyyMMdd"));
    for (QDate d(2023, 12, 1); d <= last; d = d.addDays(1)) {
        const int day = d.toString(QStringLiteral("yyyyMMdd")).toInt();
        // Qt numbers Monday 1 to Sunday 7, so 6 and 7 are the weekend.
        if (d.dayOfWeek() <= 5 && std::find(holidays.begin(), holidays.end(), day) == holidays.end())
            text += QByteArray::number(day) + '\n';
    }
    const QString path = dir.filePath(QStringLiteral("weekdays.csv"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) {
        // Closing flushes the buffered text before LoadCsv reads the file by its path.
        file.close();
        loaded = calendar->LoadCsv(path);
    }
    InstallCalendar(calendar.get());
}

WeekdayCalendar::~WeekdayCalendar()
{
    // Uninstalls before the member that owns the calendar is destroyed. It leaves none installed,
    // not an earlier one, so lives of two such objects must not overlap.
    InstallCalendar(nullptr);
}

int WeekdayCalendar::After(int date, int count) const
{
    // Steps by position in the calendar, not by date: without holidays, one day after Friday
    // 20240105 is Monday 20240108.
    return calendar->DayAt(static_cast<int16_t>(calendar->DayIndex(date, 0) + count));
}

} // namespace legtest
