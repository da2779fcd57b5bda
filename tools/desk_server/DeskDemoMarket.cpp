#include "DeskDemoMarket.h"

#include "pricing/closed_form/VanillaPricers.h"
#include "stores/InstrumentIds.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <string>

const double kDemoVanillaTerms[5] = {1.0 / 12, 2.0 / 12, 3.0 / 12, 6.0 / 12, 1.0};
const int kDemoVanillaWindows[5] = {21, 42, 63, 126, 252};

namespace {

// The snowball benchmark on 000905.SH and the first day the server's own
// rows of both leave off (its first data holds them up to 2024-01-03).
const char* const kBenchmark = "SB500";
const QDate kSeedDay(2024, 1, 3);

double Rounded(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

double OnStep(double price, double step)
{
    return Rounded(std::round(price / step) * step, 4);
}

bool Fail(const QSqlQuery& query, QString* error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

bool Exec(QSqlQuery& query, const QVariantList& values, QString* error)
{
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() || Fail(query, error);
}

QString Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// The open days from `from` to `to`, oldest first.
std::vector<QDate> OpenDays(const QDate& from, const QDate& to)
{
    std::vector<QDate> days;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (DemoOpenDay(d))
            days.push_back(d);
    return days;
}

// A fixed pseudo-random stream: the same path on every machine and start.
uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

double Uniform(uint64_t key)
{
    return static_cast<double>(Mix(key) >> 11) * (1.0 / 9007199254740992.0);
}

uint64_t SeedOf(const char* code)
{
    uint64_t h = 1469598103934665603ULL;
    for (const char* c = code; *c; ++c)
        h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    return h;
}

double Normal(uint64_t seed, const QDate& day)
{
    const uint64_t key = seed ^ (static_cast<uint64_t>(day.toJulianDay()) * 0x100000001b3ULL);
    const double u1 = Uniform(key);
    const double u2 = Uniform(key + 1);
    return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * M_PI * u2);
}

// Where an own path starts: 000905.SH continues the server's first closes.
QDate PathStart(const DemoQuote& quote, const QDate& lastClose)
{
    if (QLatin1String(quote.code) == QLatin1String("000905.SH"))
        return kSeedDay;
    for (const DemoVanillaUnderlying& u : DemoVanillaUnderlyings())
        if (QLatin1String(u.code) == QLatin1String(quote.code))
            return lastClose.addDays(-400);  // a year of windows before the two weeks valued
    return lastClose.addDays(-13);
}

// A day an own path passes through a given close: 000905.SH the server's
// close of 2024-01-03, the underlyings of the demo desk's trades their
// initial price on the trades' start (the last open day thirty days back).
struct PathAnchor
{
    QDate day;
    double close = 0;
};

PathAnchor AnchorOf(const DemoQuote& quote, const QDate& today)
{
    const QLatin1String code(quote.code);
    if (code == QLatin1String("000905.SH"))
        return {kSeedDay, 5561.38};
    const QDate start = DemoLatestOpenDay(today.addDays(-30));
    if (code == QLatin1String("600000.SH"))
        return {start, 6.60};
    if (code == QLatin1String("000300.SH"))
        return {start, 3500.0};
    return {};
}

// The closes of an own path on `days`: log returns of the quote's volatility,
// walked back from its previous close on the last day, bridged through its
// anchor (the days before the anchor move with it).
std::vector<double> OwnPath(const DemoQuote& quote, const std::vector<QDate>& days, const QDate& today)
{
    const int n = static_cast<int>(days.size());
    std::vector<double> logs(n);
    if (n == 0)
        return {};
    const uint64_t seed = SeedOf(quote.code);
    const double daily = quote.vol / std::sqrt(252.0);
    logs[n - 1] = std::log(quote.preClose);
    for (int i = n - 1; i > 0; --i)
        logs[i - 1] = logs[i] - daily * Normal(seed, days[i]);
    const PathAnchor anchor = AnchorOf(quote, today);
    const int at = static_cast<int>(std::find(days.begin(), days.end(), anchor.day) - days.begin());
    if (anchor.close > 0 && at < n - 1) {
        const double gap = std::log(anchor.close) - logs[at];
        for (int i = 0; i < n - 1; ++i)
            logs[i] += i <= at ? gap : gap * (n - 1 - i) / (n - 1 - at);
    }
    std::vector<double> closes(n);
    for (int i = 0; i < n; ++i)
        closes[i] = OnStep(std::exp(logs[i]), quote.step);
    return closes;
}

std::map<QDate, double> StoredCloses(QSqlDatabase& db, const char* table, const char* code, QString* error,
                                     bool* ok)
{
    std::map<QDate, double> closes;
    QSqlQuery query(db);
    *ok = query.prepare(QStringLiteral("select Date, Close from %1 where SecuCode = ?").arg(QLatin1String(table))) &&
          Exec(query, {QString::fromUtf8(code)}, error);
    while (*ok && query.next())
        closes[QDate::fromString(query.value(0).toString(), QStringLiteral("yyyyMMdd"))] = query.value(1).toDouble();
    return closes;
}

// The stored close before `day`, 0 when there is none.
double CloseBefore(const std::map<QDate, double>& closes, const QDate& day)
{
    auto it = closes.lower_bound(day);
    return it == closes.begin() ? 0.0 : std::prev(it)->second;
}

bool WriteClose(QSqlDatabase& db, const DemoQuote& quote, const QDate& day, double close, double preClose,
                const QString& now, QString* error)
{
    const bool settles = quote.settles;
    const QVariant settle = settles ? QVariant(close) : QVariant(QVariant::Double);
    const QVariant preSettle = settles ? QVariant(preClose) : QVariant(QVariant::Double);
    QSqlQuery write(db);
    return (write.prepare(QStringLiteral("insert into daily_quote values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, "
                                         "1234567, ?, 8910, 0, ?, 'demo')")) ||
            Fail(write, error)) &&
           Exec(write,
                {Ymd(day), QString::fromUtf8(quote.code), QString::fromUtf8(quote.name), preClose,
                 OnStep(std::max(close, preClose) * 1.004, quote.step),
                 OnStep(std::min(close, preClose) * 0.996, quote.step), close, preClose, settle, preSettle,
                 Rounded(close * 1234567, 2), now},
                error);
}

// Every quote's closes on the open days of its path up to the last close
// day; a tracker's are its index's close x ratio + basis. A day's previous
// close is the close stored for the open day before it, also when an earlier
// start wrote that one.
bool AddDailyCloses(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    const QDate lastClose = DemoLastCloseDay(today);
    const std::vector<DemoQuote>& quotes = DemoQuotes();
    std::vector<std::map<QDate, double>> stored(quotes.size());
    for (int pass = 0; pass < 2; ++pass) {  // own paths first, then the trackers that follow them
        for (size_t q = 0; q < quotes.size(); ++q) {
            const DemoQuote& quote = quotes[q];
            if ((quote.follows >= 0) != (pass == 1))
                continue;
            bool ok = false;
            stored[q] = StoredCloses(db, "daily_quote", quote.code, error, &ok);
            if (!ok)
                return false;
            const std::vector<QDate> days = OpenDays(
                quote.follows >= 0 ? lastClose.addDays(-13) : PathStart(quote, lastClose), lastClose);
            std::vector<double> path;
            if (quote.follows < 0) {
                path = OwnPath(quote, days, today);
            } else {
                const std::map<QDate, double>& index = stored[quote.follows];
                for (const QDate& day : days) {
                    const auto it = index.find(day);
                    if (it == index.end()) {
                        if (error)
                            *error = QStringLiteral("%1 has no close on %2").arg(QString::fromUtf8(quotes[quote.follows].code), Ymd(day));
                        return false;
                    }
                    path.push_back(OnStep(it->second * quote.ratio + quote.basis, quote.step));
                }
            }
            std::map<QDate, double>& mine = stored[q];
            for (size_t i = 0; i < days.size(); ++i) {
                if (mine.count(days[i]))
                    continue;
                const double before = CloseBefore(mine, days[i]);
                if (!WriteClose(db, quote, days[i], path[i], before > 0 ? before : path[i], now, error))
                    return false;
                mine[days[i]] = path[i];
            }
        }
    }

    // The benchmark moves with 0.3 of the index's return and a little of its
    // own, from its close of the server's first data.
    const DemoQuote* index = FindDemoQuote("000905.SH");
    bool ok = false;
    std::map<QDate, double> benchmark = StoredCloses(db, "daily_quote_index", kBenchmark, error, &ok);
    if (!ok || !index)
        return ok;
    const std::map<QDate, double>& indexCloses = stored[index - quotes.data()];
    const uint64_t seed = SeedOf(kBenchmark);
    for (const QDate& day : OpenDays(kSeedDay.addDays(1), lastClose)) {
        if (benchmark.count(day))
            continue;
        const double previous = CloseBefore(benchmark, day);
        const auto close = indexCloses.find(day);
        const double indexBefore = CloseBefore(indexCloses, day);
        if (!(previous > 0) || close == indexCloses.end() || !(indexBefore > 0))
            continue;
        const double value = Rounded(
            previous * (1.0 + 0.00025 + 0.3 * (close->second / indexBefore - 1.0) + 0.002 * (Uniform(seed ^ static_cast<uint64_t>(day.toJulianDay())) - 0.5)),
            4);
        QSqlQuery write(db);
        if (!write.prepare(QStringLiteral("insert into daily_quote_index values (?, ?, ?, ?)")) ||
            !Exec(write, {Ymd(day), kBenchmark, value, now}, error))
            return Fail(write, error);
        benchmark[day] = value;
    }
    return true;
}

// A valuation per underlying and open day of the two weeks up to today, its
// volatilities those of the closes stored before that day.
bool AddVanillaRows(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    for (const DemoVanillaUnderlying& u : DemoVanillaUnderlyings()) {
        for (const QDate& day : OpenDays(today.addDays(-13), today)) {
            QSqlQuery bars(db);
            if (!bars.prepare(QStringLiteral("select PreClose, Close from daily_quote where SecuCode = ? and Date < ? "
                                             "order by Date desc limit %1")
                                  .arg(kDemoVanillaWindows[4])) ||
                !Exec(bars, {QString::fromUtf8(u.code), Ymd(day)}, error))
                return false;
            std::vector<double> preCloses;
            std::vector<double> closes;
            while (bars.next()) {
                preCloses.insert(preCloses.begin(), bars.value(0).toDouble());
                closes.insert(closes.begin(), bars.value(1).toDouble());
            }
            double vols[5];
            bool enough = true;
            for (int t = 0; t < 5; ++t) {
                vols[t] = Rounded(DemoHistoricalVol(preCloses, closes, kDemoVanillaWindows[t]), 4);
                enough = enough && vols[t] > 0;
            }
            if (!enough)
                continue;  // no year of closes before the day
            const std::vector<double> values = DemoVanillaValues(vols);
            QSqlQuery stored(db);
            if (!stored.prepare(QStringLiteral("select * from vanilla_evaluation where Date = ? and SecuCode = ?")) ||
                !Exec(stored, {Ymd(day), QString::fromUtf8(u.code)}, error))
                return false;
            bool same = stored.next();
            for (int i = 0; same && i < 25; ++i)
                same = std::fabs(stored.value(3 + i).toDouble() - values[i]) < 1e-9;
            if (same)
                continue;
            QVariantList row = {Ymd(day), QString::fromUtf8(u.code), QString::fromUtf8(u.name)};
            for (double v : values)
                row << v;
            row << now;
            QStringList marks;
            for (int i = 0; i < row.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery write(db);
            if (!write.prepare(
                    QStringLiteral("insert or replace into vanilla_evaluation values (%1)").arg(marks.join(','))) ||
                !Exec(write, row, error))
                return false;
        }
    }
    return true;
}

bool AddHedgeLinks(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    for (const DemoHedgeLink& link : DemoHedgeLinks()) {
        QSqlQuery write(db);
        if (!write.prepare(QStringLiteral(
                "insert into correlation (date, origin, target, corr, beta, is_default, OpDatetime) "
                "select ?, ?, ?, ?, ?, ?, ? where not exists (select 1 from correlation where origin = ? and "
                "target = ?)")) ||
            !Exec(write,
                  {Ymd(DemoLatestOpenDay(today)), link.origin, link.target, link.corr, link.beta, link.isDefault, now,
                   link.origin, link.target},
                  error))
            return false;
    }
    return true;
}

// The index 000300.SH and the hedges of the demo desk's links. Rows are
// written now, so that a workstation synchronised before takes them; the
// index future the trading messages add at the file's opening is marked
// changed now too, for a new contract month.
bool AddSecurities(QSqlDatabase& db, const QString& now, QString* error)
{
    const std::vector<DemoQuote>& quotes = DemoQuotes();
    const QByteArray future500 = QByteArray(quotes[9].code).left(6);
    const struct
    {
        int64_t id;
        const char* cls;
        const char* code;
        const char* exchange;
        const char* name;
        const char* sim;
        int multiplier;
        double tick;
        const char* op;
    } rows[] = {
        {quotes[5].instrument, "指数", "000300", "SSE", "沪深300", "HS300", 1, 0.01, "2023-03-01 16:00:00"},
        {quotes[7].instrument, "基金", "510300", "SSE", "沪深300ETF", "300ETF", 1, 0.001, nullptr},
        {quotes[8].instrument, "基金", "510500", "SSE", "中证500ETF", "500ETF", 1, 0.001, nullptr},
        {quotes[9].instrument, "期货", future500.constData(), "CFFEX", quotes[9].name, "IC", 200, 0.2, nullptr},
    };
    for (const auto& r : rows) {
        QSqlQuery write(db);
        if (!write.prepare(QStringLiteral("insert into secu_basic_info select ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ? where "
                                          "not exists (select 1 from secu_basic_info where InnerCode = ?)")) ||
            !Exec(write,
                  {static_cast<qlonglong>(r.id), QString::fromUtf8(r.cls), r.code, r.exchange,
                   QString::fromUtf8(r.name), r.sim, r.multiplier, r.tick, r.op ? QString::fromUtf8(r.op) : now,
                   static_cast<qlonglong>(r.id)},
                  error))
            return Fail(write, error);
    }
    QSqlQuery touch(db);
    return (touch.prepare(QStringLiteral(
                "update secu_basic_info set OpDatetime = ? where InnerCode = ? and OpDatetime < ?")) ||
            Fail(touch, error)) &&
           Exec(touch, {now, static_cast<qlonglong>(quotes[3].instrument), QStringLiteral("2024-01-05")}, error);
}

// The futures month the demo quotes: the one after the trading day's.
QString ContractMonth()
{
    return DemoTradingDay(QDate::currentDate()).addMonths(1).toString(QStringLiteral("yyMM"));
}

} // namespace

bool DemoOpenDay(const QDate& day)
{
    return day.isValid() && day.dayOfWeek() <= 5 && day != QDate(2024, 1, 1);
}

QDate DemoTradingDay(const QDate& today)
{
    QDate day = today;
    while (!DemoOpenDay(day))
        day = day.addDays(1);
    return day;
}

QDate DemoLastCloseDay(const QDate& today)
{
    QDate day = DemoTradingDay(today).addDays(-1);
    while (!DemoOpenDay(day))
        day = day.addDays(-1);
    return day;
}

QDate DemoLatestOpenDay(const QDate& today)
{
    QDate day = today;
    while (!DemoOpenDay(day))
        day = day.addDays(-1);
    return day;
}

double DemoHistoricalVol(const std::vector<double>& preCloses, const std::vector<double>& closes, int window)
{
    const int n = static_cast<int>(std::min(preCloses.size(), closes.size()));
    if (window < 2 || n < window)
        return -1.0;
    std::vector<double> x;
    for (int i = n - window; i < n; ++i)
        x.push_back(std::log(closes[i] / preCloses[i]));
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= window;
    double sum = 0;
    for (double v : x)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / (window - 1)) * std::sqrt(252.0);
}

const std::vector<DemoQuote>& DemoQuotes()
{
    static const std::deque<std::string> texts = [] {
        const std::string month = ContractMonth().toStdString();
        return std::deque<std::string>{"IF" + month + ".CFE", "沪深300指数期货" + month, "IC" + month + ".CFE",
                                       "中证500指数期货" + month, "IF" + month, "IC" + month};
    }();
    // Keep the first seven in their places: the securities of the trading
    // messages name them by position.
    static const std::vector<DemoQuote> quotes = {
        {MakeInstrumentId("600000", "SSE", SECU_STOCK), "600000.SH", "浦发银行", 6.63, 6.65, 0.01, -1, 1, 0, 0.22, false},
        {MakeInstrumentId("000001", "SZSE", SECU_STOCK), "000001.SZ", "平安银行", 10.20, 10.18, 0.01, -1, 1, 0, 0.24, false},
        {MakeInstrumentId("510050", "SSE", SECU_FUND), "510050.SH", "上证50ETF", 2.650, 2.656, 0.001, -1, 1, 0, 0.18, false},
        // An index future stands a little below its index; an ETF holds a
        // thousandth of it.
        {MakeInstrumentId(texts[4].c_str(), "CFFEX", SECU_FUTURES), texts[0].c_str(), texts[1].c_str(), 3496.0, 3502.8,
         0.2, 5, 1.0, -4.0, 0, true},
        {MakeInstrumentId("10008000", "SSE", SECU_OPTION), "10008000.SH", "50ETF购6月2650", 0.1250, 0.1262, 0.0001, -1, 1,
         0, 0.6, true},
        {MakeInstrumentId("000300", "SSE", SECU_INDEX), "000300.SH", "沪深300", 3500.0, 3506.8, 0.01, -1, 1, 0, 0.19, false},
        {MakeInstrumentId("000905", "SSE", SECU_INDEX), "000905.SH", "中证500", 5560.0, 5571.3, 0.01, -1, 1, 0, 0.22, false},
        {MakeInstrumentId("510300", "SSE", SECU_FUND), "510300.SH", "沪深300ETF", 3.5, 3.507, 0.001, 5, 0.001, 0, 0, false},
        {MakeInstrumentId("510500", "SSE", SECU_FUND), "510500.SH", "中证500ETF", 5.56, 5.571, 0.001, 6, 0.001, 0, 0, false},
        {MakeInstrumentId(texts[5].c_str(), "CFFEX", SECU_FUTURES), texts[2].c_str(), texts[3].c_str(), 5548.0, 5559.2,
         0.2, 6, 1.0, -12.0, 0, true},
    };
    return quotes;
}

const DemoQuote* FindDemoQuote(int64_t instrument)
{
    for (const DemoQuote& q : DemoQuotes())
        if (q.instrument == instrument)
            return &q;
    return nullptr;
}

const DemoQuote* FindDemoQuote(const char* code)
{
    for (const DemoQuote& q : DemoQuotes())
        if (QLatin1String(q.code) == QLatin1String(code))
            return &q;
    return nullptr;
}

const std::vector<DemoVanillaUnderlying>& DemoVanillaUnderlyings()
{
    static const std::vector<DemoVanillaUnderlying> underlyings = {
        {"000300.SH", "沪深300"},
        {"000905.SH", "中证500"},
        {"600000.SH", "浦发银行"},
    };
    return underlyings;
}

std::vector<double> DemoVanillaValues(const double vols[5])
{
    std::vector<double> values(vols, vols + 5);
    const struct
    {
        double strike;
        bool isCall;
    } legs[] = {{1.0, true}, {1.1, true}, {1.0, false}, {0.9, false}};
    for (const auto& leg : legs) {
        for (int t = 0; t < 5; ++t) {
            VanillaInput input;
            input.S = 1.0;
            input.K = leg.strike;
            input.sigma = vols[t];
            input.r = kDemoVanillaRate;
            input.q = kDemoVanillaDividend;
            input.T = kDemoVanillaTerms[t];
            input.isCall = leg.isCall;
            PricingResult result;
            price_vanilla_leg(input, result);
            values.push_back(Rounded(100.0 * result.price, 2));  // quoted to 0.01 %, as the window shows them
        }
    }
    return values;
}

const std::vector<DemoHedgeLink>& DemoHedgeLinks()
{
    // The ETFs are the defaults: their codes stay while the futures roll.
    static const std::vector<DemoHedgeLink> links = {
        {"000300.SH", "510300.SH", 0.9990, 1.0000, 1},
        {"000300.SH", DemoQuotes()[3].code, 0.9980, 1.0000, 0},
        {"000905.SH", "510500.SH", 0.9990, 1.0000, 1},
        {"000905.SH", DemoQuotes()[9].code, 0.9980, 1.0000, 0},
        {"600000.SH", "600000.SH", 1.0000, 1.0000, 1},
        {"000001.SZ", "000001.SZ", 1.0000, 1.0000, 1},
    };
    return links;
}

bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!AddSecurities(db, now, error) || !AddDailyCloses(db, today, now, error) ||
        !AddVanillaRows(db, today, now, error) || !AddHedgeLinks(db, today, now, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}
