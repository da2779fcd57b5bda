#pragma once

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <QVector>

struct sqlite3_stmt;
class CipherSqlDriver;

// One statement of the SQLCipher driver. exec() runs it to the end and keeps
// every row in memory, so the statement holds no lock between fetches and both
// forward and random access work.
class CipherSqlResult : public QSqlResult
{
public:
    explicit CipherSqlResult(const CipherSqlDriver* driver);
    ~CipherSqlResult() override;

    QVariant handle() const override { return QVariant(); }
    // Drops the compiled statement; the driver calls it before it closes.
    void Finalize();

protected:
    bool reset(const QString& query) override;
    bool prepare(const QString& query) override;
    bool exec() override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool fetch(int row) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant lastInsertId() const override;
    void detachFromResultSet() override;

private:
    const CipherSqlDriver* Driver() const;
    bool BindValues();
    void ReadRow();
    void BuildRecord();
    void Fail(const QString& text, QSqlError::ErrorType type, int code);
    void ClearRows();

    sqlite3_stmt* stmt = nullptr;
    int columns = 0;
    int rowCount = 0;
    QVector<QVariant> cells; // row-major, `columns` per row
    QSqlRecord fields;
    int changes = 0;
    qint64 insertId = 0;
};
