/*
 * Turns typed codes into instrument ids and instrument figures into display text, by way of the
 * loaded security information. The three code checks end in one test, a nonzero answer of
 * GetInstrumentIdOrNumber, so they accept the same codes. Figures that cannot be computed show as
 * a dash or come back as NaN or -1.
 */
#include "stores/SecurityTexts.h"

#include "app/records/TradingRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "stores/SecuInfoManager.h"

#include <QStringList>

#include <cmath>
#include <limits>

bool CheckSecurityCodeLabeled(const QString& code, const QString& label, QString& error)
{
    if (GetInstrumentIdOrNumber(code.toLatin1().constData()) != 0)
        return true;
    const QString example = QStringLiteral("示例：600000.SH");
    // A known code passes above even without a suffix, so the missing-suffix message is for
    // unknown codes.
    if (!code.contains(QLatin1Char('.')))
        error = QStringLiteral("'%1'无后缀,请添加后缀:%2!\n%3").arg(label, code, example);
    else
        error = QStringLiteral("无效的'%1'，请检查:%2!\n%3").arg(label, code, example);
    return false;
}

bool CheckSecurityCode(const QString& code, QString& error)
{
    return CheckSecurityCodeLabeled(code, QStringLiteral("证券代码"), error);
}

bool IsValidSecurityCode(const QString& code)
{
    QString ignored;
    return CheckSecurityCode(code, ignored);
}

void EditSecurityList(std::vector<INSTRUMENT>& list)
{
    QString initial;
    for (INSTRUMENT id : list)
        initial += QString::fromLatin1(GetSecuCodeText(id)) + QLatin1Char(';');
    bool ok = false;
    const QString text = Dialogs::GetText(nullptr, QStringLiteral("证券代码列表:"),
                                          QStringLiteral("请用分号 ';' 隔开"), QLineEdit::Normal,
                                          initial, &ok);
    if (!ok || text.isEmpty())
        return;
    // Cleared after the dialog was accepted with a text; if none of the codes is known the list
    // ends up empty. Repeated codes stay repeated.
    list.clear();
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const INSTRUMENT id = GetInstrumentId(part.trimmed().toLatin1().constData());
        if (id != 0)
            list.push_back(id);
    }
}

QString FormatPrice(double x, INSTRUMENT id)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    return FormatNumberOrDash(x, GetPriceDecimals(id));
}

QString FormatQuoteChange(const Tick& tick)
{
    const double reference = tick.GetPrePrice();
    // With Last 10.5 and a reference of 10 the ratio is 0.05, shown as 5.00%; a NaN price carries
    // through to the check below.
    const double ratio = (tick.Last - reference) / reference;
    // A reference of 0 gives an infinite ratio, which is no change to show either.
    if (!std::isfinite(ratio))
        return QStringLiteral("-");
    return QString::asprintf("%.2f%%", 100 * ratio);
}

double AveragePriceOfAmount(INSTRUMENT id, double amount, int volume)
{
    // Tested first, so no volume gives NaN even for an unknown instrument.
    if (volume == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const SecuInfoManager* manager = GetSecuInfoManager();
    const SecuInfo* security = manager ? manager->Find(id) : nullptr;
    if (!security || !security->Class || security->Class->Multiplier == 0)
        return -1;
    // An amount of 2400000 over a volume of 2 at multiplier 300 gives 4000.
    return amount / volume / security->Class->Multiplier;
}
