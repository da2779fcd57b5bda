#include "marketdata_ui/editors/VanillaEvaluation.h"

#include "foundation/ReturnStats.h"
#include "foundation/SqlText.h"

void VanillaEvaluationRow::ReadFrom(const SqlRow& row)
{
    texts.clear();
    for (int i = 0; i < kColumns; ++i)
        texts << row.Text(i);
}

QString VanillaQuerySql(const QString& code, const QString& fromDate, const QString& toDate)
{
    QString where = BuildWhereClause({code.trimmed()}, {QStringLiteral("SecuCode")});
    where = AppendWhereCondition(where, SqlDateRangeCondition(fromDate, toDate, QStringLiteral("Date")));
    return QStringLiteral("select * from vanilla_evaluation ") + where + QLatin1Char(';');
}

QString LeverageText(const QString& value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !IsNonZero(x))
        return value;
    return QString::number(100.0 / x, 'f', 2);
}
