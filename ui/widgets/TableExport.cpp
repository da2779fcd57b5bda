/*
 * Writes tables as comma-separated text, to a given stream or to a GBK file. Both file exports
 * take the same path: check for content, open the file, set the codec on a stream, let
 * WriteTableCsv write each table, and let FinishExport decide whether the file is whole. The
 * content check comes before the open because opening empties an existing file. Failures are
 * reported here, so a caller needs just the returned bool; the success message is left to
 * TellExported.
 */
#include "ui/widgets/TableExport.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTextStream>

namespace {

// A comma would split the field, a line break the row.
QString CleanField(QString text)
{
    // "1,234.50" becomes "1234.50": the characters are dropped, not replaced by a space.
    text.remove(QLatin1Char(','));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// The given list is passed on unchecked: {2, 0} writes the third column, then the first. An index
// outside the table finds no items and so gives an empty field in each line.
std::vector<int> ColumnsToWrite(const QTableWidget* table, const std::vector<int>& columns)
{
    if (!columns.empty())
        return columns;
    std::vector<int> all;
    for (int c = 0; c < table->columnCount(); ++c)
        all.push_back(c);
    return all;
}

bool HasContent(const QTableWidget* table)
{
    return table && table->rowCount() > 0 && table->columnCount() > 0;
}

void ReportEmptyTable()
{
    Dialogs::Critical(nullptr, QStringLiteral("错误:"), QStringLiteral("试图导出空表。"));
}

bool OpenForExport(QFile& file)
{
    // Truncate drops what the file held before; Text writes each '\n' as the platform's line
    // ending.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return true;
    Dialogs::Critical(nullptr, QStringLiteral("无法打开文件:"), file.fileName());
    return false;
}

bool FinishExport(QFile& file, QTextStream& out)
{
    // The stream keeps text in its own buffer, so its status means little until that has gone to
    // the file.
    out.flush();
    // Read before close(), since a close that succeeds resets the file's error; read again
    // afterwards because closing writes out the file's own buffer and can fail too.
    bool written = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written) {
        LOG_ERROR("table export to %s failed: %s", file.fileName().toUtf8().constData(),
                  file.errorString().toUtf8().constData());
        // A file begun but not written whole is no export: the user is told.
        Dialogs::Critical(nullptr, QStringLiteral("导出失败："),
                          QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) + QLatin1Char('\n') +
                              file.errorString());
    }
    return written;
}

} // namespace

void WriteTableCsv(QTextStream& out, const QTableWidget* table, const std::vector<int>& columns)
{
    if (!table)
        return;
    const std::vector<int> cols = ColumnsToWrite(table, columns);
    QStringList fields;
    for (int c : cols) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(c);
        fields << (item ? CleanField(item->text()) : QString());
    }
    out << fields.join(QLatin1Char(',')) << '\n';
    for (int r = 0; r < table->rowCount(); ++r) {
        fields.clear();
        for (int c : cols) {
            // A cell without an item still gives an empty field, so later columns keep their
            // place.
            const QTableWidgetItem* item = table->item(r, c);
            fields << (item ? CleanField(item->text()) : QString());
        }
        out << fields.join(QLatin1Char(',')) << '\n';
    }
}

void TellExported(QWidget* parent, const QString& path)
{
    Dialogs::Information(parent, QStringLiteral("提示："),
                         QStringLiteral("已导出至：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

bool ExportTableToFile(const QTableWidget* table, const QString& path, const std::vector<int>& columns)
{
    if (!HasContent(table)) {
        ReportEmptyTable();
        return false;
    }
    QFile file(path);
    if (!OpenForExport(file))
        return false;
    QTextStream out(&file);
    out.setCodec(GbkCodec());
    WriteTableCsv(out, table, columns);
    return FinishExport(file, out);
}

bool ExportTablesToFile(const std::map<QByteArray, QTableWidget*>& tables, const QString& path,
                        const std::vector<int>& columns)
{
    // Looks through the tables before the file is touched: with nothing to export, an existing
    // file keeps its content.
    bool any = false;
    for (const auto& entry : tables)
        any = any || HasContent(entry.second);
    if (!any) {
        ReportEmptyTable();
        return false;
    }
    QFile file(path);
    if (!OpenForExport(file))
        return false;
    QTextStream out(&file);
    out.setCodec(GbkCodec());
    for (const auto& entry : tables) {
        if (!HasContent(entry.second))
            continue;
        // The name is 8-bit GBK text like the file, so it is written byte for byte.
        out << FromLocal8(entry.first) << '\n';
        WriteTableCsv(out, entry.second, columns);
        out << '\n' << '\n';
    }
    return FinishExport(file, out);
}
