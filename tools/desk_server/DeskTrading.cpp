#include "DeskDemoMarket.h"
#include "DeskExtensions.h"
#include "DeskServer.h"
#include "DeskServerCore.h"
#include "DeskSession.h"
#include "DeskTradingFeed.h"

#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/InstrumentIds.h"
#include "stores/TradingHours.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

std::mutex subscribedMutex;
std::vector<int64_t> subscribed;

void Remember(int64_t instrument)
{
    std::lock_guard<std::mutex> lock(subscribedMutex);
    if (std::find(subscribed.begin(), subscribed.end(), instrument) == subscribed.end())
        subscribed.push_back(instrument);
}

// The feed's move of a day's price against its first price at a step: two
// waves of 45 and 14 seconds, so the day's prices repeat every 630 steps and
// their range is reached within the first 630.
constexpr int kMovePeriod = 630;

double Move(int step)
{
    return 0.002 * std::sin(2.0 * M_PI * step / 45.0) + 0.0012 * std::sin(2.0 * M_PI * step / 14.0);
}

// The lowest and the highest move up to each step of the first period.
struct MoveRange
{
    double low[kMovePeriod];
    double high[kMovePeriod];
};

const MoveRange& Ranges()
{
    static const MoveRange ranges = [] {
        MoveRange r{};
        for (int s = 0; s < kMovePeriod; ++s) {
            r.low[s] = s == 0 ? Move(0) : std::min(r.low[s - 1], Move(s));
            r.high[s] = s == 0 ? Move(0) : std::max(r.high[s - 1], Move(s));
        }
        return r;
    }();
    return ranges;
}

std::atomic<int> feedStep{0};

// The securities of the trading messages, added once to a file that lacks
// them (the market days add the other hedges of the demo desk). Their rows
// are older than any workstation's first synchronisation.
bool AddTradingSecurities(QSqlDatabase& db, QString* error)
{
    if (!db.tables().contains(QStringLiteral("secu_basic_info")))
        return true;
    const QDate today = GetTodayDate();
    const QByteArray future = QByteArray(DemoIndexFuture("000300.SH", today)->code);
    return AddDemoSecurities(db, {"510050.SH", future.constData(), "10008000.SH"}, today,
                             QStringLiteral("2024-01-04 16:00:00"), error);
}

// After the day's close the market stands at the close it stored: a tick
// sent then carries that close (and the settlement price), whatever step
// the feed stands at (a server started after the close stands at none).
// Before the day's first session step (after midnight, before the open, on a
// closed day) it stands at the latest close stored: nothing traded yet.
void CarryStoredClose(DeskServerCore& core, Tick& tick, bool sessionBegun)
{
    const DemoQuote* quote = FindDemoQuote(tick.Instrument);
    if (!quote)
        return;
    const QString today = GetTodayDate().toString(QStringLiteral("yyyyMMdd"));
    core.Database().WithDatabase([&](QSqlDatabase& db) {
        // A settlement stored late is the 昨结算 of a tick sent since.
        if (quote->settles && ReadDemoPreviousSettles(db, GetTodayDate(), nullptr))
            tick.PreSettle = DemoPreviousSettle(*quote, tick.PreClose);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select Date, Close, Settle from daily_quote where Date <= ? and SecuCode = ? "
                                 "and Close is not null order by Date desc limit 1"));
        q.addBindValue(today);
        q.addBindValue(QString::fromUtf8(quote->code));
        if (!q.exec() || !q.next())
            return;
        const bool todays = q.value(0).toString() == today;
        if (!todays && sessionBegun)
            return;
        tick.Last = q.value(1).toDouble();
        if (todays) {
            tick.Close = tick.Last;
            if (!q.value(2).isNull())
                tick.Settle = q.value(2).toDouble();
            tick.High = std::max(tick.High, tick.Last);
            tick.Low = std::min(tick.Low, tick.Last);
        } else {
            tick.High = tick.Last;
            tick.Low = tick.Last;
            tick.Volume = 0;
        }
        tick.AskPrice[0] = DemoOnStep(tick.Last + quote->step, quote->step);
        tick.BidPrice[0] = DemoOnStep(tick.Last - quote->step, quote->step);
        tick.Turnover = tick.Volume * tick.Last;
    });
}

} // namespace

bool DemoTick(int64_t instrument, int step, Tick& out)
{
    const DemoQuote* found = FindDemoQuote(instrument);
    if (!found)
        return false;
    const DemoQuote& q = *found;
    // A tracker moves with its index, tick for tick, its closes too; a day
    // opens at the latest close and moves around its first price.
    const DemoQuote* index = q.follows ? FindDemoQuote(q.follows) : nullptr;
    const DemoQuote& moving = index ? *index : q;
    const double first = DemoPreviousClose(moving) * moving.last / moving.preClose;
    auto price = [&](double own) { return DemoOnStep(index ? own * q.ratio + q.basis : own, q.step); };
    const int at = std::max(step, 0);
    const int seen = std::min(at, kMovePeriod - 1);
    out = Tick();
    out.Instrument = instrument;
    out.Status = MS_Normal;
    out.Source = DS_Synthetic;
    out.PreClose = index ? price(DemoPreviousClose(*index)) : DemoPreviousClose(q);
    out.PreSettle = q.settles ? DemoPreviousSettle(q, out.PreClose) : out.PreClose;
    out.Open = out.PreClose;
    out.Last = price(first * (1.0 + Move(at % kMovePeriod)));
    // The day's range is what traded up to this step, its open included: it
    // only ever widens.
    out.High = std::max(out.Open, price(first * (1.0 + Ranges().high[seen])));
    out.Low = std::min(out.Open, price(first * (1.0 + Ranges().low[seen])));
    out.AskPrice[0] = DemoOnStep(out.Last + q.step, q.step);
    out.BidPrice[0] = DemoOnStep(out.Last - q.step, q.step);
    out.AskVolume[0] = 100 + (at * 37) % 900;
    out.BidVolume[0] = 100 + (at * 53) % 900;
    out.Volume = 100000 + at * 1000;
    out.Turnover = out.Volume * out.Last;
    out.OpenInterest = 0;
    out.UpdateTime = PackedDateTime::Now();
    return true;
}

bool DemoMarketOpen(const QDateTime& now)
{
    return DemoOpenDay(now.date()) &&
           TradingHours::OpenIn(TradingHours::StockExchangeHours(), now.time().msecsSinceStartOfDay());
}

void SetDemoFeedStep(int step)
{
    feedStep.store(step);
}

int DemoFeedStep()
{
    return feedStep.load();
}

std::vector<int64_t> SubscribedTickInstruments()
{
    std::lock_guard<std::mutex> lock(subscribedMutex);
    return subscribed;
}

// The trading desk messages of the desk server.
void AddTradingHandlers(DeskHandlers& handlers)
{
    // Tick subscription: the instrument's demo tick at once, at the feed's
    // step (a later subscription never shows a narrower day).
    handlers.On(4, 1, [](DeskSession& session, const QByteArray& payload) {
        int64_t instrument = 0;
        if (payload.size() < static_cast<int>(sizeof instrument))
            return;
        std::memcpy(&instrument, payload.constData(), sizeof instrument);
        Tick tick;
        const int step = feedStep.load();
        if (!DemoTick(instrument, step, tick))
            return;
        CarryStoredClose(session.Core(), tick, step > 0);
        Remember(instrument);
        session.Core().NotePushedTick(tick);
        session.SendBytes(4, 0, QByteArray(reinterpret_cast<const char*>(&tick), sizeof tick));
    });
    // Price registration, cancel and supply requests: taken (the server keeps
    // every received message), not answered.
    handlers.On(4, 3, [](DeskSession&, const QByteArray&) {});
    handlers.On(6, 0, [](DeskSession&, const QByteArray&) {});
    handlers.On(6, 1, [](DeskSession&, const QByteArray&) {});
    handlers.demoData.push_back(AddTradingSecurities);
}

int DeskServer::WriteDemoCloses(const QDateTime& now, int step)
{
    int written = -1;
    QString error;
    const bool open = core->Database().WithDatabase(
        [&](QSqlDatabase& db) { written = AddDemoTodaysCloses(db, now, step, &error); });
    if (!open)
        return -1;
    if (written < 0)
        LOG_ERROR("Desk server: the closes of %s are not stored: %s",
                  now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), error.toUtf8().constData());
    else if (written > 0)
        LOG_INFO("Desk server: %d closes of %s stored", written,
                 now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData());
    return written;
}

bool DeskServer::ReadDemoSettles(const QDateTime& now)
{
    bool ok = false;
    QString error;
    const bool open =
        core->Database().WithDatabase([&](QSqlDatabase& db) { ok = ReadDemoPreviousSettles(db, now.date(), &error); });
    if (open && !ok)
        LOG_ERROR("Desk server: the previous settlements of %s are not read: %s",
                  now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), error.toUtf8().constData());
    return open && ok;
}

bool DeskServer::TakeUpDemoDay(const QDateTime& now)
{
    bool ok = false;
    QString error;
    const bool open = core->Database().WithDatabase([&](QSqlDatabase& db) {
        ok = AddDemoMarketDays(db, now.date(), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), &error);
    });
    if (!open)
        return false;
    if (ok)
        LOG_INFO("Desk server: the demo market's day %s taken up",
                 now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData());
    else
        LOG_ERROR("Desk server: the demo market's day %s is not taken up: %s",
                  now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), error.toUtf8().constData());
    return ok;
}
