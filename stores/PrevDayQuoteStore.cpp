#include "stores/PrevDayQuoteStore.h"

#include "app/DailyQuotes.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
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

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
std::atomic<PrevDayQuoteStore*> theStore{nullptr};
// The same store, held for readers (through std::atomic_load/store).
std::shared_ptr<PrevDayQuoteStore> heldStore;
// The store that follows the desk's day (TakeUpDesksDay).
std::atomic<const PrevDayQuoteStore*> followed{nullptr};

// The `today` whose read failed and is owed (0: none).
std::atomic<int32_t> owedFor{0};
// The `today` whose failed read was last said.
std::atomic<int32_t> saidFor{0};
std::atomic<bool> retryQueued{false};
std::function<void(int32_t)>& OwedReadHook()
{
    static std::function<void(int32_t)> hook;
    return hook;
}
constexpr int kRetryMs = 10 * 1000;

// The store in place when it is the one that follows the desk's day.
const PrevDayQuoteStore* Following()
{
    const PrevDayQuoteStore* store = PrevDayQuoteStore::Instance();
    return store && store == followed.load() ? store : nullptr;
}

// Tries the owed read again a while later, on the application's thread.
void RetryLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || retryQueued.exchange(true))
        return;
    QTimer::singleShot(kRetryMs, app, [] {
        retryQueued.store(false);
        PrevDayQuoteStore::TakeUpOwed();
    });
}

// The read of `today`'s previous closes failed: owed, said once, tried again.
void Owe(int32_t today, int32_t dayHeld)
{
    int32_t owed = owedFor.load();
    while (owed < today && !owedFor.compare_exchange_weak(owed, today)) {
    }
    if (saidFor.exchange(today) != today) {
        const QString text = QStringLiteral("%1的昨收价读取失败，保留%2的昨收价，稍后重试")
                                 .arg(today)
                                 .arg(dayHeld > 0 ? QString::number(dayHeld) : QStringLiteral("-"));
        LOG_WARN("%s", text.toUtf8().constData());
        SysInfo info(SIS_Risk, 5 /* 系统 */, ToLocal8(text).constData());
        info.Level = SIL_Warning;
        SysInfo::Post(info);
    }
    RetryLater();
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
    owedFor.store(0);
    // A store whose load at the start failed holds nothing: read again.
    if (store && store->loadedFor == 0)
        Owe(GetToday(), 0);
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
    // A closed date holds the closes of the last open day, as a start on it does.
    QObject::connect(&desk, &DeskDay::DateMovedOn, &desk, [](int32_t date, int32_t) {
        ForgetMissingData(MDK_PreviousClose);
        TakeUpDay(date);
    });
    QObject::connect(&desk, &DeskDay::ClosesStored, &desk, [](int32_t stored) {
        if (Owed()) {
            TakeUpOwed();
            return;
        }
        const PrevDayQuoteStore* store = Following();
        if (store && store->loadedFor != 0 && (stored == store->day || store->day == 0))
            Replace(store->loadedFor);
    });
}

void PrevDayQuoteStore::TakeUpDay(int32_t today)
{
    const PrevDayQuoteStore* store = Following();
    if (!store)
        return;
    const int32_t date = std::max({today, DeskDay::Instance().Date(), owedFor.load()});
    if (store->loadedFor < date || Owed())
        Replace(date);
}

bool PrevDayQuoteStore::Owed()
{
    return owedFor.load() != 0;
}

bool PrevDayQuoteStore::ReadOwed()
{
    const int32_t owed = owedFor.load();
    if (owed == 0)
        return true;
    if (!Following()) {
        // Nothing follows the desk's day any more: nothing is owed.
        owedFor.store(0);
        return true;
    }
    return Replace(owed);
}

bool PrevDayQuoteStore::TakeUpOwed()
{
    const int32_t owed = owedFor.load();
    const bool followedOwed = owed != 0 && Following();
    if (!ReadOwed())
        return false;
    // The day was taken up on the closes held before: it is read again on these.
    if (followedOwed && OwedReadHook())
        OwedReadHook()(owed);
    return true;
}

void PrevDayQuoteStore::SetOwedReadHook(std::function<void(int32_t today)> hook)
{
    OwedReadHook() = std::move(hook);
}

bool PrevDayQuoteStore::Replace(int32_t today)
{
    auto next = std::make_shared<PrevDayQuoteStore>();
    if (!next->Load(today)) {
        const PrevDayQuoteStore* held = Following();
        Owe(today, held ? held->day : 0);
        return false;
    }
    int32_t owed = owedFor.load();
    while (owed != 0 && owed <= today && !owedFor.compare_exchange_weak(owed, 0)) {
    }
    followed.store(next.get());
    // The one replaced lives on while a reader holds it.
    Install(std::move(next));
    return true;
}

std::optional<int32_t> PrevDayQuoteStore::Load(int32_t today)
{
    if (today <= 0)
        today = GetToday();
    const Calendar* calendar = GetCalendar();
    const int32_t readDay = calendar ? calendar->PrevTradingDay(today) : 0;
    const QString dayText = QString::number(readDay);

    // The day goes in through the quoting helper, as every value does.
    const QString where = BuildWhereClause(QStringList{dayText}, QStringList{QStringLiteral("date")});
    DailyQuoteTable rows;
    // A failed statement is no day without closes: what the store holds stays.
    if (!rows.Query(QStringLiteral("select * from daily_quote ") + where + QLatin1Char(';')))
        return std::nullopt;

    std::unordered_map<INSTRUMENT, std::unique_ptr<PrevDayQuote>> read;
    for (const DailyQuoteRow& row : rows) {
        auto quote = std::make_unique<PrevDayQuote>();
        quote->Instrument = GetInstrumentId(row.SecuCode.toLatin1().constData());
        quote->Settle = row.Settle;
        quote->Close = row.Close;
        quote->Date = readDay;
        const INSTRUMENT id = quote->Instrument;
        read.emplace(id, std::move(quote));  // a second row of one instrument is dropped
    }
    quotes.swap(read);
    loadedFor = today;
    day = readDay;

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
