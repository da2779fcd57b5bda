#include "stores/FeeMarginStore.h"

#include "app/DatabaseManager.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginRows.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/SecuInfoManager.h"

#include <boost/container_hash/hash.hpp>

#include <atomic>

namespace {

std::atomic<FeeMarginStore*> processStore{nullptr};

// read: whether the table could be read at all.
template <class Table>
bool ReadTable(Table& table, const char* name, bool& read)
{
    QString code;
    QString text;
    read = table.Query(QStringLiteral("select * from %1 ;").arg(QLatin1String(name)), &code, &text);
    // Read again every kRetrySeconds and at each take-up: said once an outage.
    if (!read && SayFailedRead(QStringLiteral("CANT load %1").arg(QLatin1String(name))))
        LOG_CRITICAL("CANT load %s: errcode = %s %s", name, code.toUtf8().constData(), text.toUtf8().constData());
    return !table.empty();
}

// The rows in force on `today` by key, as the counter takes them (not
// whichever row the database returns first): of the rows of one key the one
// MarginRowRulesOver keeps. Margins and fees alike.
template <class Map>
void FillMargins(const InfoMarginTable& rows, int32_t today, Map& margins)
{
    std::unordered_map<typename Map::key_type, int32_t, typename Map::hasher> dates;
    for (const InfoMarginRow& row : rows) {
        const INSTRUMENT id = InstrumentIdOfQString(row.Instrument);
        const typename Map::key_type key{row.Account, id};
        const auto kept = dates.find(key);
        if (kept != dates.end() && !MarginRowRulesOver(row.Date, kept->second, today))
            continue;
        dates[key] = row.Date;
        margins.insert_or_assign(key, typename Map::mapped_type{row.Account, id, row.Margin1});
    }
}

template <class Map>
void FillFees(const InfoFeeTable& rows, int32_t today, Map& fees)
{
    std::unordered_map<typename Map::key_type, int32_t, typename Map::hasher> dates;
    for (const InfoFeeRow& row : rows) {
        const INSTRUMENT id = InstrumentIdOfQString(row.Security);
        const typename Map::key_type key{row.Account, id};
        const auto kept = dates.find(key);
        if (kept != dates.end() && !MarginRowRulesOver(row.Date, kept->second, today))
            continue;
        dates[key] = row.Date;
        fees.insert_or_assign(key, typename Map::mapped_type{row.Account, id, row.Fee1, row.Fee2, row.Fee3});
    }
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
    Publish(std::make_unique<Tables>());
    processStore.store(this);
    DeskDay& desk = DeskDay::Instance();
    dayTakeUp = QObject::connect(&desk, &DeskDay::NewTradingDay, &desk,
                                 [this](int32_t day, int32_t) { TakeUpDay(day); });
    retry.setInterval(kRetrySeconds * 1000);
    QObject::connect(&retry, &QTimer::timeout, [this] { RetryOwed(); });
}

FeeMarginStore::~FeeMarginStore()
{
    QObject::disconnect(dayTakeUp);
    FeeMarginStore* self = this;
    processStore.compare_exchange_strong(self, nullptr);
}

void FeeMarginStore::Publish(std::unique_ptr<Tables> next)
{
    std::atomic_store(&tables, std::shared_ptr<const Tables>(std::move(next)));
}

std::shared_ptr<const FeeMarginStore::Tables> FeeMarginStore::Current() const
{
    return std::atomic_load(&tables);
}

bool FeeMarginStore::TakeUpDay(int32_t day)
{
    const int32_t loaded = loadedDay.load();
    // A store whose first read failed owes its rates: the new day reads them.
    if (loaded == 0 && !owed.load())
        return true;
    if (loaded != 0 && day <= loaded)
        return true;
    return ReadBoth(day);
}

bool FeeMarginStore::ReadBoth(int32_t day)
{
    // Both sets at once, or neither: a read that fails leaves the rates
    // held (none before the first whole read) and the day unread.
    InfoMarginTable marginRows;
    InfoFeeTable feeRows;
    bool read = false;
    ReadTable(marginRows, "info_margin", read);
    if (read)
        ReadTable(feeRows, "info_fee", read);
    if (!read) {
        NoteUnread();
        return false;
    }
    auto next = std::make_unique<Tables>();
    FillMargins(marginRows, day, next->margins);
    FillFees(feeRows, day, next->fees);
    Publish(std::move(next));
    loadedDay.store(day);
    owed.store(false);
    retry.stop();
    LogLoad(ODI_AccountMargins, marginRows.size(), "info_margin");
    LogLoad(ODI_AccountFees, feeRows.size(), "info_fee");
    return true;
}

void FeeMarginStore::NoteUnread()
{
    if (loadedDay.load() != 0)
        return;
    // Never read whole: every margin would be taken at 100 % until it is.
    if (!owed.exchange(true))
        LOG_ERROR("The margin and fee rates could not be read: none is in force, read again in %d s",
                  kRetrySeconds);
    if (!retry.isActive())
        retry.start();
}

bool FeeMarginStore::RetryOwed()
{
    if (!owed.load())
        return true;
    return ReadBoth(GetToday());
}

FeeMarginStore* FeeMarginStore::Instance()
{
    return processStore.load();
}

bool FeeMarginStore::Load(int32_t day)
{
    if (!ReadBoth(day > 0 ? day : GetToday()))
        return false;
    return FeeCount() > 0;
}

bool FeeMarginStore::LoadMargins(int32_t day)
{
    InfoMarginTable rows;
    bool read = false;
    const bool some = ReadTable(rows, "info_margin", read);
    // A reading that fails keeps the rates held: never empty tables for it.
    if (!read)
        return false;
    // The rate in force today, as the counter takes it (not whichever row
    // the database returns first).
    const int32_t today = day > 0 ? day : GetToday();
    std::unordered_map<Key, MarginEntry, KeyHash> margins;
    FillMargins(rows, today, margins);
    auto next = std::make_unique<Tables>(*Current());
    next->margins = std::move(margins);
    Publish(std::move(next));
    loadedDay.store(today);
    LogLoad(ODI_AccountMargins, rows.size(), "info_margin");
    return some;
}

bool FeeMarginStore::LoadFees(int32_t day)
{
    InfoFeeTable rows;
    bool read = false;
    const bool some = ReadTable(rows, "info_fee", read);
    if (!read)
        return false;
    // The row in force today, by the margins' rule (the counter's too).
    const int32_t today = day > 0 ? day : GetToday();
    std::unordered_map<Key, FeeEntry, KeyHash> fees;
    FillFees(rows, today, fees);
    auto next = std::make_unique<Tables>(*Current());
    next->fees = std::move(fees);
    Publish(std::move(next));
    loadedDay.store(today);
    LogLoad(ODI_AccountFees, rows.size(), "info_fee");
    return some;
}

std::shared_ptr<const FeeMarginStore::MarginEntry> FeeMarginStore::FindMargin(int32_t account,
                                                                              INSTRUMENT instrument) const
{
    std::shared_ptr<const Tables> current = Current();
    auto found = current->margins.find(Key{account, instrument});
    if (found == current->margins.end())
        return nullptr;
    return std::shared_ptr<const MarginEntry>(current, &found->second);
}

std::shared_ptr<const FeeMarginStore::FeeEntry> FeeMarginStore::FindFee(int32_t account, INSTRUMENT instrument) const
{
    std::shared_ptr<const Tables> current = Current();
    auto found = current->fees.find(Key{account, instrument});
    if (found == current->fees.end())
        return nullptr;
    return std::shared_ptr<const FeeEntry>(current, &found->second);
}

double GetMarginRate(INSTRUMENT instrument, int32_t account)
{
    const FeeMarginStore* store = FeeMarginStore::Instance();
    if (!store)
        return 1.0;
    if (const auto own = store->FindMargin(account, instrument))
        return own->Rate;
    if (const auto shared = store->FindMargin(0, instrument))
        return shared->Rate;
    return 1.0;
}
