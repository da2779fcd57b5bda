/*
 * Shows the volatility surfaces, dividend curves and risk-free curves stored locally for one data
 * source, in three sections that work alike. A search builds one SQL query from the section's
 * code, its date span and the source, fills the section's date list, then opens the first row as
 * if it had been double-clicked. Opening a row turns its date and code back into a where clause,
 * by which the curve and surface helpers fill the points and the picture. The constructor runs
 * these same slots once, so making the widgets, presetting the inputs and searching must stay in
 * that order.
 */
#include "marketdata_ui/data_market/PanelProducer.h"

#include "app/SqlHelpers.h"
#include "app/records/CurvePoints.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "marketdata_ui/curves/CurveViews.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "marketdata_ui/data_market/DataMarketQueries.h"
#include "marketdata_ui/data_market/DialogCopySource.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The form dates take in the SQL conditions and in the rows read back, such as 20240131. The date
// editors display another form, so their values go through this format before they reach a query.
const QString kDateFormat = QStringLiteral("yyyyMMdd");
// The least height of a section's tables and views: a grid of three terms
// under its header.
const int kLeastViewHeight = 120;

// Today is just the starting value: the Preset methods replace it when the source has stored data
// of that kind.
QDateEdit* MakeDateEdit()
{
    auto* edit = new QDateEdit(GetTodayDate());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Column 0 is the date and column 1 the code or class. The double-click slots read both back by
// position, so this order must match the select in Search and the filling below.
QTableWidget* BuildSearchTable(bool withName, const QString& keyTitle)
{
    auto* table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("日期"), -1, 80}, columns);
    AppendHeaderColumn({keyTitle, -1, 80}, columns);
    if (withName)
        AppendHeaderColumn({QStringLiteral("证券名称"), -1, 160}, columns);
    SetTableHeader(table, columns);
    // The date list is the section's narrow left table: it keeps room for
    // its columns, the points and the chart beside it take the rest.
    KeepTableWideForColumns(table);
    return table;
}

// Date and code (class) per row, with the security name when the table has
// a third column.
void FillSearchTable(QTableWidget* table, const QString& sql)
{
    std::vector<QStringList> rows;
    QueryAllRowsAsText(rows, sql);
    // The old rows go before the new ones are added; otherwise a second search would append to the
    // first.
    table->clearContents();
    table->setRowCount(0);
    for (const QStringList& values : rows) {
        QStringList fields;
        // Empty values are left out, and a result row with nothing else in it adds no line to the
        // list.
        for (const QString& v : values)
            if (!v.isEmpty())
                fields << v;
        if (fields.isEmpty())
            continue;
        const int row = table->rowCount();
        // The cells are written through item() right away, which relies on this call having made
        // an item for each column.
        InsertTableRow(table, row, Qt::AlignLeft);
        table->item(row, 0)->setText(fields.value(0));
        // value() gives an empty string past the end, so a row with a single field still fills
        // both cells without an index error.
        table->item(row, 1)->setText(fields.value(1));
        if (table->columnCount() > 2)
            table->item(row, 2)->setText(SecurityNameOf(fields.value(1)));
    }
    // The new texts can change the column widths, so the width of the table is settled again after
    // them, in this order.
    WidenColumnsToFit(table);
    KeepTableWideForColumns(table);
}

// Puts the single point (0, 0) in place of the samples, so a search without hits does not leave
// the previous curve on the chart.
void ResetChart(PlotCurve* chart)
{
    const double zero = 0;
    chart->SetCurveSamples(0, &zero, &zero, 1);
    chart->replot();
}

// A cell without an item reads as an empty string instead of a null pointer.
QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

PanelProducer::PanelProducer(const QString& sourceName) : QWidget(nullptr), source(sourceName)
{
    // Makes the editors, tables and charts that the calls below dereference.
    setupUi();
    // Each section starts on its newest stored date, then lists and shows it;
    // no box while the tab is being built.
    PresetVolFromLatest();
    PresetDividendFromLatest();
    PresetRateFromLatest();
    // The searches read the codes and dates the presets have just put into the editors, so they
    // have to come after them.
    on_pushButton_search_vol_clicked();
    on_pushButton_search_dividend_clicked();
    on_pushButton_search_risk_clicked();
    // The volatility slot hands this flag to the grid and plot helpers. It turns true after the
    // first searches, so later clicks pass true.
    ready = true;
}

PanelProducer::~PanelProducer() = default;

// Makes the six views first, then builds the three sections in one loop from a table of what
// differs between them, so a layout change reaches all three.
void PanelProducer::setupUi()
{
    setWindowTitle(QStringLiteral("定价环境：") + source);
    resize(1024, 768);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("本地来源：%1").arg(source)));

    grid = CreateVolSurfaceGrid();
    plot = CreateVolSurfacePlot();
    dividendPoints = CreateDividendCurveTable();
    ratePoints = CreateRateCurveTable();
    dividendChart = CreateCurveChart("分红曲线");
    rateChart = CreateCurveChart("无风险利率曲线");
    // The three sections share the height evenly (below): no view may claim
    // more as its least, or the surface was squeezed to a strip beside two
    // tall curve charts and the window ran off a desk screen.
    QWidget* const views[] = {grid, plot, dividendPoints, ratePoints, dividendChart, rateChart};
    for (QWidget* view : views)
        view->setMinimumHeight(kLeastViewHeight);

    // The member pointers let the one loop connect each section's buttons and list to its own
    // slots.
    struct Group
    {
        const char* title;
        Section* section;
        const char* codeLabel;
        const char* codeText;
        QWidget* points;
        QWidget* view;
        void (PanelProducer::*search)();
        void (PanelProducer::*saveAs)();
        void (PanelProducer::*doubleClick)(int, int);
    };
    const Group groups[] = {
        {"波动率曲面", &vol, "证券代码", "000905.SH", grid, plot, &PanelProducer::on_pushButton_search_vol_clicked,
         &PanelProducer::on_pushButton_save_as_vol_clicked, &PanelProducer::on_tableWidget_vol_cellDoubleClicked},
        {"分红率", &dividend, "证券代码", "000905.SH", dividendPoints, dividendChart,
         &PanelProducer::on_pushButton_search_dividend_clicked, &PanelProducer::on_pushButton_save_as_q_clicked,
         &PanelProducer::on_tableWidget_dividend_cellDoubleClicked},
        {"无风险利率", &risk, "类别", "GC", ratePoints, rateChart, &PanelProducer::on_pushButton_search_risk_clicked,
         &PanelProducer::on_pushButton_save_as_r_clicked, &PanelProducer::on_tableWidget_risk_cellDoubleClicked},
    };
    for (const Group& g : groups) {
        // The table entry is const but points to the member, so the editors and lists made here
        // land in vol, dividend and risk.
        Section& s = *g.section;
        // This default stays when the source has no stored row to preset from. For the risk
        // section it is also the class of the first search, as its preset sets just the dates.
        s.code = new QLineEdit(QString::fromUtf8(g.codeText));
        s.start = MakeDateEdit();
        s.end = MakeDateEdit();
        // The risk section lists classes, not securities, so it gets no name column.
        s.results = BuildSearchTable(g.section != &risk, QString::fromUtf8(g.codeLabel));
        auto* search = new QPushButton(QStringLiteral("查询"));
        auto* saveAs = new QPushButton(QStringLiteral("另存为"));
        connect(search, &QPushButton::clicked, this, g.search);
        connect(saveAs, &QPushButton::clicked, this, g.saveAs);
        connect(s.results, &QTableWidget::cellDoubleClicked, this, g.doubleClick);

        auto* box = new QGroupBox(QString::fromUtf8(g.title));
        auto* boxLayout = new QVBoxLayout(box);
        auto* bar = new QHBoxLayout;
        bar->addStretch();
        bar->addWidget(new QLabel(QString::fromUtf8(g.codeLabel)));
        bar->addWidget(s.code);
        bar->addWidget(new QLabel(QStringLiteral("区段开始")));
        bar->addWidget(s.start);
        bar->addWidget(new QLabel(QStringLiteral("区段结束")));
        bar->addWidget(s.end);
        bar->addWidget(search);
        bar->addWidget(saveAs);
        boxLayout->addLayout(bar);
        auto* row = new QHBoxLayout;
        // The stretches 1, 1 and 2 give the picture about half of the row, as far as the minimum
        // widths allow.
        row->addWidget(s.results, 1);
        row->addWidget(g.points, 1);
        row->addWidget(g.view, 2);
        boxLayout->addLayout(row);
        // The same stretch for the three boxes is what shares the height evenly.
        layout->addWidget(box, 1);
    }
}

// Takes the newest surface row of the source and copies its code and date into the editors, with
// both ends of the span on that one day. With nothing stored, the editors keep today and the
// default code.
void PanelProducer::PresetVolFromLatest()
{
    std::vector<QStringList> rows;
    const QString where = BuildWhereClause({source}, {QStringLiteral("Source")});
    if (SelectSurfaceRows(rows, QStringLiteral("volatility_surface"), where + QStringLiteral(" order by Date desc limit 1")) <
        1)
        return;
    // Surface rows carry the date at index 1, the dividend and rate rows below at index 2. Mixing
    // them up would give an invalid date.
    const QDate date = QDate::fromString(rows[0].value(1), kDateFormat);
    vol.start->setDate(date);
    vol.end->setDate(date);
    vol.code->setText(rows[0].value(0));
}

// Works as for the surfaces, but through the rate query, whose rows also have the code at index 0.
void PanelProducer::PresetDividendFromLatest()
{
    std::vector<QStringList> rows;
    const QString where = BuildWhereClause({source}, {QStringLiteral("Source")});
    if (SelectRateRows(rows, QStringLiteral("dividend_rate"), where + QStringLiteral(" order by Date desc limit 1")) < 1)
        return;
    const QDate date = QDate::fromString(rows[0].value(2), kDateFormat);
    dividend.start->setDate(date);
    dividend.end->setDate(date);
    dividend.code->setText(rows[0].value(0));
}

// Sets the dates alone. The query filters by source and not by class, so the date found is the
// newest of any class, while the class editor keeps its text.
void PanelProducer::PresetRateFromLatest()
{
    std::vector<QStringList> rows;
    const QString where = BuildWhereClause({source}, {QStringLiteral("Source")});
    if (SelectRateRows(rows, QStringLiteral("risk_free_rate"), where + QStringLiteral(" order by Date desc limit 1")) <
        1)
        return;
    const QDate date = QDate::fromString(rows[0].value(2), kDateFormat);
    risk.start->setDate(date);
    risk.end->setDate(date);
}

// Lists the dates stored for the section's code, source and span, newest first. The key column
// does double duty: it filters by the code and picks the form of the query.
void PanelProducer::Search(Section& s, const QString& table, const QString& keyColumn)
{
    const QString code = s.code->text().trimmed();
    // Values and column names are paired by position, so both lists must keep the same order.
    QString where = BuildWhereClause({code, source}, {keyColumn, QStringLiteral("Source")});
    where = AppendWhereCondition(where, SqlDateRangeCondition(s.start->date().toString(kDateFormat),
                                                              s.end->date().toString(kDateFormat),
                                                              QStringLiteral("Date")));
    // Grouping folds the stored points of a day into one line: 20 points of 000905.SH on 20240131
    // show up once. The class query groups by date alone, the other one by date and code.
    const QString sql = keyColumn == QLatin1String("ClassAbbr")
                            ? QLatin1String("select Date, ClassAbbr from ") + table + QLatin1Char(' ') + where +
                                  QLatin1String(" group by Date order by Date desc")
                            : QLatin1String("select Date, UndrlygSecuCode from ") + table + QLatin1Char(' ') + where +
                                  QLatin1String(" group by Date, UndrlygSecuCode order by Date desc");
    FillSearchTable(s.results, sql);
}

void PanelProducer::on_pushButton_search_vol_clicked()
{
    // The 3-D plot keeps its last surface until another one is drawn.
    grid->clearContents();
    // Emptied before the search, so that without hits no points of the previous surface remain in
    // the grid.
    grid->setRowCount(0);
    Search(vol, QStringLiteral("volatility_surface"), QStringLiteral("UndrlygSecuCode"));
    // Row 0 is the newest date, because the query sorts in descending order.
    if (vol.results->rowCount() > 0)
        on_tableWidget_vol_cellDoubleClicked(0, 0);
}

void PanelProducer::on_pushButton_search_dividend_clicked()
{
    dividendPoints->clearContents();
    dividendPoints->setRowCount(0);
    // Unlike the 3-D plot, the chart is cleared along with its points, so both are blank when
    // nothing is found.
    ResetChart(dividendChart);
    Search(dividend, QStringLiteral("dividend_rate"), QStringLiteral("UndrlygSecuCode"));
    if (dividend.results->rowCount() > 0)
        on_tableWidget_dividend_cellDoubleClicked(0, 0);
}

void PanelProducer::on_pushButton_search_risk_clicked()
{
    ratePoints->clearContents();
    ratePoints->setRowCount(0);
    ResetChart(rateChart);
    Search(risk, QStringLiteral("risk_free_rate"), QStringLiteral("ClassAbbr"));
    if (risk.results->rowCount() > 0)
        on_tableWidget_risk_cellDoubleClicked(0, 0);
}

// Runs on a double-click and, with row 0, after a search. The texts in the list are the link back
// to the stored surface; no key is kept beside them.
void PanelProducer::on_tableWidget_vol_cellDoubleClicked(int row, int)
{
    // item() is null for a row outside the table, so this check also stops a row number that no
    // longer exists.
    if (row < 0 || !vol.results->item(row, 0) || !vol.results->item(row, 1))
        return;
    const QString where = BuildWhereClause({CellText(vol.results, row, 1), CellText(vol.results, row, 0), source},
                                           {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date"),
                                            QStringLiteral("Source")});
    LoadVolSurfaceGrid(grid, where, ready);
    // The plot is drawn from the cells of the grid, so the grid has to be loaded first.
    DrawVolSurfaceFromGrid(grid, plot, ready);
}

void PanelProducer::on_tableWidget_dividend_cellDoubleClicked(int row, int)
{
    if (row < 0 || !dividend.results->item(row, 0) || !dividend.results->item(row, 1))
        return;
    const QString where =
        BuildWhereClause({CellText(dividend.results, row, 1), CellText(dividend.results, row, 0), source},
                         {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date"), QStringLiteral("Source")});
    ShowDividendCurve(dividendPoints, dividendChart, where);
}

void PanelProducer::on_tableWidget_risk_cellDoubleClicked(int row, int)
{
    // Just the date cell is required here; a missing class cell is passed on as an empty string.
    if (row < 0 || !risk.results->item(row, 0))
        return;
    const QString where = BuildWhereClause({CellText(risk.results, row, 0), source, CellText(risk.results, row, 1)},
                                           {QStringLiteral("Date"), QStringLiteral("Source"),
                                            QStringLiteral("ClassAbbr")});
    ShowRateCurve(ratePoints, rateChart, where);
}

// Opens the copy dialog filled with this source and the section's code and span. The dialog lives
// on the stack until Exec returns; its result is not used here, and the lists are not searched
// again.
void PanelProducer::SaveAs(const Section& s, const QString& table)
{
    DialogCopySource dialog(table);
    dialog.currentSourceEdit->setText(source);
    dialog.codeEdit->setText(s.code->text().trimmed());
    dialog.startDateEdit->setDate(s.start->date());
    dialog.endDateEdit->setDate(s.end->date());
    Dialogs::Exec(&dialog);
}

void PanelProducer::on_pushButton_save_as_vol_clicked()
{
    SaveAs(vol, QStringLiteral("volatility_surface"));
}

// The q slots serve the dividend section and the r slots the risk-free one.
void PanelProducer::on_pushButton_save_as_q_clicked()
{
    SaveAs(dividend, QStringLiteral("dividend_rate"));
}

void PanelProducer::on_pushButton_save_as_r_clicked()
{
    SaveAs(risk, QStringLiteral("risk_free_rate"));
}
