#include "DeskDemoMarket.h"

#include "DeskDemoCalendar.h"
#include "DeskTradingFeed.h"

#include "app/records/TradingRecords.h"
#include "foundation/DateNumbers.h"
#include "foundation/DeskClock.h"

#include "pricing/closed_form/VanillaPricers.h"
#include "stores/InstrumentIds.h"
#include "stores/LineSettlement.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// db/demo_trades.sql, built in (DemoTradesSql.cpp is made from it).
extern const char* const kDemoTradesSql;

const double kDemoVanillaTerms[5] = {1.0 / 12, 2.0 / 12, 3.0 / 12, 6.0 / 12, 1.0};
const int kDemoVanillaWindows[5] = {21, 42, 63, 126, 252};

namespace {

// The snowball benchmark on 000905.SH and the first day the server's own
// rows of both leave off (its first data holds them up to 2024-01-03).
const char* const kBenchmark = "SB500";
const QDate kSeedDay(2024, 1, 3);
const double kSeedIndexClose = 5561.38;

double Rounded(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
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

bool Run(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery query(db);
    return (query.prepare(sql) || Fail(query, error)) && Exec(query, values, error);
}

QString Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

bool Same(const char* a, const char* b)
{
    return a && b && QLatin1String(a) == QLatin1String(b);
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

// The log return of an own path from the open day before `day` to `day`:
// drawn from the day's date alone.
double DailyReturn(const DemoQuote& quote, const QDate& day)
{
    return quote.vol / std::sqrt(252.0) * Normal(SeedOf(quote.code), day);
}

// ---- the quotes of a contract month --------------------------------------

struct QuoteSet
{
    std::deque<std::string> texts;  // the futures' codes and names; never moved
    std::vector<DemoQuote> quotes;
};

std::mutex& QuoteSetsMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// By contract month ("yyMM"). Never destroyed: the feed and the sessions hold
// pointers into the lists until the process ends.
std::map<QString, std::unique_ptr<QuoteSet>>& QuoteSets()
{
    static auto* const sets = new std::map<QString, std::unique_ptr<QuoteSet>>;
    return *sets;
}

std::unique_ptr<QuoteSet> MakeQuoteSet(const QString& yymm)
{
    auto set = std::make_unique<QuoteSet>();
    const std::string month = yymm.toStdString();
    std::deque<std::string>& t = set->texts;
    t = {"IF" + month + ".CFE", "沪深300指数期货" + month, "IC" + month + ".CFE", "中证500指数期货" + month,
         "IF" + month,          "IC" + month};
    // An index future stands a little below its index; an ETF holds a
    // thousandth of it.
    set->quotes = {
        {MakeInstrumentId("600000", "SSE", SECU_STOCK), "600000.SH", "浦发银行", 6.63, 6.65, 0.01, nullptr, 1, 0, 0.22,
         false},
        {MakeInstrumentId("000001", "SZSE", SECU_STOCK), "000001.SZ", "平安银行", 10.20, 10.18, 0.01, nullptr, 1, 0,
         0.24, false},
        {MakeInstrumentId("510050", "SSE", SECU_FUND), "510050.SH", "上证50ETF", 2.650, 2.656, 0.001, nullptr, 1, 0,
         0.18, false},
        {MakeInstrumentId(t[4].c_str(), "CFFEX", SECU_FUTURES), t[0].c_str(), t[1].c_str(), 3496.0, 3502.8, 0.2,
         "000300.SH", 1.0, -4.0, 0, true},
        {MakeInstrumentId("10008000", "SSE", SECU_OPTION), "10008000.SH", "50ETF购6月2650", 0.1250, 0.1262, 0.0001,
         nullptr, 1, 0, 0.6, true},
        {MakeInstrumentId("000300", "SSE", SECU_INDEX), "000300.SH", "沪深300", 3500.0, 3506.8, 0.01, nullptr, 1, 0,
         0.19, false},
        {MakeInstrumentId("000905", "SSE", SECU_INDEX), "000905.SH", "中证500", 5560.0, 5571.3, 0.01, nullptr, 1, 0,
         0.22, false},
        {MakeInstrumentId("510300", "SSE", SECU_FUND), "510300.SH", "沪深300ETF", 3.5, 3.507, 0.001, "000300.SH", 0.001,
         0, 0, false},
        {MakeInstrumentId("510500", "SSE", SECU_FUND), "510500.SH", "中证500ETF", 5.56, 5.571, 0.001, "000905.SH",
         0.001, 0, 0, false},
        {MakeInstrumentId(t[5].c_str(), "CFFEX", SECU_FUTURES), t[2].c_str(), t[3].c_str(), 5548.0, 5559.2, 0.2,
         "000905.SH", 1.0, -12.0, 0, true},
    };
    return set;
}

// The futures month the demo quotes on a day: the one after its trading day's.
QString ContractMonth(const QDate& day)
{
    return DemoTradingDay(day).addMonths(1).toString(QStringLiteral("yyMM"));
}

std::vector<const DemoQuote*> QuotedOn(const QDate& day);
int DemoDeliveryDate(const DemoQuote& quote, const QDate& day);

// ---- the closes the ticks start from -------------------------------------

std::mutex previousMutex;
std::map<int64_t, double> previousCloses;

// The settlement prices stored for the day before the trading day, of the
// quotes that settle; read again whenever the market may have stored a late one.
std::map<int64_t, double> previousSettles;

void SetPreviousCloses(std::map<int64_t, double> closes)
{
    std::lock_guard<std::mutex> lock(previousMutex);
    previousCloses = std::move(closes);
}

// ---- the securities the demo names ---------------------------------------

struct SecurityRow
{
    const char* code;  // the quote's code
    const char* cls;
    const char* exchange;
    const char* sim;
    int multiplier;
    double tick;
};

// Futures by their product letters: the contract is the quote of the day.
const SecurityRow kSecurities[] = {
    {"510050.SH", "基金", "SSE", "50ETF", 1, 0.001},
    {"IF", "期货", "CFFEX", "IF", 300, 0.2},
    {"10008000.SH", "期权", "SSE", "510050", 10000, 0.0001},
    {"000300.SH", "指数", "SSE", "HS300", 1, 0.01},
    {"510300.SH", "基金", "SSE", "300ETF", 1, 0.001},
    {"510500.SH", "基金", "SSE", "500ETF", 1, 0.001},
    {"IC", "期货", "CFFEX", "IC", 200, 0.2},
};

const SecurityRow* SecurityOf(const DemoQuote& quote)
{
    const bool future = quote.settles && quote.follows;
    for (const SecurityRow& row : kSecurities)
        if (Same(row.code, quote.code) || (future && QLatin1String(quote.code).left(2) == QLatin1String(row.code)))
            return &row;
    return nullptr;
}

// ---- the demo trades' starts ---------------------------------------------

// A day an own path passes through a given close.
struct PathAnchor
{
    QDate day;
    double close = 0;
};

// The statements of db/demo_trades.sql: comment lines dropped, one statement
// per ";" at a line's end (the file keeps to that).
QStringList TradeStatements()
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(kDemoTradesSql).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QStringList statements;
    for (const QString& part : lines.join(QLatin1Char('\n')).split(QRegularExpression(QStringLiteral(";\\s*\\n"))))
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    return statements;
}

// The start and initial price of the demo trades of each underlying, as
// db/demo_trades.sql gives them for `today`, read through temporary tables of
// this connection.
bool ReadTradeStarts(QSqlDatabase& db, const QDate& today, std::map<std::string, PathAnchor>* starts,
                     QString* error)
{
    bool ok = Run(db, QStringLiteral("create temp table if not exists demo_today (Day TEXT)"), {}, error) &&
              Run(db, QStringLiteral("delete from demo_today"), {}, error) &&
              Run(db, QStringLiteral("insert into demo_today values (?)"),
                  {today.toString(QStringLiteral("yyyy-MM-dd"))}, error);
    for (const QString& statement : TradeStatements())
        ok = ok && Run(db, statement, {}, error);
    if (ok) {
        QSqlQuery query(db);
        ok = query.exec(QStringLiteral("select Code, StartDate, Price from demo_trade order by TradeID")) ||
             Fail(query, error);
        while (ok && query.next()) {
            const std::string code = query.value(0).toString().toStdString();
            const PathAnchor anchor{QDate::fromString(query.value(1).toString(), QStringLiteral("yyyyMMdd")),
                                    query.value(2).toDouble()};
            const auto known = starts->find(code);
            if (known == starts->end()) {
                starts->emplace(code, anchor);
            } else if (known->second.day != anchor.day || known->second.close != anchor.close) {
                if (error)
                    *error = QStringLiteral("the demo trades on %1 start on two days or at two prices")
                                 .arg(QString::fromStdString(code));
                ok = false;
            }
        }
    }
    QSqlQuery(db).exec(QStringLiteral("drop table if exists temp.demo_trade"));
    QSqlQuery(db).exec(QStringLiteral("drop table if exists temp.demo_today"));
    return ok;
}

// Where a new file's own path starts: 000905.SH continues the server's first
// closes, a vanilla underlying has a year of windows before the two weeks
// valued, the others two weeks.
QDate PathStart(const DemoQuote& quote, const QDate& lastClose)
{
    if (Same(quote.code, "000905.SH"))
        return kSeedDay;
    for (const DemoVanillaUnderlying& u : DemoVanillaUnderlyings())
        if (Same(u.code, quote.code))
            return lastClose.addDays(-400);
    return lastClose.addDays(-13);
}

// The closes of a new file's own path on `days`: the days' returns walked
// back from the quote's previous close on the last day, bridged through the
// anchor (the days before the anchor move with it).
std::vector<double> NewPath(const DemoQuote& quote, const std::vector<QDate>& days, const PathAnchor& anchor)
{
    const int n = static_cast<int>(days.size());
    std::vector<double> logs(n);
    if (n == 0)
        return {};
    logs[n - 1] = std::log(quote.preClose);
    for (int i = n - 1; i > 0; --i)
        logs[i - 1] = logs[i] - DailyReturn(quote, days[i]);
    const int at = static_cast<int>(std::find(days.begin(), days.end(), anchor.day) - days.begin());
    if (anchor.close > 0 && at < n - 1) {
        const double gap = std::log(anchor.close) - logs[at];
        for (int i = 0; i < n - 1; ++i)
            logs[i] += i <= at ? gap : gap * (n - 1 - i) / (n - 1 - at);
    }
    std::vector<double> closes(n);
    for (int i = 0; i < n; ++i)
        closes[i] = DemoOnStep(std::exp(logs[i]), quote.step);
    return closes;
}

// Fills the days of an own path that `closes` lacks: a day after a stored
// close moves on from the close before it by its return; days before the
// first stored close walk back from it.
void ExtendPath(const DemoQuote& quote, const std::vector<QDate>& days, std::map<QDate, double>& closes)
{
    for (const QDate& day : days) {
        if (closes.count(day))
            continue;
        const auto after = closes.lower_bound(day);
        if (after == closes.begin())
            continue;
        closes[day] = DemoOnStep(std::prev(after)->second * std::exp(DailyReturn(quote, day)), quote.step);
    }
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        if (closes.count(*day))
            continue;
        const auto next = closes.upper_bound(*day);
        if (next != closes.end())
            closes[*day] = DemoOnStep(next->second / std::exp(DailyReturn(quote, next->first)), quote.step);
    }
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

// The settlement prices stored of a code that settles (a Settle stored late
// differs from its close), by day.
std::map<QDate, double> StoredSettles(QSqlDatabase& db, const char* code, QString* error, bool* ok)
{
    std::map<QDate, double> settles;
    QSqlQuery query(db);
    *ok = query.prepare(QStringLiteral("select Date, Settle from daily_quote where SecuCode = ? and Settle is not "
                                       "null")) &&
          Exec(query, {QString::fromUtf8(code)}, error);
    while (*ok && query.next())
        settles[QDate::fromString(query.value(0).toString(), QStringLiteral("yyyyMMdd"))] = query.value(1).toDouble();
    return settles;
}

// The settlement of the stored day before `day`: its Settle, else its close;
// 0 when there is none.
double SettleBefore(const std::map<QDate, double>& settles, const std::map<QDate, double>& closes, const QDate& day)
{
    auto it = closes.lower_bound(day);
    if (it == closes.begin())
        return 0.0;
    --it;
    const auto settled = settles.find(it->first);
    return settled != settles.end() ? settled->second : it->second;
}

bool WriteClose(QSqlDatabase& db, const DemoQuote& quote, const QDate& day, double close, double preClose,
                double preSettlement, const QString& now, QString* error)
{
    const bool settles = quote.settles;
    const QVariant settle = settles ? QVariant(close) : QVariant(QVariant::Double);
    const QVariant preSettle = settles ? QVariant(preSettlement) : QVariant(QVariant::Double);
    QSqlQuery write(db);
    return (write.prepare(QStringLiteral("insert into daily_quote values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, "
                                         "1234567, ?, 8910, 0, ?, 'demo')")) ||
            Fail(write, error)) &&
           Exec(write,
                {Ymd(day), QString::fromUtf8(quote.code), QString::fromUtf8(quote.name), preClose,
                 DemoOnStep(std::max(close, preClose) * 1.004, quote.step),
                 DemoOnStep(std::min(close, preClose) * 0.996, quote.step), close, preClose, settle, preSettle,
                 Rounded(close * 1234567, 2), DemoRowStamp(day, now)},
                error);
}

// A file written before the calendar closed a day holds the demo's rows of
// it: a market row on a closed day is none the exchanges made.
bool DropRowsOnClosedDays(QSqlDatabase& db, const QDate& today, QString* error)
{
    for (int year = DemoCalendarFirstDay().year(); year <= today.year(); ++year) {
        for (const DemoHoliday& h : DemoHolidays(year)) {
            if (h.day > today)
                break;
            if (h.day < DemoCalendarFirstDay())
                continue;
            const QString day = Ymd(h.day);
            if (!Run(db, QStringLiteral("delete from daily_quote where Date = ? and Source = 'demo'"), {day}, error) ||
                !Run(db, QStringLiteral("delete from daily_quote_index where Date = ? and SecuCode = ?"),
                     {day, kBenchmark}, error) ||
                !Run(db, QStringLiteral("delete from vanilla_evaluation where Date = ?"), {day}, error))
                return false;
        }
    }
    return true;
}

// Every quote's closes on the open days of its path up to the last close
// day; a tracker's are its index's close x ratio + basis. A day's previous
// close is the close stored for the open day before it, also when an earlier
// start wrote that one.
bool AddDailyCloses(QSqlDatabase& db, const QDate& today, const QString& now,
                    const std::map<std::string, PathAnchor>& tradeStarts, std::map<int64_t, double>* latest,
                    QString* error)
{
    const QDate lastClose = DemoLastCloseDay(today);
    // The day's quotes, and the trackers quoted on the days the trackers'
    // closes are made for: the front month's index futures a running server
    // stored until their last day, so a gap of days filled at a start holds
    // them too.
    std::vector<const DemoQuote*> quotes;
    std::set<int64_t> listed;
    for (const DemoQuote& quote : DemoQuotes(today))
        if (listed.insert(quote.instrument).second)
            quotes.push_back(&quote);
    for (const QDate& day : OpenDays(lastClose.addDays(-13), lastClose))
        for (const DemoQuote* quote : QuotedOn(day))
            if (quote->follows && listed.insert(quote->instrument).second)
                quotes.push_back(quote);
    std::map<std::string, std::map<QDate, double>> stored;
    for (int pass = 0; pass < 2; ++pass) {  // own paths first, then the trackers that follow them
        for (const DemoQuote* listedQuote : quotes) {
            const DemoQuote& quote = *listedQuote;
            if ((quote.follows != nullptr) != (pass == 1))
                continue;
            bool ok = false;
            std::map<QDate, double>& mine = stored[quote.code];
            mine = StoredCloses(db, "daily_quote", quote.code, error, &ok);
            if (!ok)
                return false;
            const std::map<QDate, double> before = mine;
            std::vector<QDate> days;
            if (!quote.follows) {
                days = OpenDays(PathStart(quote, lastClose), lastClose);
                // Once a start made closes of it (the server's first data end
                // on the seed day), a path moves on from its stored closes.
                if (!mine.empty() && std::prev(mine.end())->first > kSeedDay) {
                    ExtendPath(quote, days, mine);
                } else {
                    PathAnchor anchor;
                    if (Same(quote.code, "000905.SH"))
                        anchor = {kSeedDay, kSeedIndexClose};
                    else if (const auto start = tradeStarts.find(quote.code); start != tradeStarts.end())
                        anchor = start->second;
                    const std::vector<double> path = NewPath(quote, days, anchor);
                    for (size_t i = 0; i < days.size(); ++i)
                        mine.emplace(days[i], path[i]);  // a stored close stays as it is
                }
            } else {
                days = OpenDays(lastClose.addDays(-13), lastClose);
                // A futures contract has no close after its last day.
                if (quote.settles) {
                    const int last = DemoDeliveryDate(quote, lastClose);
                    days.erase(std::remove_if(days.begin(), days.end(),
                                              [last](const QDate& day) { return DateToInt(day) > last; }),
                               days.end());
                }
                const std::map<QDate, double>& index = stored[quote.follows];
                for (const QDate& day : days) {
                    if (mine.count(day))
                        continue;
                    const auto it = index.find(day);
                    if (it == index.end()) {
                        if (error)
                            *error = QStringLiteral("%1 has no close on %2").arg(QString::fromUtf8(quote.follows), Ymd(day));
                        return false;
                    }
                    mine[day] = DemoOnStep(it->second * quote.ratio + quote.basis, quote.step);
                }
            }
            std::map<QDate, double> settles;
            if (quote.settles) {
                settles = StoredSettles(db, quote.code, error, &ok);
                if (!ok)
                    return false;
            }
            for (const QDate& day : days) {
                if (before.count(day))
                    continue;
                const double previous = CloseBefore(mine, day);
                const double settled = SettleBefore(settles, mine, day);
                if (!WriteClose(db, quote, day, mine[day], previous > 0 ? previous : mine[day],
                                settled > 0 ? settled : mine[day], now, error))
                    return false;
            }
            const auto last = mine.find(lastClose);
            if (last != mine.end())
                (*latest)[quote.instrument] = last->second;
        }
    }

    // The benchmark moves with 0.3 of the index's return and a little of its
    // own, from its close of the server's first data.
    bool ok = false;
    std::map<QDate, double> benchmark = StoredCloses(db, "daily_quote_index", kBenchmark, error, &ok);
    if (!ok)
        return false;
    const std::map<QDate, double>& indexCloses = stored["000905.SH"];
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
        if (!Run(db, QStringLiteral("insert into daily_quote_index values (?, ?, ?, ?)"),
                 {Ymd(day), kBenchmark, value, DemoRowStamp(day, now)}, error))
            return false;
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
            // A replacement is new at its writing: stamped at a past day's
            // close, a workstation synchronised since would never receive it.
            row << (stored.isValid() ? now : DemoRowStamp(day, now));
            QStringList marks;
            for (int i = 0; i < row.size(); ++i)
                marks << QStringLiteral("?");
            if (!Run(db, QStringLiteral("insert or replace into vanilla_evaluation values (%1)").arg(marks.join(',')),
                     row, error))
                return false;
        }
    }
    return true;
}

// Each link once; a new default link (a new futures month's) takes the
// default from the underlying's other links, so one default stays.
bool AddHedgeLinks(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    for (const DemoHedgeLink& link : DemoHedgeLinks(today)) {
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
        if (link.isDefault && write.numRowsAffected() > 0 &&
            !Run(db,
                 QStringLiteral("update correlation set is_default = 0, OpDatetime = ? where origin = ? and "
                                "target <> ? and is_default <> 0"),
                 {now, link.origin, link.target}, error))
            return false;
    }
    return true;
}

// The n-th given weekday (1 = Monday) of a month.
QDate NthWeekday(int year, int month, int weekday, int n)
{
    QDate day(year, month, 1);
    while (day.dayOfWeek() != weekday)
        day = day.addDays(1);
    return day.addDays(7 * (n - 1));
}

// A contract's last day: an index future's the third Friday of its month (the
// code's yyMM); the ETF option's the fourth Wednesday of June, the first such
// day from the given one; each on the next open day when the exchanges close
// that day. 0 for what does not expire.
int DemoDeliveryDate(const DemoQuote& quote, const QDate& day)
{
    QDate last;
    if (quote.settles && quote.follows) {
        const QDate month = QDate::fromString(QLatin1String(quote.code).mid(2, 4), QStringLiteral("yyMM"));
        if (month.isValid())
            last = NthWeekday(2000 + month.year() % 100, month.month(), 5, 3);
    } else if (quote.settles) {
        last = NthWeekday(day.year(), 6, 3, 4);
        if (last < day)
            last = NthWeekday(day.year() + 1, 6, 3, 4);
    }
    // A last day the exchanges close for a holiday moves to the next open day.
    while (last.isValid() && !DemoOpenDay(last))
        last = last.addDays(1);
    return DateToInt(last);
}

// The quotes of a contract month's list, made once.
const std::vector<DemoQuote>& QuotesOfMonth(const QString& yymm)
{
    std::lock_guard<std::mutex> lock(QuoteSetsMutex());
    std::unique_ptr<QuoteSet>& set = QuoteSets()[yymm];
    if (!set)
        set = MakeQuoteSet(yymm);
    return set->quotes;
}

// What the market quotes on a day: its quotes, and the index futures of its
// trading day's own month until their last day (the contracts a desk bought
// the month before still trade and settle).
std::vector<const DemoQuote*> QuotedOn(const QDate& day)
{
    std::vector<const DemoQuote*> quoted;
    for (const DemoQuote& quote : DemoQuotes(day))
        quoted.push_back(&quote);
    const QString front = DemoTradingDay(day).toString(QStringLiteral("yyMM"));
    if (front == ContractMonth(day))
        return quoted;
    for (const DemoQuote& quote : QuotesOfMonth(front))
        if (quote.settles && quote.follows && DemoDeliveryDate(quote, day) >= DateToInt(day))
            quoted.push_back(&quote);
    return quoted;
}

} // namespace

double DemoOnStep(double price, double step)
{
    return Rounded(std::round(price / step) * step, 4);
}

bool AddDemoSecurities(QSqlDatabase& db, std::initializer_list<const char*> codes, const QDate& day,
                       const QString& opDatetime, QString* error, const QString& contractStamp)
{
    const QString addedAt = contractStamp.isEmpty()
                                ? ClockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                : contractStamp;
    for (const char* code : codes) {
        const DemoQuote* quote = FindDemoQuote(code, day);
        const SecurityRow* row = quote ? SecurityOf(*quote) : nullptr;
        if (!row) {
            if (error)
                *error = QStringLiteral("no demo security %1").arg(QString::fromUtf8(code));
            return false;
        }
        // The table's code has no market suffix.
        const QString secuCode = QString::fromUtf8(quote->code).section(QLatin1Char('.'), 0, 0);
        if (!Run(db,
                 QStringLiteral("insert into secu_basic_info (InnerCode, ProductClass, SecuCode, Exchange, SecuName, "
                                "SimCode, ExtraValue, Multiplier, PriceTick, DeliveryDate, OpDatetime) select ?, ?, ?, "
                                "?, ?, ?, 0, ?, ?, ?, ? where not exists (select 1 from secu_basic_info where "
                                "InnerCode = ?)"),
                 {static_cast<qlonglong>(quote->instrument), QString::fromUtf8(row->cls), secuCode, row->exchange,
                  QString::fromUtf8(quote->name), row->sim, row->multiplier, row->tick,
                  DemoDeliveryDate(*quote, day), quote->settles && quote->follows ? addedAt : opDatetime,
                  static_cast<qlonglong>(quote->instrument)},
                 error))
            return false;
    }
    return true;
}

bool DemoOpenDay(const QDate& day)
{
    return DemoCalendarOpenDay(day);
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

QString DemoRowStamp(const QDate& day, const QString& now)
{
    const QString close = QDateTime(day, QTime::fromMSecsSinceStartOfDay(kMarketCloseMs))
                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return now < close ? now : close;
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

const std::vector<DemoQuote>& DemoQuotes(const QDate& day)
{
    return QuotesOfMonth(ContractMonth(day));
}

const std::vector<DemoQuote>& DemoQuotes()
{
    return DemoQuotes(GetTodayDate());
}

const DemoQuote* FindDemoQuote(int64_t instrument)
{
    for (const DemoQuote* q : QuotedOn(GetTodayDate()))
        if (q->instrument == instrument)
            return q;
    std::lock_guard<std::mutex> lock(QuoteSetsMutex());
    for (const auto& set : QuoteSets())
        for (const DemoQuote& q : set.second->quotes)
            if (q.instrument == instrument)
                return &q;
    return nullptr;
}

const DemoQuote* FindDemoQuote(const char* code, const QDate& day)
{
    for (const DemoQuote* q : QuotedOn(day))
        if (Same(q->code, code))
            return q;
    return nullptr;
}

const DemoQuote* DemoIndexFuture(const char* index, const QDate& day)
{
    for (const DemoQuote& q : DemoQuotes(day))
        if (q.settles && Same(q.follows, index))
            return &q;
    return nullptr;
}

double DemoPreviousClose(const DemoQuote& quote)
{
    std::lock_guard<std::mutex> lock(previousMutex);
    const auto found = previousCloses.find(quote.instrument);
    return found == previousCloses.end() ? quote.preClose : found->second;
}

double DemoPreviousSettle(const DemoQuote& quote, double preClose)
{
    std::lock_guard<std::mutex> lock(previousMutex);
    const auto found = previousSettles.find(quote.instrument);
    return found == previousSettles.end() ? preClose : found->second;
}

bool ReadDemoPreviousSettles(QSqlDatabase& db, const QDate& today, QString* error)
{
    const QDate lastClose = DemoLastCloseDay(today);
    if (!lastClose.isValid())
        return true;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select SecuCode, Settle, Close from daily_quote where Date = ?")) ||
        !Exec(q, {Ymd(lastClose)}, error))
        return false;
    std::map<QString, double> stored;
    const auto valueOf = [&q](int i) { return q.value(i).isNull() ? std::nan("") : q.value(i).toDouble(); };
    while (q.next()) {
        double price = 0.0;
        if (SettlementPriceOfQuote(valueOf(1), valueOf(2), price))
            stored[q.value(0).toString()] = price;
    }
    std::map<int64_t, double> settles;
    for (const DemoQuote* quote : QuotedOn(today)) {
        const auto found = quote->settles ? stored.find(QString::fromUtf8(quote->code)) : stored.end();
        if (found != stored.end())
            settles[quote->instrument] = found->second;
    }
    std::lock_guard<std::mutex> lock(previousMutex);
    previousSettles = std::move(settles);
    return true;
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

std::vector<DemoHedgeLink> DemoHedgeLinks(const QDate& day)
{
    return {
        {"000300.SH", DemoIndexFuture("000300.SH", day)->code, 0.9980, 1.0000, 1},
        {"000300.SH", "510300.SH", 0.9990, 1.0000, 0},
        {"000905.SH", DemoIndexFuture("000905.SH", day)->code, 0.9980, 1.0000, 1},
        {"000905.SH", "510500.SH", 0.9990, 1.0000, 0},
        {"600000.SH", "600000.SH", 1.0000, 1.0000, 1},
        {"000001.SZ", "000001.SZ", 1.0000, 1.0000, 1},
    };
}

bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    // The calendar first: the trades start on its open days.
    std::map<std::string, PathAnchor> tradeStarts;
    if (!AddDemoCalendar(db, today, now, error) || !ReadTradeStarts(db, today, &tradeStarts, error))
        return false;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // The index's row is as old as the workstation's own copy of it; the
    // hedges are new to a file, and a futures month is new each month.
    std::map<int64_t, double> latest;
    const char* const future300 = DemoIndexFuture("000300.SH", today)->code;
    const char* const future500 = DemoIndexFuture("000905.SH", today)->code;
    // The front month's contracts still live today are known too (a start in
    // January before their last day: the contracts bought in December).
    bool frontKnown = true;
    for (const DemoQuote* quote : QuotedOn(today))
        if (frontKnown && quote->settles && quote->follows && !Same(quote->code, future300) &&
            !Same(quote->code, future500))
            frontKnown = AddDemoSecurities(db, {quote->code}, today, now, error, now);
    if (!frontKnown ||
        !AddDemoSecurities(db, {"000300.SH"}, today, QStringLiteral("2023-03-01 16:00:00"), error) ||
        !AddDemoSecurities(db, {"510300.SH", "510500.SH", future300, future500}, today, now, error, now) ||
        !DropRowsOnClosedDays(db, today, error) ||
        !AddDailyCloses(db, today, now, tradeStarts, &latest, error) || !AddVanillaRows(db, today, now, error) ||
        !AddHedgeLinks(db, today, now, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    SetPreviousCloses(std::move(latest));
    return ReadDemoPreviousSettles(db, today, error);
}

int AddDemoTodaysCloses(QSqlDatabase& db, const QDateTime& now, int step, QString* error)
{
    const QDate day = now.date();
    if (!DemoOpenDay(day) || now.time().msecsSinceStartOfDay() < kMarketCloseMs)
        return 0;
    const QString date = Ymd(day);
    const QString stamp = DemoRowStamp(day, now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The day's 昨结算 is the settlement stored for the day before, a late one too.
    if (!ReadDemoPreviousSettles(db, day, error))
        return -1;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return -1;
    }
    int written = 0;
    for (const DemoQuote* quoted : QuotedOn(day)) {
        const DemoQuote& quote = *quoted;
        QSqlQuery stored(db);
        if (!stored.prepare(QStringLiteral("select count(*) from daily_quote where Date = ? and SecuCode = ?")) ||
            !Exec(stored, {date, QString::fromUtf8(quote.code)}, error) || !stored.next()) {
            if (error && error->isEmpty())
                *error = stored.lastError().text();
            db.rollback();
            return -1;
        }
        Tick tick;
        if (stored.value(0).toInt() > 0 || !DemoTick(quote.instrument, step, tick))
            continue;
        const QVariant settle = quote.settles ? QVariant(tick.Last) : QVariant(QVariant::Double);
        const QVariant preSettle = quote.settles ? QVariant(tick.PreSettle) : QVariant(QVariant::Double);
        if (!Run(db,
                 QStringLiteral("insert into daily_quote values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, 8910, 0, ?, "
                                "'demo')"),
                 {date, QString::fromUtf8(quote.code), QString::fromUtf8(quote.name), tick.Open, tick.High, tick.Low,
                  tick.Last, tick.PreClose, settle, preSettle, static_cast<qlonglong>(tick.Volume),
                  Rounded(tick.Turnover, 2), stamp},
                 error)) {
            db.rollback();
            return -1;
        }
        ++written;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return -1;
    }
    return written;
}
