#pragma once

// The encrypting SQLite driver lives in its own shared library so that its
// private SQLite engine (SQLCipher) never meets the system SQLite that Qt's
// QSQLITE plugin loads into the same process. This is its only entry point.
//
// Registers the Qt SQL driver "SQLITECIPHER". Safe to call any number of times;
// true when the driver is available afterwards.
//
// Connection use: the database name is the file, the password is the cipher
// key. Connect options "QSQLITE_CREATE_KEY" (encrypt a plain file in place with
// the key) and "QSQLITE_REMOVE_KEY" (decrypt it in place) convert the file
// before the connection opens on it; "QSQLITE_BUSY_TIMEOUT=<ms>" sets the lock
// wait (5000 ms by default).
__attribute__((visibility("default"))) bool RegisterSqlCipherDriver();
