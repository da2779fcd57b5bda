// Legs and the in-memory structure catalogue: defaults and parameter names.

#include "pricing/params/OptionStructure.h"

#include "foundation/LocalCodec.h"
#include "foundation/TenorSchedule.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/BusinessNumbers.h"

#include <QDate>

namespace {

// AddParam keeps a value the leg already holds, so rows added earlier win over later ones and a
// filled leg only gains the names it lacks.
void AddDefaults(const StructureParamRows* rows, OptionStructure& leg)
{
    if (!rows)
        return;
    for (const StructureParamRow& row : *rows)
        leg.AddParam(FromLocal8(row.Param), FromLocal8(row.DefaultValue));
}

void AddNames(const StructureParamRows* rows, std::set<QString>& out)
{
    if (!rows)
        return;
    for (const StructureParamRow& row : *rows)
        out.insert(FromLocal8(row.Param));
}

} // namespace

// Adds the structure's own rows alone: no general or pricing parameters and no new number, unlike
// InitOptionStructure. An unknown structure leaves the leg untouched.
bool FillStructureDefaults(const QString& structure, OptionStructure& leg)
{
    const StructureDictionary* dictionary = GetStructureDictionary();
    const StructureParamRows* rows =
        dictionary ? dictionary->FindStructureParams(ToLocal8(structure).constData()) : nullptr;
    if (!rows)
        return false;
    AddDefaults(rows, leg);
    return true;
}

bool InitOptionStructure(const QString& structure, OptionStructure& leg)
{
    const StructureDictionary* dictionary = GetStructureDictionary();
    const StructureParamRows* rows =
        dictionary ? dictionary->FindStructureParams(ToLocal8(structure).constData()) : nullptr;
    if (!rows)
        return false;
    // The structure's rows go first so that its default for a name beats a general or pricing
    // default of the same name.
    AddDefaults(rows, leg);
    AddDefaults(dictionary->GeneralParams(), leg);
    AddDefaults(dictionary->PricingParams(), leg);
    // The number is drawn only once the structure is known, and it replaces any default the rows
    // gave for 定价编号.
    leg.SetTradeNo(NewPositionNo());
    return true;
}

bool CollectStructureParamNames(const QString& structure, std::set<QString>& out)
{
    const StructureDictionary* dictionary = GetStructureDictionary();
    if (!dictionary)
        return false;
    AddNames(dictionary->FindStructureParams(ToLocal8(structure).constData()), out);
    AddNames(dictionary->GeneralParams(), out);
    AddNames(dictionary->PricingParams(), out);
    // The set is not emptied first, so names the caller already had, or general ones found for an
    // unknown structure, also make this true.
    return !out.empty();
}

// Fills only dates the leg lists but leaves open; a date name it lacks is not added. The start is
// settled first because the end is counted from it.
void DateNewLeg(OptionStructure& leg, int today)
{
    const QString startName = QString::fromUtf8("起始日");
    const QString endName = QString::fromUtf8("到期日");
    // A date text shorter than yyyymmdd is open.
    const auto open = [&leg](const QString& name) {
        return leg.Params().count(name) != 0 && leg.GetParam(name).size() < 8;
    };
    if (open(startName))
        leg.SetParam(startName, QString::number(today));
    if (!open(endName))
        return;
    const QString start = leg.GetParam(startName);
    // A leg without a usable start date counts its term from today.
    const int from = start.size() >= 8 ? start.toInt() : today;
    const QString tenor = leg.GetParam(QString::fromUtf8("期限"));
    const QString end = tenor != QLatin1String("-") && !tenor.isEmpty() ? DateAfterTenor(from, tenor, false) : QString();
    if (end.size() >= 8) {
        leg.SetParam(endName, end);
        return;
    }
    // With no tenor, or one that gives no full date, the term is one calendar year: 20240115 ends
    // on 20250115, and 20240229 on 20250228.
    const QDate first = QDate::fromString(QString::number(from), QStringLiteral("yyyyMMdd"));
    leg.SetParam(endName, first.addYears(1).toString(QStringLiteral("yyyyMMdd")));
}
