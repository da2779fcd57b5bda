#include "stores/FeeMarginStore.h"

#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/FeeMarginRows.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/SecuInfoManager.h"

#include <boost/container_hash/hash.hpp>

#include <atomic>

namespace {

std::atomic<FeeMarginStore*> processStore{nullptr};

template <class Table>
bool ReadTable(Table& table, const char* name)
{
    QString code;
    QString text;
    if (!table.Query(QStringLiteral("select * from %1 ;").arg(QLatin1String(name)), &code, &text))
        LOG_CRITICAL("CANT load %s: errcode = %s %s", name, code.toUtf8().constData(), text.toUtf8().constData());
    return !table.empty();
}

void LogLoad(int32_t kind, std::size_t rows, const char* table)
{
    OpenDiskInfo info;
    info.Kind = kind;
    info.RowCount = static_cast<int64_t>(rows);
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = table;
    info.Filter = "-";
    OpenDiskInfoLog::Add(info);
}

} // namespace

std::size_t FeeMarginStore::KeyHash::operator()(const Key& key) const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, key.account);
    boost::hash_combine(seed, key.instrument);
    return seed;
}

FeeMarginStore::FeeMarginStore()
{
    processStore.store(this);
}

FeeMarginStore::~FeeMarginStore()
{
    FeeMarginStore* self = this;
    processStore.compare_exchange_strong(self, nullptr);
}

FeeMarginStore* FeeMarginStore::Instance()
{
    return processStore.load();
}

bool FeeMarginStore::Load()
{
    LoadMargins();
    return LoadFees();
}

bool FeeMarginStore::LoadMargins()
{
    InfoMarginTable rows;
    const bool some = ReadTable(rows, "info_margin");
    // The rate in force today, as the counter takes it (not whichever row
    // the database returns first).
    const int32_t today = GetToday();
    std::unordered_map<Key, int32_t, KeyHash> dates;
    for (const InfoMarginRow& row : rows) {
        const INSTRUMENT id = InstrumentIdOfQString(row.Instrument);
        const Key key{row.Account, id};
        const auto kept = dates.find(key);
        if (kept != dates.end() && !MarginRowRulesOver(row.Date, kept->second, today))
            continue;
        dates[key] = row.Date;
        margins.insert_or_assign(key, MarginEntry{row.Account, id, row.Margin1});
    }
    LogLoad(ODI_AccountMargins, rows.size(), "info_margin");
    return some;
}

bool FeeMarginStore::LoadFees()
{
    InfoFeeTable rows;
    const bool some = ReadTable(rows, "info_fee");
    // The row in force today, by the margins' rule (the counter's too).
    const int32_t today = GetToday();
    std::unordered_map<Key, int32_t, KeyHash> dates;
    for (const InfoFeeRow& row : rows) {
        const INSTRUMENT id = InstrumentIdOfQString(row.Security);
        const Key key{row.Account, id};
        const auto kept = dates.find(key);
        if (kept != dates.end() && !MarginRowRulesOver(row.Date, kept->second, today))
            continue;
        dates[key] = row.Date;
        fees.insert_or_assign(key, FeeEntry{row.Account, id, row.Fee1, row.Fee2, row.Fee3});
    }
    LogLoad(ODI_AccountFees, rows.size(), "info_fee");
    return some;
}

const FeeMarginStore::MarginEntry* FeeMarginStore::FindMargin(int32_t account, INSTRUMENT instrument) const
{
    auto found = margins.find(Key{account, instrument});
    return found == margins.end() ? nullptr : &found->second;
}

const FeeMarginStore::FeeEntry* FeeMarginStore::FindFee(int32_t account, INSTRUMENT instrument) const
{
    auto found = fees.find(Key{account, instrument});
    return found == fees.end() ? nullptr : &found->second;
}

double GetMarginRate(INSTRUMENT instrument, int32_t account)
{
    const FeeMarginStore* store = FeeMarginStore::Instance();
    if (!store)
        return 1.0;
    if (const FeeMarginStore::MarginEntry* own = store->FindMargin(account, instrument))
        return own->Rate;
    if (const FeeMarginStore::MarginEntry* shared = store->FindMargin(0, instrument))
        return shared->Rate;
    return 1.0;
}
