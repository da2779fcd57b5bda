#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// Realised volatility of one underlying from the daily-quote store, without a
// window: the curves of the historical-volatility panel and the cone.
namespace histvol {

enum class Status { Ok, UnknownCode, NotEnoughData, NoTradingDays };

QString StatusMessage(Status status);

// The rolling volatility of a code over [start, end]: trading-day indexes in x,
// fractions in y.
Status ComputeCurve(const QString& code, int32_t start, int32_t end, int window, int method,
                    std::vector<double>& x, std::vector<double>& y);

// Curves added since the last reset, in the order they were added, and the
// span of days they cover.
struct CurveSet
{
    struct Curve
    {
        QString label;
        std::map<int, double> values;  // trading-day index -> volatility
    };
    std::vector<Curve> curves;
    int first = 20000;
    int last = 0;

    // Stores a curve and widens the span; returns its label (name + "_" + counter).
    QString Add(const QString& name, const std::vector<double>& x, const std::vector<double>& y);
    // Empties the set; the span stays as it was.
    void Clear() { curves.clear(); }
};

QString CurveName(const QString& code, const QString& windowText, const QString& method);

struct Cone
{
    std::vector<double> windows;               // kept windows, in trading days
    std::vector<std::vector<double>> byLevel;  // per level, one value per kept window
};
const std::vector<double>& ConeLevels();
Status ComputeCone(const QString& code, int32_t start, int32_t end, Cone& cone);

} // namespace histvol
