#pragma once

#include "DeskQuery.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class QJsonObject;
class QSqlDatabase;

// Outcome of a login check.
struct DeskLogin
{
    // 4 logged in, 7 logged in but the password must be changed, 1 unknown
    // user or wrong password, 2 user disabled, 3 server fault; registration
    // and password changes: 9 password set, 12 registered, 13 user exists,
    // 1 refused.
    uint8_t code = 1;
    int32_t userKind = 0;
    int32_t account = 0;
    QString message;
};

// Rows of a checked query, each value an SQL literal, as table replies carry them.
struct DeskRows
{
    bool ok = false;
    QStringList fields;
    QStringList rows;
    QString maxOpDatetime;
    QString downloadLimit;
    QString error;
};

// The desk server's SQLite data, used on one thread of its own (a Qt SQL
// connection belongs to the thread that made it); the session threads call in
// and wait for the answer. Only checked queries run, with bound values.
class DeskDatabase
{
public:
    DeskDatabase();
    ~DeskDatabase();
    DeskDatabase(const DeskDatabase&) = delete;
    DeskDatabase& operator=(const DeskDatabase&) = delete;

    // Opens the file; a file without the server's tables gets them with the
    // demo rows, and with marketDays the demo market rows of the latest
    // weekdays it lacks (DeskDemoMarket.h). False with a reason when it cannot
    // be opened or filled.
    bool Open(const QString& file, QString* error, bool marketDays = false);
    void Close();

    DeskLogin Login(const QString& user, const QByteArray& passwordMd5);
    // Kind 0 or 1: a new user named by the phone (12, or 13 when it exists);
    // kind 2: a new password for an existing user (9). Passwords are kept
    // only as their MD5 hex.
    DeskLogin Register(int32_t kind, const QString& phone, const QByteArray& passwordMd5);
    // 9 when the current hash matches; the user need not change it again.
    DeskLogin ChangePassword(const QString& user, const QByteArray& currentMd5, const QByteArray& newMd5);
    DeskRows Select(const DeskQuery& query);
    // The user's black list text; false for an unknown user.
    bool BlackList(const QString& user, QString* text);
    // Stores a problem report (the "sql" object of a 15/10 request) in
    // log_user_bug; false when it cannot be stored.
    bool AddBugReport(const QJsonObject& report);

    // Runs fn on the database thread with the open connection and waits for
    // it: the handlers of DeskExtensions.h reach their tables this way. False
    // when the database is not open.
    bool WithDatabase(const std::function<void(QSqlDatabase& db)>& fn);

    // Fills an open database with the tables and demo rows (no-op when the
    // users table exists already).
    static bool CreateDemoData(QSqlDatabase& db, QString* error);

private:
    template <class F>
    auto Call(F fn) -> decltype(fn());
    void Loop();

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool open = false;
    QString connectionName;
};
