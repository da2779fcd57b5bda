/*
 * Compiles one SQL statement, binds its values, steps it to the end and copies every cell into a
 * flat in-memory list that all later fetches read. Preparing sets the statement and its column
 * count, and executing needs both; fetching only moves the position, and reading a cell turns
 * position and field into an index. The active flag is raised only after a complete run, so a
 * failed one leaves nothing to fetch. Each result also enters itself in its driver's list, through
 * which the driver can reach open statements.
 */
#include "app/plugins/sqlcipher/CipherSqlResult.h"

#include "app/plugins/sqlcipher/CipherSqlDriver.h"
#include "app/plugins/sqlcipher/CipherSqlite.h"
#include "app/plugins/sqlcipher/CipherTypes.h"

#include <QDateTime>
#include <QSqlField>
#include <QTime>

#include <limits>

CipherSqlResult::CipherSqlResult(const CipherSqlDriver* driver)
    : QSqlResult(driver)
{
    if (driver)
        driver->results.append(this);
}

// Leaves the driver's list before the object goes, so the list keeps no pointer to a destroyed
// result.
CipherSqlResult::~CipherSqlResult()
{
    if (const CipherSqlDriver* drv = Driver())
        drv->results.removeOne(this);
    Finalize();
}

const CipherSqlDriver* CipherSqlResult::Driver() const
{
    return static_cast<const CipherSqlDriver*>(driver());
}

// Touches only the statement: rows already copied stay readable afterwards. Clearing the pointer
// makes a repeated call harmless and makes a later exec() fail with "no prepared statement".
void CipherSqlResult::Finalize()
{
    if (stmt) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

// Leaves `columns` alone, because it belongs to the prepared statement and exec() calls this
// before each run of the same statement.
void CipherSqlResult::ClearRows()
{
    cells.clear();
    rowCount = 0;
    changes = 0;
    insertId = 0;
    fields = QSqlRecord();
}

// With an open connection the detail is the handle's latest message, so call this before another
// SQLite call on that handle can replace it. Without one, only the general text for the code is
// available.
void CipherSqlResult::Fail(const QString& text, QSqlError::ErrorType type, int code)
{
    const CipherSqlDriver* drv = Driver();
    const QString detail = drv && drv->connection() ? CipherSqlite::ErrorText(drv->connection())
                                                    : QString::fromUtf8(sqlite3_errstr(code));
    setLastError(QSqlError(text, detail, type, QString::number(code)));
}

// Direct execution goes through the same two steps as a prepared query, so text with placeholders
// but no bound values fails in BindValues().
bool CipherSqlResult::reset(const QString& query)
{
    if (!prepare(query))
        return false;
    return exec();
}

bool CipherSqlResult::prepare(const QString& query)
{
    Finalize();
    ClearRows();
    columns = 0;
    setSelect(false);
    setActive(false);
    setAt(QSql::BeforeFirstRow);

    const CipherSqlDriver* drv = Driver();
    if (!drv || !drv->connection()) {
        setLastError(QSqlError(QStringLiteral("Database is not open"), QString(),
                               QSqlError::ConnectionError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    sqlite3* db = drv->connection();
    const QByteArray sql = query.toUtf8();
    const char* end = sql.constData() + sql.size();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, &tail);
    if (rc != SQLITE_OK) {
        Fail(QStringLiteral("Unable to execute statement"), QSqlError::StatementError, rc);
        Finalize();
        return false;
    }
    // Empty text or a lone comment compiles without error but yields no statement.
    if (!stmt) {
        setLastError(QSqlError(QStringLiteral("Unable to execute statement"), QStringLiteral("no statement in the text"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    // Blanks, comments and ";" may follow; a second statement may not, because
    // it would silently not run.
    while (tail && tail < end) {
        // Compiling the rest is how it is checked. For "select 1; select 2" the tail gives a
        // second statement and the whole text is refused; for "select 1; -- note" it gives none
        // and the tail moves on. A syntax error in the tail is refused too.
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, int(end - tail), &extra, &next);
        if (extra || rc != SQLITE_OK) {
            sqlite3_finalize(extra);
            Finalize();
            setLastError(QSqlError(QStringLiteral("Unable to execute multiple statements at a time"), QString(),
                                   QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
            return false;
        }
        // No progress means nothing more to parse; without this the loop could spin forever.
        if (next == tail)
            break;
        tail = next;
    }
    columns = sqlite3_column_count(stmt);
    return true;
}

bool CipherSqlResult::BindValues()
{
    // Values are matched by position, so the list must have exactly as many entries as the
    // statement has parameters.
    const QVector<QVariant>& values = boundValues();
    const int count = sqlite3_bind_parameter_count(stmt);
    if (count != values.size()) {
        setLastError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(),
                               QSqlError::StatementError, QString::number(SQLITE_RANGE)));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const QVariant& value = values.at(i);
        // SQLite numbers parameters from 1, the value list from 0.
        const int pos = i + 1;
        int rc = SQLITE_OK;
        // Tested before the type, so a typed null, such as a null QString, binds NULL, while an
        // empty non-null string binds empty text.
        if (value.isNull()) {
            rc = sqlite3_bind_null(stmt, pos);
        } else {
            switch (value.userType()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // A null data pointer would bind NULL instead of an empty blob.
                rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(stmt, pos, 0)
                                     : sqlite3_bind_blob(stmt, pos, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int(stmt, pos, value.toInt());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, pos, value.toDouble());
                break;
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(stmt, pos, value.toLongLong());
                break;
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                // SQLite integers are signed 64-bit. 9223372036854775807 still binds as an
                // integer; one more would turn negative, so it falls through and is bound as its
                // decimal text.
                if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
                    rc = sqlite3_bind_int64(stmt, pos, qint64(value.toULongLong()));
                    break;
                }
                Q_FALLTHROUGH();
            default: {
                QString text;
                if (value.userType() == QMetaType::QDateTime)
                    text = value.toDateTime().toString(Qt::ISODateWithMs);
                else if (value.userType() == QMetaType::QTime)
                    text = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
                else
                    text = value.toString();
                const QByteArray utf8 = text.toUtf8();
                // The buffer dies at the end of this block, before the statement is stepped, so
                // SQLite must take its own copy.
                rc = sqlite3_bind_text(stmt, pos, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            Fail(QStringLiteral("Unable to bind parameters"), QSqlError::StatementError, rc);
            return false;
        }
    }
    return true;
}

void CipherSqlResult::ReadRow()
{
    for (int i = 0; i < columns; ++i) {
        // Goes by the type stored in this cell, not the declared one, since SQLite lets a column
        // hold different types from row to row.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            cells.append(QVariant(qlonglong(sqlite3_column_int64(stmt, i))));
            break;
        case SQLITE_FLOAT:
            // The precision policy affects floating-point cells only: 2.7 becomes 2 under either
            // integer policy and stays 2.7 under the others.
            switch (numericalPrecisionPolicy()) {
            case QSql::LowPrecisionInt32:
                cells.append(QVariant(sqlite3_column_int(stmt, i)));
                break;
            case QSql::LowPrecisionInt64:
                cells.append(QVariant(qlonglong(sqlite3_column_int64(stmt, i))));
                break;
            default:
                cells.append(QVariant(sqlite3_column_double(stmt, i)));
                break;
            }
            break;
        case SQLITE_BLOB: {
            const int size = sqlite3_column_bytes(stmt, i);
            const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            // An empty blob is not NULL: keep it a non-null empty array.
            cells.append(QVariant(size > 0 ? QByteArray(data, size) : QByteArray("", 0)));
            break;
        }
        case SQLITE_NULL:
            // A null of type String, so isNull() is true for the cell while the variant itself is
            // still valid.
            cells.append(QVariant(QVariant::String));
            break;
        default: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            const int size = sqlite3_column_bytes(stmt, i);
            cells.append(QVariant(size > 0 ? QString::fromUtf8(text, size) : QString(QLatin1String(""))));
            break;
        }
        }
    }
    ++rowCount;
}

// Runs after the rows are read, because a column without a declared type is judged by the first
// row in `cells`.
void CipherSqlResult::BuildRecord()
{
    fields = QSqlRecord();
    for (int i = 0; i < columns; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i)).remove(QLatin1Char('"'));
        const QString table = QString::fromUtf8(sqlite3_column_table_name(stmt, i));
        const QString declared = QString::fromUtf8(sqlite3_column_decltype(stmt, i));
        QVariant::Type type = QVariant::Invalid;
        if (!declared.isEmpty()) {
            type = CipherTypes::FromDeclared(declared);
        } else if (rowCount > 0) {
            // Expressions have no declared type: take the first row's value.
            const QVariant& first = cells.at(i);
            // For "select count(*)" the cell holds a 64-bit integer but the field is reported as
            // Int. With no rows, or a NULL in the first, the type stays Invalid.
            if (!first.isNull())
                type = first.userType() == QMetaType::LongLong ? QVariant::Int : first.type();
        }
        QSqlField field(name, type, table);
        fields.append(field);
    }
}

bool CipherSqlResult::exec()
{
    ClearRows();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    if (!stmt) {
        setLastError(QSqlError(QStringLiteral("Unable to execute statement"), QStringLiteral("no prepared statement"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    sqlite3* db = Driver() ? Driver()->connection() : nullptr;
    if (!db) {
        Finalize();
        setLastError(QSqlError(QStringLiteral("Database is not open"), QString(),
                               QSqlError::ConnectionError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    // SQLite refuses to bind on a statement that is still mid-run, and old bindings survive a
    // reset, so both calls come before BindValues().
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!BindValues())
        return false;

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ReadRow();
    if (rc != SQLITE_DONE) {
        Fail(QStringLiteral("Unable to fetch row"), QSqlError::StatementError, rc);
        sqlite3_reset(stmt);
        // Rows read before the error are dropped, so a partial result is never served.
        ClearRows();
        return false;
    }
    // sqlite3_changes() keeps the count of an earlier write on the connection, which a select
    // would otherwise report as its own.
    changes = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes(db);
    insertId = sqlite3_last_insert_rowid(db);
    BuildRecord();
    // Every row is in memory now: release the statement's locks at once.
    sqlite3_reset(stmt);
    setLastError(QSqlError());
    setSelect(columns > 0);
    setActive(true);
    return true;
}

QVariant CipherSqlResult::data(int field)
{
    const int row = at();
    if (row < 0 || row >= rowCount || field < 0 || field >= columns)
        return QVariant();
    // Rows lie end to end: with 3 columns, row 2, field 1 is cell 2 * 3 + 1 = 7. The checks above
    // also cover the positions before the first and after the last row, which are negative.
    return cells.at(row * columns + field);
}

bool CipherSqlResult::isNull(int field)
{
    const int row = at();
    if (row < 0 || row >= rowCount || field < 0 || field >= columns)
        return true;
    return cells.at(row * columns + field).isNull();
}

bool CipherSqlResult::fetch(int row)
{
    if (!isActive() || row < 0 || row >= rowCount)
        return false;
    setAt(row);
    return true;
}

bool CipherSqlResult::fetchFirst()
{
    return fetch(0);
}

bool CipherSqlResult::fetchLast()
{
    // An empty result asks for row -1, which fetch() refuses.
    return fetch(rowCount - 1);
}

int CipherSqlResult::size()
{
    // Known exactly, as all rows are in memory; -1 stands for a statement that returns no columns
    // or has not run successfully.
    return isActive() && isSelect() ? rowCount : -1;
}

int CipherSqlResult::numRowsAffected()
{
    return changes;
}

QSqlRecord CipherSqlResult::record() const
{
    if (!isActive() || !isSelect())
        return QSqlRecord();
    return fields;
}

QVariant CipherSqlResult::lastInsertId() const
{
    // Zero is SQLite's value for a connection that has inserted nothing yet, and gives an invalid
    // variant here.
    if (isActive() && insertId != 0)
        return QVariant(qlonglong(insertId));
    return QVariant();
}

// Keeps the compiled statement and the copied rows, so the query can be executed again without
// preparing.
void CipherSqlResult::detachFromResultSet()
{
    if (stmt)
        sqlite3_reset(stmt);
}
