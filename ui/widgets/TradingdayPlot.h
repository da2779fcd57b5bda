#pragma once

#include "ui/widgets/PlotCurve.h"

#include <qwt_plot_grid.h>
#include <qwt_scale_draw.h>

// A LegendCurve with a grid whose x values are positions in the application's
// trading calendar; the bottom axis labels each position with its trading day
// (yyyymmdd). A window that plots dates puts each date's calendar position on x.
class TradingdayPlot : public LegendCurve
{
    Q_OBJECT
public:
    // Labels position v (truncated toward zero) with the trading day there, "0"
    // when the calendar has none.
    class TradingdayScaleDraw : public QwtScaleDraw
    {
    public:
        ~TradingdayScaleDraw() override;
        QwtText label(double value) const override;
    };

    TradingdayPlot();
    ~TradingdayPlot() override;

    const QwtPlotGrid& Grid() const { return grid; }

public slots:
    void replot() override;

protected:
    // A layout change (the legend of a first curve, a resize) gives the
    // canvas another width: the day labels are fitted to the width it has.
    void updateLayout() override;

private:
    // As many day labels as the axis has room for side by side: a narrow
    // plot (half a window), a wide legend or a short span gets fewer ticks
    // instead of labels run together.
    void FitDayLabels();
    bool DayLabelsStandApart() const;

    QwtPlotGrid grid;
    bool fitting = false;
    int fittedWidth = -1;
};
