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

bool LoadLegsFromTexts(QWidget* pricingPanel, const QStringList& texts)
{
    if (!pricingPanel)
        return false;
    return QMetaObject::invokeMethod(pricingPanel, "LoadLegsFromTexts", Qt::DirectConnection,
                                     Q_ARG(QStringList, texts));
}

} // namespace QuotePricing
