#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

class QTableWidget;
class QTextStream;
class QWidget;

// Comma-separated text export of tables: a line of the column titles, then one
// line per row; no quoting. Commas and line breaks are taken out of every
// header text and cell so that each row stays one line. Files are GBK text.
// A column list limits the export to those columns, in that order; an empty
// list means every column.

void WriteTableCsv(QTextStream& out, const QTableWidget* table, const std::vector<int>& columns = {});
// Reports an empty table, a file that cannot be opened or one not written
// whole with a box; true on success.
bool ExportTableToFile(const QTableWidget* table, const QString& path, const std::vector<int>& columns = {});
// Several tables in one file, in byte order of their names, each after a line
// with its name and followed by two empty lines; empty or missing tables are left out.
bool ExportTablesToFile(const std::map<QByteArray, QTableWidget*>& tables, const QString& path,
                        const std::vector<int>& columns = {});
// Tells where an export went: the file's absolute path.
void TellExported(QWidget* parent, const QString& path);
