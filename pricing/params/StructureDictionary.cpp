/*
 * Builds the process-wide catalogue and answers lookups by id or by GBK name. Load first indexes
 * the fixed type and parameter tables, then reads the database rows; that order matters because
 * each row's parameter name is checked against the index already built. The maps hold pointers
 * into the fixed tables, while the rows are owned copies grouped by structure name. Names are
 * compared as exact GBK bytes, so QString input passes through Gbk first. The two list functions
 * at the end stand apart and use neither the maps nor the instance.
 */
#include "pricing/params/StructureDictionary.h"

#include "app/records/StructureParamListTable.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"

#include <atomic>
#include <cstring>
#include <iterator>

namespace {

std::atomic<StructureDictionary*> g_dictionary{nullptr};

const char* const kTableName = "structure_param_list_clean";

std::string Gbk(const QString& text)
{
    return ToLocal8(text).toStdString();
}

// Copies GBK bytes into a fixed field; false when they do not fit.
bool CopyGbk(char* field, size_t size, const std::string& bytes)
{
    // One byte is kept for the terminator: a 32-byte field takes at most 31 bytes, which is 15
    // two-byte Chinese characters.
    if (bytes.size() >= size)
        return false;
    // The extra byte copied is the terminating zero that c_str guarantees.
    std::memcpy(field, bytes.c_str(), bytes.size() + 1);
    return true;
}

} // namespace

StructureDictionary::StructureDictionary()
{
    // A later instance takes the place of an earlier one here, which the destructor allows for.
    g_dictionary.store(this);
}

StructureDictionary::~StructureDictionary()
{
    StructureDictionary* self = this;
    // Clears the pointer only if it still names this object, so destroying an older instance
    // leaves a newer one published. The exchange needs a modifiable expected value, hence the
    // local copy of this.
    g_dictionary.compare_exchange_strong(self, nullptr);
}

StructureDictionary* GetStructureDictionary()
{
    return g_dictionary.load();
}

int StructureDictionary::Load()
{
    for (const StructureType& t : StructureTypeTable) {
        // emplace keeps the first entry for a key, so a repeated id or name does not replace the
        // earlier one.
        typesById.emplace(t.Id, &t);
        typesByName.emplace(t.Name, &t);
    }
    LoadParamDefs();
    return LoadParamRows();
}

void StructureDictionary::LoadParamDefs()
{
    auto index = [this](const ParamDef* first, const ParamDef* last) {
        for (const ParamDef* d = first; d != last; ++d) {
            paramsById.emplace(d->id, d);
            paramsByName.emplace(d->name, d);
        }
    };
    // Main definitions go in before leg definitions: where both use the same id or name, the
    // lookup gives the main one.
    index(std::begin(kMainParamDefs), std::end(kMainParamDefs));
    index(std::begin(kLegParamDefs), std::end(kLegParamDefs));
}

int StructureDictionary::LoadParamRows()
{
    StructureParamListTable table;
    if (!table.Query(QStringLiteral("select * from %1 ;").arg(QLatin1String(kTableName)))) {
        LOG_ERROR("The structures' parameter rows (%s) could not be read: the catalogue keeps the rows it holds",
                  kTableName);
        return -1;
    }
    for (const StructureParamListRow& source : table.rows) {
        // Trimmed before conversion, because the lookups compare bytes and a padded name would not
        // match.
        const std::string type = Gbk(source.Type.trimmed());
        const std::string param = Gbk(source.Param.trimmed());
        const std::string defaultValue = Gbk(source.DefaultValue.trimmed());
        StructureParamRow row{};
        // Rows that do not fit the fixed fields would be cut mid-name; keep them out.
        if (!CopyGbk(row.Type, sizeof row.Type, type) || !CopyGbk(row.Param, sizeof row.Param, param)
            || !CopyGbk(row.DefaultValue, sizeof row.DefaultValue, defaultValue)) {
            LOG_ERROR("struct-param too long: %s-%s", source.Type.toUtf8().constData(),
                      source.Param.toUtf8().constData());
            continue;
        }
        row.Flag = source.Flag;
        row.MustReply = source.MustReply;
        row.IsProperty = source.IsProperty;

        // The list is created before the parameter is checked, so a structure whose fitting rows
        // are all unknown parameters gets an empty list, not a null from FindStructureParams.
        StructureParamRows& list = rowsByStructure[type];
        if (GetParamId(row.Param) == -1) {
            LOG_ERROR("NOT found struct-param: %s-%s", source.Type.trimmed().toUtf8().constData(),
                      source.Param.trimmed().toUtf8().constData());
            continue;
        }
        // Rows are appended and nothing is cleared first, so each row stays single only while this
        // runs once per instance.
        list.push_back(row);
    }
    return static_cast<int>(table.rows.size());
}

const StructureType* StructureDictionary::FindType(int id) const
{
    const auto it = typesById.find(id);
    return it == typesById.end() ? nullptr : it->second;
}

const StructureType* StructureDictionary::FindTypeByName(const char* gbkName) const
{
    // The map key is a std::string built from this pointer, which must not be null.
    if (!gbkName)
        return nullptr;
    const auto it = typesByName.find(gbkName);
    return it == typesByName.end() ? nullptr : it->second;
}

int StructureDictionary::GetParamId(const char* gbkName) const
{
    if (!gbkName)
        return -1;
    const auto it = paramsByName.find(gbkName);
    return it == paramsByName.end() ? -1 : it->second->id;
}

const ParamDef* StructureDictionary::FindParam(const QString& name) const
{
    const auto it = paramsByName.find(Gbk(name));
    return it == paramsByName.end() ? nullptr : it->second;
}

const ParamDef* StructureDictionary::FindParamById(int id) const
{
    const auto it = paramsById.find(id);
    return it == paramsById.end() ? nullptr : it->second;
}

const StructureParamRows* StructureDictionary::FindStructureParams(const char* gbkName) const
{
    if (!gbkName)
        return nullptr;
    const auto it = rowsByStructure.find(gbkName);
    // Points at the list inside the map: adding other structures leaves it valid, but it ends with
    // the catalogue.
    return it == rowsByStructure.end() ? nullptr : &it->second;
}

const StructureParamRows* StructureDictionary::GeneralParams() const
{
    // The temporary GBK string lives until the call returns, and the result points into the map,
    // not into it.
    return FindStructureParams(Gbk(QStringLiteral("通用")).c_str());
}

const StructureParamRows* StructureDictionary::PricingParams() const
{
    return FindStructureParams(Gbk(QStringLiteral("定价")).c_str());
}

void ListStructureNames(int category, QStringList& out)
{
    // Names are appended to what out already holds; a category outside 1 to 5 adds nothing.
    switch (category) {
    case 1:
        out << QStringLiteral("香草") << QStringLiteral("牛市价差") << QStringLiteral("熊市价差")
            << QStringLiteral("跨式") << QStringLiteral("宽跨式") << QStringLiteral("风险逆转")
            << QStringLiteral("领口") << QStringLiteral("折价") << QStringLiteral("持续");
        break;
    case 2:
        out << QStringLiteral("二元欧式") << QStringLiteral("二元美式") << QStringLiteral("一触即付")
            << QStringLiteral("二元凹式") << QStringLiteral("二元凸式") << QStringLiteral("双接触")
            << QStringLiteral("双不接触") << QStringLiteral("区间累计");
        break;
    case 3:
        out << QStringLiteral("敲出") << QStringLiteral("敲入") << QStringLiteral("双鲨")
            << QStringLiteral("累购") << QStringLiteral("累沽");
        break;
    case 4:
        out << QStringLiteral("雪球") << QStringLiteral("凤凰") << QStringLiteral("自动赎回")
            << QStringLiteral("安全气囊");
        break;
    case 5:
        out << QStringLiteral("亚式") << QStringLiteral("三层阶梯") << QStringLiteral("四层阶梯");
        break;
    default:
        break;
    }
}

void ListAllStructureNames(QStringList& out)
{
    // A new category needs this bound raised as well as its own case above.
    for (int category = 1; category <= 5; ++category)
        ListStructureNames(category, out);
}
