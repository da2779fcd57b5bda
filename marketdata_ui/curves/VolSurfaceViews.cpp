#include "marketdata_ui/curves/VolSurfaceViews.h"

#include "app/records/CurvePoints.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/TenorSchedule.h"
#include "marketdata_ui/curves/SurfaceAxes.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QFontMetrics>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace {
const char* const kNoSurfaceData = "区间内无数据\n请检查证券代码后缀或日期\n如需下载数据，请前往【数据集市】";

// The plot frames its view on the data's box as loaded, whatever the scales:
// a radius of half its diagonal. Days (tens to hundreds) beside levels (tens)
// beside volatilities (hundredths) would leave a scaled box that is a dot in
// that view, so each axis is scaled to a length of the order of the radius:
// the box fills the view as the grid's rows and columns by index did.
// The term axis reads the surface's terms where they are ("1M", "6M", "1Y"):
// round numbers of days between them said nothing of the rows drawn.
class TermScale : public Qwt3D::Scale
{
public:
    TermScale(std::vector<double> days, QStringList names) : days(std::move(days)), names(std::move(names)) {}
    ~TermScale() override = default;

protected:
    QString ticLabel(unsigned int index) const override { return labels.value(static_cast<int>(index)); }
    Qwt3D::Scale* clone() const override { return new TermScale(*this); }
    void calculate() override
    {
        majors_p.clear();
        minors_p.clear();
        labels.clear();
        for (const SurfaceTermTick& tick : SurfaceTermTicks(days, names, start_p, stop_p)) {
            majors_p.push_back(tick.days);
            labels << tick.name;
        }
    }

private:
    std::vector<double> days;
    QStringList names;
    QStringList labels;
};

void FitSurfaceBox(Qwt3D::SurfacePlot* plot)
{
    const Qwt3D::ParallelEpiped hull = plot->hull();
    const Qwt3D::Triple span = hull.maxVertex - hull.minVertex;
    const double radius = span.length() / 2;
    const auto scaleTo = [radius](double length, double share) {
        return length > 0 && radius > 0 ? share * radius / length : 1.0;
    };
    const double x = scaleTo(span.x, 1.4);
    const double y = scaleTo(span.y, 1.4);
    plot->setScale(x, y, scaleTo(span.z, 1.1));
    // Tics are drawn across the axis in the other axis' units: kept at 1 % of
    // the view whatever the scale of the axis they point along.
    const double tic = radius / 50;
    if (tic <= 0)
        return;
    for (Qwt3D::AXIS axis : {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4})
        plot->coordinates()->axes[axis].setTicLength(tic / y, 0.6 * tic / y);
    for (Qwt3D::AXIS axis : {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4, Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4})
        plot->coordinates()->axes[axis].setTicLength(tic / x, 0.6 * tic / x);
}
}

ExportTableWidget* CreateVolSurfaceGrid()
{
    auto* grid = new ExportTableWidget;
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("期限K"), -1, 80}, columns);
    for (const char* level : {"90%", "95%", "100%", "105%", "110%"})
        AppendHeaderColumn({QString::fromLatin1(level), -1, 60}, columns);
    SetTableHeader(grid, columns);
    int row = 0;
    for (const char* tenor : {"1D", "1M", "3M", "6M", "1Y"}) {
        InsertTableRow(grid, row, Qt::AlignRight);
        grid->item(row++, 0)->setText(QString::fromLatin1(tenor));
    }
    return grid;
}

void FillVolSurfaceGrid(QTableWidget* grid, const std::vector<QStringList>& points, bool notify)
{
    if (points.empty()) {
        if (notify)
            Dialogs::Information(nullptr, QStringLiteral("通知"), QString::fromUtf8(kNoSurfaceData));
        grid->clear();
        grid->setRowCount(0);
        grid->setColumnCount(0);
        return;
    }
    std::set<double> levels;
    std::set<int> terms;
    for (const QStringList& p : points) {
        levels.insert(p.value(5).toDouble());
        terms.insert(TenorToDays(p.value(4)));
    }
    const std::vector<double> levelList(levels.begin(), levels.end());
    const std::vector<int> termList(terms.begin(), terms.end());

    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(static_cast<int>(levelList.size()) + 1);
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("期限"), -1, 50}, columns);
    for (double level : levelList)
        AppendHeaderColumn({QString::number(level, 'g', 6) + QLatin1Char('%'), -1, 60}, columns);
    SetTableHeader(grid, columns);
    for (size_t r = 0; r < termList.size(); ++r) {
        InsertTableRow(grid, static_cast<int>(r), Qt::AlignRight);
        grid->item(static_cast<int>(r), 0)->setText(DaysToTenor(termList[r]));
    }
    LOG_INFO("Get %d vol with r = %d c = %d.\n", static_cast<int>(points.size()), static_cast<int>(termList.size()),
             static_cast<int>(levelList.size()) + 1);
    for (const QStringList& p : points) {
        const int row = static_cast<int>(
            std::lower_bound(termList.begin(), termList.end(), TenorToDays(p.value(4))) - termList.begin());
        const int column = 1 + static_cast<int>(std::lower_bound(levelList.begin(), levelList.end(),
                                                                 p.value(5).toDouble()) -
                                                levelList.begin());
        grid->item(row, column)->setText(QString::number(p.value(6).toDouble(), 'f', 3));
    }
}

void LoadVolSurfaceGrid(QTableWidget* grid, const QString& where, bool notify)
{
    std::vector<QStringList> rows;
    SelectSurfaceRows(rows, QStringLiteral("volatility_surface"), where);
    FillVolSurfaceGrid(grid, rows, notify);
}

std::vector<SurfaceTermTick> SurfaceTermTicks(const std::vector<double>& termDays, const QStringList& termNames,
                                              double start, double stop)
{
    const bool named = static_cast<size_t>(termNames.size()) == termDays.size();
    // The axis' ends are the first and last term as the plot stores them.
    const double slack = 1e-9 * std::max(1.0, std::abs(stop - start));
    std::vector<SurfaceTermTick> ticks;
    for (size_t i = 0; i < termDays.size(); ++i) {
        const double days = termDays[i];
        if (days < start - slack || days > stop + slack)
            continue;
        ticks.push_back({days, named ? termNames[static_cast<int>(i)]
                                     : DaysToTenor(static_cast<int>(std::lround(days)))});
    }
    return ticks;
}

void DrawVolSurface(const std::vector<std::vector<double>>& values, int rows, int columns, const QString& title,
                    Qwt3D::SurfacePlot* plot, const std::vector<double>& termDays, const std::vector<double>& levels,
                    const QStringList& termNames)
{
    std::vector<double*> data(static_cast<size_t>(rows));
    std::vector<std::vector<double>> copy = values;
    for (int r = 0; r < rows; ++r) {
        copy[r].resize(static_cast<size_t>(columns), 0.0);
        data[r] = copy[r].data();
    }
    plot->setTitle(title);
    plot->setWindowTitle(title);
    // Terms and levels as the grid names them: the axes read days and percent,
    // not row and column numbers.
    const bool inUnits = static_cast<int>(termDays.size()) == rows && static_cast<int>(levels.size()) == columns &&
                         termDays.back() > termDays.front() && levels.back() > levels.front();
    if (inUnits) {
        std::vector<std::vector<Qwt3D::Triple>> points(static_cast<size_t>(rows));
        std::vector<Qwt3D::Triple*> pointRows(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                points[r].emplace_back(termDays[r], levels[c], copy[r][c]);
            pointRows[r] = points[r].data();
        }
        plot->loadFromData(pointRows.data(), static_cast<unsigned>(rows), static_cast<unsigned>(columns));
    } else {
        plot->loadFromData(data.data(), static_cast<unsigned>(rows), static_cast<unsigned>(columns), 0, rows, 0,
                           columns);
    }
    plot->setRotation(30, 0, 15);
    FitSurfaceBox(plot);
    plot->setShift(0, 0, 0);
    plot->setZoom(0.5);
    plot->updateData();
    // The box draws its numbers and label on the edge of each direction that
    // faces the viewer, which need not be the first: every edge gets the label.
    // (Arrays, not initializer lists: a list kept in a pair outlives its
    // elements.)
    struct Direction
    {
        Qwt3D::AXIS edges[4];
        QString label;
    };
    const Direction labels[] = {{{Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4}, QStringLiteral("期限")},
                                {{Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4}, QStringLiteral("行权价")},
                                {{Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4}, QStringLiteral("波动率")}};
    for (const Direction& direction : labels)
        for (Qwt3D::AXIS axis : direction.edges)
            plot->coordinates()->axes[axis].setLabelString(direction.label);
    // Each edge of the term direction gets a scale of its own (the axis owns it).
    for (Qwt3D::AXIS axis : {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4}) {
        if (inUnits)
            plot->coordinates()->axes[axis].setScale(new TermScale(termDays, termNames));
        else
            plot->coordinates()->axes[axis].setScale(Qwt3D::LINEARSCALE);
    }
    KeepValueNumbersOffTheFloor(plot);
    // The term and strike axes start at the same front corner, where both
    // hang their first number ("1M", "80") below the corner: the strike
    // numbers stand a line further out, clear of the terms'.
    plot->coordinates()->adjustNumbers(6);
    const int line = QFontMetrics(plot->coordinates()->axes[Qwt3D::Y1].numberFont()).height();
    for (Qwt3D::AXIS axis : {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4})
        plot->coordinates()->axes[axis].adjustNumbers(6 + line);
    // The titles stand clear of the numbers; the drawing sits a little high in
    // its frame (the title above has room to spare), so that the term axis'
    // title below stays inside a short plot.
    plot->coordinates()->adjustLabels(16);
    plot->setViewportShift(0, 0.06);
    plot->updateGL();
}

void DrawVolSurfaceFromGrid(QTableWidget* grid, Qwt3D::SurfacePlot* plot, bool complain)
{
    const int rows = grid->rowCount();
    const int columns = grid->columnCount() - 1;
    if (rows < 2 || columns < 2) {
        if (complain)
            Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("数据不足，无法绘制波动率曲面。"));
        return;
    }
    std::vector<std::vector<double>> values(static_cast<size_t>(rows), std::vector<double>(columns, 0.0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = grid->item(r, c + 1);
            values[r][c] = item ? item->text().toDouble() : 0.0;
        }
    // The terms of column 0 ("1M") in days, the levels of the headers ("90%").
    std::vector<double> termDays, levels;
    QStringList termNames;
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* item = grid->item(r, 0);
        termDays.push_back(item ? TenorToDays(item->text()) : 0);
        termNames << (item ? item->text().trimmed() : QString());
    }
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* header = grid->horizontalHeaderItem(c + 1);
        levels.push_back(header ? QString(header->text()).remove(QLatin1Char('%')).toDouble() : 0);
    }
    if (plot)
        DrawVolSurface(values, rows, columns, QStringLiteral("波动率曲面"), plot, termDays, levels, termNames);
}

Qwt3D::SurfacePlot* CreateVolSurfacePlot(QWidget* parent)
{
    auto* plot = new Qwt3D::SurfacePlot(parent);
    plot->setBackgroundColor(Qwt3D::RGBA(1, 1, 1, 1));
    return plot;
}
