#include "app/CurveCopies.h"

#include "app/OwnQuery.h"
#include "app/records/CurvePoints.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace {

// All rows of the selection as texts. The rows are read in full before any
// insert, so the inserts never meet a scan still open on the same table.
bool SelectTexts(const QString& sql, std::vector<QStringList>& rows)
{
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql);
    if (!query)
        return false;
    const int columns = query->record().count();
    while (query->next()) {
        QStringList row;
        for (int i = 0; i < columns; ++i) {
            // A NULL reads as an empty text (a typed null would read "0").
            const QVariant value = query->value(i);
            row << (value.isNull() ? QString() : value.toString());
        }
        rows.push_back(row);
    }
    return true;
}

// `retarget` changes the source or date field of a point; a point that is not
// inserted (its key exists, or the insert failed and was logged) is skipped.
// A point that is neither inserted nor found at the target afterwards
// failed; `failed` counts those when given.
template <class Point, class Retarget>
int CopyPoints(const QString& selectSql, Retarget retarget, int* failed = nullptr)
{
    if (failed)
        *failed = 0;
    std::vector<QStringList> rows;
    if (!SelectTexts(selectSql, rows) || rows.empty())
        return -1;
    for (const QStringList& row : rows) {
        Point point;
        point.FromTexts(row);
        retarget(point);
        if (point.InsertIfAbsent() || !failed)
            continue;
        const std::unique_ptr<QSqlQuery> found = RunOwnQuery(point.SelectSql());
        if (!found || !found->next())
            ++*failed;
    }
    return 0;
}

QString SelectWhere(const char* table, const QString& where)
{
    return QLatin1String("select * from ") + QLatin1String(table) + QLatin1Char(' ') + where;
}

QString SelectDate(const char* table, int32_t date)
{
    return QLatin1String("select * from ") + QLatin1String(table) + QLatin1String(" where date =") +
           QString::number(date);
}

} // namespace

int CopyDividendRatesToSource(const QString& where, const QString& targetSource, int* failed)
{
    return CopyPoints<DividendRatePoint>(SelectWhere("dividend_rate", where),
                                         [&](DividendRatePoint& p) { p.Source = targetSource; }, failed);
}

int CopyRiskFreeRatesToSource(const QString& where, const QString& targetSource, int* failed)
{
    return CopyPoints<RiskFreeRatePoint>(SelectWhere("risk_free_rate", where),
                                         [&](RiskFreeRatePoint& p) { p.Source = targetSource; }, failed);
}

int CopyVolSurfaceToSource(const QString& where, const QString& targetSource, int* failed)
{
    return CopyPoints<VolSurfacePoint>(SelectWhere("volatility_surface", where),
                                       [&](VolSurfacePoint& p) { p.Source = targetSource; }, failed);
}

int CopyDividendRatesToDate(int32_t sourceDate, int32_t targetDate, int* failed)
{
    const QString date = QString::number(targetDate);
    return CopyPoints<DividendRatePoint>(SelectDate("dividend_rate", sourceDate),
                                         [&](DividendRatePoint& p) { p.Date = date; }, failed);
}

int CopyRiskFreeRatesToDate(int32_t sourceDate, int32_t targetDate, int* failed)
{
    const QString date = QString::number(targetDate);
    return CopyPoints<RiskFreeRatePoint>(SelectDate("risk_free_rate", sourceDate),
                                         [&](RiskFreeRatePoint& p) { p.Date = date; }, failed);
}

int CopyVolSurfaceToDate(int32_t sourceDate, int32_t targetDate, int* failed)
{
    const QString date = QString::number(targetDate);
    return CopyPoints<VolSurfacePoint>(SelectDate("volatility_surface", sourceDate),
                                       [&](VolSurfacePoint& p) { p.Date = date; }, failed);
}
