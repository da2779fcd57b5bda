/*
 * Parses the "_" joined observation dates and tests them against the term in a fixed order,
 * handing back the text of the first fault and ending there. LegScheduleFault feeds the same
 * checks from a leg's named texts, once HasKnockOutSchedule has accepted its structure.
 */
#include "pricing/params/KnockOutSchedule.h"

#include "pricing/params/OptionStructure.h"

#include <QStringList>

bool HasKnockOutSchedule(const QString& structure)
{
    return structure == QStringLiteral("雪球") || structure == QStringLiteral("凤凰") ||
           structure == QStringLiteral("自动赎回");
}

QString KnockOutScheduleFault(int32_t startDate, int32_t endDate, const QString& dates)
{
    // A new leg holds the catalogue's placeholder "-" until dates are set.
    const QString set = dates.trimmed();
    if (set.isEmpty() || set == QLatin1String("-"))
        return QStringLiteral("无敲出观察日");
    const QStringList parts = set.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("敲出观察日数量小于1");
    // A date on the start day itself fails too, and so does a first part that is no number, since
    // toInt reads it as 0.
    if (parts.first().toInt() <= startDate)
        return QStringLiteral("首次敲出观察日小于起始日");
    if (parts.last().toInt() != endDate)
        return QStringLiteral("最后敲出观察日与到期日不符");
    // Both ends can fit while the middle steps back: 20240401_20240301_20241231 with end 20241231
    // gets this far and fails at i = 1.
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].toInt() < parts[i - 1].toInt())
            return QStringLiteral("敲出观察日未按顺序递增");
    }
    return QString();
}

QString LegScheduleFault(const OptionStructure& leg)
{
    const auto& params = leg.Params();
    const auto value = [&params](const QString& name) {
        // A name the leg lacks reads as empty text, so absent dates become 0 and an absent
        // schedule is reported as having no observation dates.
        const auto it = params.find(name);
        return it == params.end() ? QString() : it->second;
    };
    if (!HasKnockOutSchedule(value(QStringLiteral("结构"))))
        return QString();
    return KnockOutScheduleFault(value(QStringLiteral("起始日")).toInt(), value(QStringLiteral("到期日")).toInt(),
                                 value(QStringLiteral("敲出观察日")));
}
