#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>

#include <vector>

namespace UiTest {

inline QString DataPath(const QString& name)
{
    return QStringLiteral(VELK_TEST_DATA_DIR "/") + name;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs the test inside a fresh temporary working directory (exports that take a
// bare file name land there) and goes back afterwards.
class ScopedWorkingDir
{
public:
    ScopedWorkingDir()
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
    }
    ~ScopedWorkingDir() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

// A table with the given header titles and rows of cell texts; an empty
// optional cell (a null QString) leaves the cell without an item.
inline void FillTable(QTableWidget& table, const QStringList& headers, const std::vector<QStringList>& rows)
{
    table.setColumnCount(headers.size());
    table.setRowCount(static_cast<int>(rows.size()));
    for (int c = 0; c < headers.size(); ++c)
        table.setHorizontalHeaderItem(c, new QTableWidgetItem(headers[c]));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].isNull())
                table.setItem(r, c, new QTableWidgetItem(rows[r][c]));
        }
    }
}

} // namespace UiTest
