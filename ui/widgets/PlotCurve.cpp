/*
 * Keeps the curves in a list beside the plot's own attachments, so a curve can be off the plot and
 * still be listed. AddCurve returns the index that SetCurveSamples takes, and DrawCurves changes
 * the visible set by detaching the old curves and adding new ones. LegendCurve ties the check of a
 * legend entry to the visibility of its curve.
 */
#include "ui/widgets/PlotCurve.h"

#include <QPen>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_curve.h>

PlotCurve::PlotCurve()
    : QwtPlot(nullptr)
{
}

// The plot deletes the curves still attached to it; those detached but still
// listed are ours to delete.
PlotCurve::~PlotCurve()
{
    // This runs before QwtPlot's destructor, so attached curves still report their plot here and
    // are left to it; deleting by that test frees each curve once.
    for (QwtPlotCurve* curve : curves) {
        if (!curve->plot())
            delete curve;
    }
}

int PlotCurve::AddCurve(const std::string& title, const QColor& colour, Qt::PenStyle style)
{
    auto* curve = new QwtPlotCurve(QString::fromStdString(title));
    curves.push_back(curve);
    QPen pen;
    pen.setColor(colour);
    pen.setStyle(style);
    curve->setPen(pen);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->attach(this);
    return static_cast<int>(curves.size()) - 1;
}

void PlotCurve::DetachCurves()
{
    for (QwtPlotCurve* curve : curves)
        curve->detach();
}

void PlotCurve::ClearCurves()
{
    for (QwtPlotCurve* curve : curves) {
        curve->detach();
        delete curve;
    }
    curves.clear();
}

// Removes only the first curve with this title. The curves behind it move down by one, so indexes
// kept from AddCurve for them no longer match.
void PlotCurve::RemoveCurve(const QString& title)
{
    for (auto it = curves.begin(); it != curves.end(); ++it) {
        if ((*it)->title().text() == title) {
            QwtPlotCurve* curve = *it;
            curves.erase(it);
            curve->detach();
            delete curve;
            return;
        }
    }
}

void PlotCurve::SetCurveSamples(int index, const double* x, const double* y, int n)
{
    if (index < 0 || index >= static_cast<int>(curves.size()))
        return;
    // Qwt copies the samples, so the caller's arrays need not outlive the call.
    curves[static_cast<size_t>(index)]->setSamples(x, y, n);
}

void DrawCurves(PlotCurve* plot, const std::vector<std::string>& titles, const std::vector<QColor>* colours,
                const std::vector<int>* styles)
{
    if (!plot)
        return;
    // Detached curves stay listed, so with two already there the new titles get indexes 2, 3 and
    // on, not 0.
    plot->DetachCurves();
    for (size_t i = 0; i < titles.size(); ++i) {
        const QColor colour = colours && i < colours->size() ? (*colours)[i] : QColor(Qt::black);
        const Qt::PenStyle style =
            styles && i < styles->size() ? static_cast<Qt::PenStyle>((*styles)[i]) : Qt::SolidLine;
        plot->AddCurve(titles[i], colour, style);
    }
}

LegendCurve::LegendCurve()
{
    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    // The string form is matched at run time, so both signatures must stay spelled as declared;
    // the slot drops the signal's last argument.
    connect(legend, SIGNAL(checked(const QVariant&, bool, int)), this, SLOT(legendChecked(const QVariant&, bool)));
}

void LegendCurve::legendChecked(const QVariant& itemInfo, bool on)
{
    QwtPlotItem* item = infoToItem(itemInfo);
    if (!item)
        return;
    item->setVisible(on);
    // Brings the legend entry into line when the slot is called directly instead of by a click.
    if (auto* legendView = qobject_cast<QwtLegend*>(legend())) {
        const QList<QWidget*> widgets = legendView->legendWidgets(itemToInfo(item));
        if (widgets.size() == 1) {
            if (auto* label = qobject_cast<QwtLegendLabel*>(widgets.first()))
                label->setChecked(on);
        }
    }
    replot();
}
