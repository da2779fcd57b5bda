// Writes tests/pricing/Dh004Reference.h: the demo desk's index snowball DH004 on its
// schedule as the demo data writes it (start, monthly knock-out dates and maturity on
// the demo calendar), and the same snowball on levels that are percents of an odd
// close, valued by the repository's own Monte Carlo, seeded, with its standard errors.
// It also values DH004 with its last knock-out date moved to maturity (the payoff the
// grid once had) and says how many standard errors that lies off, so that a reference
// that cannot tell the two apart is seen at once; and both snowballs on the demo day
// near and on their levels, before the close and from a close, with delta and gamma on
// the grid's own step (common random numbers, more paths: a gamma's error shrinks slowly),
// and DH004 at its own spot on that day, read the same way.
//
// mc_references [output header] [paths] [demo day yyyy-MM-dd] [paths near the levels]
// mc_references --client-snowball [output header] [paths] [demo day yyyy-MM-dd]
//   writes tests/pricing_ui/Dc002Reference.h alone: the demo's client snowball DC002 on
//   its own year (open days over calendar years, as the desk books it), before and
//   after the demo day's close.

#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/pde/FactoryGrid.h"
#include "tools/desk_server/DeskDemoCalendar.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

bool OpenDay(const QDate& d)
{
    return d.dayOfWeek() <= 5 && !DemoHolidayOf(d);
}

// Open days after start up to and including day.
int OpenDaysBetween(const QDate& start, const QDate& day)
{
    int n = 0;
    for (QDate d = start.addDays(1); d <= day; d = d.addDays(1))
        n += OpenDay(d) ? 1 : 0;
    return n;
}

struct Schedule
{
    QDate start, maturity;
    std::vector<QDate> observations;
    std::vector<int> days;
    int maturityDay = 0;
};

// As the demo data books its snowballs on demo day D: the start is the last open day
// at or before D - 30 days, the knock-out dates the first open days on or after
// D - 30 days + k months (k = 1 .. 11), maturity D + 335 days.
Schedule DemoSchedule(const QDate& demoDay)
{
    Schedule s;
    s.start = demoDay.addDays(-30);
    while (!OpenDay(s.start))
        s.start = s.start.addDays(-1);
    for (int k = 1; k <= 11; ++k) {
        QDate d = demoDay.addDays(-30).addMonths(k);
        while (!OpenDay(d))
            d = d.addDays(1);
        s.observations.push_back(d);
        s.days.push_back(OpenDaysBetween(s.start, d));
    }
    // A maturity on a closed day counts to the next open day, as the desk counts it.
    s.maturity = demoDay.addDays(335);
    QDate paid = s.maturity;
    while (!OpenDay(paid))
        paid = paid.addDays(1);
    s.maturityDay = OpenDaysBetween(s.start, paid);
    return s;
}

SnowballMcTerms Snowball(const Schedule& s, double S0, double knockOut, double knockIn)
{
    SnowballMcTerms t;
    t.initialPrice = S0;
    t.observationDays = s.days;
    t.knockOutLevels.assign(s.days.size(), knockOut);
    t.coupons.assign(s.days.size(), 0.18);
    t.knockInLevels.assign(s.days.size(), knockIn);
    t.bonusCoupon = 0.18;
    t.maturityDay = s.maturityDay;
    return t;
}

struct Job
{
    const char* name;
    SnowballMcTerms terms;
    SnowballMcState state;
    double bump;
    SnowballMcResult result;
};

// A daily Monte Carlo of a structure the snowball's does not value: `paths` antithetic
// paths of `days` closes from S0 (log-normal, seeded), each valued by `payoff` (the
// closes and the discount factor of each day, index 0 the start), discounted and per
// unit of nothing else. Value and standard error over the pairs.
struct Estimate
{
    double value = 0, error = 0;
};
template <class Payoff>
Estimate DailyMonteCarlo(double S0, double r, double q, double sigma, int days, int paths, std::uint64_t seed,
                         Payoff&& payoff)
{
    const double dt = 1 / 252.0;
    const double drift = (r - q - sigma * sigma / 2) * dt, shock = sigma * std::sqrt(dt);
    std::vector<double> discount(days + 1);
    for (int k = 0; k <= days; ++k)
        discount[k] = std::exp(-r * k * dt);
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    std::vector<double> z(days), up(days + 1), down(days + 1);
    double sum = 0, sumSquares = 0;
    const int pairs = paths / 2;
    for (int p = 0; p < pairs; ++p) {
        for (double& x : z)
            x = normal(engine);
        up[0] = down[0] = S0;
        double a = 0, b = 0;
        for (int k = 1; k <= days; ++k) {
            a += drift + shock * z[k - 1];
            b += drift - shock * z[k - 1];
            up[k] = S0 * std::exp(a);
            down[k] = S0 * std::exp(b);
        }
        const double v = 0.5 * (payoff(up, discount) + payoff(down, discount));
        sum += v;
        sumSquares += v * v;
    }
    Estimate e;
    e.value = sum / pairs;
    e.error = std::sqrt(std::max(0.0, sumSquares / pairs - e.value * e.value) / (pairs - 1));
    return e;
}

// A phoenix on 100 for a year: knock-out 103 on 12 monthly dates (each 21 open days),
// a coupon of 1 % of S0 on each date closing at or above 75 (also its knock-in level,
// watched on every close), as the desk's grid pays it.
Estimate Phoenix(int paths)
{
    const double S0 = 100, ko = 103, ki = 75, b = 0.01;
    return DailyMonteCarlo(S0, 0.03, 0, 0.2, 252, paths, 24, [=](const std::vector<double>& S, const std::vector<double>& df) {
        bool in = false;
        double paid = 0;
        for (int k = 1; k <= 252; ++k) {
            in = in || S[k] <= ki;
            if (k % 21 != 0)
                continue;
            if (k == 252) {
                if (!in)
                    return paid + (1 + b) * S0 * df[k];
                const double last = S[k] >= ko ? (1 + b) * S0 : (S[k] >= ki ? S[k] + b * S0 : S[k]);
                return paid + last * df[k];
            }
            if (S[k] >= ko)
                return paid + (1 + b) * S0 * df[k];
            if (S[k] >= ki)
                paid += b * S0 * df[k];
        }
        return paid;
    });
}

// A double shark fin on 100 for a year: knock-out below 80 (rebate 2 % of S0) and at or
// above 120 (rebate 3 %) on every close, paid that day; at maturity the put side below
// 95 and the call side above 105, each at a participation of 1.
Estimate DoubleSharkFin(int paths)
{
    const double S0 = 100, lo = 80, hi = 120, klo = 95, khi = 105, g = 0.02, h = 0.03;
    return DailyMonteCarlo(S0, 0.03, 0, 0.2, 252, paths, 13, [=](const std::vector<double>& S, const std::vector<double>& df) {
        for (int k = 1; k <= 252; ++k) {
            if (S[k] <= lo)
                return g * S0 * df[k];
            if (S[k] >= hi)
                return h * S0 * df[k];
        }
        const double last = S[252];
        return (last >= khi ? last - khi : (last < klo ? klo - last : 0.0)) * df[252];
    });
}

// A snowball on the demo day near or on one of its levels: today's close to come (the
// spot a day from it) or known (the spot is that close, which did not knock out unless
// it lies on the knock-out level). Delta and gamma by a bump of the grid's step about
// its levels and S0 (S0 / kStepsPerS0), so that the grid's three-point reads and the
// paths' differences span the same prices.
struct NearLevel
{
    std::string name;
    bool odd = false;      // the levels that are percents of an odd close
    double ofLevel = 1;    // the spot as a multiple of the level
    bool knockOut = true;  // of the knock-out level, else of the knock-in level
    bool closeKnown = false;
    double at = 0;         // a spot of its own (the demo day's), instead of one by a level
    double spot = 0;
    SnowballMcResult result;
};

std::vector<NearLevel> NearLevels()
{
    std::vector<NearLevel> cases;
    for (bool odd : {false, true})
        for (bool closeKnown : {false, true}) {
            const std::string levels = odd ? "odd" : "round";
            const std::string when = closeKnown ? "_from_the_close" : "_close_to_come";
            const auto add = [&](const char* what, double ofLevel, bool knockOut) {
                NearLevel c;
                c.name = levels + what + when;
                c.odd = odd;
                c.ofLevel = ofLevel;
                c.knockOut = knockOut;
                c.closeKnown = closeKnown;
                cases.push_back(c);
            };
            add("_half_a_percent_under_the_knock_out", 0.995, true);
            add("_two_percent_under_the_knock_out", 0.98, true);
            add("_half_a_percent_over_the_knock_in", 1.005, false);
            add("_on_the_knock_out", 1, true);
            add("_on_the_knock_in", 1, false);
        }
    // DH004 at its own spot on the demo day, read where its hedge reads it.
    for (bool closeKnown : {false, true}) {
        NearLevel c;
        c.name = std::string("round_at_its_own_spot") + (closeKnown ? "_from_the_close" : "_close_to_come");
        c.at = 3511.78;
        c.closeKnown = closeKnown;
        cases.push_back(c);
    }
    return cases;
}

std::string Days(const std::vector<int>& days)
{
    std::string out;
    for (size_t i = 0; i < days.size(); ++i)
        out += (i ? ", " : "") + std::to_string(days[i]);
    return out;
}

// The year of a term as the desk books it: its open days (a closed end counted to
// the next open day) over its calendar years, whole months and the odd days over 365.
double TradeYear(const Schedule& s)
{
    int months = (s.maturity.year() - s.start.year()) * 12 + s.maturity.month() - s.start.month();
    while (months > 0 && s.start.addMonths(months) > s.maturity)
        --months;
    const double years = months / 12.0 + s.start.addMonths(months).daysTo(s.maturity) / 365.0;
    return s.maturityDay / years;
}

// DC002, the demo's client snowball (20001, 买, 000300.SH, 8,000,000 at 3500): DH004's
// schedule and levels on the trade's own year, valued at 3,511.78 on the demo day
// with the day's close to come and from it.
int ClientSnowball(const std::string& out, int paths, const QDate& demoDay)
{
    const Schedule s = DemoSchedule(demoDay);
    const int today = OpenDaysBetween(s.start, demoDay);
    const SnowballMcMarket market{0.025, 0, 0.182};
    const double spot = 3511.78;
    SnowballMcTerms terms = Snowball(s, 3500, 3605, 2625);
    terms.daysPerYear = TradeYear(s);
    SnowballMcResult results[2];
    {
        std::vector<std::thread> threads;
        for (int k = 0; k < 2; ++k)
            threads.emplace_back([&, k] {
                SnowballMcSettings settings;
                settings.paths = paths;
                settings.bump = 0;
                settings.seed = 20261216 + k;
                results[k] = snowball_monte_carlo_live(terms, {today, spot, k == 1, false}, market, settings);
            });
        for (std::thread& t : threads)
            t.join();
    }
    for (int k = 0; k < 2; ++k)
        std::printf("DC002 %-16s value %.7f +- %.7f x S0\n", k ? "close known" : "close to come",
                    results[k].value / 3500, results[k].valueError / 3500);
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
        std::perror(out.c_str());
        return 1;
    }
    const auto date = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toStdString(); };
    QStringList observations;
    for (const QDate& d : s.observations)
        observations << d.toString(QStringLiteral("yyyyMMdd"));
    std::fprintf(f,
                 "#pragma once\n\n"
                 "// Written by tools/mc_references --client-snowball (scripts/mc-references.sh); not edited\n"
                 "// by hand.\n\n"
                 "// The demo's client snowball DC002 (20001, 买, 000300.SH, 8,000,000 at 3500) as the demo\n"
                 "// data books it on %s: start %s, maturity %s, knock-out 3605 on 11 monthly dates,\n"
                 "// knock-in 2625 on every close, 18 %% a year; %d open days on the demo calendar over\n"
                 "// its calendar years make its year of %.10g open days. Valued on day %d at 3,511.78\n"
                 "// (r 2.5 %%, no dividend, 18.2 %%) by the repository's Monte Carlo on that year, %d\n"
                 "// antithetic paths, seeded: the holder's value per unit of initial price.\n"
                 "namespace dc002 {\n\n"
                 "const int kStart = %s, kMaturity = %s, kToday = %s;\n"
                 "const char* const kObservations = \"%s\";\n"
                 "const double kYear = %.17g;\n"
                 "const double kSpot = 3511.78;\n"
                 "const double kValueCloseToCome = %.7f, kValueCloseToComeError = %.7f;\n"
                 "const double kValueCloseKnown = %.7f, kValueCloseKnownError = %.7f;  // no knock-out\n\n"
                 "} // namespace dc002\n",
                 demoDay.toString(QStringLiteral("yyyy-MM-dd")).toStdString().c_str(), date(s.start).c_str(),
                 date(s.maturity).c_str(), s.maturityDay, terms.daysPerYear, today, paths, date(s.start).c_str(),
                 date(s.maturity).c_str(), date(demoDay).c_str(),
                 observations.join(QLatin1Char('_')).toStdString().c_str(), terms.daysPerYear,
                 results[0].value / 3500, results[0].valueError / 3500, results[1].value / 3500,
                 results[1].valueError / 3500);
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--client-snowball") {
        const std::string out = argc > 2 ? argv[2] : "tests/pricing_ui/Dc002Reference.h";
        const int paths = argc > 3 ? std::atoi(argv[3]) : 4000000;
        const QDate day = argc > 4 ? QDate::fromString(QString::fromLatin1(argv[4]), QStringLiteral("yyyy-MM-dd"))
                                   : QDate(2026, 12, 14);
        if (!day.isValid() || paths < 4) {
            std::fprintf(stderr, "usage: mc_references --client-snowball [output header] [paths >= 4] "
                                 "[demo day yyyy-MM-dd]\n");
            return 2;
        }
        return ClientSnowball(out, paths, day);
    }
    const std::string out = argc > 1 ? argv[1] : "tests/pricing/Dh004Reference.h";
    const int paths = argc > 2 ? std::atoi(argv[2]) : 4000000;
    const QDate demoDay = argc > 3 ? QDate::fromString(QString::fromLatin1(argv[3]), QStringLiteral("yyyy-MM-dd"))
                                   : QDate(2026, 12, 14);
    const int nearPaths = argc > 4 ? std::atoi(argv[4]) : 32000000;
    if (!demoDay.isValid() || paths < 4 || nearPaths < 4) {
        std::fprintf(stderr, "usage: mc_references [output header] [paths >= 4] [demo day yyyy-MM-dd] "
                             "[paths near the levels >= 4]\n");
        return 2;
    }
    const Schedule s = DemoSchedule(demoDay);
    const int today = OpenDaysBetween(s.start, demoDay);
    const SnowballMcMarket market{0.025, 0, 0.182};
    const double spot = 3511.78;
    // Levels that are percents of an odd close, to four decimals.
    const double oddS0 = 3512.34, oddKnockOut = 3617.7102, oddKnockIn = 2634.2550, oddSpot = 3541.27;

    const int lateDay = s.days.back() - 5;
    const double lateSpot = 3590;
    SnowballMcTerms dh004 = Snowball(s, 3500, 3605, 2625);
    SnowballMcTerms odd = Snowball(s, oddS0, oddKnockOut, oddKnockIn);
    SnowballMcTerms oldPayoff = dh004;
    oldPayoff.observationDays.back() = s.maturityDay;  // the last knock-out taken at maturity

    std::vector<Job> jobs = {
        {"close to come", dh004, {today, spot, false, false}, 0.01, {}},
        {"close known", dh004, {today, spot, true, false}, 0.01, {}},
        {"inception", dh004, {0, 3500, true, false}, 0.01, {}},
        {"odd close to come", odd, {today, oddSpot, false, false}, 0.01, {}},
        {"odd close known", odd, {today, oddSpot, true, false}, 0.01, {}},
        {"old payoff close to come", oldPayoff, {today, spot, false, false}, 0.01, {}},
        // A week before the last knock-out date, near the level: where the two payoffs part.
        {"late close to come", dh004, {lateDay, lateSpot, false, false}, 0.01, {}},
        {"old payoff late", oldPayoff, {lateDay, lateSpot, false, false}, 0.01, {}},
    };
    // Three at a time: the machine is shared.
    const size_t kThreads = 3;
    for (size_t first = 0; first < jobs.size(); first += kThreads) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < std::min(jobs.size(), first + kThreads); ++i)
            threads.emplace_back([&jobs, i, paths, market] {
                SnowballMcSettings settings;
                settings.paths = paths;
                settings.bump = jobs[i].bump;
                settings.seed = 20261214 + i;
                jobs[i].result = snowball_monte_carlo_live(jobs[i].terms, jobs[i].state, market, settings);
            });
        for (std::thread& t : threads)
            t.join();
    }
    for (const Job& j : jobs) {
        const double S0 = j.terms.initialPrice;
        std::printf("%-26s value %.7f +- %.7f x S0, delta %.5f +- %.5f\n", j.name, j.result.value / S0,
                    j.result.valueError / S0, j.result.delta, j.result.deltaError);
    }
    Estimate phoenix, sharkFin;
    {
        std::thread a([&] { phoenix = Phoenix(paths); });
        std::thread b([&] { sharkFin = DoubleSharkFin(paths); });
        a.join();
        b.join();
    }
    std::printf("%-26s value %.7f +- %.7f x S0\n", "phoenix", phoenix.value / 100, phoenix.error / 100);
    std::printf("%-26s value %.7f +- %.7f x S0\n", "double shark fin", sharkFin.value / 100, sharkFin.error / 100);
    std::vector<NearLevel> near = NearLevels();
    for (size_t first = 0; first < near.size(); first += kThreads) {
        std::vector<std::thread> threads;
        for (size_t i = first; i < std::min(near.size(), first + kThreads); ++i)
            threads.emplace_back([&near, i, nearPaths, market, today, &dh004, &odd] {
                NearLevel& c = near[i];
                const SnowballMcTerms& terms = c.odd ? odd : dh004;
                const double level = c.knockOut ? terms.knockOutLevels.front() : terms.knockInLevels.front();
                // A price a little off a level is quoted in cents; one on it is the level.
                c.spot = c.at > 0 ? c.at : c.ofLevel == 1 ? level : std::round(level * c.ofLevel * 100) / 100;
                SnowballMcSettings settings;
                settings.paths = nearPaths;
                settings.bump = terms.initialPrice / factory_grid::kStepsPerS0 / c.spot;
                settings.seed = 20261215 + i;
                c.result = snowball_monte_carlo_live(terms, {today, c.spot, c.closeKnown, false}, market, settings);
            });
        for (std::thread& t : threads)
            t.join();
    }
    for (const NearLevel& c : near) {
        const double S0 = c.odd ? oddS0 : 3500;
        std::printf("%-58s value %.7f +- %.7f x S0, delta %.5f +- %.5f, gamma %.4f +- %.4f x S0\n", c.name.c_str(),
                    c.result.value / S0, c.result.valueError / S0, c.result.delta, c.result.deltaError,
                    c.result.gamma * S0, c.result.gammaError * S0);
    }

    const SnowballMcResult& now = jobs[6].result;
    const SnowballMcResult& old = jobs[7].result;
    const double apart = std::fabs(now.value - old.value) / std::hypot(now.valueError, old.valueError);
    std::printf("day %d at %.2f: the old payoff lies %.1f standard errors off (value %+.7f x S0, delta %+.5f)\n",
                lateDay, lateSpot, apart, (old.value - now.value) / 3500, old.delta - now.delta);

    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
        std::perror(out.c_str());
        return 1;
    }
    auto value = [](const Job& j) { return j.result.value / j.terms.initialPrice; };
    auto error = [](const Job& j) { return j.result.valueError / j.terms.initialPrice; };
    const auto date = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toStdString(); };
    std::fprintf(f,
                 "#pragma once\n\n"
                 "// Written by tools/mc_references (scripts/mc-references.sh); not edited by hand.\n\n"
                 "#include \"pricing/closed_form/SnowballMonteCarlo.h\"\n\n"
                 "// The demo desk's index snowball DH004 on 000300.SH as the demo data books it on\n"
                 "// %s: start %s, knock-out 103 %% on 11 monthly dates %s .. %s, knock-in 75 %% on\n"
                 "// every close, 18 %% a year, maturity %s. Days are the demo calendar's open days from\n"
                 "// the start. References: the repository's Monte Carlo, %d antithetic paths, seeded,\n"
                 "// the holder's side per unit of initial price, deltas by +-1 %% bumps.\n"
                 "namespace dh004 {\n\n"
                 "inline SnowballMcTerms Terms()\n{\n"
                 "    SnowballMcTerms t;\n"
                 "    t.initialPrice = 3500;\n"
                 "    t.observationDays = {%s};\n"
                 "    t.knockOutLevels.assign(%zu, 3605);\n"
                 "    t.coupons.assign(%zu, 0.18);\n"
                 "    t.knockInLevels.assign(%zu, 2625);\n"
                 "    t.bonusCoupon = 0.18;\n"
                 "    t.maturityDay = %d;\n"
                 "    return t;\n}\n\n"
                 "// The desk's curves on the valuation day.\n"
                 "inline SnowballMcMarket Market()\n{\n    return {0.025, 0, 0.182};\n}\n\n"
                 "// Valued on %s (day %d, the first knock-out date) at 3,511.78.\n"
                 "const int kToday = %d;\n"
                 "const double kSpot = 3511.78;\n\n"
                 "// Value x S0 and delta with their standard errors.\n"
                 "const double kValueCloseToCome = %.7f, kValueCloseToComeError = %.7f;\n"
                 "const double kDeltaCloseToCome = %.5f, kDeltaCloseToComeError = %.5f;\n"
                 "const double kValueCloseKnown = %.7f, kValueCloseKnownError = %.7f;  // no knock-out\n"
                 "const double kDeltaCloseKnown = %.5f, kDeltaCloseKnownError = %.5f;\n"
                 "const double kValueAtInception = %.7f, kValueAtInceptionError = %.7f;\n\n"
                 "// The same snowball on levels that are percents of an odd close: S0 3,512.34,\n"
                 "// knock-out 3,617.7102 (103 %%), knock-in 2,634.2550 (75 %%), valued at 3,541.27.\n"
                 "namespace odd {\n"
                 "const double kS0 = 3512.34, kKnockOut = 3617.7102, kKnockIn = 2634.2550, kSpot = 3541.27;\n"
                 "const double kValueCloseToCome = %.7f, kValueCloseToComeError = %.7f;\n"
                 "const double kDeltaCloseToCome = %.5f, kDeltaCloseToComeError = %.5f;\n"
                 "const double kValueCloseKnown = %.7f, kValueCloseKnownError = %.7f;\n"
                 "const double kDeltaCloseKnown = %.5f, kDeltaCloseKnownError = %.5f;\n"
                 "} // namespace odd\n\n"
                 "// A week before the last knock-out date (day %d) at %.2f, today's close to come; and\n"
                 "// DH004 with its last knock-out date taken at maturity (a payoff the grid once had).\n"
                 "const int kLateDay = %d;\n"
                 "const double kLateSpot = %.2f;\n"
                 "const double kLateValue = %.7f, kLateValueError = %.7f;\n"
                 "const double kLateDelta = %.5f, kLateDeltaError = %.5f;\n"
                 "const double kOldPayoffLateValue = %.7f, kOldPayoffLateValueError = %.7f;\n\n"
                 "} // namespace dh004\n\n"
                 "// A phoenix and a double shark fin on 100 for a year of 252 open days, 20 %%, 3 %%, no\n"
                 "// dividend, valued at the start by a daily Monte Carlo of the same paths' count\n"
                 "// (the tool's own: the snowball's does not value them), x S0.\n"
                 "namespace structure_mc {\n"
                 "// Knock-out 103 on 12 monthly dates, a 1 %% coupon on each date at or above 75,\n"
                 "// knock-in 75 on every close.\n"
                 "const double kPhoenix = %.7f, kPhoenixError = %.7f;\n"
                 "// Knock-out at or below 80 (rebate 2 %%) and at or above 120 (3 %%) on every close;\n"
                 "// at maturity a put below 95 and a call above 105, participation 1.\n"
                 "const double kDoubleSharkFin = %.7f, kDoubleSharkFinError = %.7f;\n"
                 "} // namespace structure_mc\n",
                 demoDay.toString(QStringLiteral("yyyy-MM-dd")).toStdString().c_str(), date(s.start).c_str(),
                 date(s.observations.front()).c_str(), date(s.observations.back()).c_str(),
                 date(s.maturity).c_str(), paths, Days(s.days).c_str(), s.days.size(), s.days.size(),
                 s.days.size(), s.maturityDay, date(demoDay).c_str(), today, today, value(jobs[0]),
                 error(jobs[0]), jobs[0].result.delta, jobs[0].result.deltaError, value(jobs[1]), error(jobs[1]),
                 jobs[1].result.delta, jobs[1].result.deltaError, value(jobs[2]), error(jobs[2]), value(jobs[3]),
                 error(jobs[3]), jobs[3].result.delta, jobs[3].result.deltaError, value(jobs[4]), error(jobs[4]),
                 jobs[4].result.delta, jobs[4].result.deltaError, s.days.back(), lateSpot, lateDay, lateSpot,
                 value(jobs[6]), error(jobs[6]), jobs[6].result.delta, jobs[6].result.deltaError, value(jobs[7]),
                 error(jobs[7]),
                 phoenix.value / 100, phoenix.error / 100, sharkFin.value / 100, sharkFin.error / 100);
    std::fprintf(f,
                 "\n// Both snowballs on %s (day %d, a knock-out date) near and on their levels, and DH004\n"
                 "// at its own spot, 3,511.78: today's\n"
                 "// close to come (the spot a day from it), or known (the spot is that close; it knocks\n"
                 "// in on or under the knock-in level and out on or over the knock-out level). %d\n"
                 "// antithetic paths a case, seeded; delta and gamma by a bump of S0 / %d (the grid's\n"
                 "// step about its levels and S0) on common random numbers. Value and gamma x S0.\n"
                 "namespace near_levels {\n"
                 "struct Reference\n{\n"
                 "    const char* name;\n"
                 "    bool odd;  // the levels of odd::\n"
                 "    double spot;\n"
                 "    bool closeKnown;\n"
                 "    double bump;  // of the spot, in prices\n"
                 "    double value, valueError, delta, deltaError, gamma, gammaError;\n"
                 "    bool knockedIn, knockedOut;  // by today's known close\n"
                 "};\n"
                 "const Reference kCases[] = {\n",
                 demoDay.toString(QStringLiteral("yyyy-MM-dd")).toStdString().c_str(), today, nearPaths,
                 factory_grid::kStepsPerS0);
    for (const NearLevel& c : near) {
        const double S0 = c.odd ? oddS0 : 3500;
        const SnowballMcResult& r = c.result;
        std::fprintf(f,
                     "    {\"%s\", %s, %.4f, %s, %.17g,\n"
                     "     %.7f, %.7f, %.5f, %.5f, %.4f, %.4f, %s, %s},\n",
                     c.name.c_str(), c.odd ? "true" : "false", c.spot, c.closeKnown ? "true" : "false",
                     S0 / factory_grid::kStepsPerS0, r.value / S0, r.valueError / S0, r.delta, r.deltaError,
                     r.gamma * S0, r.gammaError * S0, r.knockedIn ? "true" : "false",
                     r.knockedOut ? "true" : "false");
    }
    std::fprintf(f, "};\n} // namespace near_levels\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
