/*
 * Passes parameter texts on to a PanelPricing held as a plain QWidget; qobject_cast gives null for
 * a null pointer or another widget type, so both calls then return false.
 */
#include "quotes/QuotePricing.h"

#include "pricing_ui/pricing_panel/PanelPricing.h"

#include <QWidget>

#include <vector>

namespace QuotePricing {

bool ImportStructureText(QWidget* pricingPanel, const QString& text)
{
    auto* pricing = qobject_cast<PanelPricing*>(pricingPanel);
    return pricing && pricing->ImportStructureText(text);
}

bool LoadLegsFromTexts(QWidget* pricingPanel, const QStringList& texts)
{
    auto* pricing = qobject_cast<PanelPricing*>(pricingPanel);
    return pricing && pricing->LoadLegsFromTexts(std::vector<QString>(texts.begin(), texts.end()));
}

} // namespace QuotePricing
