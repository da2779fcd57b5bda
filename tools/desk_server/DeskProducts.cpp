#include "DeskExtensions.h"
#include "DeskServer.h"
#include "DeskServerCore.h"
#include "DeskSession.h"

#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "net/ProtocolRecords.h"
#include "stores/InstrumentIds.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <set>

// The broker counter of the products' reconciliation: funds and positions
// per account as the counter reports them, answered only to the user the
// account belongs to.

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

bool Empty(QSqlDatabase& db, const char* table)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table)) && q.next() && q.value(0).toInt() == 0;
}

// The tables, and the demo user's account 10001 on an empty counter: a stock
// and a futures fund, two stock positions.
bool AddCounterTables(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    const char* tables[] = {
        "CREATE TABLE IF NOT EXISTS counter_fund (User TEXT NOT NULL, Account INTEGER NOT NULL, Kind INTEGER NOT "
        "NULL, InitialEquity REAL, TodayPL REAL, Balance REAL, Available REAL, Frozen REAL, Margin REAL, "
        "DynamicEquity REAL)",
        "CREATE TABLE IF NOT EXISTS counter_position (User TEXT NOT NULL, Account INTEGER NOT NULL, Slot INTEGER "
        "NOT NULL, Instrument INTEGER NOT NULL, Total INTEGER, Available INTEGER, Unfilled INTEGER, Frozen "
        "INTEGER)"};
    for (const char* sql : tables)
        if (!q.exec(QString::fromLatin1(sql))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    const QString demo = QStringLiteral("demo");
    if (Empty(db, "counter_fund")) {
        Fund stock;
        stock.Account = 10001;
        stock.AccountType = AT_Stock;
        stock.InitialEquity = stock.Balance = stock.Available = stock.DynamicEquity = 1000000;
        Fund futures;
        futures.Account = 10001;
        futures.AccountType = AT_Futures;
        futures.InitialEquity = futures.Balance = futures.Available = 2050000;
        futures.DynamicEquity = 2050000;
        if (!InsertFund(db, demo, stock, error) || !InsertFund(db, demo, futures, error))
            return false;
    }
    if (Empty(db, "counter_position")) {
        const struct
        {
            const char* code;
            const char* exchange;
            int32_t total;
        } lines[] = {{"600000", "SSE", 1000}, {"000001", "SZSE", 500}};
        for (const auto& line : lines) {
            Position1 p;
            p.Account = 10001;
            p.Slot = PS_Stock;
            p.Instrument = MakeInstrumentId(line.code, line.exchange, SECU_STOCK);
            p.Total = p.Available = line.total;
            if (!InsertPosition(db, demo, p, error))
                return false;
        }
    }
    return true;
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
    session.Core().Database().WithDatabase([&](QSqlDatabase& db) {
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
        for (int32_t account : accounts)
            for (const char* table : {"delete from counter_fund where Account=?", "delete from counter_position where Account=?"}) {
                QSqlQuery q(db);
                q.prepare(QString::fromLatin1(table));
                q.addBindValue(account);
                ok = ok && q.exec();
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
