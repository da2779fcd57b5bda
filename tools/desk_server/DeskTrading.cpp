#include "DeskDemoMarket.h"
#include "DeskExtensions.h"
#include "DeskSession.h"
#include "DeskTradingFeed.h"

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "stores/InstrumentIds.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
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

double OnStep(double price, double step)
{
    return std::round(price / step) * step;
}

// The securities the demo quotes name, added once to a file that lacks them.
bool AddDemoSecurities(QSqlDatabase& db, QString* error)
{
    if (!db.tables().contains(QStringLiteral("secu_basic_info")))
        return true;
    struct Row
    {
        int64_t id;
        const char* cls;
        const char* code;
        const char* exchange;
        const char* name;
        const char* sim;
        int multiplier;
        double tick;
    };
    // The index future is the month after the trading day's (the market days
    // add the other hedges of the demo desk).
    const std::vector<DemoQuote>& quotes = DemoQuotes();
    const QByteArray futureCode = QByteArray(quotes[3].code).left(6);
    const Row rows[] = {
        {quotes[2].instrument, "基金", "510050", "SSE", "上证50ETF", "50ETF", 1, 0.001},
        {quotes[3].instrument, "期货", futureCode.constData(), "CFFEX", quotes[3].name, "IF", 300, 0.2},
        {quotes[4].instrument, "期权", "10008000", "SSE", "50ETF购6月2650", "510050", 10000, 0.0001},
    };
    for (const Row& r : rows) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "insert into secu_basic_info (InnerCode, ProductClass, SecuCode, Exchange, SecuName, SimCode, "
            "ExtraValue, Multiplier, PriceTick, DeliveryDate, OpDatetime) select ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, "
            "'2024-01-04 16:00:00' where not exists (select 1 from secu_basic_info where InnerCode = ?)"));
        for (const QVariant& value :
             {QVariant(static_cast<qlonglong>(r.id)), QVariant(QString::fromUtf8(r.cls)), QVariant(r.code),
              QVariant(r.exchange), QVariant(QString::fromUtf8(r.name)), QVariant(r.sim), QVariant(r.multiplier),
              QVariant(r.tick), QVariant(static_cast<qlonglong>(r.id))})
            query.addBindValue(value);
        if (!query.exec()) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

bool DemoTick(int64_t instrument, int step, Tick& out)
{
    if (const DemoQuote* found = FindDemoQuote(instrument)) {
        const DemoQuote& q = *found;
        out = Tick();
        out.Instrument = instrument;
        out.Status = MS_Normal;
        out.Source = DS_Synthetic;
        out.PreClose = q.preClose;
        out.PreSettle = q.preClose;
        out.Open = q.preClose;
        // A tracker moves with its index, tick for tick.
        const DemoQuote& moving = q.follows >= 0 ? DemoQuotes()[q.follows] : q;
        const double last = moving.last * (1.0 + 0.003 * std::sin(step * 0.7));
        out.Last = OnStep(q.follows >= 0 ? last * q.ratio + q.basis : last, q.step);
        // The day's range holds its open as well as every price traded.
        out.High = std::max({out.Open, out.Last, q.last});
        out.Low = std::min({out.Open, out.Last, q.last});
        out.AskPrice[0] = OnStep(out.Last + q.step, q.step);
        out.BidPrice[0] = OnStep(out.Last - q.step, q.step);
        out.AskVolume[0] = 100 + (step * 37) % 900;
        out.BidVolume[0] = 100 + (step * 53) % 900;
        out.Volume = 100000 + step * 1000;
        out.Turnover = out.Volume * out.Last;
        out.OpenInterest = 0;
        out.UpdateTime = PackedDateTime::Now();
        return true;
    }
    return false;
}

std::vector<int64_t> SubscribedTickInstruments()
{
    std::lock_guard<std::mutex> lock(subscribedMutex);
    return subscribed;
}

// The trading desk messages of the desk server.
void AddTradingHandlers(DeskHandlers& handlers)
{
    // Tick subscription: the instrument's demo quote at once.
    handlers.On(4, 1, [](DeskSession& session, const QByteArray& payload) {
        int64_t instrument = 0;
        if (payload.size() < static_cast<int>(sizeof instrument))
            return;
        std::memcpy(&instrument, payload.constData(), sizeof instrument);
        Tick tick;
        if (!DemoTick(instrument, 0, tick))
            return;
        Remember(instrument);
        session.SendBytes(4, 0, QByteArray(reinterpret_cast<const char*>(&tick), sizeof tick));
    });
    // Price registration, cancel and supply requests: taken (the server keeps
    // every received message), not answered.
    handlers.On(4, 3, [](DeskSession&, const QByteArray&) {});
    handlers.On(6, 0, [](DeskSession&, const QByteArray&) {});
    handlers.On(6, 1, [](DeskSession&, const QByteArray&) {});
    handlers.demoData.push_back(AddDemoSecurities);
}
