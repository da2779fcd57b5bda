// Legs and the in-memory structure catalogue: defaults and parameter names.

#include "pricing/params/OptionStructure.h"

#include "foundation/LocalCodec.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/BusinessNumbers.h"

namespace {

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
    AddDefaults(rows, leg);
    AddDefaults(dictionary->GeneralParams(), leg);
    AddDefaults(dictionary->PricingParams(), leg);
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
    return !out.empty();
}
