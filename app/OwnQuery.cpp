#include "app/OwnQuery.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include "foundation/NumberFormat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

std::unique_ptr<QSqlQuery> RunOwnQuery(const QString& sql, QSqlError* error)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return nullptr;
    const QSqlDatabase db = manager->Connection();
    if (!db.isValid())
        return nullptr;
    // A server's connection a lost link left closed is the layer's to open
    // again once the server answers (Run asks it); any other closed one
    // fails as the database away, so that a caller's log line is counted in
    // the outage rather than written empty.
    if (!db.isOpen() && !manager->IsServerDatabase()) {
        if (error)
            *error = QSqlError(QStringLiteral("database connection closed"), QString(), QSqlError::ConnectionError);
        return nullptr;
    }
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!manager->Run(*query, sql, error)) {
        return nullptr;
    }
    return query;
}

bool RunPrepared(DatabaseManager& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
                 QSqlError* error)
{
    // A prepare that met a session the server dropped is not the end: Run
    // reopens and prepares again under its rule.
    const bool prepared = query.prepare(sql);
    const QSqlError prepareError = query.lastError();
    for (const QVariant& value : values)
        query.addBindValue(value);
    QSqlError failure;
    if (db.Run(query, QString(), &failure))
        return true;
    if (failure.type() == QSqlError::NoError)
        failure = prepared ? query.lastError() : prepareError;
    LogSqlError(sql, failure);
    if (error)
        *error = failure;
    return false;
}

bool FetchEveryRow(QSqlQuery& query, const std::function<void(const QSqlQuery&)>& onRow, QSqlError* failure)
{
    while (query.next())
        onRow(query);
    const QSqlError fetch = query.lastError();
    if (!fetch.isValid())
        return true;
    if (failure)
        *failure = fetch;
    return false;
}

bool ReadPreparedRows(DatabaseManager& db, const QString& sql, const QVariantList& values,
                      const std::function<void(const QSqlQuery&)>& onRow)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, sql, values))
        return false;
    QSqlError fetch;
    if (FetchEveryRow(query, onRow, &fetch))
        return true;
    LogSqlError(sql, fetch);
    return false;
}

bool RowExists(DatabaseManager& db, const QString& sql, const QVariantList& values, bool* ran)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    const bool ok = RunPrepared(db, query, sql, values);
    if (ran)
        *ran = ok;
    return ok && query.next();
}

QString FirstValueText(const QString& sql, const QString& fallback)
{
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql);
    if (!query || !query->next())
        return fallback;
    const QVariant value = query->value(0);
    if (value.isNull())
        return fallback;
    const QString text = value.toString();
    return text.isEmpty() ? fallback : text;
}

QString SqlQuotedShortest(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("null");
    return QLatin1Char('\'') + StoredNumberText(x) + QLatin1Char('\'');
}

QString SqlQuotedAmount(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("null");
    return QLatin1Char('\'') + StoredAmountText(x) + QLatin1Char('\'');
}
