/*
 * Lists books, starts monitoring and sends flats on the hedge manager it is handed, and turns
 * typed codes, prices and clock times into values the caller can act on. It keeps no state of its
 * own. Where lines are read, their pointers are listed first, the needed fields are copied under
 * the manager's lock, and the subscriptions or flats go out once the lock is released.
 */
#include "desk_risk/DeskHedgeModel.h"

#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeSnapshots.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

namespace DeskHedge {

std::vector<int32_t> ListBooks(const HedgeManager_OTC& manager)
{
    std::vector<std::pair<int32_t, AccountHedgeEntry*>> entries;
    manager.ListAccounts(entries);
    std::vector<int32_t> books;
    for (const auto& entry : entries)
        if (DeskRisk::IsOwnBook(entry.first))
            books.push_back(entry.first);
    std::sort(books.begin(), books.end());
    return books;
}

bool BookSummary(const HedgeManager_OTC& manager, int32_t book, HedgeSummary& out)
{
    AccountHedgeEntry* entry = manager.FindAccount(book);
    if (!entry)
        return false;
    // The totals are copied whole under the lock, so the caller keeps no pointer into the
    // manager's entry.
    std::lock_guard<std::mutex> guard(manager.Lock());
    out = entry->Summary;
    return true;
}

void StartMonitoring(HedgeManager_OTC& manager)
{
    // Switched on before the subscriptions, so that the first ticks they bring already find
    // monitoring on.
    manager.SetMonitoring(true);
    std::vector<AccountInstrumentHedge*> lines;
    manager.ListLines(lines);
    // Lines may share an underlying or a hedge instrument; the set makes each one subscribed once.
    // A line without a hedge reference adds only its underlying.
    std::set<INSTRUMENT> instruments;
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        for (const AccountInstrumentHedge* line : lines) {
            instruments.insert(line->Underlying);
            if (line->HedgeRef)
                instruments.insert(line->HedgeRef->Hedge);
        }
    }
    // Subscriptions go out after the lock: the link may answer on its thread at once.
    for (INSTRUMENT instrument : instruments)
        SubscribeTick(instrument);
    PostRiskNotice(QStringLiteral("开始监控交易台"));
}

int FlatBooks(HedgeManager_OTC& manager, const std::vector<int32_t>& books, uint32_t percent, uint8_t sentBy)
{
    int sent = 0;
    QStringList missed;
    for (int32_t book : books) {
        // Account and underlying are copied out because the flats are sent without the lock, when
        // the line pointers should no longer be read. A line that cannot be flatted is noted with
        // its reason and the loop goes on to the next.
        std::vector<std::pair<int32_t, INSTRUMENT>> keys;
        {
            std::vector<AccountInstrumentHedge*> lines;
            manager.ListAccountLines(book, lines);
            std::lock_guard<std::mutex> guard(manager.Lock());
            for (const AccountInstrumentHedge* line : lines)
                keys.emplace_back(line->Account, line->Underlying);
        }
        for (const auto& key : keys) {
            QString why;
            if (manager.Flat(key.first, key.second, percent, sentBy, &why))
                ++sent;
            else
                missed << QStringLiteral("账户%1的%2（%3）")
                              .arg(key.first)
                              .arg(QString::fromLatin1(GetSecuCode2(key.second)))
                              .arg(why);
        }
    }
    // The timed flat fires unattended: the lines it left as they were are
    // named, each with why.
    if (sentBy == HO_TimedFlat && !missed.isEmpty()) {
        const QString text = QStringLiteral("定时对冲未平仓：") + missed.join(QStringLiteral("；"));
        LOG_WARN("%s", text.toUtf8().constData());
        PostRiskNotice(text);
    }
    return sent;
}

bool FlatLine(HedgeManager_OTC& manager, int32_t book, int64_t underlying, uint32_t percent)
{
    return manager.Flat(book, underlying, percent);
}

int64_t AutoFlatDelayMs(const QTime& now, const QTime& at)
{
    if (!now.isValid() || !at.isValid())
        return -1;
    // secsTo works in whole seconds and stays within one day: 14:50:00 to 14:55:00 gives 300, so
    // 300000 ms, while 14:55:00 to 14:50:00 gives -300 and so -1.
    const int seconds = now.secsTo(at);
    return seconds < 0 ? -1 : static_cast<int64_t>(seconds) * 1000;
}

AutoFlatState AutoFlatStateAt(int32_t armedDay, const QTime& at, int32_t today, const QTime& now)
{
    // The day is compared before the times are checked, so a flat armed for an earlier day is
    // Missed even when the clock time is invalid. On the armed day itself, a flat set for 14:55 is
    // Waiting at 14:54:59 and Due from 14:55:00 on.
    if (today > armedDay)
        return AutoFlatState::Missed;
    if (today < armedDay || !now.isValid() || !at.isValid())
        return AutoFlatState::Waiting;
    return now >= at ? AutoFlatState::Due : AutoFlatState::Waiting;
}

INSTRUMENT InstrumentOfCode(const QString& code)
{
    const QByteArray bytes = code.trimmed().toLatin1();
    if (bytes.isEmpty())
        return 0;
    // A dotted code is looked up as a full code first; if that finds nothing, it falls through to
    // the lookup that bare codes use.
    if (bytes.contains('.'))
        if (const INSTRUMENT id = GetInstrumentIdByCode(bytes.constData()))
            return id;
    return GetInstrumentIdOrNumber(bytes.constData());
}

double ParseInitialPrice(const QString& text)
{
    bool ok = false;
    const double price = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(price) && price > 0 ? price : std::nan("");
}

} // namespace DeskHedge
