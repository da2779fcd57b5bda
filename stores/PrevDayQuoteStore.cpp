#include "stores/PrevDayQuoteStore.h"

#include "app/DailyQuotes.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "stores/Calendar.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"

#include <QStringList>

#include <atomic>

namespace {
std::atomic<PrevDayQuoteStore*> theStore{nullptr};
}

PrevDayQuoteStore* PrevDayQuoteStore::Instance()
{
    return theStore.load();
}

void PrevDayQuoteStore::SetInstance(PrevDayQuoteStore* store)
{
    theStore.store(store);
}

int32_t PrevDayQuoteStore::Load()
{
    const Calendar* calendar = GetCalendar();
    day = calendar ? calendar->PrevTradingDay(GetToday()) : 0;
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
    const PrevDayQuoteStore* store = PrevDayQuoteStore::Instance();
    const int32_t day = store ? store->Day() : 0;
    const QString detail = (day > 0 ? QString::number(day) : QStringLiteral("-")) + QStringLiteral("，") + fallback;
    MissingDataNotice notice;
    notice.Kind = MDK_PreviousClose;
    notice.Instrument = instrument;
    notice.Detail = ToLocal8(detail).toStdString();
    if (ReportMissingData(notice))
        LOG_WARN("No close of %s on %d: %s", GetSecuCodeText(instrument), day, detail.toUtf8().constData());
}
