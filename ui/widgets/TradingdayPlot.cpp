#include "ui/widgets/TradingdayPlot.h"

#include "app/Facade.h"
#include "stores/Calendar.h"

#include <QFontMetrics>
#include <QPen>
#include <QResizeEvent>

#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cstdint>

TradingdayPlot::TradingdayScaleDraw::~TradingdayScaleDraw() = default;

QwtText TradingdayPlot::TradingdayScaleDraw::label(double value) const
{
    // Positions are 16-bit, as the calendar counts them.
    const auto index = static_cast<std::int16_t>(static_cast<int>(value));
    const Calendar* calendar = GetCalendar();
    const std::int32_t day = calendar ? calendar->DayAt(index) : 0;
    return QwtText(QString::number(day));
}

TradingdayPlot::TradingdayPlot()
{
    setAxisScaleDraw(QwtPlot::xBottom, new TradingdayScaleDraw);
    grid.setPen(QPen(Qt::gray));
    grid.setMajorPen(Qt::gray, 0, Qt::DashLine);
    grid.setMinorPen(Qt::gray, 0, Qt::DashLine);
    grid.attach(this);
}

void TradingdayPlot::replot()
{
    FitDayLabels();
    LegendCurve::replot();
}

void TradingdayPlot::resizeEvent(QResizeEvent* event)
{
    LegendCurve::resizeEvent(event);
    // The same days take fewer or more pixels now.
    replot();
}

double TradingdayPlot::LeastMajorSpacing() const
{
    const QList<double> ticks = axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    const QwtScaleMap map = canvasMap(QwtPlot::xBottom);
    double least = std::numeric_limits<double>::max();
    for (int i = 1; i < ticks.size(); ++i)
        least = std::min(least, std::abs(map.transform(ticks[i]) - map.transform(ticks[i - 1])));
    return least;
}

void TradingdayPlot::FitDayLabels()
{
    if (!canvas() || canvas()->width() <= 0)
        return;
    // A label is a date of eight digits; two digits' room keeps neighbours apart.
    const double room = QFontMetrics(axisWidget(QwtPlot::xBottom)->font())
                            .horizontalAdvance(QStringLiteral("2000000000"));
    // The scale engine rounds its step to a "nice" one, so the spacing is
    // checked on the scale it made, with fewer steps until the labels fit.
    for (int steps = 8; steps > 1; --steps) {
        setAxisMaxMajor(QwtPlot::xBottom, steps);
        updateAxes();
        if (LeastMajorSpacing() >= room)
            return;
    }
    setAxisMaxMajor(QwtPlot::xBottom, 1);
    updateAxes();
}

// The grid is a member: it detaches itself when destroyed, before the plot
// deletes the items still attached.
TradingdayPlot::~TradingdayPlot() = default;
