#pragma once

#include <QList>
#include <QSqlDriver>
#include <QSqlError>

struct sqlite3;
class CipherSqlResult;

// Qt SQL driver over SQLCipher: SQLite files, plain or encrypted with the
// connection's password as key. Behaves like QSQLITE for statements, values
// and placeholders.
class CipherSqlDriver : public QSqlDriver
{
    Q_OBJECT
public:
    explicit CipherSqlDriver(QObject* parent = nullptr);
    ~CipherSqlDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& db, const QString& user, const QString& password, const QString& host,
              int port, const QString& connectOptions) override;
    void close() override;
    QSqlResult* createResult() const override;

    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString& tableName) const override;
    QSqlIndex primaryIndex(const QString& tableName) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;

    // The raw handle stays inside this library: SQLCipher's handle must never
    // reach the system SQLite, so handle() gives nothing.
    sqlite3* connection() const { return db; }

private:
    friend class CipherSqlResult;
    bool RunTransactionStatement(const char* sql, const QString& failure);

    sqlite3* db = nullptr;
    mutable QList<CipherSqlResult*> results;
};
