/*
 * Draws groups of bars with Qwt from a table of values in which each row is a group and each
 * column a bar series. The setters keep rows, series titles and group labels in the chart's own
 * lists and hand them to the one bar item or to the bottom axis. Draw comes last, since it sets up
 * the axes from the number of groups loaded and turns on automatic repainting. Clear empties the
 * lists for the next round.
 */
#include "ui/widgets/MultiBarChart.h"

#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "ui/widgets/ScaleDraws.h"

#include <QImageWriter>
#include <QPalette>

#include <qwt_column_symbol.h>
#include <qwt_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_multi_barchart.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_draw.h>

namespace {
const std::vector<QColor>& Palette()
{
    static const std::vector<QColor> colours = {
        QColor(Qt::red),       QColor(Qt::green),      QColor(Qt::blue),     QColor(Qt::magenta),
        QColor(Qt::cyan),      QColor(255, 165, 0),    QColor(Qt::darkYellow), QColor(128, 0, 128),
        QColor(Qt::darkGray),  QColor(Qt::darkBlue),
    };
    return colours;
}

// The document formats the renderer writes, as the file dialog offers them.
QString ExportFilter()
{
    QStringList filters = {QStringLiteral("PDF Documents (*.pdf)"), QStringLiteral("SVG Documents (*.svg)"),
                           QStringLiteral("Postscript Documents (*.ps)")};
    // Each image format Qt can write adds an entry, png for example "PNG Image (*.png)".
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        filters << QStringLiteral("%1 Image (*.%2)").arg(QString::fromLatin1(format).toUpper(),
                                                         QString::fromLatin1(format));
    return filters.join(QStringLiteral(";;"));
}
} // namespace

QColor MultiBarChart::SeriesColour(int bar)
{
    const auto& colours = Palette();
    const int n = static_cast<int>(colours.size());
    // The second modulo brings negative numbers into range: with ten colours, 12 gives 2 and -1
    // gives 9.
    return colours[((bar % n) + n) % n];
}

MultiBarChart::MultiBarChart(QWidget* parent)
    : QwtPlot(parent)
    , barItem(new QwtPlotMultiBarChart(QStringLiteral("Bar Chart ")))
    , groupLabelDraw(new StringScaleDraw)
{
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(Qt::white)));
    canvas()->setPalette(QPalette(QColor(QStringLiteral("LemonChiffon"))));
    setTitle(plotTitle);
    setAxisTitle(QwtPlot::yLeft, yTitle);
    setAxisTitle(QwtPlot::xBottom, xTitle);

    barItem->setLayoutPolicy(QwtPlotAbstractBarChart::AutoAdjustSamples);
    barItem->setSpacing(20);
    barItem->setMargin(3);
    // From here on the plot owns the bar item and deletes it, so the destructor leaves it alone.
    barItem->attach(this);

    groupLabelDraw->setTickLength(QwtScaleDiv::MinorTick, 1);
    groupLabelDraw->setTickLength(QwtScaleDiv::MediumTick, 1);
    groupLabelDraw->setTickLength(QwtScaleDiv::MajorTick, 1);
    groupLabelDraw->enableComponent(QwtScaleDraw::Backbone, false);
    groupLabelDraw->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    insertLegend(new QwtLegend, QwtPlot::RightLegend);
}

MultiBarChart::~MultiBarChart()
{
    // Once installed, the axis owns the draw.
    if (!groupLabelDrawInstalled)
        delete groupLabelDraw;
}

// 0 puts the bars of a group side by side; every other value stacks them.
void MultiBarChart::setMode(int mode)
{
    barItem->setStyle(mode != 0 ? QwtPlotMultiBarChart::Stacked : QwtPlotMultiBarChart::Grouped);
}

// 0 stands the bars upright with the groups along the bottom axis; every other value lays them
// flat with the groups along the left axis.
void MultiBarChart::setOrientation(int orientation)
{
    const bool vertical = orientation == 0;
    barItem->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    const int groupAxis = vertical ? QwtPlot::xBottom : QwtPlot::yLeft;
    const int valueAxis = vertical ? QwtPlot::yLeft : QwtPlot::xBottom;

    // With no groups the axis still shows position 0.
    const int groups = static_cast<int>(barItem->dataSize());
    // Groups sit at positions 0, 1, 2 and so on, so a step of 1 gives each its own tick: 5 groups
    // make a scale from 0 to 4.
    setAxisScale(groupAxis, 0, qMax(groups - 1, 0), 1.0);
    setAxisAutoScale(valueAxis);

    // This changes the draw that is on the axis at the moment. A label draw installed later would
    // still show its ticks, one reason why setBunchTitle goes before Draw.
    QwtScaleDraw* groupDraw = axisScaleDraw(groupAxis);
    groupDraw->enableComponent(QwtScaleDraw::Backbone, false);
    groupDraw->enableComponent(QwtScaleDraw::Ticks, false);
    QwtScaleDraw* valueDraw = axisScaleDraw(valueAxis);
    valueDraw->enableComponent(QwtScaleDraw::Backbone, true);
    valueDraw->enableComponent(QwtScaleDraw::Ticks, true);

    plotLayout()->setAlignCanvasToScale(groupAxis, true);
    plotLayout()->setAlignCanvasToScale(valueAxis, false);
    plotLayout()->setCanvasMargin(0);
    updateCanvasMargins();
    replot();
}

void MultiBarChart::setXTitle(const char* title)
{
    setAxisTitle(QwtPlot::xBottom, QString::fromUtf8(title));
}

void MultiBarChart::setYTitle(const char* title)
{
    setAxisTitle(QwtPlot::yLeft, QString::fromUtf8(title));
}

void MultiBarChart::exportChart()
{
    const QString path = Dialogs::GetSaveFileName(this, tr("Export File Name"), QStringLiteral("MultiBarChart.pdf"),
                                                  ExportFilter());
    if (path.isEmpty())
        return;
    QwtPlotRenderer renderer;
    // The page is 300 by 200 millimetres at 85 dpi; the renderer takes the format from the file
    // name's suffix.
    renderer.renderDocument(this, path, QSizeF(300, 200), 85);
}

// Titles are added to those already held, so Clear must come first when a chart is filled anew.
void MultiBarChart::setBarTitle(std::vector<std::string> titles)
{
    for (const std::string& t : titles)
        barTitles.append(QwtText(QString::fromStdString(t)));
    barItem->setBarTitles(barTitles);
    barItem->setLegendIconSize(QSize(10, 14));
    for (int b = 0; b < static_cast<int>(titles.size()); ++b) {
        auto* symbol = new QwtColumnSymbol(QwtColumnSymbol::Box);
        symbol->setLineWidth(2);
        symbol->setFrameStyle(QwtColumnSymbol::Raised);
        symbol->setPalette(QPalette(SeriesColour(b)));
        // The bar item takes ownership of the symbol. Its colour comes from SeriesColour, so other
        // views can match a series by its index.
        barItem->setSymbol(b, symbol);
    }
}

// Replaces the labels, unlike setBarTitle, which appends.
void MultiBarChart::setBunchTitle(std::vector<std::string> labels)
{
    groupLabels.clear();
    for (const std::string& l : labels)
        groupLabels << QString::fromStdString(l);
    groupLabelDraw->SetLabels(groupLabels);
    if (labelRotation != 0)
        groupLabelDraw->setLabelRotation(labelRotation);
    // The axis takes ownership of the draw here, and the flag keeps the destructor from deleting
    // it a second time. Later calls only change the labels of the installed draw.
    if (!groupLabelDrawInstalled) {
        setAxisScaleDraw(QwtPlot::xBottom, groupLabelDraw);
        groupLabelDrawInstalled = true;
    }
    // Without a limit of its own the axis may have as many major ticks as there are labels, 12 for
    // 12 groups, so that none is skipped for lack of a tick.
    setAxisMaxMajor(QwtPlot::xBottom, bottomMaxMajor < 1 ? groupLabels.size() : bottomMaxMajor);
}

// Only stored; setBunchTitle applies it, so it must be called before that. A rotation of 0 is not
// passed on.
void MultiBarChart::SetXBottomLabelRotation(int degrees)
{
    labelRotation = degrees;
}

// Also takes effect at the next setBunchTitle. Values below 1 mean one tick for each label.
void MultiBarChart::SetXBottomMaxMajor(int ticks)
{
    bottomMaxMajor = ticks;
}

// An index of -1 appends a group, and an existing index replaces that group. Any other index is
// logged and changes nothing. The bar item gets the full set of rows each time.
void MultiBarChart::setData(std::vector<double>& values, int index)
{
    const QVector<double> row(values.begin(), values.end());
    if (index == -1) {
        rows.append(row);
    } else if (index >= 0 && index < rows.size()) {
        rows[index] = row;
    } else {
        LOG_WARN("MultiBarChart::setData: no row %d", index);
        return;
    }
    barItem->setSamples(rows);
}

void MultiBarChart::setData(std::vector<double>& values)
{
    setData(values, -1);
}

void MultiBarChart::UpdateData(double value, int bar, int group)
{
    // Rows may differ in length, so the bar is checked against its own group. A position outside
    // the data is ignored without a log entry.
    if (group < 0 || group >= rows.size() || bar < 0 || bar >= rows[group].size())
        return;
    rows[group][bar] = value;
    barItem->setSamples(rows);
    replot();
}

void MultiBarChart::Draw()
{
    // Draw sets the upright orientation each time, so flat bars need setOrientation after it.
    setOrientation(0);
    setAutoReplot(true);
    replot();
}

// Mode, axis titles, label rotation and tick limit stay as they were set.
void MultiBarChart::Clear()
{
    groupLabels.clear();
    barTitles.clear();
    rows.clear();
    replot();
}
