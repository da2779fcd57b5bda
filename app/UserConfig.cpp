/*
 * Reads and writes single values of the table user_config through the shared DatabaseManager.
 * Reading runs one select and takes its first row; writing looks for the row first and then
 * updates or inserts. TradeCurveSource is a read with a fixed key whose result is trimmed.
 */
#include "app/UserConfig.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

QString GetUserConfig(const QString& user, const QString& key)
{
    // Stays empty without a database, after a failed query and when no row matches; the caller
    // cannot tell these apart, nor from a setting stored empty.
    QString value;
    QSqlError error;
    bool queried = false;
    bool found = false;
    if (DatabaseManager* db = GetDatabase()) {
        const QString sql = QStringLiteral("select * from user_config ")
                            + BuildWhereClause({user, key}, {QStringLiteral("user"), QStringLiteral("parameterName")})
                            + QLatin1Char(';');
        QSqlQuery query(db->Connection());
        queried = db->Run(query, sql, &error);
        if (queried && query.next()) {
            // The columns are taken by position: the table must hold user, parameterName and
            // parameter in this order. The insert in SetUserConfig names no columns and counts on
            // the same order.
            UserConfigRow row{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
            value = row.parameter;
            found = true;
        }
    }
    // A setting not made yet is the ordinary state of a new user; only a
    // failed look-up is an error.
    // A window that reads its setting at every repaint fails again and again
    // while the database is away: said once an outage, with why.
    if (!queried && SayFailedRead(QStringLiteral("Failed to query %1 with user : %2").arg(key, user)))
        LOG_CRITICAL("Failed to query %s with user : %s: %s %s", Utf8(key).constData(), Utf8(user).constData(),
                     Utf8(error.nativeErrorCode()).constData(), Utf8(error.text()).constData());
    else if (!found)
        LOG_INFO("No setting %s for user %s yet.", Utf8(key).constData(), Utf8(user).constData());
    return value;
}

bool SetUserConfig(const QString& user, const QString& key, const QString& value)
{
    DatabaseManager* db = GetDatabase();
    bool ok = false;
    if (db && db->Connection().isOpen()) {
        QSqlQuery existing(db->Connection());
        // One arg call fills %1 and %2 in a single pass, so a user name that itself contains %2 is
        // not expanded again.
        const bool present =
            db->Run(existing, QStringLiteral("select * from user_config where user=%1 and parameterName =%2")
                                  .arg(SqlLiteral(user), SqlLiteral(key)))
            && existing.next();
        // Ends the select before the write runs on the same connection.
        existing.finish();
        // The literals are complete values: joined, never passed through arg again.
        const QString sql = present ? QStringLiteral("update user_config set parameter=") + SqlLiteral(value)
                                          + QStringLiteral(" where user=") + SqlLiteral(user)
                                          + QStringLiteral(" and parameterName=") + SqlLiteral(key)
                                          + QLatin1Char(';')
                                    : QStringLiteral("insert into user_config values (") + SqlLiteral(user)
                                          + QLatin1Char(',') + SqlLiteral(key) + QLatin1Char(',')
                                          + SqlLiteral(value) + QStringLiteral(");");
        ok = db->Exec(sql);
    }
    // Also reached without an open database, as ok starts out false.
    if (!ok)
        LOG_CRITICAL("Failed to update %s with value %s", Utf8(key).constData(), Utf8(value).constData());
    return ok;
}

QString TradeCurveSource(const QString& user)
{
    return GetUserConfig(user, QStringLiteral("trade.vol")).trimmed();
}
