/*
 * Opens SQLite files with or without a key and turns one kind into the other. A handle from Open
 * has already read the schema, so its key is known to fit. ConvertInPlace uses Open twice: on the
 * original, to export it into an attached temporary copy, and on the copy, to prove that it reads
 * back. Both handles are closed before a rename puts the copy in place, since after it the
 * original is gone.
 */
#include "app/plugins/sqlcipher/CipherFile.h"

#include "app/plugins/sqlcipher/CipherSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace CipherFile {
namespace {

// Takes the message from the handle if there is one, else the general text for the code. It must
// run before sqlite3_close or another call on the handle, which would replace the message.
QSqlError MakeError(const QString& text, sqlite3* db, int code)
{
    return QSqlError(text, db ? CipherSqlite::ErrorText(db) : QString::fromUtf8(sqlite3_errstr(code)),
                     QSqlError::ConnectionError, QString::number(code));
}

// Number of schema entries, or -1 when the schema cannot be read (wrong key,
// not a database of the expected kind).
int SchemaCount(sqlite3* db, const char* sql, int* code)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    int count = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            count = sqlite3_column_int(stmt, 0);
            // A row is the good outcome of the step, so callers get SQLITE_OK for it.
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    *code = rc;
    return count;
}

bool Run(sqlite3* db, const char* sql, int* code)
{
    *code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return *code == SQLITE_OK;
}

// Attaches the empty copy at `target` under the name velk_target; the key is
// bound, never written into the statement text. An empty key makes a plain copy.
bool AttachTarget(sqlite3* db, const QByteArray& target, const QByteArray& key, int* code)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS velk_target KEY ?2", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, target.constData(), target.size(), SQLITE_TRANSIENT);
    // Bound as text even when empty: a NULL key would mean "the main database's key".
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 2, key.isEmpty() ? "" : key.constData(), key.size(), SQLITE_STATIC);
    // ATTACH returns no row, so SQLITE_DONE is its success. The key was bound without a copy; its
    // bytes must stay in place until the finalize below.
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    *code = rc;
    return rc == SQLITE_OK;
}

// Writes the directory entry to disk, so that the rename in ConvertInPlace survives a power loss.
// Errors are ignored: the file has already been replaced by then.
void SyncDirectory(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

sqlite3* Open(const QString& path, const QByteArray& key, bool create, int busyTimeoutMs,
              QSqlError* error)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = MakeError(QStringLiteral("Error opening database"), db, rc);
        // A failed open can still leave a handle behind, and it has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // The key has to be set before the first read of the file. sqlite3_key does not test it; a
    // wrong one shows up in the schema count below, where an empty new file passes with 0.
    if (!key.isEmpty()) {
        rc = sqlite3_key(db, key.constData(), key.size());
        if (rc != SQLITE_OK) {
            *error = MakeError(QStringLiteral("Error setting the database key"), db, rc);
            sqlite3_close(db);
            return nullptr;
        }
    }
    if (SchemaCount(db, "SELECT count(*) FROM sqlite_master", &rc) < 0) {
        *error = MakeError(key.isEmpty()
                               ? QStringLiteral("Error opening database: not a plain SQLite file")
                               : QStringLiteral("Error opening database: wrong key or not an encrypted file"),
                           db, rc);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool ConvertInPlace(const QString& path, const QByteArray& key, bool encrypt, int busyTimeoutMs,
                    QSqlError* error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QSqlError(QStringLiteral("Error opening database: the file does not exist"), path,
                           QSqlError::ConnectionError, QString::number(SQLITE_CANTOPEN));
        return false;
    }
    // Replace the real file, not a symbolic link pointing at it.
    const QString real = info.canonicalFilePath();
    const QString dir = QFileInfo(real).absolutePath();

    sqlite3* source = Open(real, encrypt ? QByteArray() : key, false, busyTimeoutMs, error);
    if (!source) {
        *error = QSqlError(encrypt ? QStringLiteral("Cannot encrypt: the file is already encrypted or is not a database")
                                   : QStringLiteral("Cannot decrypt: the file is not encrypted or the key is wrong"),
                           error->databaseText(), QSqlError::ConnectionError, error->nativeErrorCode());
        return false;
    }

    // The copy lies in the original's directory because rename cannot move a file between file
    // systems. The destructor deletes it on the returns before setAutoRemove(false).
    QTemporaryFile copy(dir + QStringLiteral("/.") + QFileInfo(real).fileName() + QStringLiteral(".XXXXXX"));
    if (!copy.open()) {
        *error = QSqlError(QStringLiteral("Cannot create the converted copy"), copy.errorString(),
                           QSqlError::ConnectionError, QString::number(SQLITE_CANTOPEN));
        sqlite3_close(source);
        return false;
    }
    // Closing keeps the empty file and its name on disk; SQLite takes an empty file as a new
    // database.
    copy.close();
    const QString copyName = copy.fileName();
    const QByteArray targetKey = encrypt ? key : QByteArray();

    // One transaction for the whole export: it keeps writers out of the source
    // while it is read and spares a sync per copied table.
    int rc = SQLITE_OK;
    int sourceCount = -1;
    bool ok = AttachTarget(source, QFile::encodeName(copyName), targetKey, &rc) &&
              Run(source, "BEGIN IMMEDIATE", &rc);
    if (ok) {
        // Counted inside the transaction, so the number describes the very schema that is
        // exported.
        sourceCount = SchemaCount(source, "SELECT count(*) FROM main.sqlite_master", &rc);
        ok = sourceCount >= 0 && Run(source, "SELECT sqlcipher_export('velk_target')", &rc);
    }
    if (ok) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(source, "PRAGMA main.user_version", -1, &stmt, nullptr);
        const qint64 version = (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        const QByteArray pragma = "PRAGMA velk_target.user_version = " + QByteArray::number(version);
        ok = Run(source, pragma.constData(), &rc) && Run(source, "COMMIT", &rc);
    }
    if (!ok) {
        *error = MakeError(encrypt ? QStringLiteral("Cannot encrypt the database") : QStringLiteral("Cannot decrypt the database"),
                           source, rc);
        // Comes before the detach, as SQLite will not detach a database that a transaction still
        // uses. If the attach failed there is no transaction, and the result does not matter.
        sqlite3_exec(source, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    int ignored = SQLITE_OK;
    Run(source, "DETACH DATABASE velk_target", &ignored);
    rc = sqlite3_close(source);
    if (!ok)
        return false;
    if (rc != SQLITE_OK) {
        *error = MakeError(QStringLiteral("Cannot close the database before replacing it"), nullptr, rc);
        return false;
    }

    // The copy must open with the new key and hold the whole schema before it
    // may take the original's place.
    QSqlError reopenError;
    sqlite3* check = Open(copyName, targetKey, false, busyTimeoutMs, &reopenError);
    // Minus one cannot equal sourceCount, which is at least 0 here, so a copy that did not open
    // fails the compare.
    const int copyCount = check ? SchemaCount(check, "SELECT count(*) FROM sqlite_master", &rc) : -1;
    sqlite3_close(check);
    if (copyCount != sourceCount) {
        *error = QSqlError(QStringLiteral("The converted copy does not read back"), reopenError.databaseText(),
                           QSqlError::ConnectionError, reopenError.nativeErrorCode());
        return false;
    }

    // A journal beside the file means another connection is still writing it;
    // replacing the file now would lose that work.
    if (QFile::exists(real + QStringLiteral("-wal")) || QFile::exists(real + QStringLiteral("-journal"))) {
        *error = QSqlError(QStringLiteral("The database file is in use by another connection"), real,
                           QSqlError::ConnectionError, QString::number(SQLITE_BUSY));
        return false;
    }

    // The temporary file was created with access for its owner alone, so it gets the original's
    // permissions before it takes the name.
    QFile::setPermissions(copyName, QFile::permissions(real));
    // std::rename replaces the existing file in one step, while QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(copyName).constData(), QFile::encodeName(real).constData()) != 0) {
        *error = QSqlError(QStringLiteral("Cannot replace the database file"), qt_error_string(errno),
                           QSqlError::ConnectionError, QString::number(SQLITE_IOERR));
        return false;
    }
    copy.setAutoRemove(false);
    SyncDirectory(dir);
    return true;
}

} // namespace CipherFile
