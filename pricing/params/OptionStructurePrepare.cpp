// Preparing a leg for pricing: the text forms of imported legs, completed
// dates and the conversion of percent legs to absolute values.

#include "pricing/params/OptionStructure.h"

#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/StructureCatalogueSql.h"
#include "foundation/TenorSchedule.h"
#include "stores/ScheduleOnCalendar.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace {

QString Name(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A date text shorter than eight characters ("-" included) is missing.
bool MissingDate(const QString& text)
{
    return text.size() < 8;
}

// True when the marker stands after the text's first character.
bool HoldsAfterFirst(const QString& text, const QString& marker)
{
    // Searching from index 1 skips a leading marker, so "-" alone or a minus sign in front is not
    // taken for a dashed date.
    return text != QLatin1String("-") && text.indexOf(marker, 1) > 0;
}

void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// The order of the steps matters. CompleteDates takes eight or more characters for a date, so a
// dashed "2024-1-5" would pass as present and then read as 0 through toInt. Dates and the term are
// therefore rewritten before it runs.
void OptionStructure::NormalizeDates()
{
    for (const char* name : {"起始日", "到期日"}) {
        const QString v = GetParam(Name(name));
        // "2024-1-5" becomes "20240105". A dashed text that is no date gives an invalid QDate and
        // so an empty text, which CompleteDates then treats as missing.
        if (HoldsAfterFirst(v, QStringLiteral("-")))
            SetParam(Name(name), QDate::fromString(v, QStringLiteral("yyyy-M-d")).toString(QStringLiteral("yyyyMMdd")));
    }

    const QString months = Name("个月");
    const QString term = GetParam(Name("期限"));
    // "6个月" becomes "6M"; whatever follows the marker is dropped.
    if (HoldsAfterFirst(term, months))
        SetParam(Name("期限"), term.left(term.indexOf(months)) + QLatin1Char('M'));

    CompleteDates();

    const QString coupon = GetParam(Name("敲出票息"));
    // "15%" becomes 0.15; a coupon without the sign is taken to be a fraction already and stays.
    if (HoldsAfterFirst(coupon, QStringLiteral("%"))) {
        const double value = coupon.left(coupon.indexOf(QLatin1Char('%'))).toDouble() / 100;
        SetParam(Name("敲出票息"), StoredNumberText(WithoutRoundingNoise(value)));
    }
}

// Works on local copies of both dates and updates them as it fills them in, so the observation
// schedule further down is built from the completed dates and not from the missing ones.
bool OptionStructure::CompleteDates()
{
    QString s = GetParam(Name("起始日"));
    QString e = GetParam(Name("到期日"));
    bool result = false;

    // Without a 期限 nothing can be derived, and a missing date stays missing.
    if (MissingDate(s) || MissingDate(e)) {
        const QString t = GetParam(Name("期限"));
        if (t != QLatin1String("-")) {
            if (MissingDate(s) && MissingDate(e)) {
                const int today = GetToday();
                s = QString::number(today);
                e = DateAfterTenor(today, t, false);
                SetParam(Name("起始日"), s);
                SetParam(Name("到期日"), e);
            } else if (MissingDate(s)) {
                // The last argument is true only here, where the term is counted back from the
                // expiry to find the start.
                s = DateAfterTenor(e.toInt(), t, true);
                SetParam(Name("起始日"), s);
            } else {
                e = DateAfterTenor(s.toInt(), t, false);
                SetParam(Name("到期日"), e);
            }
            result = true;
        }
    }

    const QString frequency = GetParam(Name("观察频率"));
    if (MissingDate(GetParam(Name("敲出观察日"))) && frequency != QLatin1String("-") && !frequency.isEmpty()) {
        // An absent 锁定观察次数 reads as "-", which toInt turns into 0, so no observation is locked.
        const int lockCount = GetParam(Name("锁定观察次数")).toInt();
        const QString format = QStringLiteral("yyyyMMdd");
        SetParam(Name("敲出观察日"), BuildObservationSchedule(QDate::fromString(s, format),
                                                              QDate::fromString(e, format), lockCount, frequency));
        result = true;
    }
    return result;
}

// Converts levels and sets 期初价格 but leaves 价格模式 alone: PremiumToAmount switches it, and must come
// second because this method refuses a leg that is no longer in percent mode.
bool OptionStructure::SetPriceMode(const QString& initialPrice, QString* error)
{
    // This refusal leaves error untouched, which is how Prepare tells a leg with nothing to
    // convert from one that failed.
    if (!IsPercentLeg(*this))
        return false;

    bool priceOk = false;
    const double p = initialPrice.trimmed().toDouble(&priceOk);
    if (!priceOk) {
        Fail(error, QStringLiteral("initial price '%1' is not a number").arg(initialPrice));
        return false;
    }
    std::vector<QString> names;
    if (!QueryCatalogueParams({StructureName(), QStringLiteral("1")}, {QStringLiteral("Type"), QStringLiteral("ParamType")},
                              names)) {
        Fail(error, QStringLiteral("price parameters of '%1' cannot be read").arg(StructureName()));
        return false;
    }

    // Every level is converted before any is stored, so a bad one leaves the leg as it was.
    ParamMap converted;
    for (const QString& name : names) {
        if (!HasValue(name))
            continue;  // an absent level stays absent
        // The pieces come from the leg and not from the converted map, so a name the catalogue
        // lists twice is still scaled once.
        QStringList pieces = GetParam(name).split(QLatin1Char('_'));
        for (QString& piece : pieces) {
            bool ok = false;
            // The sign is optional: "95%" and "95" are the same level.
            const double level = QString(piece).replace(QLatin1Char('%'), QLatin1Char(' ')).trimmed().toDouble(&ok);
            if (!ok) {
                Fail(error, QStringLiteral("%1 '%2' is not a list of numbers").arg(name, GetParam(name)));
                return false;
            }
            // With an initial price of 50, "100_95%" becomes the levels 50 and 47.5.
            piece = StoredNumberText(WithoutRoundingNoise(level * p / 100));
        }
        converted[name] = pieces.join(QLatin1Char('_'));
    }
    for (const auto& [name, value] : converted)
        SetParam(name, value);
    // Comes after the loop so that the given price stands even if the catalogue lists 期初价格 among
    // the levels and it was scaled above.
    SetParam(Name("期初价格"), initialPrice);
    return true;
}

bool OptionStructure::PremiumToAmount(QString* error)
{
    if (!IsPercentLeg(*this))
        return false;

    if (HasValue(Name("权利金"))) {
        QString text = GetParam(Name("权利金")).trimmed();
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        bool rateOk = false;
        const double percent = text.toDouble(&rateOk);
        bool notionalOk = false;
        // An absent notional gives NaN with notionalOk still false, so the check below rejects it
        // together with unreadable texts.
        const double notional =
            HasValue(Name("名义本金")) ? GetParam(Name("名义本金")).toDouble(&notionalOk) : std::nan("");
        if (!rateOk || !notionalOk || !std::isfinite(percent) || !std::isfinite(notional)) {
            Fail(error, QStringLiteral("premium '%1' of notional '%2' cannot be turned into an amount")
                            .arg(GetParam(Name("权利金")), GetParam(Name("名义本金"))));
            return false;
        }
        // More than the whole notional is an amount given where a percent belongs.
        if (percent > 100) {
            Fail(error, QStringLiteral("premium '%1' is more than 100 % of the notional: an amount, not a percent")
                            .arg(GetParam(Name("权利金"))));
            return false;
        }
        // A premium of 2.5 on a notional of 1000000 becomes 25000. Exactly 100 still counts as a
        // percent.
        SetParam(Name("权利金"), StoredAmountText(notional * percent / 100));
    }
    // Reached without a premium too: the mode has to change once the levels are prices.
    SetParam(Name("价格模式"), Name("数值"));
    return true;
}

// Defaults come first because they may supply the term, frequency or price mode that the later
// steps read. Defaults and dates are written to the leg itself and remain when the conversion
// fails; only the conversions work on a copy.
bool OptionStructure::Prepare(const QString& initialPrice, QString* failure)
{
    FillStructureDefaults(GetParam(Name("结构")), *this);
    CompleteDates();

    // Both conversions or neither: levels made absolute under a percent mode
    // would be scaled a second time by the next preparation.
    OptionStructure converted = *this;
    QString error;
    converted.SetPriceMode(initialPrice, &error);
    // The error text decides, not the return values: a leg outside percent mode gets false from
    // both calls without an error and passes through unchanged.
    if (error.isEmpty())
        converted.PremiumToAmount(&error);
    if (!error.isEmpty()) {
        LOG_ERROR("leg %s stays in percent: %s", pricingNo.toUtf8().constData(), error.toUtf8().constData());
        Fail(failure, error);
        return false;
    }
    *this = converted;
    return true;
}

namespace {

// NaN stands for every unusable value alike: absent, not a number, infinite, zero or negative. The
// results serve as divisors, so callers need one test only.
double PositiveParam(const OptionStructure& leg, const QString& name)
{
    bool ok = false;
    const double value = leg.GetParam(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : std::nan("");
}

} // namespace

// Any mode other than 百分比 is taken as 数值. All changes go to a copy that replaces the leg at the
// end, so each early return leaves the leg as it was.
bool SwitchPriceMode(OptionStructure& leg, const QString& mode, QString* error)
{
    const bool toPercent = mode == Name("百分比");
    if (toPercent == IsPercentLeg(leg))
        return true;
    OptionStructure converted = leg;
    // The leg is known to be in percent mode here, so a false from either call is a failed
    // conversion with its reason in error. A missing 期初价格 reads as "-" and fails as no number.
    if (!toPercent) {
        // The read of a percent leg as prices, the premium as an amount.
        if (!converted.SetPriceMode(leg.GetParam(Name("期初价格")), error) || !converted.PremiumToAmount(error))
            return false;
        leg = converted;
        return true;
    }
    const double initial = PositiveParam(leg, Name("期初价格"));
    if (std::isnan(initial)) {
        Fail(error, QStringLiteral("期初价格须为正数"));
        return false;
    }
    std::vector<QString> names;
    if (!QueryCatalogueParams({leg.GetParam(Name("结构")), QStringLiteral("1")},
                              {QStringLiteral("Type"), QStringLiteral("ParamType")}, names)) {
        Fail(error, QStringLiteral("price parameters of '%1' cannot be read").arg(leg.GetParam(Name("结构"))));
        return false;
    }
    for (const QString& name : names) {
        // 期初价格 is the divisor and must remain a price; scaled like a level it would become 100 and
        // the way back would be lost.
        if (name == Name("期初价格") || !leg.HasValue(name))
            continue;
        QStringList pieces = leg.GetParam(name).split(QLatin1Char('_'));
        for (QString& piece : pieces) {
            bool ok = false;
            const double level = piece.trimmed().toDouble(&ok);
            if (!ok) {
                Fail(error, QStringLiteral("%1 '%2' is not a list of numbers").arg(name, leg.GetParam(name)));
                return false;
            }
            // The inverse of SetPriceMode: a level of 47.5 at an initial price of 50 becomes 95.
            piece = StoredNumberText(WithoutRoundingNoise(level / initial * 100));
        }
        converted.SetParam(name, pieces.join(QLatin1Char('_')));
    }
    const QString premiumName = Name("权利金");
    if (leg.HasValue(premiumName)) {
        bool ok = false;
        const double amount = leg.GetParam(premiumName).trimmed().toDouble(&ok);
        // The notional has to be positive only when there is a premium to divide by it; without
        // one the leg switches regardless.
        const double notional = PositiveParam(leg, Name("名义本金"));
        if (!ok || std::isnan(notional)) {
            Fail(error, QStringLiteral("premium '%1' of notional '%2' cannot be turned into a percent")
                            .arg(leg.GetParam(premiumName), leg.GetParam(Name("名义本金"))));
            return false;
        }
        // 25000 on a notional of 1000000 becomes 2.5.
        converted.SetParam(premiumName, StoredNumberText(WithoutRoundingNoise(amount / notional * 100)));
    }
    // Set on the same copy as the converted figures, so mode and figures reach the leg together.
    converted.SetParam(Name("价格模式"), Name("百分比"));
    leg = converted;
    return true;
}
