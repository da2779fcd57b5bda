/*
 * Loads, changes and deletes rows of table exchange, and translates between stored codes and shown
 * names. Each write runs in its own transaction, with the statement and the commit reporting
 * through the same error code.
 */
#include "refdata_ui/ExchangeOps.h"

#include "app/RowTable.h"
#include "app/SqlHelpers.h"
#include "foundation/CodeTables.h"
#include "foundation/LocalCodec.h"
#include "foundation/SqlText.h"
#include "refdata_ui/RefDataDb.h"

using namespace RefUi;

bool ExchangeRowList::LoadExchangeRows(const QString& sql, QString* errCode, QString* errText)
{
    return RunRowQuery(sql, errCode, errText, [this](const SqlRow& source) {
        ExchangeRow row;
        row.InnerCode = source.Int(0);
        // Pointers in the column order of the select: texts[0] takes column 1 and texts[8],
        // CalendarName, takes column 9. Reordering this list puts texts in the wrong fields.
        QString* texts[] = {&row.InternalMarketCode, &row.ChineseFullName,      &row.Place,
                            &row.UndrlygTradgPlc,    &row.UndrlygAssetTradgPlc, &row.TargetTradingPlaces,
                            &row.InternalMarketAbbr, &row.EnglishFullName,      &row.CalendarName};
        for (int i = 0; i < 9; ++i)
            *texts[i] = source.Text(i + 1);
        push_back(std::move(row));
    });
}

QString ExchangeSelectSql(const QString& where)
{
    return QStringLiteral("select * from exchange ") + where + QLatin1Char(';');
}

int InsertExchange(const ExchangeRow& row, QString* errCode)
{
    return InTransaction([&] { return RunRefSql(row.InsertSql(), errCode); }, errCode) ? 0 : -1;
}

// The old code is passed apart from the row, so the row may carry a new InnerCode.
int ModifyExchange(const ExchangeRow& row, int oldInnerCode, QString* errCode)
{
    return InTransaction([&] { return UpdateExchange(row, oldInnerCode, errCode) == 0; }, errCode) ? 0 : -1;
}

bool DeleteExchange(int innerCode, QString* errCode)
{
    return InTransaction([&] {
        return DeleteFromTableWhere(QStringLiteral("exchange"),
                                    QStringLiteral("where innercode=") + QString::number(innerCode), errCode);
    }, errCode);
}

// Together with CodeTableCode this carries a value that is not in the table through display and
// saving unchanged, apart from trimmed blanks.
QString CodeTableName(const TwoWayCodeMap& map, const QString& code)
{
    const QByteArray& name = map.ReverseLookup(code.toLatin1());
    return name.isEmpty() ? code : FromLocal8(name);
}

QString CodeTableCode(const TwoWayCodeMap& map, const QString& name)
{
    const QString trimmed = name.trimmed();
    const QByteArray& code = map.Lookup(ToLocal8(trimmed));
    return code.isEmpty() ? trimmed : QString::fromLatin1(code);
}
