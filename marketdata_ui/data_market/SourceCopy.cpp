/*
 * Validates a request to copy rows from one source name to another, turns it into a where clause
 * and hands that clause to the copy function of the chosen table. RunSourceCopy does not call
 * CheckSourceCopy itself, so the check has to come first. The same three table names are spelled
 * out in both, so a new table needs a change in each.
 */
#include "marketdata_ui/data_market/SourceCopy.h"

#include "app/CurveCopies.h"
#include "foundation/SqlText.h"

QString OwnValuationSource()
{
    return QStringLiteral("Brennic估值");
}

QString SourceCopyCodeLabel(const QString& table)
{
    return table == QLatin1String("risk_free_rate") ? QStringLiteral("类别") : QStringLiteral("证券代码");
}

SourceCopyProblem CheckSourceCopy(const SourceCopyRequest& r)
{
    const QString error = QStringLiteral("错误");
    if (r.table != QLatin1String("volatility_surface") && r.table != QLatin1String("dividend_rate") &&
        r.table != QLatin1String("risk_free_rate"))
        return {error, QStringLiteral("仅支持波动率、分红率、无风险利率！")};
    if (r.currentSource.isEmpty())
        return {error, QStringLiteral("请填写【当前来源】")};
    if (r.code.isEmpty())
        return {error, QStringLiteral("请填写【%1】").arg(SourceCopyCodeLabel(r.table))};
    if (r.targetSource.isEmpty())
        return {error, QStringLiteral("请填写【目标来源】")};
    // The maker's own source is written only by downloads of its own data.
    if (r.targetSource.trimmed() == OwnValuationSource())
        return {QStringLiteral("错误:"), QStringLiteral("不能修改来源为'Brennic估值'的数据!")};
    // An empty text, not an empty title, is what marks success.
    return {};
}

QString SourceCopyWhere(const SourceCopyRequest& r)
{
    // The rate table is keyed by class, the other two by underlying code, so the same typed code
    // filters a different column.
    const QString keyColumn =
        r.table == QLatin1String("risk_free_rate") ? QStringLiteral("ClassAbbr") : QStringLiteral("UndrlygSecuCode");
    const QString where = BuildWhereClause({r.currentSource.trimmed(), r.code.trimmed()},
                                           {QStringLiteral("Source"), keyColumn});
    return AppendWhereCondition(where, SqlDateRangeCondition(r.startDate, r.endDate, QStringLiteral("Date")));
}

int RunSourceCopy(const SourceCopyRequest& r, int* failed)
{
    const QString where = SourceCopyWhere(r);
    const QString target = r.targetSource.trimmed();
    if (r.table == QLatin1String("volatility_surface"))
        return CopyVolSurfaceToSource(where, target, failed);
    if (r.table == QLatin1String("dividend_rate"))
        return CopyDividendRatesToSource(where, target, failed);
    if (r.table == QLatin1String("risk_free_rate"))
        return CopyRiskFreeRatesToSource(where, target, failed);
    // Reached only with a table name that CheckSourceCopy refuses; the counter is still set, so
    // the caller never reads a stale value.
    if (failed)
        *failed = 0;
    return -1;
}
