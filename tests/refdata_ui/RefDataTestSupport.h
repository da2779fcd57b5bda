#pragma once

#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "stores/SecuInfoManager.h"

namespace RefTest {

inline QString DataPath(const QString& name)
{
    return QStringLiteral(VELK_TEST_DATA_DIR "/") + name;
}

// The reference fixture installed as the program's database, per backend.
class DbCase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The rows of a select as "a|b|c", sorted.
    QStringList Rows(const QString& select) { return db->Rows(select); }
    QString One(const QString& select)
    {
        const QStringList rows = Rows(select);
        return rows.size() == 1 ? rows.front() : rows.join(QLatin1Char(';'));
    }
    bool Exec(const QString& sql) { return db->Exec(sql); }
    bool IsMariaDb() const { return GetParam() == TestDb::Backend::MariaDB; }
    // The security information loaded from the database and installed.
    void LoadSecurities();

    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<SecuInfoManager> securities;
};

std::string BackendName(const ::testing::TestParamInfo<TestDb::Backend>& info);

// Shows a window offscreen and lets its layout place the cell widgets.
void ShowAndSettle(QWidget* w);
// Clicks the "修改" or "删除" button of a table row's cell widget.
void ClickCellButton(QTableWidget* table, int row, int column, const QString& text);
// Every visible top-level window of that class.
template <class W>
std::vector<W*> OpenWindows()
{
    std::vector<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
            out.push_back(found);
    return out;
}
// Closes and deletes every top-level window (editors delete themselves).
void CloseEditors();

// The texts of a table column.
QStringList ColumnTexts(QTableWidget* table, int column);

// Writes bytes into a file of the directory; its path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

} // namespace RefTest
