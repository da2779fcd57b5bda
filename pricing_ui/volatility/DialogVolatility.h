#pragma once

#include <QDialog>

class PanelHistVol;
class PanelVolatilityCone;
class PanelVolatilitySurface;

// "波动率分析": the volatility surface on top, historical volatility and the
// cone side by side below.
class DialogVolatility : public QDialog
{
public:
    explicit DialogVolatility(QWidget* parent = nullptr);
    ~DialogVolatility() override;

    PanelVolatilitySurface* surface = nullptr;
    PanelHistVol* histVol = nullptr;
    PanelVolatilityCone* cone = nullptr;
};
