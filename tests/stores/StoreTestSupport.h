#pragma once

#include "support/InstalledDatabase.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class DatabaseManager;

namespace StoreTest {

// Sends the process log to a fresh file for the life of the object.
class LogCapture
{
public:
    LogCapture();
    // Everything logged so far, one entry per line, without the line prefix.
    QStringList Messages() const;
    bool Contains(const QString& text) const;
    int Count(const QString& text) const;
    // The level letters (T, D, I, W, E, C) of the lines holding `text`, in order.
    QString Levels(const QString& text) const;

private:
    QTemporaryDir dir;
    QString base;
};

// The shared installed database, with fixture names under the test data folder.
class InstalledDb : public TestDb::InstalledDb
{
public:
    // Without the schema the fixtures make every table themselves.
    InstalledDb(TestDb::Backend backend, const QStringList& fixtures, bool withSchema = true);
};

QString DataPath(const QString& name);

// Writes `text` (bytes as given) to a file in `dir` and returns its path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text);

// Captures what the process writes to its standard output meanwhile.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    QString Text();

private:
    QTemporaryDir dir;
    int saved = -1;
    QString path;
    bool done = false;
};

} // namespace StoreTest
