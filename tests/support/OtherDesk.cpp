/*
 * Plays a second client of the installed database, in two ways. One class clones the installed
 * connection and runs inserts or statements in a transaction on the caller's thread. The other
 * runs its transaction on a thread of its own and keeps it open for a while before the commit. A
 * promise carries the outcome of the statements back to the caller, and waiting for the thread
 * makes the outcome of the commit final.
 */
#include "support/OtherDesk.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QSqlQuery>
#include <QThread>

namespace TestDb {

namespace {
// The name is fixed, so only one OtherDesk can exist at a time: a second would replace the first
// one's connection.
const char* const kConnection = "otherDesk";
} // namespace

OtherDesk::OtherDesk()
{
    if (DatabaseManager* installed = GetDatabase()) {
        db = QSqlDatabase::cloneDatabase(installed->Connection(), QString::fromLatin1(kConnection));
        opened = db.open();
    }
}

OtherDesk::~OtherDesk()
{
    db.close();
    // removeDatabase needs every handle to the connection gone, so the member is reset first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
}

bool OtherDesk::Book(const QString& tradeNo, const QStringList& tables)
{
    if (!opened || !db.transaction())
        return false;
    for (const QString& table : tables) {
        // The table names are the test's own, never input.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into %1 (TradeID) values (?)").arg(table));
        query.addBindValue(tradeNo);
        if (!query.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool OtherDesk::Run(const QStringList& statements)
{
    if (!opened || !db.transaction())
        return false;
    for (const QString& sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

OtherDeskWriting::OtherDeskWriting(const QStringList& statements, int holdMs) : ranFuture(ran.get_future())
{
    thread.reset(QThread::create([this, statements, holdMs] {
        // The manager's connection of this thread: a second connection.
        DatabaseManager* installed = GetDatabase();
        QSqlDatabase own = installed ? installed->Connection() : QSqlDatabase();
        bool ok = own.isValid() && own.transaction();
        for (const QString& sql : statements) {
            QSqlQuery query(own);
            ok = ok && query.exec(sql);
        }
        // Reported before the sleep, so Held() returns while the transaction is still open.
        ran.set_value(ok);
        if (!ok) {
            own.rollback();
            return;
        }
        QThread::msleep(static_cast<unsigned long>(holdMs));
        committed = own.commit();
    }));
    thread->start();
}

OtherDeskWriting::~OtherDeskWriting()
{
    // The thread's function uses this object's members, so it has to end before they go.
    thread->wait();
}

bool OtherDeskWriting::Held()
{
    // get() empties the future, so later calls answer from the stored value.
    if (ranFuture.valid())
        held = ranFuture.get();
    return held;
}

bool OtherDeskWriting::Committed()
{
    thread->wait();
    return committed;
}

} // namespace TestDb
