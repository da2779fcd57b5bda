/*
 * Builds the volatility window: the surface panel fills the top row, and the historical-volatility
 * and cone panels share a row below. The layouts parent the panels to the dialog, which deletes
 * them with itself.
 */
#include "pricing_ui/volatility/DialogVolatility.h"

#include "marketdata_ui/editors/PanelVolatilitySurface.h"
#include "pricing_ui/volatility/PanelHistVol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DialogVolatility::DialogVolatility(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("波动率分析"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(1400, 768);
    auto* layout = new QVBoxLayout(this);
    surface = new PanelVolatilitySurface;
    layout->addWidget(surface);
    auto* lower = new QHBoxLayout;
    histVol = new PanelHistVol;
    cone = new PanelVolatilityCone;
    for (QWidget* w : {static_cast<QWidget*>(histVol), static_cast<QWidget*>(cone)}) {
        // Ignoring the width hints lets the two panels split the row evenly, whatever width their
        // contents would ask for.
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        lower->addWidget(w);
    }
    layout->addLayout(lower);
}

DialogVolatility::~DialogVolatility() = default;
