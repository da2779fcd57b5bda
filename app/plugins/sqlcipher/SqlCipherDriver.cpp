#include "app/plugins/sqlcipher/SqlCipherDriver.h"

#include "app/plugins/sqlcipher/CipherSqlDriver.h"

#include <QSqlDatabase>

bool RegisterSqlCipherDriver()
{
    // registerSqlDriver replaces (and leaks) an earlier creator, so register once.
    static const bool registered = [] {
        QSqlDatabase::registerSqlDriver(QStringLiteral("SQLITECIPHER"),
                                        new QSqlDriverCreator<CipherSqlDriver>);
        return true;
    }();
    return registered && QSqlDatabase::isDriverAvailable(QStringLiteral("SQLITECIPHER"));
}
