/*
 * Reads snowball quotes from the database, turns each one into an option leg ready for a
 * volatility solver, and averages solved volatilities into curves. Query fills the quote records
 * but leaves their param text as raw JSON; Cells parses it for display, and LegOfQuote parses it
 * again through ApplyResponseParams to build the leg. LoadProductSeries builds comparable legs
 * from stored structures instead, and ProductCells lays them out in the same thirteen columns as
 * Cells. BuildCurves touches no database: it expects samples whose volatilities the caller has
 * already filled in.
 */
#include "quotes/SnowballQuotes.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/SqlHelpers.h"
#include "foundation/JsonHelpers.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"
#include "pricing/params/OptionStructure.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>
#include <map>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The trading day at or after a yyyymmdd text; the date itself when the
// calendar cannot tell (no calendar, or a date beyond its days).
int32_t TradingDayAtOrAfter(const QString& text)
{
    // Text that is not a number, such as the "-" of a parameter not set, becomes 0 here.
    const int32_t date = text.toInt();
    const Calendar* calendar = GetCalendar();
    const int32_t day = calendar ? calendar->NextOrSameTradingDay(date) : 0;
    // Zero or less counts as no answer from the calendar. With an answer, Saturday 20240106
    // becomes Monday 20240108.
    return day > 0 ? day : date;
}

QString SecurityName(const QString& code)
{
    // The name arrives in the local 8-bit encoding and has to be converted before it goes into a
    // QString.
    return FromLocal8(GetSecuNameOrInvalid(GetInstrumentIdByCode(code.trimmed().toLatin1().constData())));
}

// The stored number as the desk writes it: 1000000, not 1e+06.
QString NotionalText(const QVariant& value)
{
    // Text that does not parse as a number is passed through unchanged.
    bool number = false;
    const double x = value.toDouble(&number);
    if (!number)
        return value.toString();
    // Whole numbers below 1e15 are still exact in a double and print in full; anything else gets
    // up to 12 significant digits, so 1234567.5 stays "1234567.5" while 1e15 turns into "1e+15".
    return x == std::floor(x) && std::fabs(x) < 1e15 ? QString::number(x, 'f', 0) : QString::number(x, 'g', 12);
}

QString ParamOf(const QJsonObject& object, const char* name)
{
    // Only JSON strings are read: toString() gives an empty text for an absent key and for a bare
    // number alike, and both show as "-".
    const QString value = object.value(QString::fromUtf8(name)).toString();
    return value.isEmpty() ? QStringLiteral("-") : value;
}

} // namespace

QStringList SnowballQuote::Cells() const
{
    // Barriers and coupon as the response quoted them (the product list's mapping).
    const QJsonObject object = StringToJsonObject(param);
    // The order is the column order of the list. The last two cells have no value in a quote and
    // only keep the row as long as the one from ProductCells.
    return {responseNo,
            underlying,
            SecurityName(underlying),
            structure,
            counterparty,
            quoteDate,
            notional,
            QStringLiteral("买"),
            ParamOf(object, "敲出障碍价"),
            ParamOf(object, "敲入障碍价"),
            ParamOf(object, "敲出票息"),
            QStringLiteral("-"),
            QStringLiteral("-")};
}

namespace SnowballQuotes {

QString QuerySql(const QString& underlying, const QDate& start, const QDate& end)
{
    // Values and columns pair up by position. The structure condition also drops responses without
    // an inquiry, which the left join would otherwise keep with null B columns.
    QString filter = BuildWhereClause(QStringList{underlying.trimmed(), QStringLiteral("雪球")},
                                      QStringList{QStringLiteral("B.UnderlierCode"), QStringLiteral("B.Struct")});
    filter = AppendWhereCondition(filter, SqlDateRangeCondition(start.toString(QStringLiteral("yyyyMMdd")),
                                                                end.toString(QStringLiteral("yyyyMMdd")),
                                                                QStringLiteral("substr(A.responsetime, 1,8)")));
    // Query reads these columns by position, so a change to the select list has to be made there
    // too.
    return QStringLiteral("select A.responseNO, A.CounterParty, B.UnderlierCode, B.Struct, "
                          "substr(A.responsetime, 1, 8), A.param, A.notional from response as A left join "
                          "inquiry as B on A.inquiryNO = B.InquiryNO ") +
           filter;
}

bool Query(const QString& underlying, const QDate& start, const QDate& end, std::vector<SnowballQuote>& quotes)
{
    // Cleared before anything can fail, so a false return never leaves the quotes of an earlier
    // call behind.
    quotes.clear();
    DatabaseManager* manager = GetDatabase();
    if (!manager || !manager->Exec(QuerySql(underlying, start, end)))
        return false;
    QSqlQuery* query = manager->GetQuery();
    if (!query)
        return false;
    while (query->next()) {
        SnowballQuote quote;
        quote.responseNo = query->value(0).toString();
        quote.counterparty = query->value(1).toString();
        quote.underlying = query->value(2).toString();
        quote.structure = query->value(3).toString();
        quote.quoteDate = query->value(4).toString();
        quote.param = query->value(5).toString();
        quote.notional = NotionalText(query->value(6));
        // NaN marks a volatility not yet solved. The default of 0.0 would look like a real value
        // and pull a mean down unnoticed.
        quote.impliedVolatility = kNaN;
        quotes.push_back(quote);
    }
    return true;
}

bool ApplyResponseParams(const QString& text, OptionStructure& leg)
{
    const QJsonObject object = StringToJsonObject(text);
    for (auto it = object.begin(); it != object.end(); ++it)
        leg.SetParam(it.key(), it.value().toString());
    const QString frequency = leg.GetParam(QStringLiteral("观察频率"));
    // "-" means no frequency is set; the schedule is then not built and the leg keeps whatever
    // knock-out dates the response gave.
    if (frequency != QLatin1String("-")) {
        const QDate start = IntToDate(TradingDayAtOrAfter(leg.GetParam(QStringLiteral("起始日"))));
        const QDate end = IntToDate(TradingDayAtOrAfter(leg.GetParam(QStringLiteral("到期日"))));
        const Calendar* calendar = GetCalendar();
        // Stays empty without a calendar, so the schedule builder then gets no means of moving
        // dates to trading days.
        NextOrSameTradingDayFn toTradingDay;
        if (calendar)
            toTradingDay = [calendar](int32_t date) { return calendar->NextOrSameTradingDay(date); };
        // A lock count that is not set reads as "-", which toInt() turns into 0 locked
        // observations.
        leg.SetParam(QStringLiteral("敲出观察日"),
                     BuildObservationSchedule(start, end, leg.GetParam(QStringLiteral("锁定观察次数")).toInt(),
                                              frequency, toTradingDay));
    }
    return true;
}

OptionStructure LegOfQuote(const SnowballQuote& quote, const QString& dividendRate)
{
    OptionStructure leg;
    // Has to come first: the AddParam calls below only supply defaults where the response gave
    // nothing, so the order decides which value wins.
    ApplyResponseParams(quote.param, leg);
    leg.AddParam(QStringLiteral("结构"), QStringLiteral("雪球"));
    leg.AddParam(QStringLiteral("无风险利率"), QStringLiteral("0.015"));
    leg.AddParam(QStringLiteral("定价编号"), quote.responseNo);
    leg.AddParam(QStringLiteral("分红率"), dividendRate);
    // The solver needs a volatility to start from; a quote seldom names one.
    leg.AddParam(QStringLiteral("波动率"), QStringLiteral("0.3"));
    return leg;
}

std::vector<OptionStructure> LoadProductSeries(const QString& dividendRate, bool* whole)
{
    // Starts true and is only ever lowered. A failed read does not end the loop, so the caller can
    // get a partial list together with false.
    if (whole)
        *whole = true;
    // The house's product families, by the first character of their names.
    static const char* const kPrefixes[] = {"雪", "B", "N"};
    std::vector<OptionStructure> legs;
    for (const char* prefixText : kPrefixes) {
        const QString prefix = QString::fromUtf8(prefixText);
        std::vector<QString> numbers;
        const QString sql = QStringLiteral("select TradeID FROM option_structure_tier where ParamName ='产品名称' and ")
                            + SqlPrefixCondition(QStringLiteral("ParamValue"), prefix);
        if (!QueryColumnValues(sql, numbers) && whole)
            *whole = false;
        for (const QString& number : numbers) {
            OptionStructure leg;
            bool read = true;
            // Only a failed read skips the product. When the load returns false but read is still
            // true, the leg goes on with what it has and takes the defaults below.
            if (!LoadOptionStructure(number, leg, &read) && !read) {
                if (whole)
                    *whole = false;
                continue;
            }
            leg.AddParam(QStringLiteral("结构"), QStringLiteral("雪球"));
            leg.AddParam(QStringLiteral("已经敲入"), QStringLiteral("否"));
            leg.AddParam(QStringLiteral("观察频率"), QStringLiteral("1M"));
            leg.AddParam(QStringLiteral("名义本金"), QStringLiteral("1000000"));
            // Without a barrier of its own the product is taken to knock out at its initial price.
            leg.AddParam(QStringLiteral("敲出障碍价"), leg.GetParam(QStringLiteral("期初价格")));
            leg.AddParam(QStringLiteral("波动率"), QStringLiteral("0.3"));
            leg.AddParam(QStringLiteral("分红率"), dividendRate);
            leg.AddParam(QStringLiteral("无风险利率"), QStringLiteral("0.015"));
            leg.AddParam(QStringLiteral("交易执行"), prefix + leg.GetParam(QStringLiteral("标的物")));
            leg.NormalizeDates();
            legs.push_back(leg);
        }
    }
    return legs;
}

QStringList ProductCells(const OptionStructure& leg)
{
    const auto p = [&leg](const char* name) { return leg.GetParam(QString::fromUtf8(name)); };
    // Follows the columns of SnowballQuote::Cells, with the execution text in the counterparty's
    // place and the start date in the quote date's.
    return {p("定价编号"), p("标的物"),     p("标的物"),     p("结构"),     p("交易执行"),
            p("起始日"),   p("名义本金"),   QStringLiteral("买"), p("敲出障碍价"), p("敲入障碍价"),
            p("敲出票息"), QString(),       p("分红率")};
}

std::vector<IvCurve> BuildCurves(const std::vector<IvSample>& samples, const DayIndexFn& dayIndex)
{
    // The nested ordered maps do both the grouping and the sorting. Volatilities of 0.20 and 0.24
    // for one group on 20240105 end up in one list and give a single point at 0.22.
    std::map<QString, std::map<int32_t, std::vector<double>>> groups;
    for (const IvSample& sample : samples)
        groups[sample.group][sample.date.toInt()].push_back(sample.volatility);
    std::vector<IvCurve> curves;
    for (const auto& [group, dates] : groups) {
        IvCurve curve;
        curve.title = group;
        for (const auto& [date, volatilities] : dates) {
            double sum = 0.0;
            for (double v : volatilities)
                sum += v;  // one NaN makes the mean NaN
            // Without an index function every point lands on x = 0.
            curve.x.push_back(dayIndex ? dayIndex(date) : 0);
            // The size is at least 1, because a date enters the map only together with a
            // volatility.
            curve.y.push_back(sum / static_cast<double>(volatilities.size()));
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace SnowballQuotes
