/*
 * Turns axis values into texts from a list.
 */
#include "ui/widgets/ScaleDraws.h"

#include <cmath>

StringScaleDraw::StringScaleDraw(const QStringList& texts)
    : labels(texts)
{
}

StringScaleDraw::~StringScaleDraw() = default;

void StringScaleDraw::SetLabels(const QStringList& texts)
{
    labels = texts;
    // Qwt caches label texts, so the old ones would stay without this.
    invalidateCache();
}

QwtText StringScaleDraw::label(double value) const
{
    // 1.5 gives position 2, -0.5 gives 0.
    const double n = std::floor(value + 0.5);
    if (n < 0 || n >= labels.size())
        return QwtText();
    return QwtText(labels.at(static_cast<int>(n)));
}
