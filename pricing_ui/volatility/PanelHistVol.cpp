/*
 * Computes historical volatility through histvol and charts it in two panels. PanelHistVol
 * accumulates: each click computes one curve, adds it to the curve set, draws it and rebuilds the
 * table from the whole set, until a reset empties set, chart and table together.
 * PanelVolatilityCone keeps no data and clears its chart before each new cone. In both, a status
 * other than Ok is reported before anything on view is changed.
 */
#include "pricing_ui/volatility/PanelHistVol.h"

#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/DailyQuoteStore.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableExport.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qwt_plot_renderer.h>

namespace {

int DateInt(const QDateEdit* edit)
{
    return DateToInt(edit->date());
}

// The edit is returned without a parent; the panel whose layout it is added to becomes its parent
// and owner.
QDateEdit* PopupDate(const QDate& date)
{
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMinimumWidth(100);
    return edit;
}

QString ChartFilter()
{
    QStringList filters = {QStringLiteral("PDF Documents (*.pdf)"), QStringLiteral("SVG Documents (*.svg)"),
                           QStringLiteral("Postscript Documents (*.ps)")};
    // The image formats are asked for at run time, as they depend on the Qt plugins present. A
    // format "png" adds the entry "PNG Image (*.png)".
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        filters << QStringLiteral("%1 Image (*.%2)").arg(QString::fromLatin1(format).toUpper(),
                                                         QString::fromLatin1(format));
    // Qt's file dialogs expect two semicolons between filters.
    return filters.join(QStringLiteral(";;"));
}

QString DesktopOrHome()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Both tests are needed: the location can be empty, and QDir on an empty path means the
    // current directory, which would pass the exists test. A desktop path can also name a folder
    // that is not there.
    return !desktop.isEmpty() && QDir(desktop).exists() ? desktop : QDir::homePath();
}

} // namespace

PanelHistVol::PanelHistVol(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("历史波动率分析"));
    auto* layout = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    comboBox_method = new QComboBox;
    // The index of the entry goes to ComputeCurve as the method, so the order here must match the
    // numbering used there.
    comboBox_method->addItems({QStringLiteral("STD"), QStringLiteral("Parkinson"), QStringLiteral("Garman-Klass"),
                               QStringLiteral("Rogers-Satchell"), QStringLiteral("Garman-Klass&YANG-ZHANG"),
                               QStringLiteral("YANG-ZHANG")});
    comboBox_method->setMaximumWidth(100);
    // Read once so that both dates start from the same day. The default span is one year; a leap
    // day falls back to the last day of February the year before.
    const QDate today = GetTodayDate();
    dateEdit_start = PopupDate(today.addYears(-1));
    dateEdit_end = PopupDate(today);
    lineEdit_window = new QLineEdit(QStringLiteral("30"));
    lineEdit_code = new QLineEdit(QStringLiteral("510050"));
    lineEdit_code->setFixedWidth(70);
    pushButton_plot = new QPushButton(QStringLiteral("增加"));
    row1->addWidget(new QLabel(QStringLiteral("计算方法")));
    row1->addWidget(comboBox_method);
    row1->addWidget(new QLabel(QStringLiteral("开始日期")));
    row1->addWidget(dateEdit_start);
    row1->addWidget(new QLabel(QStringLiteral("结束日期")));
    row1->addWidget(dateEdit_end);
    row1->addStretch();
    layout->addLayout(row1);
    // In the volatility window the panel gets half the width: one row of all
    // the inputs would not fit there, so the window length, the code and "增加"
    // lead the second row.
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("区间长度")));
    row2->addWidget(lineEdit_window);
    row2->addWidget(new QLabel(QStringLiteral("证券代码")));
    row2->addWidget(lineEdit_code);
    row2->addWidget(pushButton_plot);
    pushButton_reset = new QPushButton(QStringLiteral("重置"));
    pushButton_export = new QPushButton(QStringLiteral("导出图形"));
    pushButton_export->setStyleSheet(QStringLiteral("font-size:14px;color:red"));
    pushButton_export->setFixedWidth(70);
    // Stays off until the first curve has been drawn.
    pushButton_export->setEnabled(false);
    pushButton_export_csv = new QPushButton(QStringLiteral("导出数据"));
    row2->addStretch();
    row2->addWidget(pushButton_reset);
    row2->addWidget(pushButton_export);
    row2->addWidget(pushButton_export_csv);
    layout->addLayout(row2);
    auto* tabs = new QTabWidget;
    plot = new TradingdayPlot;
    tableWidget = new QTableWidget;
    tabs->addTab(plot, QStringLiteral("图形"));
    tabs->addTab(tableWidget, QStringLiteral("数据"));
    layout->addWidget(tabs, 1);

    DailyQuoteStore::Instance()->LoadClassSeries();

    connect(pushButton_reset, &QPushButton::clicked, this, &PanelHistVol::on_pushButton_reset_clicked);
    connect(pushButton_export, &QPushButton::clicked, this, &PanelHistVol::on_pushButton_export_clicked);
    connect(pushButton_export_csv, &QPushButton::clicked, this, &PanelHistVol::on_pushButton_export_csv_clicked);
    connect(pushButton_plot, &QPushButton::clicked, this, &PanelHistVol::on_pushButton_plot_clicked);
}

PanelHistVol::~PanelHistVol() = default;

void PanelHistVol::on_pushButton_plot_clicked()
{
    const QString windowText = lineEdit_window->text();
    // toInt gives 0 for text that is not a whole number. The panel makes no check of its own and
    // leaves the verdict to the status of ComputeCurve.
    const int window = windowText.trimmed().toInt();
    const QString code = lineEdit_code->text();
    std::vector<double> x, y;
    const histvol::Status status = histvol::ComputeCurve(code, DateInt(dateEdit_start), DateInt(dateEdit_end), window,
                                                         comboBox_method->currentIndex(), x, y);
    // Returning here leaves the earlier curves, chart and table as they were.
    if (status != histvol::Status::Ok) {
        Dialogs::Critical(this, QStringLiteral("错误："), histvol::StatusMessage(status));
        return;
    }
    const QString name = histvol::CurveName(code, windowText, comboBox_method->currentText());
    curves.Add(name, x, y);
    // The colour is chosen before AddCurve runs, from the number of curves already there: with two
    // on the plot, the new one takes colour 2. The returned index ties the samples below to this
    // curve.
    const int index = plot->AddCurve(name.toStdString(),
                                     GetSeriesColor(static_cast<unsigned>(plot->Curves().size())), Qt::SolidLine);
    plot->SetCurveSamples(index, x.data(), y.data(), static_cast<int>(x.size()));
    plot->replot();
    // Must come after curves.Add, since the table is built from the set and not from x and y.
    RebuildTable();
    pushButton_export->setEnabled(true);
}

// Writes the whole table anew, one row per day number and one column per curve, because a new
// curve can extend the range of days at either end and so shift every row.
void PanelHistVol::RebuildTable()
{
    // clear removes the items and headers but keeps the row and column counts, so both are set
    // again below.
    tableWidget->clear();
    const int columns = 1 + static_cast<int>(curves.curves.size());
    // Both ends count: days 100 to 104 make 5 rows. A last day before the first gives 0 or less,
    // which the row count below turns into an empty table.
    const int rows = curves.last - curves.first + 1;
    tableWidget->setColumnCount(columns);
    tableWidget->setRowCount(rows > 0 ? rows : 0);
    tableWidget->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("日期")));
    tableWidget->setColumnWidth(0, 80);
    // Column 0 is the date, so column c belongs to curve c - 1 here and in the loop over the days.
    for (int c = 1; c < columns; ++c) {
        tableWidget->setHorizontalHeaderItem(c, new QTableWidgetItem(curves.curves[c - 1].label));
        tableWidget->setColumnWidth(c, 100);
    }
    const Calendar* calendar = GetCalendar();
    for (int i = 0; i < rows; ++i) {
        // Has to come first: the setText calls below need an item in each cell they write. A day
        // that a curve lacks keeps its dash.
        FillRowWithDashes(tableWidget, i, Qt::AlignCenter);
        const int day = curves.first + i;
        // The row's day number is turned into a calendar date for display. DayAt takes a 16-bit
        // number, so day numbers must not exceed 32767. Without a calendar the cell shows 0.
        tableWidget->item(i, 0)->setText(
            QString::number(calendar ? calendar->DayAt(static_cast<int16_t>(day)) : 0));
        for (int c = 1; c < columns; ++c) {
            const auto& values = curves.curves[c - 1].values;
            // Curves may cover different days, so a missing day is an ordinary case here and not
            // an error.
            const auto it = values.find(day);
            if (it != values.end())
                tableWidget->item(i, c)->setText(QString::number(it->second, 'f', 4));
        }
    }
    // A curve's name ("000905.SH_30_STD_0") is wider than its column.
    WidenColumnsToFit(tableWidget);
}

// The set has to be emptied along with the chart and table: a curve left in it would come back
// into the table at the next RebuildTable.
void PanelHistVol::on_pushButton_reset_clicked()
{
    plot->ClearCurves();
    plot->replot();
    tableWidget->clear();
    tableWidget->setRowCount(0);
    tableWidget->setColumnCount(0);
    curves.Clear();
}

void PanelHistVol::on_pushButton_export_clicked()
{
    const QString suggested = QStringLiteral("历史波动率") + GetTodayDate().toString(QStringLiteral("yyyyMMdd"));
    const QString path = Dialogs::GetSaveFileName(this, tr("Export File Name"), suggested, ChartFilter());
    if (path.isEmpty())
        return;
    QwtPlotRenderer renderer;
    // Qwt takes the output format from the suffix of the path. The size is in millimetres and the
    // last number is dots per inch, so an image comes out at about 1004 by 669 pixels.
    renderer.renderDocument(plot, path, QSizeF(300, 200), 85);
}

void PanelHistVol::on_pushButton_export_csv_clicked()
{
    // filePath joins folder and name, so the dialog opens on the desktop or, failing that, in the
    // home directory.
    const QString suggested = QDir(DesktopOrHome())
                                  .filePath(QStringLiteral("history_vol_data")
                                            + GetTodayDate().toString(QStringLiteral("yyyyMMdd")));
    const QString path = Dialogs::GetSaveFileName(this, tr("波动率存为:"), suggested, tr("csv files (*.csv)"));
    if (path.isEmpty())
        return;  // cancelled: nothing written
    // The table is the source of the export, and its cells hold text: values rounded to four
    // decimals, and dashes where a curve has no value.
    ExportTableToFile(tableWidget, path);
}

// Created without a parent; whoever places the panel in a window or layout settles its ownership.
PanelVolatilityCone::PanelVolatilityCone() : QWidget(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const QDate today = GetTodayDate();
    dateEdit_start = PopupDate(today.addYears(-1));
    dateEdit_end = PopupDate(today);
    lineEdit_code = new QLineEdit(QStringLiteral("510050"));
    lineEdit_code->setFixedWidth(70);
    pushButton_plot = new QPushButton(QStringLiteral("绘制"));
    row->addWidget(new QLabel(QStringLiteral("开始日期")));
    row->addWidget(dateEdit_start);
    row->addWidget(new QLabel(QStringLiteral("结束日期")));
    row->addWidget(dateEdit_end);
    row->addWidget(new QLabel(QStringLiteral("证券代码")));
    row->addWidget(lineEdit_code);
    row->addWidget(pushButton_plot);
    row->addStretch();
    layout->addLayout(row);
    plot = new LegendCurve;
    layout->addWidget(plot, 1);
    connect(pushButton_plot, &QPushButton::clicked, this, &PanelVolatilityCone::on_pushButton_plot_clicked);
}

PanelVolatilityCone::~PanelVolatilityCone() = default;

void PanelVolatilityCone::on_pushButton_plot_clicked()
{
    const QString code = lineEdit_code->text();
    histvol::Cone cone;
    const histvol::Status status = histvol::ComputeCone(code, DateInt(dateEdit_start), DateInt(dateEdit_end), cone);
    if (status != histvol::Status::Ok) {
        Dialogs::Critical(this, QStringLiteral("错误："), histvol::StatusMessage(status));
        return;
    }
    // Cleared only once the new cone is computed, so a failed request keeps the old one on view.
    plot->ClearCurves();
    const auto& levels = histvol::ConeLevels();
    // byLevel runs parallel to ConeLevels: entry q holds the curve for level q, with one value for
    // each entry of windows.
    for (size_t q = 0; q < levels.size(); ++q) {
        // A level of 0.25 for code 510050 gives the title "510050_25%"; the 'g' format drops
        // trailing zeros.
        const QString title = code + QLatin1Char('_') + QString::number(levels[q] * 100, 'g', 6) + QLatin1Char('%');
        // The chart was cleared above, so the colours start again from 0 with each cone.
        const int index = plot->AddCurve(title.toStdString(),
                                         GetSeriesColor(static_cast<unsigned>(plot->Curves().size())), Qt::SolidLine);
        plot->SetCurveSamples(index, cone.windows.data(), cone.byLevel[q].data(),
                              static_cast<int>(cone.windows.size()));
    }
    plot->replot();
}
