#include "stores/PrevDayQuoteStore.h"

#include "app/DailyQuotes.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"

#include <QStringList>

#include <atomic>
#include <vector>

namespace {
std::atomic<PrevDayQuoteStore*> theStore{nullptr};
// The same store, held for readers (through std::atomic_load/store).
std::shared_ptr<PrevDayQuoteStore> heldStore;
// The store that follows the desk's day (TakeUpDesksDay).
std::atomic<const PrevDayQuoteStore*> followed{nullptr};

// The store in place when it is the one that follows the desk's day.
const PrevDayQuoteStore* Following()
{
    const PrevDayQuoteStore* store = PrevDayQuoteStore::Instance();
    return store && store == followed.load() ? store : nullptr;
}
} // namespace

PrevDayQuoteStore::~PrevDayQuoteStore()
{
    const PrevDayQuoteStore* self = this;
    followed.compare_exchange_strong(self, nullptr);
}

PrevDayQuoteStore* PrevDayQuoteStore::Instance()
{
    return theStore.load();
}

std::shared_ptr<const PrevDayQuoteStore> PrevDayQuoteStore::Hold()
{
    return std::atomic_load(&heldStore);
}

void PrevDayQuoteStore::SetInstance(PrevDayQuoteStore* store)
{
    // The caller owns it: readers share no ownership.
    Install(store ? std::shared_ptr<PrevDayQuoteStore>(store, [](PrevDayQuoteStore*) {}) : nullptr);
}

void PrevDayQuoteStore::Install(std::shared_ptr<PrevDayQuoteStore> store)
{
    theStore.store(store.get());
    std::atomic_store(&heldStore, std::move(store));
}

void PrevDayQuoteStore::TakeUpDesksDay(PrevDayQuoteStore* store)
{
    followed.store(store);
    static bool subscribed = false;
    if (subscribed)
        return;
    subscribed = true;
    DeskDay& desk = DeskDay::Instance();
    QObject::connect(&desk, &DeskDay::NewTradingDay, &desk, [](int32_t today, int32_t) {
        // Each day says its missing closes again.
        ForgetMissingData(MDK_PreviousClose);
        TakeUpDay(today);
    });
    QObject::connect(&desk, &DeskDay::ClosesStored, &desk, [](int32_t stored) {
        const PrevDayQuoteStore* store = Following();
        if (store && store->loadedFor != 0 && (stored == store->day || store->day == 0))
            Replace(store->loadedFor);
    });
}

void PrevDayQuoteStore::TakeUpDay(int32_t today)
{
    const PrevDayQuoteStore* store = Following();
    if (store && store->loadedFor != 0 && store->loadedFor < today)
        Replace(today);
}

void PrevDayQuoteStore::Replace(int32_t today)
{
    // Without the database a new store would hold nothing: the one in place stays.
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Connection().isOpen())
        return;
    auto next = std::make_shared<PrevDayQuoteStore>();
    next->Load(today);
    followed.store(next.get());
    // The one replaced lives on while a reader holds it.
    Install(std::move(next));
}

int32_t PrevDayQuoteStore::Load(int32_t today)
{
    if (today <= 0)
        today = GetToday();
    loadedFor = today;
    const Calendar* calendar = GetCalendar();
    day = calendar ? calendar->PrevTradingDay(today) : 0;
    const QString dayText = QString::number(day);

    // The day goes in through the quoting helper, as every value does.
    const QString where = BuildWhereClause(QStringList{dayText}, QStringList{QStringLiteral("date")});
    DailyQuoteTable rows;
    rows.Query(QStringLiteral("select * from daily_quote ") + where + QLatin1Char(';'));

    for (const DailyQuoteRow& row : rows) {
        auto quote = std::make_unique<PrevDayQuote>();
        quote->Instrument = GetInstrumentId(row.SecuCode.toLatin1().constData());
        quote->Settle = row.Settle;
        quote->Close = row.Close;
        quote->Date = day;
        const INSTRUMENT id = quote->Instrument;
        quotes.emplace(id, std::move(quote));  // a second row of one instrument is dropped
    }

    OpenDiskInfo info;
    info.Kind = ODI_PreviousCloses;
    info.RowCount = static_cast<int64_t>(rows.size());
    info.Source = "Database";
    info.Location = DatabaseLocation();
    info.Table = "daily_quote";
    info.Filter = dayText.toLatin1();
    OpenDiskInfoLog::Add(info);
    return static_cast<int32_t>(rows.size());
}

const PrevDayQuote* PrevDayQuoteStore::Find(INSTRUMENT id) const
{
    const auto it = quotes.find(id);
    return it == quotes.end() ? nullptr : it->second.get();
}

void WarnMissingPreviousClose(INSTRUMENT instrument, const QString& fallback)
{
    const std::shared_ptr<const PrevDayQuoteStore> store = PrevDayQuoteStore::Hold();
    const int32_t day = store ? store->Day() : 0;
    const QString detail = (day > 0 ? QString::number(day) : QStringLiteral("-")) + QStringLiteral("，") + fallback;
    MissingDataNotice notice;
    notice.Kind = MDK_PreviousClose;
    notice.Instrument = instrument;
    notice.Detail = ToLocal8(detail).toStdString();
    if (ReportMissingData(notice))
        LOG_WARN("No close of %s on %d: %s", GetSecuCodeText(instrument), day, detail.toUtf8().constData());
}
