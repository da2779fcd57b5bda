#include "DeskDemoMarket.h"

#include "pricing/closed_form/VanillaPricers.h"
#include "stores/InstrumentIds.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

const double kDemoVanillaTerms[5] = {1.0 / 12, 2.0 / 12, 3.0 / 12, 6.0 / 12, 1.0};

namespace {

// Closes are written for these; the index 000905.SH keeps the history the run
// database walks up to today.
struct QuoteExtra
{
    bool dailyCloses;
    bool settles;
};

const QuoteExtra kExtras[] = {
    {true, false}, {true, false}, {true, false}, {true, true}, {true, true}, {true, false}, {false, false},
};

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

// The weekdays of the two weeks up to today, oldest first.
std::vector<QDate> Weekdays(const QDate& today)
{
    std::vector<QDate> days;
    for (QDate d = today.addDays(-13); d <= today; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days.push_back(d);
    return days;
}

QString Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

bool AddVanillaRows(QSqlDatabase& db, const std::vector<QDate>& days, const QString& now, QString* error)
{
    for (const DemoVanillaUnderlying& u : DemoVanillaUnderlyings()) {
        const std::vector<double> values = DemoVanillaValues(u);
        for (const QDate& day : days) {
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

// The close of the weekday before today is the quote's previous close; the
// days before it wander a little around it.
bool AddDailyCloses(QSqlDatabase& db, const std::vector<QDate>& days, const QDate& today, const QString& now,
                    QString* error)
{
    std::vector<QDate> before;
    for (const QDate& d : days)
        if (d < today)
            before.push_back(d);
    const std::vector<DemoQuote>& quotes = DemoQuotes();
    for (size_t q = 0; q < quotes.size(); ++q) {
        if (!kExtras[q].dailyCloses)
            continue;
        const DemoQuote& quote = quotes[q];
        const int n = static_cast<int>(before.size());
        auto closeAt = [&](int back) {  // back 0: the latest weekday before today
            return back == 0 ? quote.preClose
                             : OnStep(quote.preClose * (1.0 + 0.012 * std::sin(back * 1.7 + q)), quote.step);
        };
        // Oldest first: a day's previous close is the close stored for the
        // weekday before it, also when an earlier start wrote that one.
        for (int back = n - 1; back >= 0; --back) {
            const double close = closeAt(back);
            QSqlQuery previous(db);
            if (!previous.prepare(QStringLiteral(
                    "select Close from daily_quote where SecuCode = ? and Date < ? order by Date desc limit 1")) ||
                !Exec(previous, {QString::fromUtf8(quote.code), Ymd(before[n - 1 - back])}, error))
                return false;
            const double preClose = previous.next() ? previous.value(0).toDouble()
                                                    : (back + 1 < n ? closeAt(back + 1) : close);
            const QVariant settle = kExtras[q].settles ? QVariant(close) : QVariant(QVariant::Double);
            const QVariant preSettle = kExtras[q].settles ? QVariant(preClose) : QVariant(QVariant::Double);
            QSqlQuery write(db);
            if (!write.prepare(QStringLiteral(
                    "insert into daily_quote select ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 1234567, ?, 8910, 0, ?, "
                    "'demo' where not exists (select 1 from daily_quote where Date = ? and SecuCode = ?)")) ||
                !Exec(write,
                      {Ymd(before[n - 1 - back]), QString::fromUtf8(quote.code), QString::fromUtf8(quote.name),
                       preClose, OnStep(std::max(close, preClose) * 1.004, quote.step),
                       OnStep(std::min(close, preClose) * 0.996, quote.step), close, preClose, settle, preSettle,
                       Rounded(close * 1234567, 2), now, Ymd(before[n - 1 - back]), QString::fromUtf8(quote.code)},
                      error))
                return false;
        }
    }
    return true;
}

bool AddHedgeLinks(QSqlDatabase& db, const std::vector<QDate>& days, const QString& now, QString* error)
{
    for (const DemoHedgeLink& link : DemoHedgeLinks()) {
        QSqlQuery write(db);
        if (!write.prepare(QStringLiteral(
                "insert into correlation (date, origin, target, corr, beta, is_default, OpDatetime) "
                "select ?, ?, ?, ?, ?, 1, ? where not exists (select 1 from correlation where origin = ? and "
                "target = ?)")) ||
            !Exec(write,
                  {Ymd(days.back()), link.origin, link.target, link.corr, link.beta, now, link.origin, link.target},
                  error))
            return false;
    }
    return true;
}

bool AddSecurities(QSqlDatabase& db, QString* error)
{
    QSqlQuery write(db);
    if (!write.prepare(QStringLiteral(
            "insert into secu_basic_info select ?, ?, '000300', 'SSE', ?, 'HS300', 0, 1, 0.01, 0, "
            "'2023-03-01 16:00:00' where not exists (select 1 from secu_basic_info where InnerCode = ?)")))
        return Fail(write, error);
    const qlonglong id = MakeInstrumentId("000300", "SSE", SECU_INDEX);
    return Exec(write, {id, QString::fromUtf8("指数"), QString::fromUtf8("沪深300"), id}, error);
}

} // namespace

const std::vector<DemoQuote>& DemoQuotes()
{
    // Keep kExtras in step with this list.
    static const std::vector<DemoQuote> quotes = {
        {MakeInstrumentId("600000", "SSE", SECU_STOCK), "600000.SH", "浦发银行", 6.63, 6.65, 0.01},
        {MakeInstrumentId("000001", "SZSE", SECU_STOCK), "000001.SZ", "平安银行", 10.20, 10.18, 0.01},
        {MakeInstrumentId("510050", "SSE", SECU_FUND), "510050.SH", "上证50ETF", 2.650, 2.656, 0.001},
        {MakeInstrumentId("IF2606", "CFFEX", SECU_FUTURES), "IF2606.CFE", "沪深300指数期货2606", 3850.0, 3852.4, 0.2},
        {MakeInstrumentId("10008000", "SSE", SECU_OPTION), "10008000.SH", "50ETF购6月2650", 0.1250, 0.1262, 0.0001},
        // The hedges of the demo desk's links.
        {MakeInstrumentId("000300", "SSE", SECU_INDEX), "000300.SH", "沪深300", 3500.0, 3506.8, 0.01},
        {MakeInstrumentId("000905", "SSE", SECU_INDEX), "000905.SH", "中证500", 5560.0, 5571.3, 0.01},
    };
    static_assert(sizeof kExtras / sizeof kExtras[0] == 7, "one extra per demo quote");
    return quotes;
}

const DemoQuote* FindDemoQuote(int64_t instrument)
{
    for (const DemoQuote& q : DemoQuotes())
        if (q.instrument == instrument)
            return &q;
    return nullptr;
}

const std::vector<DemoVanillaUnderlying>& DemoVanillaUnderlyings()
{
    // A riskier underlying has the higher volatility; longer terms a little more.
    static const std::vector<DemoVanillaUnderlying> underlyings = {
        {"000300.SH", "沪深300", {0.180, 0.190, 0.200, 0.210, 0.220}},
        {"000905.SH", "中证500", {0.216, 0.228, 0.240, 0.252, 0.264}},
        {"600000.SH", "浦发银行", {0.198, 0.209, 0.220, 0.231, 0.242}},
    };
    return underlyings;
}

std::vector<double> DemoVanillaValues(const DemoVanillaUnderlying& underlying)
{
    std::vector<double> values(underlying.vols, underlying.vols + 5);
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
            input.sigma = underlying.vols[t];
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
    static const std::vector<DemoHedgeLink> links = {
        {"000300.SH", "000905.SH", 0.86, 0.93},
        {"600000.SH", "000300.SH", 0.62, 0.81},
        {"000001.SZ", "000300.SH", 0.58, 0.77},
    };
    return links;
}

bool AddDemoMarketDays(QSqlDatabase& db, const QDate& today, const QString& now, QString* error)
{
    const std::vector<QDate> days = Weekdays(today);
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!AddSecurities(db, error) || !AddVanillaRows(db, days, now, error) ||
        !AddDailyCloses(db, days, today, now, error) || !AddHedgeLinks(db, days, now, error)) {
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
