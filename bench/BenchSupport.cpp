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
    file.close();
    calendar.LoadCsv(path);
    InstallCalendar(&calendar);
    SetToday(today);
}

WeekdayCalendar::~WeekdayCalendar()
{
    InstallCalendar(nullptr);
}

Trade_OTC OneYearSnowball(const std::string& tradeNo, int k, int32_t book, INSTRUMENT underlying)
{
    Trade_OTC t;
    t.tradeNo = tradeNo;
    t.book = book;
    t.endDate = 20250305;
    t.direction = k % 3 ? 1 : -1;
    t.underlying = underlying;
    t.initialPrice = 100;
    t.notional = 1000000;
    t.quantity = 10000;
    set_param(t.values, ParamId::Structure, 23);
    set_param(t.values, ParamId::Spot, 100);
    set_param(t.values, ParamId::Maturity, 1.0);
    set_param(t.values, ParamId::Volatility, 0.18 + 0.001 * (k % 20));
    set_param(t.values, ParamId::Rate, 0.03);
    set_param(t.values, ParamId::Dividend, 0);
    std::vector<double> times;
    for (int m = 1; m <= 12; ++m)
        times.push_back(m * 21 / 252.0);
    t.series[ParamId::ObservationTimes] = times;
    t.series[ParamId::KnockOutLevel] = std::vector<double>(12, 103);
    t.series[ParamId::KnockOutCoupon] = std::vector<double>(12, 0.15);
    t.series[ParamId::KnockInLevel] = std::vector<double>(12, 75);
    return t;
}

bool RunSchema(QSqlDatabase db)
{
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
        if (!sql.isEmpty() && !query.exec(sql)) {
            std::fprintf(stderr, "schema: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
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
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

} // namespace BenchSupport
