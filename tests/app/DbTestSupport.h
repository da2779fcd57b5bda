#pragma once

#include "support/TestDatabases.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DatabaseManager;

namespace DbTest {

// Sends the process log to a fresh file for the life of the object.
class LogCapture
{
public:
    LogCapture();
    // Everything logged so far, one entry per line, without the line prefix.
    QStringList Messages() const;
    QString Text() const { return Messages().join('\n'); }
    bool Contains(const QString& text) const { return Text().contains(text); }

private:
    QTemporaryDir dir;
    QString base;
};

// Points the manager at the scratch database (driver, file or server).
void Configure(DatabaseManager& manager, const TestDb::Scratch& scratch);

// The server-side id of the calling thread's connection of the manager; -1 on failure.
qlonglong ConnectionId(DatabaseManager& manager);

// An administrative MariaDB connection of the calling thread.
class MariaDbAdmin
{
public:
    MariaDbAdmin();
    ~MariaDbAdmin();
    bool ok() const { return db.isOpen(); }
    bool Exec(const QString& sql, QString* error = nullptr);
    // KILL and wait until the server has ended the session.
    bool Kill(qlonglong connectionId);

private:
    QString name;
    QSqlDatabase db;
};

QString UniqueName(const char* prefix);

} // namespace DbTest
