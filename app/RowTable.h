#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class DatabaseManager;
class QSqlQuery;

// One result row of a select, read by column position. A column beyond the
// result reads as an empty text or 0, so a short result never stops a load.
class SqlRow
{
public:
    SqlRow(const QSqlQuery& query, int columns) : query(query), columns(columns) {}

    int Columns() const { return columns; }
    const QSqlQuery& Query() const { return query; }

    QVariant Value(int column) const;
    QString Text(int column) const { return Value(column).toString(); }
    // The database's own conversion: a non-numeric value reads 0.
    qint32 Int(int column) const { return Value(column).toInt(); }
    qint64 Int64(int column) const { return Value(column).toLongLong(); }
    double Double(int column) const { return Value(column).toDouble(); }
    QByteArray Bytes(int column) const { return Value(column).toByteArray(); }
    // A DATETIME column, or a text "yyyy-MM-dd hh:mm:ss" (ISO also); invalid otherwise.
    QDateTime DateTime(int column) const;

private:
    const QSqlQuery& query;
    int columns;
};

// A loader's statement on its own query under the manager's reconnect-and-
// retry rule; after a reopen it writes "mysql is reopened and retry." to the
// standard output. The code and text of the run that counted go to the
// outputs (after a reopen that went well, those of the lost connection).
bool RunLoaderStatement(DatabaseManager& manager, QSqlQuery& query, const QString& sql, QString* errCode,
                        QString* errText);

// The loader rule of every row table. Runs `sql` on a query of its own over the
// calling thread's connection of the installed manager. When the connection
// was lost, reopens it, prints "mysql is reopened and retry." on the standard
// output and runs the statement once more. The error's native code and text
// (Run's rule) go to the outputs given; nothing is logged. `onRow` sees the rows of
// the run that succeeded, in order. False without a manager or when the
// statement failed, its rows' fetch included (the rows seen by then are
// not the answer).
bool RunRowQuery(const QString& sql, QString* errCode, QString* errText,
                 const std::function<void(const SqlRow&)>& onRow);

// A plain table or column name (letters, digits, "_").
bool IsSqlIdentifier(const QString& name);

// "select * from " + table + " " + where + ";". Empty when the table name is
// not a plain identifier: table names come from the code, never from input.
QString SelectAllStatement(const QString& table, const QString& where);

// A growing list of row records filled by selects. A load appends after the
// rows already held. Row needs a default constructor with its defaults and
// `void ReadFrom(const SqlRow&)`.
template <class Row>
class RowTable : public std::vector<Row>
{
public:
    bool Query(const QString& sql, QString* errCode = nullptr, QString* errText = nullptr)
    {
        return RunRowQuery(sql, errCode, errText, [this](const SqlRow& source) {
            Row row;
            row.ReadFrom(source);
            this->push_back(std::move(row));
        });
    }

    // The `where` text is the caller's, with its own leading "where".
    bool Load(const QString& table, const QString& where, QString* errCode = nullptr)
    {
        const QString sql = SelectAllStatement(table, where);
        return !sql.isEmpty() && Query(sql, errCode);
    }
};
