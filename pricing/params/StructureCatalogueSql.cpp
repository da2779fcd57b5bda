/*
 * Builds the catalogue's SELECT statements and collects the parameter names they return. The fixed
 * queries share SelectParams and read a single column through QueryColumnValues, while
 * QueryCatalogueParams takes a free filter and reads whole rows through StructureParamListTable.
 * Structure names pass through SqlLiteral; columns and flag values are literals of this code.
 */
#include "pricing/params/StructureCatalogueSql.h"

#include "app/SqlHelpers.h"
#include "app/records/StructureParamListTable.h"
#include "foundation/SqlText.h"

namespace {

// "SELECT Param FROM structure_param_list_clean where type ='<type>' and <column> = '<value>'"
QString SelectParams(const QString& type, const char* column, const char* value)
{
    // Ends without a semicolon so that it can stand alone or as one half of a union; callers add
    // the terminator.
    return QLatin1String("SELECT Param FROM structure_param_list_clean where type =") + SqlLiteral(type) +
           QLatin1String(" and ") + QLatin1String(column) + QLatin1String(" = '") + QLatin1String(value) +
           QLatin1Char('\'');
}

// The general group's rows and the structure's, in one union.
QString SelectGeneralAndOwn(const QString& type, const char* column, const char* value)
{
    // A plain union drops duplicates, so a name found in both 通用 and the structure comes back
    // once.
    return SelectParams(QStringLiteral("通用"), column, value) + QLatin1String("union ") +
           SelectParams(type, column, value) + QLatin1String("; ");
}

} // namespace

bool QueryPriceParams(const QString& type, std::vector<QString>& out)
{
    return QueryColumnValues(SelectParams(type, "ParamType", "1") + QLatin1String("; "), out);
}

bool QueryStrikeParams(const QString& type, std::vector<QString>& out)
{
    return QueryColumnValues(SelectParams(type, "IsStrike", "Y") + QLatin1String("; "), out);
}

bool QueryMustReplyParams(const QString& type, std::vector<QString>& out)
{
    return QueryColumnValues(SelectGeneralAndOwn(type, "MustReply", "Y"), out);
}

bool QueryFlaggedParams(const QString& type, std::vector<QString>& out)
{
    return QueryColumnValues(SelectGeneralAndOwn(type, "flag", "1"), out);
}

bool QueryStructureTypeList(std::vector<QString>& out)
{
    return QueryColumnValues(QStringLiteral("SELECT distinct Type FROM structure_param_list_clean where type not in "
                                            "('通用', '定价', '输出', '保留');"),
                             out);
}

bool QueryCatalogueParams(const QStringList& values, const QStringList& columns, std::vector<QString>& out)
{
    StructureParamListTable table;
    // Values and columns pair up by position: {type, "1"} with {"Type", "ParamType"} filters on
    // both.
    const QString sql = QLatin1String("select * from structure_param_list_clean ") +
                        BuildWhereClause(values, columns) + QLatin1Char(';');
    if (!table.Query(sql))
        return false;
    for (const StructureParamListRow& row : table.rows)
        out.push_back(row.Param);
    return true;
}
