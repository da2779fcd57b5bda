/*
 * Routes a market-parameter table name to its display name and to the copy function for that
 * table's points. Both match the name exactly, case included, so a new table needs a branch in
 * each.
 */
#include "marketdata_ui/editors/ParamCopies.h"

#include "app/CurveCopies.h"

QString ParamKindName(const QString& table)
{
    if (table == QLatin1String("volatility_surface"))
        return QStringLiteral("波动率");
    if (table == QLatin1String("dividend_rate"))
        return QStringLiteral("分红率");
    if (table == QLatin1String("risk_free_rate"))
        return QStringLiteral("无风险利率");
    return QString();
}

int CopyParamsToDate(const QString& table, int32_t sourceDate, int32_t targetDate, int* failed)
{
    // Zeroed before the dispatch, so an unknown table too leaves 0, not the caller's old value.
    if (failed)
        *failed = 0;
    if (table == QLatin1String("volatility_surface"))
        return CopyVolSurfaceToDate(sourceDate, targetDate, failed);
    if (table == QLatin1String("dividend_rate"))
        return CopyDividendRatesToDate(sourceDate, targetDate, failed);
    if (table == QLatin1String("risk_free_rate"))
        return CopyRiskFreeRatesToDate(sourceDate, targetDate, failed);
    return -2;
}
