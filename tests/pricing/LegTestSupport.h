#pragma once

// Shared fixtures of the product-leg tests: a scratch database with the leg
// catalogue, the structure dictionary loaded from it, and a weekday calendar.

#include "support/InstalledDatabase.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class Calendar;
class StructureDictionary;

namespace legtest {

QString DataPath(const QString& name);

// The structure catalogue of the run database, shared with the tests.
inline QString DemoCatalogue()
{
    return QStringLiteral(VELK_SOURCE_DIR "/db/demo_structure_catalogue.sql");
}

// The shared installed database with the leg catalogue (or the given fixture
// scripts: names in the test data folder, or absolute paths).
class LegDatabase : public TestDb::InstalledDb
{
public:
    LegDatabase(TestDb::Backend backend, const QStringList& fixtures = {DemoCatalogue()});
};

// The process-wide dictionary loaded from the installed database.
class LoadedDictionary
{
public:
    LoadedDictionary();
    ~LoadedDictionary();

private:
    std::unique_ptr<StructureDictionary> dictionary;
};

// Weekdays of 2023-12-01 .. 2025-12-31 without the holidays, installed as the
// application's calendar for the life of the object.
class WeekdayCalendar
{
public:
    explicit WeekdayCalendar(std::initializer_list<int> holidays = {});
    // The same ending on lastDay (yyyymmdd) instead.
    WeekdayCalendar(int lastDay, std::initializer_list<int> holidays);
    ~WeekdayCalendar();
    bool ok() const { return loaded; }
    // The trading day `count` trading days after `date` (a trading day).
    int After(int date, int count) const;

private:
    QTemporaryDir dir;
    std::unique_ptr<Calendar> calendar;
    bool loaded = false;
};

} // namespace legtest

#define LEG_DB_SETUP(db)                                              \
    VELK_NEED_BACKEND(GetParam());                                    \
    legtest::LegDatabase db(GetParam());                              \
    ASSERT_TRUE(db.ok()) << db.error().toStdString()
