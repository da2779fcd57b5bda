#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class QLineEdit;
class QStringList;
class QTableWidgetItem;

// The widget style of the whole application, chosen once right after the
// QApplication exists: "windowsvista" when offered (exact name), else
// "Fusion", else the platform default. The palette is left alone.
void SetApplicationStyle();
// The choice alone, from the names a style factory offers; empty = keep the default.
QString ChooseApplicationStyle(const QStringList& offered);

// Colours shared by charts, heat maps and the tick board.

// Entry index mod 10 of the series palette.
QColor GetSeriesColor(unsigned index);
// Heat-map colour name: level 0 is "white", negative levels run through the
// greens down to "darkgreen", positive ones through the reds up to "maroon".
QString GetColorNames(int level);
// Colour of a market status on the tick board; Qt::color0 for any status
// without a colour of its own.
QColor MarketStatusColor(std::int8_t status);

// Contrast ratio of two colours as the web accessibility guidelines define it
// (1 for equal colours, 21 for black on white); 4.5 reads well as body text.
double ContrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever reads better on the background.
QColor ReadableTextOn(const QColor& background);

// Writes x as a percentage with two decimals ("1.50%"): red above zero, green
// otherwise; "-" for a missing (NaN) value.
void PercentText(QTableWidgetItem* item, double x);
// A right-aligned number field holding the text; no parent, the caller places and owns it.
QLineEdit* CreateRightAlignedLineEdit(const QString& text);
