#pragma once

#include <QByteArray>
#include <QSqlError>
#include <QString>

struct sqlite3;

// Opening and converting SQLCipher files on the raw handle, below the Qt driver.
namespace CipherFile {

// Opens `path` with `key` (empty: a plain file) and reads its schema, so a wrong
// key or a file of the other kind fails here rather than at the first query.
// `create` lets a missing file be created. Null on failure, with `error` set.
sqlite3* Open(const QString& path, const QByteArray& key, bool create, int busyTimeoutMs,
              QSqlError* error);

// Rewrites the file at `path` encrypted with `key` (`encrypt`) or plain (the
// file must then open with `key`), then puts the copy in the file's place with
// one rename. On any failure the original file is left as it was.
bool ConvertInPlace(const QString& path, const QByteArray& key, bool encrypt, int busyTimeoutMs,
                    QSqlError* error);

} // namespace CipherFile
