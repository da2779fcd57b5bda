#pragma once

// SQLCipher's own copy of the SQLite API (never the system <sqlite3.h>).
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QString>

namespace CipherSqlite {

// SQLite's message for the last error on the handle.
inline QString ErrorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM));
}

// Overwrites a key copy before its memory is given back.
inline void Wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        volatile char* p = bytes.data();
        for (int i = 0; i < bytes.size(); ++i)
            p[i] = 0;
    }
    bytes.clear();
}

} // namespace CipherSqlite
