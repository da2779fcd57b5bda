/*
 * Holds a leg as a map from parameter name to text and moves that map to and from the database,
 * one row for each parameter. The catalogue queries supply the names that matter for a structure,
 * and the leg's own texts are then looked up under them. An absent parameter and the text "-" both
 * count as having no value, so HasValue is asked before a text is turned into a number.
 */
#include "pricing/params/OptionStructure.h"

#include "app/OtcTradeSql.h"
#include "app/RowTables.h"
#include "foundation/TextHelpers.h"
#include "pricing/params/StructureCatalogueSql.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

const QString kMissing = QStringLiteral("-");

QString Name(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QString OptionStructure::GetParam(const QString& name) const
{
    const auto it = params.find(name);
    return it == params.end() ? kMissing : it->second;
}

// NaN marks an absent name only; a held "-" or other text that is no number converts to 0.
double OptionStructure::GetParamDouble(const QString& name) const
{
    const auto it = params.find(name);
    return it == params.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.toDouble();
}

// An empty text that is held counts as a value here, which is why StructureName treats an empty
// structure separately.
bool OptionStructure::HasValue(const QString& name) const
{
    const auto it = params.find(name);
    return it != params.end() && it->second != kMissing;
}

bool OptionStructure::SetParam(const QString& name, const QString& value)
{
    params[name] = value;
    return true;
}

// Keeps the existing value, where SetParam overwrites it; the layering of defaults relies on this.
void OptionStructure::AddParam(const QString& name, const QString& value)
{
    params.emplace(name, value);
}

// The number lives both in the member that keys the database rows and in the map, so both are set
// together.
void OptionStructure::SetTradeNo(const QString& number)
{
    pricingNo = number;
    SetParam(Name("定价编号"), number);
}

QString OptionStructure::ToText() const
{
    QStringList lines;
    for (const auto& [name, value] : params)
        lines << name + QLatin1Char(',') + value;
    return lines.join(QLatin1Char('\n'));
}

// Goes on after a failed row, so the rest may still be stored when this returns false. failedCode
// receives the code of the first failure and is not written when every row succeeds. The 定价环境
// parameter is left out.
bool OptionStructure::InsertDb(QString* failedCode) const
{
    const QString environment = Name("定价环境");
    bool all = true;
    for (const auto& [name, value] : params) {
        if (name == environment)
            continue;
        QString code;
        if (!InsertOptionStructureTier(pricingNo, name, value, &code)) {
            if (all && failedCode)
                *failedCode = code;
            all = false;
        }
    }
    return all;
}

QStringList OptionStructure::TierRowsSql(bool replace, bool withEnvironment) const
{
    const QString environment = Name("定价环境");
    QStringList statements;
    for (const auto& [name, value] : params)
        if (withEnvironment || name != environment)
            statements << OptionStructureTierSql(replace, pricingNo, name, value);
    return statements;
}

// Unlike InsertDb, this writes 定价环境 as well, and it too carries on past a failed row.
bool OptionStructure::UpdateDb() const
{
    bool all = true;
    for (const auto& [name, value] : params)
        if (!ReplaceStructureTierRow(pricingNo, name, value))
            all = false;
    return all;
}

QString OptionStructure::StructureName() const
{
    const QString structure = GetParam(Name("结构"));
    // An empty name would drop the Type condition and match every structure.
    return structure.isEmpty() ? kMissing : structure;
}

void OptionStructure::ListStructureParams(std::set<QString>& out) const
{
    // HasValue catches an absent or "-" structure, and the StructureName test an empty one.
    if (!HasValue(Name("结构")) || StructureName() == kMissing)
        return;
    std::vector<QString> names;
    QueryCatalogueParams({StructureName()}, {QStringLiteral("Type")}, names);
    out.insert(names.begin(), names.end());
}

void OptionStructure::ListPropertyParams(std::set<QString>& out) const
{
    if (!HasValue(Name("结构")) || StructureName() == kMissing)
        return;
    std::vector<QString> names;
    QueryCatalogueParams({StructureName(), QStringLiteral("Y")}, {QStringLiteral("Type"), QStringLiteral("IsProperty")},
                         names);
    out.insert(names.begin(), names.end());
}

// A parameter holding a list gives only its first number, and equal levels merge in the set.
void OptionStructure::CollectPriceLevels(std::set<double>& out) const
{
    std::vector<QString> names;
    if (!QueryPriceParams(StructureName(), names))
        return;
    // A "-" level is a missing one, not a level at price 0.
    for (const QString& name : names)
        if (HasValue(name))
            out.insert(SplitToDoubles(GetParam(name)).front());
}

// Asks whether the leg lists the names, not whether they are filled: a held "-" passes. It stops
// at the first absent one, so missing gains at most one name. A structure with no flagged names
// gives false and adds nothing.
bool OptionStructure::CollectFlaggedParams(std::vector<QString>* missing) const
{
    std::vector<QString> names;
    QueryFlaggedParams(StructureName(), names);
    if (names.empty())
        return false;
    for (const QString& name : names) {
        if (params.count(name) == 0) {
            if (missing)
                missing->push_back(name);
            return false;
        }
    }
    return true;
}

bool IsPercentLeg(const OptionStructure& leg)
{
    return leg.GetParam(Name("价格模式")) == Name("百分比");
}

double StrikeMoneyness(const OptionStructure& leg, double initialPrice)
{
    // A 百分比 leg's strikes are in percent of the initial price already.
    const bool percent = IsPercentLeg(leg);
    // A negative initial price asks for the leg's own 期初价格; without one the result falls back to
    // 100, at the money.
    if (initialPrice < 0 && !percent) {
        if (!leg.HasValue(Name("期初价格")))
            return 100;
        initialPrice = leg.GetParamDouble(Name("期初价格"));
    }
    std::vector<QString> names;
    if (!QueryStrikeParams(leg.GetParam(Name("结构")), names) || names.empty())
        return 100;
    double sum = 0;
    for (const QString& name : names)
        if (leg.HasValue(name))
            sum += SplitToDoubles(leg.GetParam(name)).front();
    const double mean = sum / static_cast<double>(names.size());
    // Strikes of 4900 and 5000 with an initial price of 5000 average 4950 and give 99; a percent
    // leg's mean is returned as it is.
    return percent ? mean : mean / initialPrice * 100;
}

bool LoadOptionStructure(const QString& tradeNo, OptionStructure& leg, bool* read)
{
    OptionStructureTierTable rows;
    const int count = QueryOptionStructureTier(rows, tradeNo);
    // Lets the caller tell a failed query (negative count) from a trade that has no rows, as both
    // return false.
    if (read)
        *read = count >= 0;
    if (count <= 0)
        return false;
    leg.SetPricingNo(tradeNo);
    // Values already in the leg win over the stored ones, so pass an empty leg to get the trade as
    // stored.
    for (const OptionStructureTierRow& row : rows)
        leg.AddParam(row.ParamName, row.ParamValue);
    return true;
}
