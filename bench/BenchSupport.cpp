/*
 * Fixtures and probes for benchmarks: a weekday calendar, synthetic OTC trades, a SQLite database
 * built from the schema script, and memory and page-fault readings. The calendar and database are
 * handed over by pointer through InstallCalendar and InstallDatabase, so their owners must outlive
 * the measured code. DemoStructure starts from OneYearSnowball and overwrites what differs.
 * InstallSqliteFile runs RunSchema before the optional fill, which can therefore rely on the
 * tables.
 */
#include "BenchSupport.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/ProductParams.h"

namespace BenchSupport {

WeekdayCalendar::WeekdayCalendar(int today) : calendar(0)
{
    QByteArray text = "iTradeDay\n";
    for (QDate d(2023, 12, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
    const QString path = dir.filePath(QStringLiteral("weekdays.csv"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    // Closing flushes the buffered rows before LoadCsv reads them back by path.
    file.close();
    calendar.LoadCsv(path);
    InstallCalendar(&calendar);
    SetToday(today);
}

WeekdayCalendar::~WeekdayCalendar()
{
    // Withdraws the pointer before the calendar member it refers to is destroyed.
    InstallCalendar(nullptr);
}

Trade_OTC OneYearSnowball(const std::string& tradeNo, int k, int32_t book, INSTRUMENT underlying)
{
    Trade_OTC t;
    t.tradeNo = tradeNo;
    t.book = book;
    t.endDate = 20250305;
    // k = 0, 3, 6 give -1 and the rest 1, so signs mix two to one.
    t.direction = k % 3 ? 1 : -1;
    t.underlying = underlying;
    t.initialPrice = 100;
    t.notional = 1000000;
    t.quantity = 10000;
    set_param(t.values, ParamId::Structure, 23);
    set_param(t.values, ParamId::Spot, 100);
    set_param(t.values, ParamId::Maturity, 1.0);
    // Cycles through 20 volatilities from 0.18 to 0.199; k = 25 gives 0.185.
    set_param(t.values, ParamId::Volatility, 0.18 + 0.001 * (k % 20));
    set_param(t.values, ParamId::Rate, 0.03);
    set_param(t.values, ParamId::Dividend, 0);
    std::vector<double> times;
    // Months of 21 days in a 252-day year: the first falls at 0.0833 and the twelfth at 1.0,
    // exactly the maturity.
    for (int m = 1; m <= 12; ++m)
        times.push_back(m * 21 / 252.0);
    t.series[ParamId::ObservationTimes] = times;
    t.series[ParamId::KnockOutLevel] = std::vector<double>(12, 103);
    t.series[ParamId::KnockOutCoupon] = std::vector<double>(12, 0.15);
    t.series[ParamId::KnockInLevel] = std::vector<double>(12, 75);
    return t;
}

Trade_OTC DemoStructure(const std::string& tradeNo, int k, int32_t book, INSTRUMENT underlying, double S0)
{
    Trade_OTC t = OneYearSnowball(tradeNo, k, book, underlying);
    t.initialPrice = S0;
    t.quantity = t.notional / S0;
    // Percent of S0 as a price rounded to four decimals: S0 = 3.456 at 103 gives 35597 / 1e4 =
    // 3.5597.
    const auto level = [S0](double percent) { return std::round(S0 * percent * 100) / 1e4; };
    ParamValues& v = t.values;
    ParamSeries& s = t.series;
    set_param(v, ParamId::Spot, S0);
    std::vector<double> times;
    for (int m = 1; m <= 12; ++m)
        times.push_back(m * 21 / 252.0);
    // Six structures in rotation. As 6 is a multiple of 3, for k from 0 up cases 0 and 3 always
    // have direction -1 and the others 1.
    switch (k % 6) {
    case 0:
        // Only the levels are rescaled; observation times and the 0.15 coupons stay from the base
        // trade.
        s[ParamId::KnockOutLevel].assign(12, level(103));
        s[ParamId::KnockInLevel].assign(12, level(75));
        break;
    case 1:
        set_param(v, ParamId::Structure, 24);
        set_param(v, ParamId::PhoenixCoupon, 0.01);
        // Assigning the whole map also drops the base trade's coupon series; the levels shrink
        // from twelve entries to one.
        s = {{ParamId::ObservationTimes, times}, {ParamId::KnockOutLevel, {level(103)}},
             {ParamId::KnockInLevel, {level(75)}}};
        break;
    case 2:
        set_param(v, ParamId::Structure, 22);
        set_param(v, ParamId::Strike, level(80));
        s = {{ParamId::ObservationTimes, times}, {ParamId::KnockOutLevel, {level(103)}},
             {ParamId::KnockOutCoupon, {0.12}}};
        break;
    case 3:
        set_param(v, ParamId::Structure, 25);
        set_param(v, ParamId::LowStrike, level(100));
        set_param(v, ParamId::HighStrike, level(130));
        set_param(v, ParamId::Participation, 0.78);
        // Leaves the knock-in level as the only series, without observation times.
        s = {{ParamId::KnockInLevel, {level(70)}}};
        break;
    case 4:
        set_param(v, ParamId::Structure, 13);
        set_param(v, ParamId::LowBarrier, level(80));
        set_param(v, ParamId::HighBarrier, level(120));
        set_param(v, ParamId::LowStrike, level(90));
        set_param(v, ParamId::HighStrike, level(110));
        set_param(v, ParamId::LowParticipation, 0.78);
        set_param(v, ParamId::HighParticipation, 0.78);
        set_param(v, ParamId::LowRebate, 0.02);
        set_param(v, ParamId::HighRebate, 0.02);
        s.clear();
        break;
    default:
        set_param(v, ParamId::Structure, 28);
        set_param(v, ParamId::LowStrike, level(80));
        set_param(v, ParamId::Strike, level(100));
        set_param(v, ParamId::HighStrike, level(120));
        // Payoffs scale with the spot: 0.05 at S0 = 100, 0.025 at S0 = 50.
        set_param(v, ParamId::LowPayoff, 0.05 * S0 / 100);
        set_param(v, ParamId::Payoff, 0.1 * S0 / 100);
        set_param(v, ParamId::HighPayoff, 0.15 * S0 / 100);
        set_param(v, ParamId::OptionType, 0);
        s.clear();
        break;
    }
    return t;
}

bool RunSchema(QSqlDatabase db)
{
    // The path is fixed at compile time, so the source tree must be present at run time.
    QFile file(QStringLiteral(VELK_SOURCE_DIR "/db/schema.sqlite.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QSqlQuery query(db);
    for (const QString& statement : SplitDumpStatements(QString::fromUtf8(file.readAll()))) {
        // Comment lines before a statement are no SQL of their own.
        QStringList lines = statement.split(QLatin1Char('\n'));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.trimmed().startsWith(QLatin1String("--")); }),
                    lines.end());
        const QString sql = lines.join(QLatin1Char('\n')).trimmed();
        // A chunk holding only comments is empty by now and is skipped; the first failing
        // statement ends the run.
        if (!sql.isEmpty() && !query.exec(sql)) {
            std::fprintf(stderr, "schema: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

bool InstallSqliteFile(DatabaseManager& manager, const QString& path, const std::function<bool(QSqlDatabase)>& fill)
{
    bool filled = false;
    {
        QSqlDatabase setup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
        setup.setDatabaseName(path);
        // Short-circuiting keeps this order: the fill runs only on an open database with its
        // schema in place.
        filled = setup.open() && RunSchema(setup) && (!fill || fill(setup));
        setup.close();
    }
    // Qt wants no QSqlDatabase handle alive when a connection is removed, hence the inner scope
    // around setup.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));
    manager.SetDatabaseType(QStringLiteral("QSQLITE"));
    manager.SetSqliteFile(path);
    // On failure the manager keeps the new type and path but is not installed.
    if (!filled || !manager.Connect())
        return false;
    InstallDatabase(&manager);
    return true;
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is the resident set in pages; an unreadable file yields 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so earlier
    // benchmarks in the process count too.
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Cumulative since process start; the cost of one section is the difference between two calls.
    return static_cast<double>(usage.ru_minflt);
}

} // namespace BenchSupport
