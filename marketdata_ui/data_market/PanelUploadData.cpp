/*
 * Previews valuation parameters read from a folder and uploads them under a source name typed by
 * the user. Loading fills `data`, and the three preview tables show one row per set; a click on a
 * row finds the set in `data` by its code and draws its points. Uploading works from `data` too,
 * whatever the views show at that moment. The refresh button instead fills the same grid and
 * charts from stored rows, so these views hold whichever of the two was asked for last.
 */
#include "marketdata_ui/data_market/PanelUploadData.h"

#include "app/DataDirs.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "marketdata_ui/curves/CurveViews.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "marketdata_ui/data_market/DataMarketQueries.h"
#include "marketdata_ui/data_market/SourceCopy.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The form of dates in the where clauses and in the upload's correction date, such as 20240131;
// the editors display them with dashes.
const QString kDateFormat = QStringLiteral("yyyyMMdd");

// FillPreview writes these columns by number, and the click slots take the code from column 0, so
// a new column belongs at the end or needs changes there too. The strike count is last because two
// of the three tables leave it out.
QTableWidget* BuildUploadPreviewTable(bool withStrikes)
{
    auto* table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("标的代码"), -1, 80}, columns);
    AppendHeaderColumn({QStringLiteral("标的名称"), -1, 60}, columns);
    AppendHeaderColumn({QStringLiteral("记录数"), -1, 45}, columns);
    AppendHeaderColumn({QStringLiteral("日期"), -1, 70}, columns);
    AppendHeaderColumn({QStringLiteral("期限数"), -1, 50}, columns);
    if (withStrikes)
        AppendHeaderColumn({QStringLiteral("行权价数"), -1, 55}, columns);
    SetTableHeader(table, columns);
    // Every column in sight beside the wide surface plot.
    int width = 40;
    // With the widths given above this comes to 400 pixels with the strike column (360 plus 40)
    // and 345 without it.
    for (const HeaderColumn& c : columns)
        width += c.Width;
    table->setMinimumWidth(width);
    return table;
}

// One row per set, each inserted at the top: codes end up in descending order.
template <class Sets>
void FillPreview(QTableWidget* table, const Sets& sets, bool withNames, bool withStrikes)
{
    // Rows of an earlier load are removed first, so loading again does not list a set twice.
    table->clearContents();
    table->setRowCount(0);
    for (const auto& entry : sets) {
        const auto& set = entry.second;
        // The cells below are set through item(0, n), which relies on this call having made the
        // items of the new row.
        InsertTableRow(table, 0, Qt::AlignRight);
        table->item(0, 0)->setText(set.code);
        if (withNames)
            table->item(0, 1)->setText(SecurityNameOf(set.code));
        table->item(0, 2)->setText(QString::number(set.count()));
        // No date gives an empty cell, one date is shown itself, and more are shown as a count:
        // three dates read "3个日期".
        table->item(0, 3)->setText(set.dates.size() < 2 ? (set.dates.empty() ? QString() : *set.dates.begin())
                                                         : QStringLiteral("%1个日期").arg(set.dates.size()));
        table->item(0, 4)->setText(QString::number(set.durations.size()));
        if (withStrikes)
            table->item(0, 5)->setText(QString::number(set.strikes.size()));
    }
}

// Gives a new curve table one row before there is data, and returns the same table so that the
// call can wrap its creation.
TableWidget_Popmenu* WithDashRow(TableWidget_Popmenu* table)
{
    InsertTableRow(table, 0, Qt::AlignRight);
    table->setMinimumHeight(200);
    return table;
}

} // namespace

PanelUploadData::PanelUploadData() : QWidget(nullptr)
{
    setupUi();
}

PanelUploadData::~PanelUploadData() = default;

void PanelUploadData::setupUi()
{
    setWindowTitle(QStringLiteral("估值参数上传"));
    // Room for the preview, the grid and the wide surface plot side by side.
    resize(1760, 960);
    auto* layout = new QVBoxLayout(this);

    folderEdit = new QLineEdit(GetRootDir());
    sourceEdit = new QLineEdit(QStringLiteral("自营估值"));
    // The date beside this box counts at upload, and just while the box is ticked.
    correctDateBox = new QCheckBox(QStringLiteral("更正日期"));
    correctDateEdit = new QDateEdit(GetTodayDate());
    correctDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    codeEdit = new QLineEdit(QStringLiteral("000905.SH"));
    refreshDateEdit = new QDateEdit(GetTodayDate());
    refreshDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    refreshDateEdit->setCalendarPopup(true);
    auto* load = new QPushButton(QStringLiteral("从目录预览"));
    auto* upload = new QPushButton(QStringLiteral("上传"));
    auto* refresh = new QPushButton(QStringLiteral("刷新"));
    connect(load, &QPushButton::clicked, this, &PanelUploadData::on_pushButton_load_clicked);
    connect(upload, &QPushButton::clicked, this, &PanelUploadData::on_pushButton_upload_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelUploadData::on_pushButton_refresh_vol_clicked);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("目录：")));
    bar->addWidget(folderEdit);
    bar->addWidget(load);
    bar->addWidget(new QLabel(QStringLiteral("我是谁：")));
    bar->addWidget(sourceEdit);
    bar->addWidget(upload);
    bar->addWidget(correctDateBox);
    bar->addWidget(correctDateEdit);
    bar->addStretch();
    bar->addWidget(codeEdit);
    bar->addWidget(refreshDateEdit);
    bar->addWidget(refresh);
    layout->addLayout(bar);

    tableWidget_vol = BuildUploadPreviewTable(true);
    tableWidget_q = BuildUploadPreviewTable(false);
    tableWidget_r = BuildUploadPreviewTable(false);
    // A single click is enough here, and the slots use the row and ignore the column.
    connect(tableWidget_vol, &QTableWidget::cellClicked, this, &PanelUploadData::on_tableWidget_vol_cellClicked);
    connect(tableWidget_q, &QTableWidget::cellClicked, this, &PanelUploadData::on_tableWidget_q_cellClicked);
    connect(tableWidget_r, &QTableWidget::cellClicked, this, &PanelUploadData::on_tableWidget_r_cellClicked);
    grid = CreateVolSurfaceGrid();
    grid->setMinimumHeight(200);
    plot = CreateVolSurfacePlot();
    // The widest claim in the window: together with the preview's 400 pixels it takes up much of
    // the width set above.
    plot->setMinimumWidth(900);
    dividendPoints = WithDashRow(CreateDividendCurveTable());
    ratePoints = WithDashRow(CreateRateCurveTable());
    dividendChart = CreateCurveChart("分红曲线");
    rateChart = CreateCurveChart("无风险利率曲线");

    layout->addWidget(new QLabel(QStringLiteral("波动率曲面")));
    auto* volRow = new QHBoxLayout;
    volRow->addWidget(tableWidget_vol, 2);
    volRow->addWidget(grid, 2);
    volRow->addWidget(plot, 3);
    layout->addLayout(volRow);
    // The two curve rows share one layout. The surface row is built separately above, as its
    // stretches differ.
    const struct
    {
        const char* title;
        QTableWidget* preview;
        QWidget* points;
        QWidget* chart;
    } rows[] = {{"股票指数分红预测", tableWidget_q, dividendPoints, dividendChart},
                {"无风险利率", tableWidget_r, ratePoints, rateChart}};
    for (const auto& r : rows) {
        layout->addWidget(new QLabel(QString::fromUtf8(r.title)));
        auto* row = new QHBoxLayout;
        row->addWidget(r.preview, 2);
        row->addWidget(r.points, 1);
        row->addWidget(r.chart, 3);
        layout->addLayout(row);
    }
}

// Reads the three kinds from the folder one after another, reports a failure by a negative result,
// and goes on to the next kind.
void PanelUploadData::on_pushButton_load_clicked()
{
    const QString folder = folderEdit->text();
    // Each kind on its own: a missing file leaves the others loading.
    if (data.LoadVol(folder) < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载波动率失败，请检查文件格式"));
    // Filled after a failure as well, so the table follows whatever `data` now holds for this
    // kind.
    FillPreview(tableWidget_vol, data.vol, true, true);
    if (data.LoadDividend(folder) < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载分红率失败，请检查文件格式"));
    FillPreview(tableWidget_q, data.dividend, true, false);
    if (data.LoadRate(folder) < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载利率失败，请检查文件格式"));
    // Rate sets are shown without a name, so their codes are not looked up as securities.
    FillPreview(tableWidget_r, data.rate, false, false);
}

// The text in column 0 is the key for finding the set in `data`. A cell without an item gives an
// empty string, which the callers look up like any other code.
QString PanelUploadData::ClickedCode(QTableWidget* table, int row) const
{
    const QTableWidgetItem* item = table->item(row, 0);
    return item ? item->text() : QString();
}

void PanelUploadData::on_tableWidget_vol_cellClicked(int row, int)
{
    const std::vector<QStringList> rows = data.VolRows(ClickedCode(tableWidget_vol, row));
    // Without rows the slot stops here, and the grid and the plot keep what they showed before.
    if (rows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无效的利率名称"));
        return;
    }
    FillVolSurfaceGrid(grid, rows, true);
    // Drawn from the grid's cells, so it has to follow the filling of the grid.
    DrawVolSurfaceFromGrid(grid, plot, true);
}

void PanelUploadData::on_tableWidget_q_cellClicked(int row, int)
{
    // The dividend and rate slots share CurveRows; the collection passed in decides which kind is
    // searched.
    const std::vector<QStringList> rows = data.CurveRows(data.dividend, ClickedCode(tableWidget_q, row));
    if (rows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无效的利率名称"));
        return;
    }
    FillDividendCurve(dividendPoints, dividendChart, rows);
}

void PanelUploadData::on_tableWidget_r_cellClicked(int row, int)
{
    const std::vector<QStringList> rows = data.CurveRows(data.rate, ClickedCode(tableWidget_r, row));
    if (rows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无效的利率名称"));
        return;
    }
    FillRateCurve(ratePoints, rateChart, rows);
}

void PanelUploadData::on_pushButton_upload_clicked()
{
    const QString source = sourceEdit->text();
    // The maker's own source is filled only from the server.
    if (source.trimmed() == OwnValuationSource()) {
        // Returns before Upload is called, so nothing is stored under that source from here.
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("不能修改来源为'Brennic估值'的数据!"));
        return;
    }
    // An empty string stands for no correction; with the box ticked, the chosen day goes along,
    // such as 20240131.
    const QString date = correctDateBox->isChecked() ? correctDateEdit->date().toString(kDateFormat) : QString();
    // Surface points are saved through this callback, which hands the panel to the check of the
    // point. The dividend and rate sets get no callback here.
    const UploadResult result =
        data.Upload(source, date, [this](const VolSurfacePoint& point) { return point.CheckAndSave(this, 0); });
    // Failed and unknown entries of the three kinds are added up, so a single one among hundreds
    // turns the message into an error box. The text is the same in both boxes and comes from the
    // result.
    const bool failed = result.vol.failed + result.dividend.failed + result.rate.failed +
                            result.vol.unknown + result.dividend.unknown + result.rate.unknown >
                        0;
    if (failed)
        Dialogs::Critical(this, QStringLiteral("上传结果"), DescribeUpload(result));
    else
        Dialogs::Information(this, QStringLiteral("上传结果"), DescribeUpload(result));
}

// Shows what is stored for one code and day. `data` and the preview tables are left alone, so a
// click on a preview row brings the loaded set back.
void PanelUploadData::on_pushButton_refresh_vol_clicked()
{
    const QString date = refreshDateEdit->date().toString(kDateFormat);
    // The condition names the code and the date but no source. The surface and the dividend curve
    // share it.
    const QString where =
        BuildWhereClause({codeEdit->text(), date}, {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date")});
    LoadVolSurfaceGrid(grid, where, true);
    DrawVolSurfaceFromGrid(grid, plot, true);
    ShowDividendCurve(dividendPoints, dividendChart, where);
    // Rates are not kept by underlying code, so they are asked for by date alone, and the code
    // typed above has no effect on them.
    ShowRateCurve(ratePoints, rateChart, BuildWhereClause({date}, {QStringLiteral("Date")}));
}
