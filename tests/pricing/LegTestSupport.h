#pragma once

// Shared fixtures of the product-leg tests: a scratch database with the leg
// catalogue, the structure dictionary loaded from it, and a weekday calendar.

#include "support/TestDatabases.h"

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
class DatabaseManager;
class StructureDictionary;

namespace legtest {

QString DataPath(const QString& name);

// A scratch database with the project schema and the fixture scripts, set up
// as the application's database for the life of the object.
class LegDatabase
{
public:
    LegDatabase(TestDb::Backend backend, const QStringList& fixtures = {QStringLiteral("leg_catalogue.sql")});
    ~LegDatabase();
    bool ok() const { return ready; }
    QString error() const { return failure; }
    DatabaseManager& manager() { return *db; }
    // Runs one statement on the manager's connection.
    bool Exec(const QString& sql, QString* error = nullptr);
    // The table's rows as "a|b|c" texts, ordered by all columns.
    QStringList Rows(const QString& select);

private:
    TestDb::Scratch scratch;
    std::unique_ptr<DatabaseManager> db;
    bool ready = false;
    QString failure;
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
