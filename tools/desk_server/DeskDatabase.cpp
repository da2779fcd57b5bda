/*
 * Keeps the desk server's SQLite data on one worker thread and answers session threads that call
 * in from outside. Each public operation packs its work into a lambda, hands it to Call, which
 * queues it for Loop, and blocks until the result comes back, so tasks run one at a time in the
 * order queued. Open must come first: it registers the connection, creates the tables with demo
 * rows when they are missing, and loads the served calendar. The other operations look the
 * connection up again by name inside their own task. Close gives the connection up, and the
 * destructor closes before it stops the thread.
 */
#include "DeskDatabase.h"

#include "DeskDemoCalendar.h"
#include "DeskDemoMarket.h"
#include "DeskExtensions.h"
#include "DeskNickNames.h"
#include "DeskSchema.h"
#include "foundation/DeskClock.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>
#include <cctype>
#include <cmath>
#include <memory>

namespace {

// Gives 32 lower-case hex digits, the same form that Login and ChangePassword reduce their input
// to before they compare it with the stored text.
QString Md5Hex(const char* text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex());
}

// Rounds to two decimals by scaling: 5654.13 * 1.01 = 5710.6713 becomes 571067.13, then 571067,
// then 5710.67.
double Round2(double x)
{
    return std::round(x * 100.0) / 100.0;
}

// Prepares, binds the values in list order to the question marks, and executes. The error text is
// written only on failure, and error may be null.
bool Run(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

// Builds one question mark per value, so three values give VALUES (?,?,?). No column names are
// listed: the values must match the table's columns in number and order, and a change to a table's
// columns has to be followed here by each caller. The table name is put into the text because SQL
// cannot bind an identifier.
bool Insert(QSqlDatabase& db, const char* table, const QVariantList& values, QString* error)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    return Run(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QLatin1String(table), marks.join(",")), values,
               error);
}

// One value as the SQL literal a table reply carries.
QString Literal(const QVariant& value)
{
    // Tested before the type, since a null variant still has a type and would otherwise come out
    // as an empty text or a zero.
    if (value.isNull())
        return QStringLiteral("NULL");
    // Numbers go out bare; whatever else a column holds is turned to text and passed through
    // SqlLiteral.
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return SqlLiteral(value.toString());
    }
}

} // namespace

DeskDatabase::DeskDatabase()
{
    // Qt keeps connections in a registry shared by the whole process, so each object needs a name
    // of its own: the first gets desk_server_1, the next desk_server_2. The counter is atomic
    // because objects may be made on different threads.
    static std::atomic<int> serial{0};
    connectionName = QStringLiteral("desk_server_%1").arg(++serial);
    // Started in the body and not in the initializer list: worker is declared before the mutex,
    // the condition variable and the queue, and Loop must not touch these before they are
    // constructed.
    worker = std::thread([this] { Loop(); });
}

DeskDatabase::~DeskDatabase()
{
    // Close runs as a task, so it needs the worker still alive; it has to come before stopping is
    // set, and the connection is then released on the thread that made it.
    Close();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so the worker cannot test its wait condition, miss the change and
        // then sleep through the notification.
        stopping = true;
        wake.notify_all();
    }
    worker.join();
}

// The worker's body: takes tasks from the front of the queue until it is told to stop and the
// queue is empty.
void DeskDatabase::Loop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            // The wait ends with an empty queue only when stopping is set. Tasks still queued at
            // that point are run first, so no caller is left waiting on a future that never
            // completes.
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // Runs with the mutex released, so other threads can queue work while a long statement
        // executes.
        task();
    }
}

template <class F>
auto DeskDatabase::Call(F fn) -> decltype(fn())
{
    using Result = decltype(fn());
    // std::function needs a copyable callable and a packaged_task can only be moved, so the task
    // is held by a shared pointer that the queued lambda copies.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
    std::future<Result> result = task->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back([task] { (*task)(); });
        wake.notify_all();
    }
    // Blocks until the worker has run the task, and rethrows what fn threw. Because of this wait,
    // callers may capture their own locals by reference. Call must not be used from the worker
    // thread itself: the task would wait for one queued behind it.
    return result.get();
}

bool DeskDatabase::Open(const QString& file, QString* error, bool marketDays)
{
    QString reason;
    const bool ok = Call([this, file, marketDays, &reason] {
        // Made inside the task because a Qt SQL connection may be used only on the thread that
        // created it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(file);
        if (!db.open()) {
            reason = db.lastError().text();
            return false;
        }
        // Set as soon as the file is open, before the tables are filled: Close does its work only
        // when this is true, so it also releases the connection after a later step has failed.
        open = true;
        // Files made before problem reports were kept lack their table.
        if (!CreateDemoData(db, &reason) ||
            !Run(db, DeskSchema::CreateStatement(DeskSchema::BugReportTable()), {}, &reason))
            return false;
        // The server keeps the days of the calendar it serves from here on.
        ReadServedCalendar(db);
        // The market days first: the securities they add (a new futures month)
        // are stamped now, before the subsystems' rows add older-stamped ones.
        if (marketDays) {
            // The clock is read once, so the date and the stamp of the market rows agree even when
            // midnight passes meanwhile.
            const QDateTime now = ClockDateTime();
            if (!AddDemoMarketDays(db, now.date(), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), &reason))
                return false;
        }
        // The subsystems' own fills run last, on a database that already has its base tables; the
        // first one that fails ends Open with its reason.
        for (const DeskHandlers::DemoData& fill : Extensions().demoData)
            if (!fill(db, &reason))
                return false;
        return true;
    });
    if (!ok) {
        LOG_ERROR("Desk server: cannot open its database %s: %s", file.toUtf8().constData(), reason.toUtf8().constData());
        if (error)
            *error = reason;
    }
    return ok;
}

// The result tells only whether fn was run; fn has to carry its own outcome out through its
// captures. It runs on the worker, so it must use the db it is given and not call back into this
// object's waiting methods.
bool DeskDatabase::WithDatabase(const std::function<void(QSqlDatabase& db)>& fn)
{
    return Call([this, &fn] {
        if (!open)
            return false;
        // The false keeps Qt from opening the connection as a side effect of looking it up.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        fn(db);
        return true;
    });
}

void DeskDatabase::Close()
{
    // A second Close, or one without a successful Open, finds open false and does nothing, which
    // lets the destructor call it unconditionally.
    Call([this] {
        if (!open)
            return;
        {
            // The inner block destroys this handle before removeDatabase, which requires that no
            // QSqlDatabase for the connection is still in use.
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
        open = false;
        ForgetServedCalendar();
    });
}

bool DeskDatabase::CreateDemoData(QSqlDatabase& db, QString* error)
{
    // The users table stands for the whole set: when it exists, nothing is created or added. This
    // holds because everything below is one transaction, so a failure cannot leave that table
    // behind without the others.
    if (db.tables().contains(QLatin1String(DeskSchema::UserTable().name)))
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // From here each step runs only while ok is still true, so after the first failure the rest is
    // skipped and error keeps the reason of that failure.
    bool ok = Run(db, DeskSchema::CreateStatement(DeskSchema::UserTable()), {}, error);
    for (const DeskSchema::Table& table : DeskSchema::SyncTables())
        ok = ok && Run(db, DeskSchema::CreateStatement(table), {}, error);

    // Demo users: demo/demo123 logs in, trader2/trader2pw must change the
    // password first, blocked/blocked1 is disabled.
    struct DemoUser
    {
        const char* id;
        const char* name;
        const char* password;
        const char* disabled;
        const char* blackList;
        int kind;
        int account;
        int mustChange;
    };
    const DemoUser users[] = {
        // The demo user sees the whole workstation (mode value 0); the others
        // get the reduced menus of mode 1, as registered users do.
        {"demo", "演示用户", "demo123", "0", "停用用户", 0, 10001, 0},
        {"trader2", "交易员二", "trader2pw", "0", "", 1, 10002, 1},
        {"blocked", "停用用户", "blocked1", "1", "", 1, 10003, 0},
    };
    for (const DemoUser& u : users) {
        // The values are positional and follow the users table's column order. The null string
        // variant stores NULL, unlike the empty strings around it.
        ok = ok && Insert(db, DeskSchema::UserTable().name,
                          {u.id, QString::fromUtf8(u.name), QString::fromUtf8(u.name), Md5Hex(u.password),
                           QString::fromUtf8("是"), QString::fromUtf8("交易员"), QString::fromUtf8("正常"),
                           "20240102", u.disabled, "admin", QString::fromUtf8("否"), u.blackList, "", "", "", "0",
                           "2099-12-31", "", QVariant(QVariant::String), 1000, "demo", u.kind, u.account, u.mustChange},
                          error);
    }

    ok = ok && Insert(db, "secu_basic_info",
                      {180000000000600000LL, "股票", "600000", "SSE", QString::fromUtf8("浦发银行"), "PFYH", 0.0, 1, 0.01, 0,
                       "2021-06-30 16:00:00"},
                      error);
    ok = ok && Insert(db, "secu_basic_info",
                      {120000000000000905LL, "指数", "000905", "SSE", QString::fromUtf8("中证500"), "ZZ500", 0.0, 1, 0.01, 0,
                       "2023-03-01 16:00:00"},
                      error);
    ok = ok && Insert(db, "secu_basic_info",
                      {280000000000000001LL, "股票", "000001", "SZSE", QString::fromUtf8("平安银行"), "PAYH", 0.0, 1, 0.01, 0,
                       "2024-01-05 16:00:00"},
                      error);

    // A valuation of the latest open day per index, so that the vanilla
    // window opens on rows; the market days replace each with the one whose
    // volatilities are those of the closes they write.
    const QDate valued = DemoLatestOpenDay(GetTodayDate());
    const QString now = ClockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const struct
    {
        const char* code;
        const char* name;
        double vols[5];
    } seeds[] = {{"000905.SH", "中证500", {0.22, 0.22, 0.22, 0.22, 0.22}},
                 {"000300.SH", "沪深300", {0.19, 0.19, 0.19, 0.19, 0.19}}};
    for (const auto& seed : seeds) {
        // Date, code and name come first, then the values computed from the five volatilities,
        // then the stamp; the length of DemoVanillaValues' result therefore has to fit the table's
        // columns.
        QVariantList row = {valued.toString(QStringLiteral("yyyyMMdd")), seed.code, QString::fromUtf8(seed.name)};
        for (double value : DemoVanillaValues(seed.vols))
            row << value;
        row << now;
        ok = ok && Insert(db, "vanilla_evaluation", row, error);
    }

    struct Quote
    {
        const char* date;
        const char* code;
        const char* name;
        double close;
        double preClose;  // the close of the trading day before
        const char* op;
    };
    const Quote quotes[] = {
        {"20231229", "000905.SH", "中证500", 5654.13, 5640.49, "2023-12-29 16:00:00"},
        {"20240102", "000905.SH", "中证500", 5592.56, 5654.13, "2024-01-02 16:00:00"},
        {"20240103", "000905.SH", "中证500", 5561.38, 5592.56, "2024-01-03 16:00:00"},
        {"20240102", "600000.SH", "浦发银行", 6.63, 6.63, "2024-01-02 16:00:00"},
    };
    // The figures around the close are derived from it: 5592.56 gives 5648.49 and 5536.63, one
    // percent above and below. The amount is the close times 1234567, so 6.63 gives 8185179.21.
    // The null doubles are stored as NULL.
    for (const Quote& q : quotes) {
        ok = ok && Insert(db, "daily_quote",
                          {q.date, q.code, QString::fromUtf8(q.name), q.close, Round2(q.close * 1.01),
                           Round2(q.close * 0.99), q.close, q.preClose, QVariant(QVariant::Double),
                           QVariant(QVariant::Double), QVariant(QVariant::Double), 1234567, Round2(q.close * 1234567),
                           8910, 0, q.op, "demo"},
                          error);
    }
    ok = ok && Insert(db, "daily_quote_index", {"20240102", "SB500", 1.0213, "2024-01-02 16:30:00"}, error);
    ok = ok && Insert(db, "daily_quote_index", {"20240103", "SB500", 1.0187, "2024-01-03 16:30:00"}, error);
    ok = ok && Insert(db, "correlation", {"20240102", "000905.SH", "IC2401.CFE", 0.9871, 1.0213, 0, "2024-01-02 17:00:00"},
                      error);
    ok = ok && Insert(db, "correlation", {"20240102", "000300.SH", "IF2401.CFE", 0.9912, 0.9987, 0, "2024-01-02 17:00:00"},
                      error);
    ok = ok && Insert(db, "trade_calendar_list",
                      {"CAL_CNY", QString::fromUtf8("中国"), QString::fromUtf8("上海"), "SSE", "2023-12-01 09:00:00"}, error);
    // Of these days ReadServedCalendar takes only those marked 是, here 2 and 3 January 2024.
    const char* days[][3] = {{"20240101", "否", "元旦"}, {"20240102", "是", ""}, {"20240103", "是", ""}};
    for (const auto& d : days)
        ok = ok && Insert(db, "trade_calendar",
                          {"CAL_CNY", d[0], QString::fromUtf8(d[1]), QString::fromUtf8(d[2]), "2023-12-01 09:00:00"},
                          error);
    if (!ok) {
        // Undoes the created tables along with the rows, as SQLite's CREATE TABLE is
        // transactional; the next Open then starts from nothing.
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

// Checks in a fixed order: the query itself (3), user and password (1), disabled (2), then a
// forced password change (7) or success (4). Kind and account are filled in only for 7 and 4 and
// stay 0 otherwise.
DeskLogin DeskDatabase::Login(const QString& user, const QByteArray& passwordMd5)
{
    return Call([this, user, passwordMd5] {
        DeskLogin result;
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT password, Disabled, UserKind, Account, MustChangePassword FROM account_user_login WHERE UserID = ?"));
        query.addBindValue(user);
        if (!query.exec()) {
            LOG_ERROR("Desk server: login query failed: %s", query.lastError().text().toUtf8().constData());
            result.code = 3;
            result.message = QStringLiteral("服务器错误");
            return result;
        }
        // An unknown user and a wrong password share one answer, so the reply does not tell which
        // names exist. Both hashes are lowered, so the case of the hex digits does not matter.
        if (!query.next() || query.value(0).toString().toLower() != QString::fromLatin1(passwordMd5).toLower()) {
            result.code = 1;
            result.message = QStringLiteral("用户名或密码错误");
            return result;
        }
        // Tested after the password, so only someone who knows it learns that the user is
        // disabled.
        if (query.value(1).toString() == QLatin1String("1")) {
            result.code = 2;
            result.message = QStringLiteral("用户已停用");
            return result;
        }
        result.userKind = query.value(2).toInt();
        result.account = query.value(3).toInt();
        if (query.value(4).toInt() != 0) {
            result.code = 7;
            result.message = QStringLiteral("请修改初始密码");
        } else {
            result.code = 4;
            result.message = QStringLiteral("登录成功");
        }
        return result;
    });
}

namespace {

// Code 1 with a message is the form of a refused registration or password change, for requests
// that are at fault and not the server.
DeskLogin Refusal(const QString& message)
{
    DeskLogin result;
    result.code = 1;
    result.message = message;
    return result;
}

// The database's own error text goes to the log; the client gets only code 3 and a general
// message.
DeskLogin ServerFault(const QSqlError& error)
{
    LOG_ERROR("Desk server: statement failed: %s", error.text().toUtf8().constData());
    DeskLogin result;
    result.code = 3;
    result.message = QStringLiteral("服务器错误");
    return result;
}

DeskLogin ServerFault(const QSqlQuery& query)
{
    return ServerFault(query.lastError());
}

// Accepts exactly 32 hex digits in either case; callers lower the text before storing it. The cast
// matters because isxdigit is undefined for negative char values.
bool IsMd5Hex(const QByteArray& hash)
{
    if (hash.size() != 32)
        return false;
    for (char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The accounts a new user's number must not be: those of the users and those
// the counter keeps (the demo desk's books have counter lines and no user).
const char* const kAccountHolders[] = {"account_user_login", "counter_fund", "counter_position"};

// The next account number above every one held, 20001 at the least; 0 with
// the query left failed.
int32_t FreeAccount(QSqlDatabase& db, QSqlQuery& query)
{
    // A holder table may not exist in this file; it is skipped, as selecting from it would fail
    // the whole registration.
    const QStringList tables = db.tables();
    int32_t highest = 20000;
    for (const char* table : kAccountHolders) {
        if (!tables.contains(QLatin1String(table)))
            continue;
        if (!query.exec(QStringLiteral("SELECT MAX(Account) FROM %1").arg(QLatin1String(table))))
            return 0;
        // MAX over an empty table still returns one row holding NULL, which toInt reads as 0. With
        // only the demo users 10001 to 10003 the floor of 20000 wins and the result is 20001; with
        // a highest number of 20007 it is 20008.
        if (query.next())
            highest = qMax(highest, query.value(0).toInt());
    }
    return highest + 1;
}

// Does the work of Register without ending the transaction: codes 9 and 12 mean that a row was
// written and is to be committed, the others that the caller should roll back. Kind 2 needs an
// existing user, kinds 0 and 1 need a free name.
DeskLogin RegisterInTransaction(QSqlDatabase& db, int32_t kind, const QString& phone, const QString& hash)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT Account FROM account_user_login WHERE UserID = ?"));
    query.addBindValue(phone);
    if (!query.exec())
        return ServerFault(query);
    const bool exists = query.next();
    DeskLogin result;
    if (kind == 2) {
        if (!exists)
            return Refusal(QStringLiteral("用户不存在"));
        // Read before the next prepare, which reuses the query and discards the row found.
        result.account = query.value(0).toInt();
        query.prepare(
            QStringLiteral("UPDATE account_user_login SET password = ?, MustChangePassword = 0 WHERE UserID = ?"));
        query.addBindValue(hash);
        query.addBindValue(phone);
        if (!query.exec())
            return ServerFault(query);
        result.code = 9;
        result.message = QStringLiteral("密码设置成功");
        return result;
    }
    if (exists) {
        result.code = 13;
        result.message = QStringLiteral("用户已存在");
        return result;
    }
    // The same query object is passed in, so that when 0 comes back its lastError still describes
    // the failed look-up.
    result.account = FreeAccount(db, query);
    if (result.account == 0)
        return ServerFault(query);
    result.userKind = 1;
    // No nick name: names are unique and the phone may be one another user
    // holds; the user chooses one in his profile before he chats.
    query.prepare(QStringLiteral(
        "INSERT INTO account_user_login (UserID, UserName, NickName, password, TradingPermission, Role, State, "
        "created, Disabled, IsRejected, UserKind, Account, MustChangePassword) "
        "VALUES (?, ?, '', ?, '是', '交易员', '正常', ?, '0', '否', ?, ?, 0)"));
    // The phone is bound twice, as the UserID and as the first UserName.
    query.addBindValue(phone);
    query.addBindValue(phone);
    query.addBindValue(hash);
    query.addBindValue(ClockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    query.addBindValue(result.userKind);
    query.addBindValue(result.account);
    if (!query.exec())
        return ServerFault(query);
    result.code = 12;
    result.message = QStringLiteral("注册成功");
    return result;
}

} // namespace

DeskLogin DeskDatabase::Register(int32_t kind, const QString& phone, const QByteArray& passwordMd5)
{
    // Kind and hash format are checked on the calling thread, so a malformed request is refused
    // without waiting for the database.
    if (kind < 0 || kind > 2)
        return Refusal(QStringLiteral("请求类型错误"));
    if (!IsMd5Hex(passwordMd5))
        return Refusal(QStringLiteral("密码格式错误"));
    const QString hash = QString::fromLatin1(passwordMd5).toLower();
    return Call([this, kind, phone, hash] {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        // The look-up, the number and the insert go together: no other
        // registration takes the number in between.
        if (!db.transaction())
            return ServerFault(db.lastError());
        DeskLogin result = RegisterInTransaction(db, kind, phone, hash);
        // Refusals, an existing user and server faults end here, and the rollback closes the
        // transaction so that the next one on this connection can begin.
        if (result.code != 9 && result.code != 12) {
            db.rollback();
            return result;
        }
        // A failed commit replaces the success answer, as nothing was stored. The error is read
        // before the rollback, which could overwrite it.
        if (!db.commit()) {
            result = ServerFault(db.lastError());
            db.rollback();
        }
        return result;
    });
}

DeskLogin DeskDatabase::ChangePassword(const QString& user, const QByteArray& currentMd5, const QByteArray& newMd5)
{
    // Only the new hash is checked for its form because it is the one stored; the current one is
    // merely compared.
    if (!IsMd5Hex(newMd5))
        return Refusal(QStringLiteral("密码格式错误"));
    const QString current = QString::fromLatin1(currentMd5).toLower();
    const QString next = QString::fromLatin1(newMd5).toLower();
    // The comparison and the update are one task, so no other task of this object can change the
    // password between them.
    return Call([this, user, current, next] {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT password FROM account_user_login WHERE UserID = ?"));
        query.addBindValue(user);
        if (!query.exec())
            return ServerFault(query);
        if (!query.next() || query.value(0).toString().toLower() != current)
            return Refusal(QStringLiteral("原密码错误"));
        query.prepare(
            QStringLiteral("UPDATE account_user_login SET password = ?, MustChangePassword = 0 WHERE UserID = ?"));
        query.addBindValue(next);
        query.addBindValue(user);
        if (!query.exec())
            return ServerFault(query);
        DeskLogin result;
        result.code = 9;
        result.message = QStringLiteral("密码修改成功");
        return result;
    });
}

// Turns a checked query into SQL, runs it and renders each row as comma-joined literals. The field
// names are filled in even for a refusal; ok becomes true only after the rows have been read, and
// a query that finds none still succeeds.
DeskRows DeskDatabase::Select(const DeskQuery& checked)
{
    return Call([this, checked] {
        DeskRows result;
        result.fields = checked.columns;
        if (checked.kind == DeskQuery::Refused) {
            result.error = checked.error;
            return result;
        }
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        QSqlQuery query(db);
        // Table and column names come from the whitelist, values are bound.
        int opColumn = -1;
        if (checked.kind == DeskQuery::SyncTable) {
            opColumn = checked.columns.indexOf(QStringLiteral("OpDatetime"));
            QString where = QStringLiteral("OpDatetime > ?");
            // With a key the reading resumes in the middle of a stamp. Given since 16:00:00 and
            // key 5, a row of 16:00:00 with key 6 is taken, key 5 is not, and a row of 16:00:01 is
            // taken whatever its key. The plain condition would skip the remaining rows of
            // 16:00:00. The marks are counted from key, so afterKey must hold as many values.
            if (!checked.afterKey.isEmpty()) {
                QStringList marks;
                for (int i = 0; i < checked.key.size(); ++i)
                    marks << QStringLiteral("?");
                where = QStringLiteral("OpDatetime >= ? AND (OpDatetime > ? OR (%1) > (%2))")
                            .arg(checked.key.join(","), marks.join(","));
            }
            QString order;
            // Key columns are added to the order only on request; resuming after a key relies on
            // rows of one stamp coming in key order.
            if (checked.ordered)
                order = QStringLiteral(" ORDER BY OpDatetime") +
                        (checked.keyOrdered ? QLatin1Char(',') + checked.key.join(",") : QString());
            query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 LIMIT ?")
                              .arg(checked.columns.join(","), checked.table, where, order));
            query.addBindValue(checked.since);
            if (!checked.afterKey.isEmpty()) {
                // Bound a second time for the inner comparison. The order has to follow the marks
                // in the text: since, since, the key values, then the limit.
                query.addBindValue(checked.since);
                for (const QVariant& value : checked.afterKey)
                    query.addBindValue(value);
            }
            query.addBindValue(checked.limit);
        } else {
            // DownloadLimit is selected behind the requested columns, so its index equals their
            // number; the loop below leaves it out of the row text and returns it on its own.
            query.prepare(QStringLiteral("SELECT %1, DownloadLimit FROM account_user_login WHERE UserID = ?")
                              .arg(checked.columns.join(",")));
            query.addBindValue(checked.userId);
        }
        if (!query.exec()) {
            result.error = query.lastError().text();
            LOG_ERROR("Desk server: query on %s failed: %s", checked.table.toUtf8().constData(),
                      result.error.toUtf8().constData());
            return result;
        }
        const int columns = checked.columns.size();
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < columns; ++i)
                values << Literal(query.value(i));
            result.rows << values.join(QLatin1Char(','));
            // Compared as text, which matches time order for stamps written as yyyy-MM-dd
            // hh:mm:ss. The maximum is tracked over all rows because they need not come ordered;
            // opColumn is -1 when the stamp is not among the columns.
            if (opColumn >= 0 && query.value(opColumn).toString() > result.maxOpDatetime)
                result.maxOpDatetime = query.value(opColumn).toString();
            if (checked.kind == DeskQuery::UserInfo)
                result.downloadLimit = query.value(columns).toString();
        }
        result.ok = true;
        return result;
    });
}

// Resolves the stored ids to names through BlackListNames and joins them with semicolons. A failed
// query or look-up also gives false, and text, if given, is then set to an empty string.
bool DeskDatabase::BlackList(const QString& user, QString* text)
{
    QString found;
    const bool ok = Call([this, user, &found] {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        QSqlQuery query(db);
        // The list is kept by user id: it names the blocked users as they
        // are called now.
        query.prepare(QStringLiteral("SELECT BlackListIDs FROM account_user_login WHERE UserID = ?"));
        query.addBindValue(user);
        if (!query.exec() || !query.next())
            return false;
        QStringList names;
        if (!BlackListNames(db, query.value(0).toString(), &names, nullptr))
            return false;
        found = names.join(QLatin1Char(';'));
        return true;
    });
    if (text)
        *text = found;
    return ok;
}

bool DeskDatabase::AddBugReport(const QJsonObject& report)
{
    // The first column is bound as NULL and not taken from the report, which is why the loop
    // starts at 1.
    QVariantList values = {QVariant(QVariant::LongLong)};
    const DeskSchema::Table& table = DeskSchema::BugReportTable();
    // The schema drives the loop: each column is looked up in the report by its name, so the
    // values fall into the order Insert needs. A key that is absent or not a JSON string gives an
    // empty string, and keys without a column are ignored.
    for (size_t i = 1; i < table.columns.size(); ++i)
        values << report.value(QLatin1String(table.columns[i].name)).toString();
    QString reason;
    const bool ok = Call([this, values, &reason] {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        return Insert(db, DeskSchema::BugReportTable().name, values, &reason);
    });
    if (!ok)
        LOG_ERROR("Desk server: problem report not stored: %s", reason.toUtf8().constData());
    return ok;
}
