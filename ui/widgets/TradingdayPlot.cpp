#include "ui/widgets/TradingdayPlot.h"

#include "app/Facade.h"
#include "stores/Calendar.h"

#include <QFontMetrics>
#include <QPen>

#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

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

void TradingdayPlot::updateLayout()
{
    LegendCurve::updateLayout();
    if (fitting || !canvas() || canvas()->width() == fittedWidth)
        return;
    // The legend of a first curve or a resize took or gave room after the
    // ticks were chosen: choose again and draw on them.
    FitDayLabels();
    LegendCurve::replot();
}

bool TradingdayPlot::DayLabelsStandApart() const
{
    const QwtScaleDraw* draw = axisScaleDraw(QwtPlot::xBottom);
    const QFont font = axisWidget(QwtPlot::xBottom)->font();
    // Two digits' room keeps neighbours apart.
    const double room = QFontMetrics(font).horizontalAdvance(QStringLiteral("00"));
    const QList<double> ticks = axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    const QwtScaleMap map = canvasMap(QwtPlot::xBottom);
    for (int i = 1; i < ticks.size(); ++i) {
        const double gap = std::abs(map.transform(ticks[i]) - map.transform(ticks[i - 1]));
        const double halves =
            (draw->labelSize(font, ticks[i]).width() + draw->labelSize(font, ticks[i - 1]).width()) / 2;
        if (gap < halves + room)
            return false;
    }
    return true;
}

void TradingdayPlot::FitDayLabels()
{
    if (fitting || !canvas() || canvas()->width() <= 0)
        return;
    fitting = true;
    // The scale engine rounds its step to a "nice" one, and the labels at the
    // ends move the axis' borders: each try is laid out and measured as drawn.
    for (int steps = 8; steps >= 1; --steps) {
        setAxisMaxMajor(QwtPlot::xBottom, steps);
        updateAxes();
        LegendCurve::updateLayout();
        if (DayLabelsStandApart())
            break;
    }
    fittedWidth = canvas()->width();
    fitting = false;
}

// The grid is a member: it detaches itself when destroyed, before the plot
// deletes the items still attached.
TradingdayPlot::~TradingdayPlot() = default;
