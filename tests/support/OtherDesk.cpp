#include "support/OtherDesk.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QSqlQuery>

namespace TestDb {

namespace {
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

} // namespace TestDb
