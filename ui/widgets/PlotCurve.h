#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <qwt_plot.h>

#include <string>
#include <vector>

class QwtPlotCurve;

// A line plot that keeps its curves in a list and addresses them by index
// (the order they were added). Titles given as std::string are UTF-8.
class PlotCurve : public QwtPlot
{
public:
    PlotCurve();
    ~PlotCurve() override;

    int AddCurve(const std::string& title, const QColor& colour, Qt::PenStyle style);
    void ClearCurves();
    void RemoveCurve(const QString& title);
    void SetCurveSamples(int index, const double* x, const double* y, int n);

    const std::vector<QwtPlotCurve*>& Curves() const { return curves; }
    // Detaches every listed curve from the plot; they stay in the list.
    void DetachCurves();

private:
    std::vector<QwtPlotCurve*> curves;
};

// Detaches the plot's curves and adds one curve per title: colour i of the
// list (black without a list or past its end), pen style i (solid likewise).
void DrawCurves(PlotCurve* plot, const std::vector<std::string>& titles, const std::vector<QColor>* colours,
                const std::vector<int>* styles);

// A PlotCurve whose legend entries are checked to show or hide their curves.
class LegendCurve : public PlotCurve
{
    Q_OBJECT
public:
    LegendCurve();

public slots:
    void legendChecked(const QVariant& itemInfo, bool on);
};
