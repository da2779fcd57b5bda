#pragma once

#include <QString>

class QWidget;

// Hand-over of parameter lines to a pricing panel made through the registry.
namespace QuotePricing {

// Fills the pricing panel with the lines; false when the widget is no pricing panel.
bool ImportStructureText(QWidget* pricingPanel, const QString& text);

} // namespace QuotePricing
