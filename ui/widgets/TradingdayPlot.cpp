#include "ui/widgets/TradingdayPlot.h"

#include "app/Facade.h"
#include "stores/Calendar.h"

#include <QPen>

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

// The grid is a member: it detaches itself when destroyed, before the plot
// deletes the items still attached.
TradingdayPlot::~TradingdayPlot() = default;
