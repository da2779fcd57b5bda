#pragma once

#include "foundation/StructureTypes.h"
#include "pricing/params/ProductParams.h"

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

// One accepted row of structure_param_list_clean: GBK texts in fixed fields.
struct StructureParamRow
{
    char Type[32];
    char Param[32];
    char DefaultValue[128];
    char Flag;
    char MustReply;
    char IsProperty;
};

using StructureParamRows = std::vector<StructureParamRow>;

// The catalogue of structure types, parameter definitions and per-structure
// parameter rows. One process-wide instance, loaded once after login and
// read-only afterwards (so evaluation threads read it without locking).
class StructureDictionary
{
public:
    // Publishes this object as the process-wide catalogue.
    StructureDictionary();
    ~StructureDictionary();
    StructureDictionary(const StructureDictionary&) = delete;
    StructureDictionary& operator=(const StructureDictionary&) = delete;

    // Structure types, parameter definitions, then the database rows;
    // returns the number of rows read (accepted or not), or -1 when the read
    // failed: the rows held stay as they were (a structure without rows would
    // book and price legs without its defaults).
    int Load();
    void LoadParamDefs();
    int LoadParamRows();

    const StructureType* FindType(int id) const;
    // Exact byte comparison of GBK names.
    const StructureType* FindTypeByName(const char* gbkName) const;
    const StructureType* FindStructure(const char* gbkName) const { return FindTypeByName(gbkName); }
    // -1 when no parameter has that name.
    int GetParamId(const char* gbkName) const;
    const ParamDef* FindParam(const QString& name) const;
    const ParamDef* FindParamById(int id) const;
    const StructureParamRows* FindStructureParams(const char* gbkName) const;
    // Rows of the groups 通用 (shared by every structure) and 定价 (pricing).
    const StructureParamRows* GeneralParams() const;
    const StructureParamRows* PricingParams() const;

private:
    std::unordered_map<int, const StructureType*> typesById;
    std::unordered_map<std::string, const StructureType*> typesByName;
    std::unordered_map<int, const ParamDef*> paramsById;
    std::unordered_map<std::string, const ParamDef*> paramsByName;
    std::unordered_map<std::string, StructureParamRows> rowsByStructure;
};

// The process-wide catalogue, null before one is constructed.
StructureDictionary* GetStructureDictionary();

// Structure names of one list category (1 .. 5), in their fixed order.
void ListStructureNames(int category, QStringList& out);
// Categories 1 to 5 in turn (29 names; 其他 is in none).
void ListAllStructureNames(QStringList& out);
