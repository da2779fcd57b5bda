/*
 * Implements a Qt SQL driver on a raw sqlite3 handle that can work with a key. On opening, it
 * reads the connect options, lets CipherFile convert the file first if asked, and then keeps the
 * handle in db until close. Queries run through CipherSqlResult objects from createResult, and the
 * driver uses such queries itself to list tables and columns. Results have to let go of their
 * statements before the handle is closed.
 */
#include "app/plugins/sqlcipher/CipherSqlDriver.h"

#include "app/plugins/sqlcipher/CipherFile.h"
#include "app/plugins/sqlcipher/CipherSqlResult.h"
#include "app/plugins/sqlcipher/CipherSqlite.h"
#include "app/plugins/sqlcipher/CipherTypes.h"

#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;

struct OpenOptions
{
    bool createKey = false;
    bool removeKey = false;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
};

// Splits the option text at semicolons: "QSQLITE_CREATE_KEY; QSQLITE_BUSY_TIMEOUT=200" sets
// createKey and 200 ms. Unknown names are passed over, and a timeout that is missing, negative or
// no number leaves the value as it was.
OpenOptions ParseOptions(const QString& text)
{
    OpenOptions options;
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString option = part.trimmed();
        if (option == QLatin1String("QSQLITE_CREATE_KEY")) {
            options.createKey = true;
        } else if (option == QLatin1String("QSQLITE_REMOVE_KEY")) {
            options.removeKey = true;
        } else if (option.startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT"))) {
            const int eq = option.indexOf(QLatin1Char('='));
            bool ok = false;
            const int ms = eq < 0 ? 0 : option.mid(eq + 1).trimmed().toInt(&ok);
            if (ok && ms >= 0)
                options.busyTimeoutMs = ms;
        }
    }
    return options;
}

// Table info rows: cid, name, type, notnull, dflt_value, pk.
QSqlIndex TableInfo(const CipherSqlDriver* driver, const QString& tableName, bool primaryOnly)
{
    QString schema;
    QString table = tableName;
    if (driver->isIdentifierEscaped(table, QSqlDriver::TableName))
        table = driver->stripDelimiters(table, QSqlDriver::TableName);
    const int dot = table.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        schema = driver->escapeIdentifier(table.left(dot), QSqlDriver::TableName) + QLatin1Char('.');
        table = table.mid(dot + 1);
    }
    QSqlIndex index(tableName);
    QSqlQuery query(driver->createResult());
    query.setForwardOnly(true);
    // The table is escaped as a field name so that dots left in it stay part of the name: a.b.c
    // means table "b.c" in schema a.
    if (!query.exec(QStringLiteral("PRAGMA %1table_info(%2)")
                        .arg(schema, driver->escapeIdentifier(table, QSqlDriver::FieldName))))
        return index;
    while (query.next()) {
        const bool primary = query.value(5).toInt() != 0;
        if (primaryOnly && !primary)
            continue;
        const QString declared = query.value(2).toString();
        QString defaultValue = query.value(4).toString();
        // SQLite gives the default as SQL text: 'it''s' has its last quote at position 6, so the
        // five characters from position 1 are taken, and it''s becomes it's. A lone quote is left
        // as it is.
        if (defaultValue.startsWith(QLatin1Char('\''))) {
            const int close = defaultValue.lastIndexOf(QLatin1Char('\''));
            if (close > 0)
                defaultValue = defaultValue.mid(1, close - 1).replace(QLatin1String("''"), QLatin1String("'"));
        }
        QSqlField field(query.value(1).toString(), CipherTypes::FromDeclared(declared), tableName);
        // Only INTEGER PRIMARY KEY is SQLite's row id, generated on insert.
        if (primary && declared.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
            field.setAutoValue(true);
        field.setRequired(query.value(3).toInt() != 0);
        field.setDefaultValue(defaultValue);
        index.append(field);
    }
    return index;
}

} // namespace

CipherSqlDriver::CipherSqlDriver(QObject* parent)
    : QSqlDriver(parent)
{
}

CipherSqlDriver::~CipherSqlDriver()
{
    close();
}

// Qt asks this before it uses an ability: QSqlDatabase::transaction, for one, gives up without
// calling beginTransaction when Transactions is not reported.
bool CipherSqlDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case SimpleLocking:
    case LowPrecisionNumbers:
    case FinishQuery:
        return true;
    // Named placeholders are rewritten to positional ones by Qt itself.
    case NamedPlaceholders:
    case BatchOperations:
    case EventNotifications:
    case MultipleResultSets:
    case CancelQuery:
        return false;
    }
    return false;
}

bool CipherSqlDriver::open(const QString& dbName, const QString& user, const QString& password,
                           const QString& host, int port, const QString& connectOptions)
{
    Q_UNUSED(user)
    Q_UNUSED(host)
    Q_UNUSED(port)
    if (isOpen())
        close();

    const OpenOptions options = ParseOptions(connectOptions);
    QByteArray key = password.toUtf8();
    QSqlError error;
    bool ok = true;
    // The two options contradict each other, and a conversion without a key has nothing to work
    // with; both cases end before the file is touched.
    if (options.createKey && options.removeKey) {
        error = QSqlError(QStringLiteral("Error opening database: QSQLITE_CREATE_KEY and QSQLITE_REMOVE_KEY together"),
                          QString(), QSqlError::ConnectionError, QString::number(SQLITE_MISUSE));
        ok = false;
    } else if ((options.createKey || options.removeKey) && key.isEmpty()) {
        error = QSqlError(QStringLiteral("Error opening database: a key is needed to encrypt or decrypt"),
                          QString(), QSqlError::ConnectionError, QString::number(SQLITE_MISUSE));
        ok = false;
    } else if (options.createKey || options.removeKey) {
        ok = CipherFile::ConvertInPlace(dbName, key, options.createKey, options.busyTimeoutMs, &error);
    }
    if (ok) {
        // After decrypting, the file is plain; a plain open may create a new file
        // as QSQLITE does, a converted one must already be there.
        const bool convert = options.createKey || options.removeKey;
        db = CipherFile::Open(dbName, options.removeKey ? QByteArray() : key, !convert,
                              options.busyTimeoutMs, &error);
        ok = db != nullptr;
    }
    // Stands after the last use of the key and before both returns, so that failure goes through
    // it as well.
    CipherSqlite::Wipe(key);
    if (!ok) {
        setLastError(error);
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void CipherSqlDriver::close()
{
    // Turns a second close, such as the one from the destructor, into a no-op. After
    // CipherFile::Open failed, db is null too, so the open error stays set.
    if (!db)
        return;
    for (CipherSqlResult* result : qAsConst(results))
        result->Finalize();
    // close_v2 also copes with a statement someone still holds.
    sqlite3_close_v2(db);
    db = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult* CipherSqlDriver::createResult() const
{
    return new CipherSqlResult(this);
}

// Common path of begin, commit and rollback. Without a usable connection it returns false and
// leaves the last error unchanged; when SQLite refuses, the error carries its text and code.
bool CipherSqlDriver::RunTransactionStatement(const char* sql, const QString& failure)
{
    if (!db || !isOpen() || isOpenError())
        return false;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        setLastError(QSqlError(failure, CipherSqlite::ErrorText(db), QSqlError::TransactionError,
                               QString::number(rc)));
        return false;
    }
    return true;
}

bool CipherSqlDriver::beginTransaction()
{
    // Plain BEGIN takes no lock yet; SQLite gets one at the first read or write, so a busy
    // database shows up there and not here.
    return RunTransactionStatement("BEGIN", QStringLiteral("Unable to begin transaction"));
}

bool CipherSqlDriver::commitTransaction()
{
    return RunTransactionStatement("COMMIT", QStringLiteral("Unable to commit transaction"));
}

bool CipherSqlDriver::rollbackTransaction()
{
    return RunTransactionStatement("ROLLBACK", QStringLiteral("Unable to rollback transaction"));
}

QStringList CipherSqlDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!isOpen())
        return names;
    QString kinds;
    if ((type & QSql::Tables) && (type & QSql::Views))
        kinds = QStringLiteral("type='table' OR type='view'");
    else if (type & QSql::Tables)
        kinds = QStringLiteral("type='table'");
    else if (type & QSql::Views)
        kinds = QStringLiteral("type='view'");
    if (!kinds.isEmpty()) {
        QSqlQuery query(createResult());
        query.setForwardOnly(true);
        // One arg call fills both %1 places. The second select adds temporary tables and views,
        // which SQLite lists in a schema table of their own.
        if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE %1 "
                                      "UNION ALL SELECT name FROM sqlite_temp_master WHERE %1")
                           .arg(kinds))) {
            while (query.next())
                names << query.value(0).toString();
        }
    }
    // sqlite_master has no row for itself, so its name is added by hand.
    if (type & QSql::SystemTables)
        names << QStringLiteral("sqlite_master");
    return names;
}

QSqlRecord CipherSqlDriver::record(const QString& tableName) const
{
    if (!isOpen())
        return QSqlRecord();
    return TableInfo(this, tableName, false);
}

QSqlIndex CipherSqlDriver::primaryIndex(const QString& tableName) const
{
    if (!isOpen())
        return QSqlIndex();
    return TableInfo(this, tableName, true);
}

QString CipherSqlDriver::escapeIdentifier(const QString& identifier, IdentifierType type) const
{
    QString escaped = identifier;
    if (identifier.isEmpty() || isIdentifierEscaped(identifier, type))
        return escaped;
    // Inner quotes are doubled before the outer ones are added, which would otherwise be doubled
    // too. A field a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    escaped.prepend(QLatin1Char('"')).append(QLatin1Char('"'));
    // Each dot of a table name ends one quoted part and begins the next: main.t becomes
    // "main"."t".
    if (type == TableName)
        escaped.replace(QLatin1Char('.'), QLatin1String("\".\""));
    return escaped;
}
