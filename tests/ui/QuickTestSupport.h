#pragma once

#include "UiDbSupport.h"
#include "UiTestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>

class ApplicationOTC_Client;
class QWidget;

namespace UiTest {

// A logged-in user ("trader1") with a real database installed: the per-user
// settings of the quick panel go through the program's own functions.
class QuickUserEnv
{
public:
    explicit QuickUserEnv(TestDb::Backend backend);
    ~QuickUserEnv();

    bool ok() const { return db && db->ok(); }
    QString error() const { return db ? db->error() : QString(); }
    static QString User() { return QStringLiteral("trader1"); }
    // Stores a setting of the user; a null value stores nothing.
    bool Set(const QString& key, const QString& value);
    QString Get(const QString& key) const;

private:
    ScopedWorkingDir dir;
    std::unique_ptr<ApplicationOTC_Client> app;
    std::unique_ptr<InstalledDb> db;
};

// The visible content of a quick panel's page, ordered by grid row and column:
// "row,column caption", labels as "row,column #title", joined by "|".
QString PageText(QWidget& panel);
// The captions and titles of every label and button the panel would show.
QStringList ShownTexts(QWidget& panel);

} // namespace UiTest
