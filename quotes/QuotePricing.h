#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Hand-over of parameter lines to a pricing panel made through the registry.
namespace QuotePricing {

// Fills the pricing panel with the lines; false when the widget is no pricing panel.
bool ImportStructureText(QWidget* pricingPanel, const QString& text);
// Replaces the pricing panel's legs with one leg per text.
bool LoadLegsFromTexts(QWidget* pricingPanel, const QStringList& texts);

} // namespace QuotePricing
