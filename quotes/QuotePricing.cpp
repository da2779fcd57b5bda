#include "quotes/QuotePricing.h"

#include <QMetaObject>
#include <QWidget>

namespace QuotePricing {

bool ImportStructureText(QWidget* pricingPanel, const QString& text)
{
    if (!pricingPanel)
        return false;
    // The pricing panel takes the lines through its invokable import.
    return QMetaObject::invokeMethod(pricingPanel, "ImportStructureText", Qt::DirectConnection,
                                     Q_ARG(QString, text));
}

} // namespace QuotePricing
