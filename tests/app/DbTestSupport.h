#pragma once

#include "support/InstalledDatabase.h"

#include "app/DatabaseManager.h"

#include <gtest/gtest.h>

#include <memory>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace DbTest {

// The log lines written from construction on (the test program's one log file).
class LogCapture
{
public:
    LogCapture();
    // One entry per line, without the line prefix.
    QStringList Messages() const;
    QString Text() const { return Messages().join('\n'); }
    bool Contains(const QString& text) const { return Text().contains(text); }
    // The level letters (T, D, I, W, E, C) of the lines holding `text`, in order.
    QString Levels(const QString& text) const;

private:
    int mark;
};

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

std::string BackendParamName(const ::testing::TestParamInfo<TestDb::Backend>& info);

// A scratch database of the test's backend with a connected manager that is
// installed for the facade while the test runs.
class InstalledDatabase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a statement on a connection of its own; fails the test when it fails.
    void Run(const QString& sql);
    bool IsMariaDb() const { return GetParam() == TestDb::Backend::MariaDB; }

    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
};

} // namespace DbTest
