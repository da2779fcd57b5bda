/*
 * Puts dividend and risk-free rate points into a two-column table and a line chart, and adds an
 * error box to the CSV readers. The Show functions select rows with the caller's where text, sort
 * them by tenor and pass them to the Fill functions, which rebuild the table and replace the
 * samples of the chart's curve 0. The tables and the chart created here fit that layout: tenor in
 * column 0, rate in column 1, one curve.
 */
#include "marketdata_ui/curves/CurveViews.h"

#include "app/records/CurvePoints.h"
#include "foundation/DialogSeam.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

#include <QTableWidget>

#include <algorithm>

namespace {

const char* const kNoDividendData = "区间内无数据\n请检查证券代码后缀或日期\n如需下载数据，请前往【数据集市】";
const char* const kNoRateData = "区间内无数据\n如需下载数据，请前往【数据集市】";

TableWidget_Popmenu* CreateCurveTable(const QString& rateTitle)
{
    auto* table = new TableWidget_Popmenu(TableWidget_Popmenu::ExportAction | TableWidget_Popmenu::ExportToAction |
                                              TableWidget_Popmenu::DeleteRowAction,
                                          nullptr);
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("期限"), -1, 50}, columns);
    AppendHeaderColumn({rateTitle, -1, 70}, columns);
    SetTableHeader(table, columns);
    return table;
}

void FillCurve(QTableWidget* table, PlotCurve* chart, const std::vector<QStringList>& points, const char* empty)
{
    // The old rows go before the empty check, so the table is already blank behind the information
    // box; the headers stay.
    table->clearContents();
    table->setRowCount(0);
    if (points.empty()) {
        Dialogs::Information(nullptr, QStringLiteral("通知"), QString::fromUtf8(empty));
        return;
    }
    std::vector<double> x, y;
    for (size_t i = 0; i < points.size(); ++i) {
        const int row = static_cast<int>(i);
        // The row has to be inserted first, since the setText calls below write into its existing
        // items.
        InsertTableRow(table, row, Qt::AlignRight);
        table->item(row, 0)->setText(points[i].value(3));
        table->item(row, 1)->setText(points[i].value(4));
        // The position is plotted, not the length of the tenor: 1M, 3M and 1Y stand at x = 0, 1
        // and 2, evenly spaced. The points must therefore arrive sorted.
        x.push_back(static_cast<double>(i));
        y.push_back(points[i].value(4).toDouble());  // 0 when no number
    }
    // The chart is optional; with null only the table is filled.
    if (chart) {
        chart->SetCurveSamples(0, x.data(), y.data(), static_cast<int>(x.size()));
        chart->replot();
    }
}

std::vector<QStringList> SortedPoints(const QString& table, const QString& where)
{
    std::vector<QStringList> rows;
    SelectRateRows(rows, table, where);
    // std::sort is not stable, so points of equal tenor, such as those of several dates, may come
    // out in any order among themselves.
    std::sort(rows.begin(), rows.end(), CompareCurvePointTenor);
    return rows;
}

} // namespace

int Dividend_CSV(const QString& path, std::vector<CurveCsvRecord>& out)
{
    const int dropped = ReadDividendCsv(path, out);
    // Only a negative result raises the box. Dropped lines are returned without a message, so
    // reporting them is left to the caller.
    if (dropped < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载分红率失败，请检查文件格式"));
    return dropped;
}

int Interest_CSV(const QString& path, std::vector<CurveCsvRecord>& out)
{
    const int dropped = ReadInterestCsv(path, out);
    if (dropped < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载利率失败，请检查文件格式"));
    return dropped;
}

int Volatility_CSV(const QString& path, std::vector<VolSurfaceCsvRecord>& out)
{
    const int dropped = ReadVolatilityCsv(path, out);
    if (dropped < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载波动率失败，请检查文件格式"));
    return dropped;
}

PlotCurve* CreateCurveChart(const char* title)
{
    auto* chart = new PlotCurve;
    const int index = chart->AddCurve(title, Qt::red, Qt::SolidLine);
    // The curve takes ownership of the symbol, so it is not deleted here.
    chart->Curves().at(static_cast<size_t>(index))
        ->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::red), QPen(Qt::red), QSize(5, 5)));
    return chart;
}

TableWidget_Popmenu* CreateDividendCurveTable()
{
    return CreateCurveTable(QStringLiteral("分红率"));
}

TableWidget_Popmenu* CreateRateCurveTable()
{
    return CreateCurveTable(QStringLiteral("利率"));
}

void FillDividendCurve(QTableWidget* table, PlotCurve* chart, const std::vector<QStringList>& points)
{
    FillCurve(table, chart, points, kNoDividendData);
}

void FillRateCurve(QTableWidget* table, PlotCurve* chart, const std::vector<QStringList>& points)
{
    FillCurve(table, chart, points, kNoRateData);
}

void ShowDividendCurve(QTableWidget* table, PlotCurve* chart, const QString& where)
{
    FillDividendCurve(table, chart, SortedPoints(QStringLiteral("dividend_rate"), where));
}

void ShowRateCurve(QTableWidget* table, PlotCurve* chart, const QString& where)
{
    FillRateCurve(table, chart, SortedPoints(QStringLiteral("risk_free_rate"), where));
}
