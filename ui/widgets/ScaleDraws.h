#pragma once

#include <QStringList>

#include <qwt_scale_draw.h>

// Labels an axis with one text per integer position (halves round up); no
// text outside the list.
class StringScaleDraw : public QwtScaleDraw
{
public:
    StringScaleDraw() = default;
    explicit StringScaleDraw(const QStringList& labels);
    ~StringScaleDraw() override;

    void SetLabels(const QStringList& labels);
    const QStringList& Labels() const { return labels; }

    QwtText label(double value) const override;

private:
    QStringList labels;
};
