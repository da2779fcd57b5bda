#include "DeskCounterBooks.h"
#include "DeskExtensions.h"
#include "DeskServer.h"
#include "DeskServerCore.h"
#include "DeskSession.h"
#include "DeskTradingFeed.h"

#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "net/ProtocolRecords.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderEffects.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// The broker counter of the products' reconciliation: funds and positions
// per account as the counter reports them, answered only to the user the
// account belongs to; the fills of the workstation's own exchange move them,
// and its futures funds carry their contracts' margin and P&L
// (DeskCounterBooks.h).

namespace {

bool Run(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool InsertFund(QSqlDatabase& db, const QString& user, const Fund& f, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into counter_fund (User, Account, Kind, InitialEquity, TodayPL, Balance, "
                             "Available, Frozen, Margin, DynamicEquity) values (?,?,?,?,?,?,?,?,?,?)"));
    for (const QVariant& v : {QVariant(user), QVariant(f.Account), QVariant(int(f.AccountType)),
                              QVariant(f.InitialEquity), QVariant(f.TodayPL), QVariant(f.Balance),
                              QVariant(f.Available), QVariant(f.Frozen), QVariant(f.Margin), QVariant(f.DynamicEquity)})
        q.addBindValue(v);
    return Run(q, error);
}

bool InsertPosition(QSqlDatabase& db, const QString& user, const Position1& p, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into counter_position (User, Account, Slot, Instrument, Total, Available, "
                             "Unfilled, Frozen) values (?,?,?,?,?,?,?,?)"));
    for (const QVariant& v : {QVariant(user), QVariant(p.Account), QVariant(int(p.Slot)),
                              QVariant(static_cast<qlonglong>(p.Instrument)), QVariant(p.Total),
                              QVariant(p.Available), QVariant(p.Unfilled), QVariant(p.Frozen)})
        q.addBindValue(v);
    return Run(q, error);
}

// What the counter holds of the demo user's accounts, as the demo accounts
// hold them (db/demo_accounts.sql gives the user 10001, db/demo_desk_risk.sql the
// books 10002 and 20001), less two differences the reconciliation is there
// to show: a futures equity of 2,050,000 against 2,000,000 in 10001, and 500
// shares of 000001 against 300.
struct DemoCounterAccount
{
    int32_t account;
    double stock;
    double futures;
};
const DemoCounterAccount kDemoCounterAccounts[] = {
    {10001, 1000000, 2050000},
    {10002, 5000000, 3000000},
    {20001, 2000000, 2000000},
};

struct DemoCounterPosition
{
    int32_t account;
    const char* code;
    const char* exchange;
    int32_t total;
};
const DemoCounterPosition kDemoCounterPositions[] = {
    {10001, "600000", "SSE", 1000},
    {10001, "000001", "SZSE", 500},
};

bool HasFundLine(QSqlDatabase& db, const QString& user, int32_t account)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select 1 from counter_fund where User=? and Account=?"));
    q.addBindValue(user);
    q.addBindValue(account);
    return q.exec() && q.next();
}

constexpr int kAnyPart = 255;

// A file of the earlier counter keyed its booked fills by user, day and
// number alone: its rows move to the table of the new key, standing for any
// workstation and any part, so that a resend of what they booked books
// nothing again.
bool KeyBookedFillsByWorkstation(QSqlDatabase& db, QString* error)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select 1 from counter_booked_fill limit 0")))
        return true;  // no table yet
    probe.finish();
    if (probe.exec(QStringLiteral("select Workstation from counter_booked_fill limit 0")))
        return true;
    db.transaction();
    QSqlQuery q(db);
    const QString statements[] = {
        QStringLiteral("ALTER TABLE counter_booked_fill RENAME TO counter_booked_fill_earlier"),
        QStringLiteral("CREATE TABLE counter_booked_fill (User TEXT NOT NULL, Workstation TEXT NOT NULL, Day INTEGER "
                       "NOT NULL, TradeNo INTEGER NOT NULL, Part INTEGER NOT NULL, PRIMARY KEY (User, Workstation, "
                       "Day, TradeNo, Part))"),
        QStringLiteral("insert into counter_booked_fill (User, Workstation, Day, TradeNo, Part) select User, '', Day, "
                       "TradeNo, %1 from counter_booked_fill_earlier")
            .arg(kAnyPart),
        QStringLiteral("DROP TABLE counter_booked_fill_earlier")};
    for (const QString& sql : statements)
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            db.rollback();
            return false;
        }
    return db.commit();
}

// The tables, and the lines of each demo account the counter holds nothing
// of (a file made earlier keeps its lines and gets the accounts it lacks).
bool AddCounterTables(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    const char* tables[] = {
        "CREATE TABLE IF NOT EXISTS counter_fund (User TEXT NOT NULL, Account INTEGER NOT NULL, Kind INTEGER NOT "
        "NULL, InitialEquity REAL, TodayPL REAL, Balance REAL, Available REAL, Frozen REAL, Margin REAL, "
        "DynamicEquity REAL)",
        "CREATE TABLE IF NOT EXISTS counter_position (User TEXT NOT NULL, Account INTEGER NOT NULL, Slot INTEGER "
        "NOT NULL, Instrument INTEGER NOT NULL, Total INTEGER, Available INTEGER, Unfilled INTEGER, Frozen "
        "INTEGER)",
        // The local fills booked, one row a fill: a message repeated (a resend
        // after a lost link) books nothing twice. Local numbers are unique
        // within a day of one workstation, so the day and the workstation are
        // part of the key; Part is the offset a close-first fill's closing or
        // opening part came with (kAnyPart: a fill booked whole before the
        // workstation was known).
        "CREATE TABLE IF NOT EXISTS counter_booked_fill (User TEXT NOT NULL, Workstation TEXT NOT NULL, Day "
        "INTEGER NOT NULL, TradeNo INTEGER NOT NULL, Part INTEGER NOT NULL, PRIMARY KEY (User, Workstation, Day, "
        "TradeNo, Part))"};
    if (!KeyBookedFillsByWorkstation(db, error) || !CounterBooks::AddTables(db, error))
        return false;
    for (const char* sql : tables)
        if (!q.exec(QString::fromLatin1(sql))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    const QString demo = QStringLiteral("demo");
    for (const DemoCounterAccount& a : kDemoCounterAccounts) {
        if (HasFundLine(db, demo, a.account))
            continue;
        for (const auto& line : {std::make_pair(AT_Stock, a.stock), std::make_pair(AT_Futures, a.futures)}) {
            Fund f;
            f.Account = a.account;
            f.AccountType = line.first;
            f.InitialEquity = f.Balance = f.Available = f.DynamicEquity = line.second;
            if (!InsertFund(db, demo, f, error))
                return false;
        }
        for (const DemoCounterPosition& line : kDemoCounterPositions) {
            if (line.account != a.account)
                continue;
            Position1 p;
            p.Account = line.account;
            p.Slot = PS_Stock;
            p.Instrument = MakeInstrumentId(line.code, line.exchange, SECU_STOCK);
            p.Total = p.Available = line.total;
            if (!InsertPosition(db, demo, p, error))
                return false;
        }
    }
    return true;
}

bool Apply(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    LOG_ERROR("Desk server: counter fill not booked: %s", q.lastError().text().toUtf8().constData());
    return false;
}

enum class Booking { Booked, Known, NotTheUsers, Failed };

// Moves one position line of the user's counter by the delta's total and
// available quantities, creating it when absent.
bool MoveLine(QSqlDatabase& db, const QString& user, const Position1& delta)
{
    QSqlQuery found(db);
    found.prepare(QStringLiteral("select 1 from counter_position where User=? and Account=? and Slot=? and "
                                 "Instrument=?"));
    for (const QVariant& v : {QVariant(user), QVariant(delta.Account), QVariant(int(delta.Slot)),
                              QVariant(static_cast<qlonglong>(delta.Instrument))})
        found.addBindValue(v);
    if (!found.exec())
        return false;
    const bool held = found.next();
    found.finish();
    if (held)
        return Apply(db,
                     QStringLiteral("update counter_position set Total=Total+?, Available=Available+? where User=? "
                                    "and Account=? and Slot=? and Instrument=?"),
                     {delta.Total, delta.Available, user, delta.Account, int(delta.Slot),
                      static_cast<qlonglong>(delta.Instrument)});
    return InsertPosition(db, user, delta, nullptr);
}

// The counter's total of one position line; 0 without one.
int32_t HeldTotal(QSqlDatabase& db, const QString& user, int32_t account, uint8_t slot, INSTRUMENT instrument)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Total from counter_position where User=? and Account=? and Slot=? and "
                             "Instrument=?"));
    for (const QVariant& v : {QVariant(user), QVariant(account), QVariant(int(slot)),
                              QVariant(static_cast<qlonglong>(instrument))})
        q.addBindValue(v);
    return q.exec() && q.next() ? std::max(q.value(0).toInt(), 0) : 0;
}

// Books a fill into the user's counter lines as a counter does, once: the
// fill's key goes in with the lines in one transaction. The position moves by
// the quantity (a cash security bought today is sold only from the next day
// on, so its available quantity stays); a cash security's stock fund pays or
// takes the amount, less its fee. A futures fill also moves the futures fund
// as a counter does (CounterBooks::BookFuturesPart: margin, 平仓盈亏, fee);
// an options fill moves its position slot only. A close-first (先平) fill
// comes as the exchange split it, its closing part and its opening part each
// with its own offset; one that comes whole (a workstation that does not
// split) closes what the counter holds on the other side and opens the rest. Only a fill of
// an account the user holds at this counter is booked.
Booking BookFill(QSqlDatabase& db, const QString& user, const QString& workstation, const QString& machine,
                 const Trade& fill)
{
    const uint8_t cls = SecurityClassOfId(fill.Instrument);
    const bool cash = IsCashSecurityClass(cls);
    const bool buying = fill.Direction == Side_Buy;
    const int32_t q = fill.MatchedQuantity;

    if (!HasFundLine(db, user, fill.Account))
        return Booking::NotTheUsers;
    // A fill booked before its day was taken up would be settled with the
    // earlier day's lines at their close.
    if (!CounterBooks::OpenDay(db))
        return Booking::Failed;
    db.transaction();
    const QVariantList key{user, workstation, fill.TradeTime.GetDate(), fill.TradeNo, int(fill.Offset)};
    QSqlQuery booked(db);
    // A close-first fill booked whole stands for both its parts, and a resend
    // of one whole (the day's fills after a restart) for what its parts booked.
    // What the workstation booked before it sent an id of its own stands
    // under its machine's digest.
    booked.prepare(QStringLiteral("select 1 from counter_booked_fill where User=? and Workstation in (?, ?, '') "
                                  "and Day=? and TradeNo=? and (Part=? or Part in (?, ?) or ?=?)"));
    for (const QVariant& v : {key[0], key[1], QVariant(machine), key[2], key[3], key[4],
                              QVariant(int(OF_CloseOldFirst)), QVariant(kAnyPart), key[4],
                              QVariant(int(OF_CloseOldFirst))})
        booked.addBindValue(v);
    bool ok = booked.exec();
    const bool known = ok && booked.next();
    booked.finish();
    if (known || !ok) {
        db.rollback();
        return known ? Booking::Known : Booking::Failed;
    }
    ok = Apply(db,
               QStringLiteral("insert into counter_booked_fill (User, Workstation, Day, TradeNo, Part) values "
                              "(?,?,?,?,?)"),
               key);
    // (offset, quantity) of each part of the fill.
    std::vector<std::pair<uint8_t, int32_t>> parts{{fill.Offset, q}};
    if (!cash && fill.Offset == OF_CloseOldFirst) {
        Position1 closed;
        PositionSlotOfOrder(fill.Direction, OF_Close, fill.HedgeFlag, closed);
        const int32_t closes = std::min(q, HeldTotal(db, user, fill.Account, closed.Slot, fill.Instrument));
        parts = {{OF_Close, closes}, {OF_Open, q - closes}};
    }
    for (const auto& part : parts) {
        if (!ok || part.second == 0)
            continue;
        const bool opening = cash ? buying : part.first == OF_Open;
        Position1 delta;
        delta.Account = fill.Account;
        delta.Instrument = fill.Instrument;
        if (!cash)
            PositionSlotOfOrder(fill.Direction, part.first, fill.HedgeFlag, delta);
        delta.Total = opening ? part.second : -part.second;
        delta.Available = opening ? (cash ? 0 : part.second) : -part.second;
        ok = MoveLine(db, user, delta);
        if (ok && cls == SECU_FUTURES)
            ok = CounterBooks::BookFuturesPart(db, user, fill, part.first, part.second);
    }
    if (ok && cash) {
        const double amount = static_cast<double>(q) * fill.MatchedPrice * (buying ? -1.0 : 1.0)
                            - CounterBooks::FillFee(db, fill, q, 0);
        // A stock fund's equity is its cash: it moves with the balance.
        ok = Apply(db,
                   QStringLiteral("update counter_fund set Balance=Balance+?, Available=Available+?, "
                                  "DynamicEquity=DynamicEquity+? where User=? and Account=? and Kind=?"),
                   {amount, amount, amount, user, fill.Account, int(AT_Stock)});
    }
    if (ok && db.commit())
        return Booking::Booked;
    db.rollback();
    return Booking::Failed;
}

// 10/10: a fill of the workstation's own exchange, for the counter to book.
// Answered with the fill's record: 10/12 once the counter holds it (booked
// now or before), 10/13 when it refuses it for good; a fill it could not
// write now is not answered, and the workstation keeps it for its next login.
void TakeLocalFill(DeskSession& session, const QByteArray& payload)
{
    Trade fill;
    if (payload.size() != static_cast<int>(sizeof fill)) {
        LOG_WARN("Desk server: local fill of %d bytes dropped", static_cast<int>(payload.size()));
        return;
    }
    std::memcpy(&fill, payload.constData(), sizeof fill);
    if (fill.MatchedQuantity <= 0 || !(fill.MatchedPrice >= 0) || fill.Direction > Side_Sell) {
        LOG_WARN("Desk server: local fill %d of account %d not booked: quantity %d, price %f, direction %d",
                 fill.TradeNo, fill.Account, fill.MatchedQuantity, fill.MatchedPrice, int(fill.Direction));
        session.SendBytes(10, 13, payload);
        return;
    }
    const QString user = session.User();
    if (user.isEmpty()) {
        LOG_WARN("Desk server: local fill %d before a login not booked", fill.TradeNo);
        return;
    }
    const QString workstation = session.Workstation();
    const QString machine = session.MachineDigest();
    Booking booking = Booking::Failed;
    session.Core().Database().WithDatabase(
        [&](QSqlDatabase& db) { booking = BookFill(db, user, workstation, machine, fill); });
    if (booking == Booking::NotTheUsers)
        LOG_WARN("Desk server: local fill %d of account %d refused: %s holds no such account at the counter",
                 fill.TradeNo, fill.Account, user.toUtf8().constData());
    if (booking == Booking::Known)
        LOG_INFO("Desk server: local fill %d of account %d is booked already", fill.TradeNo, fill.Account);
    if (booking == Booking::Failed)
        LOG_ERROR("Desk server: local fill %d of account %d not booked: the counter's day or books could not be "
                  "written; the workstation sends the day's fills again at its next login",
                  fill.TradeNo, fill.Account);
    if (booking == Booking::Booked)
        LOG_INFO("Desk server: counter booked local fill %d of account %d: %d of %lld at %f", fill.TradeNo,
                 fill.Account, fill.MatchedQuantity, static_cast<long long>(fill.Instrument), fill.MatchedPrice);
    if (booking == Booking::Booked || booking == Booking::Known)
        session.SendBytes(10, 12, payload);
    else if (booking == Booking::NotTheUsers)
        session.SendBytes(10, 13, payload);
}

bool ReadQuery(const QByteArray& payload, CounterQuery& query)
{
    if (payload.size() != static_cast<int>(sizeof query))
        return false;
    std::memcpy(&query, payload.constData(), sizeof query);
    return true;
}

// 9/0: one 9/4 per counter fund of the account and kind.
void AnswerFunds(DeskSession& session, const QByteArray& payload)
{
    CounterQuery query;
    if (!ReadQuery(payload, query)) {
        LOG_WARN("Desk server: counter fund query of %d bytes dropped", static_cast<int>(payload.size()));
        return;
    }
    const QString user = session.User();
    std::vector<Fund> funds;
    DeskServerCore& core = session.Core();
    // The counter's marks: the price the desk server last sent of a
    // contract, else its demo market's price now.
    const CounterBooks::PriceOf latestPrice = [&core](int64_t instrument, double* price) {
        if (core.LastPushedPrice(instrument, price))
            return true;
        Tick tick;
        if (!DemoTick(instrument, DemoFeedStep(), tick))
            return false;
        *price = tick.Last;
        return true;
    };
    core.Database().WithDatabase([&](QSqlDatabase& db) {
        CounterBooks::OpenDay(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select Account, Kind, InitialEquity, TodayPL, Balance, Available, Frozen, Margin, "
                                 "DynamicEquity from counter_fund where User=? and Account=? and Kind=?"));
        q.addBindValue(user);
        q.addBindValue(query.Account);
        q.addBindValue(int(query.Kind));
        if (!q.exec())
            return;
        while (q.next()) {
            Fund f;
            f.Account = q.value(0).toInt();
            f.AccountType = static_cast<uint8_t>(q.value(1).toInt());
            double* amounts[] = {&f.InitialEquity, &f.TodayPL, &f.Balance, &f.Available, &f.Frozen, &f.Margin,
                                 &f.DynamicEquity};
            for (int i = 0; i < 7; ++i)
                *amounts[i] = q.value(2 + i).toDouble();
            CounterBooks::AddPositionPL(db, user, f, latestPrice);
            // The line is of the counter's day; the close its lines settled
            // at travels apart, so that 柜台比对 never takes one for the other.
            f.LineDate = GetToday();
            f.SettledDay = CounterBooks::SettledDayOf(db, user, f.Account);
            funds.push_back(f);
        }
    });
    for (const Fund& f : funds)
        session.SendBytes(9, 4, QByteArray(reinterpret_cast<const char*>(&f), sizeof f));
}

// 9/1: one 9/5 per counter position: kind 0 the stock slot, kind 1 the four
// futures slots.
void AnswerPositions(DeskSession& session, const QByteArray& payload)
{
    CounterQuery query;
    if (!ReadQuery(payload, query) || query.Kind > 1) {
        LOG_WARN("Desk server: counter position query of %d bytes dropped", static_cast<int>(payload.size()));
        return;
    }
    const QString user = session.User();
    std::vector<Position1> positions;
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
        CounterBooks::OpenDay(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select Account, Slot, Instrument, Total, Available, Unfilled, Frozen from "
                                 "counter_position where User=? and Account=? and Slot>=? and Slot<=?"));
        q.addBindValue(user);
        q.addBindValue(query.Account);
        q.addBindValue(query.Kind == 0 ? 0 : 1);
        q.addBindValue(query.Kind == 0 ? 0 : 4);
        if (!q.exec())
            return;
        while (q.next()) {
            Position1 p;
            p.Account = q.value(0).toInt();
            p.Slot = static_cast<uint8_t>(q.value(1).toInt());
            p.Instrument = q.value(2).toLongLong();
            p.Total = q.value(3).toInt();
            p.Available = q.value(4).toInt();
            p.Unfilled = q.value(5).toInt();
            p.Frozen = q.value(6).toInt();
            positions.push_back(p);
        }
    });
    for (const Position1& p : positions)
        session.SendBytes(9, 5, QByteArray(reinterpret_cast<const char*>(&p), sizeof p));
}

} // namespace

bool DeskServer::SetCounterLines(const QString& user, const std::vector<Fund>& funds,
                                 const std::vector<Position1>& positions)
{
    std::set<int32_t> accounts;
    for (const Fund& f : funds)
        accounts.insert(f.Account);
    for (const Position1& p : positions)
        accounts.insert(p.Account);
    bool stored = false;
    const bool open = core->Database().WithDatabase([&](QSqlDatabase& db) {
        db.transaction();
        bool ok = true;
        for (int32_t account : accounts) {
            for (const char* table : {"delete from counter_fund where Account=?", "delete from counter_position where Account=?"}) {
                QSqlQuery q(db);
                q.prepare(QString::fromLatin1(table));
                q.addBindValue(account);
                ok = ok && q.exec();
            }
            // Lines set anew carry no cost: they book no P&L.
            ok = ok && CounterBooks::DropLines(db, account);
        }
        for (const Fund& f : funds)
            ok = ok && InsertFund(db, user, f, nullptr);
        for (const Position1& p : positions)
            ok = ok && InsertPosition(db, user, p, nullptr);
        stored = ok ? db.commit() : (db.rollback(), false);
    });
    return open && stored;
}

void AddProductsHandlers(DeskHandlers& handlers)
{
    handlers.demoData.push_back(AddCounterTables);
    handlers.On(9, 0, AnswerFunds);
    handlers.On(9, 1, AnswerPositions);
    handlers.On(10, 10, TakeLocalFill);
    // Counter account requests and corrections: recorded with every message,
    // logged here, not answered.
    const struct
    {
        int subtype;
        const char* what;
    } corrections[] = {{2, "account request"}, {3, "fund correction"}, {4, "position correction"}};
    for (const auto& c : corrections) {
        const char* what = c.what;
        handlers.On(8, c.subtype, [what](DeskSession& session, const QByteArray& payload) {
            LOG_INFO("Desk server: counter %s of %d bytes from %s", what, static_cast<int>(payload.size()),
                     session.User().toUtf8().constData());
        });
    }
}
