/*
 * Reads, deletes and saves the points of two rate tables, with a CurveTable value choosing the
 * table name, key columns and record type. A filter leads through SelectRateRows to rows of texts
 * sorted by tenor, and the same kind of text list goes back in to delete or save a point. No state
 * is kept here between calls.
 */
#include "marketdata_ui/editors/CurveEdits.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/CurvePoints.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "marketdata_ui/curves/CurveCsv.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// The order must match the first four texts of a point, because DeleteCurvePoint pairs values and
// columns by position.
QStringList KeyColumns(CurveTable table)
{
    if (table == CurveTable::Dividend)
        return {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Source"), QStringLiteral("Date"),
                QStringLiteral("Duration")};
    return {QStringLiteral("ClassAbbr"), QStringLiteral("Source"), QStringLiteral("Date"), QStringLiteral("Duration")};
}

} // namespace

QString CurveTableName(CurveTable table)
{
    return table == CurveTable::Dividend ? QStringLiteral("dividend_rate") : QStringLiteral("risk_free_rate");
}

QString CurveShowWhere(CurveTable table, const QString& source, const QString& codeOrClass, const QString& date)
{
    if (table == CurveTable::Dividend)
        return BuildWhereClause({source, codeOrClass, date},
                                {QStringLiteral("Source"), QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date")});
    return BuildWhereClause({codeOrClass, source, date},
                            {QStringLiteral("ClassAbbr"), QStringLiteral("Source"), QStringLiteral("Date")});
}

std::vector<QStringList> LoadSortedCurve(CurveTable table, const QString& where)
{
    std::vector<QStringList> rows;
    SelectRateRows(rows, CurveTableName(table), where);
    // Stable, so points whose tenors compare equal keep the order in which the query returned
    // them.
    std::stable_sort(rows.begin(), rows.end(), CompareCurvePointTenor);
    return rows;
}

QStringList LatestCurvePoint(CurveTable table)
{
    // The newest curve of today or before: a curve stored for a day ahead is
    // not the one a desk opens on. Only such curves: the nearest of them.
    std::vector<QStringList> rows;
    SelectRateRows(rows, CurveTableName(table),
                   QStringLiteral("where Date <= ") + SqlLiteral(QString::number(GetToday())) +
                       QStringLiteral(" order by Date desc limit 1"));
    if (rows.empty())
        SelectRateRows(rows, CurveTableName(table), QStringLiteral("order by Date limit 1"));
    return rows.empty() ? QStringList() : rows.front();
}

int DeleteCurvePoint(CurveTable table, const QStringList& point)
{
    if (point.size() < 4)
        return -1;
    // An empty text drops out of the filter: with only the tenor empty, the delete would take
    // every tenor of that code, source and date.
    for (int i = 0; i < 4; ++i)
        if (point[i].isEmpty())
            return -1;
    DatabaseManager* db = GetDatabase();
    if (!db)
        return -1;
    // The rate, the fifth text, stays out of the filter, so the point is found even when the
    // stored rate differs from the one passed in.
    const QString sql = QStringLiteral("delete from ") + CurveTableName(table) + QLatin1Char(' ') +
                        BuildWhereClause(point.mid(0, 4), KeyColumns(table)) + QLatin1Char(';');
    if (!db->Exec(sql))
        return -1;
    return db->GetQuery()->numRowsAffected();
}

bool SaveCurvePoint(CurveTable table, const QStringList& point)
{
    // Each table has its own record type and upsert, but both records are filled from the same
    // text list.
    if (table == CurveTable::Dividend) {
        DividendRatePoint p;
        p.FromTexts(point);
        return UpsertDividendRatePoint(p);
    }
    RiskFreeRatePoint p;
    p.FromTexts(point);
    return UpsertRiskFreeRatePoint(p);
}
