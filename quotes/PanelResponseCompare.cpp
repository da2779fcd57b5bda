/*
 * Builds a window with a summary table and a detail table, both fed from one map of response
 * summaries. A query reloads that map through ResponseComparison::Load with the three filter
 * texts, refills the summary and then runs the detail step. The detail step finds its entry by the
 * text in column 0 of a summary row, so that column has to hold the map's key. The snowball
 * comparer opens from here too, but it is handed nothing from this window.
 */
#include "quotes/PanelResponseCompare.h"

#include "quotes/PanelSnowballCompare.h"
#include "quotes/QuoteTables.h"
#include "ui/widgets/TableUtils.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

PanelResponseCompare::PanelResponseCompare() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("回应报价对比"));
    resize(1200, 800);

    editCode = new QLineEdit;
    editPriceNo = new QLineEdit;
    editInquiryNo = new QLineEdit;
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* snowball = new QPushButton(QStringLiteral("雪球专用比较器"));
    auto* detail = new QPushButton(QStringLiteral("详情"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("标的名称")));
    top->addWidget(editCode);
    top->addWidget(new QLabel(QStringLiteral("定价编号")));
    top->addWidget(editPriceNo);
    top->addWidget(new QLabel(QStringLiteral("询价编号")));
    top->addWidget(editInquiryNo);
    top->addWidget(query);
    top->addWidget(snowball);
    top->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(detail);

    tableSummary = new QTableWidget;
    tableSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
    QuoteTables::SetHeader(tableSummary, {{"定价编号", 100},
                                          {"标的代码", 80},
                                          {"标的名称", 65},
                                          {"期限", 60},
                                          {"结构", 75},
                                          {"买卖", 35},
                                          {"规模", 80},
                                          {"参数1看涨看跌", 85},
                                          {"参数2行权价", 65},
                                          {"最高", 60},
                                          {"最低", 60},
                                          {"偏差", 60}});
    tableDetail = new QTableWidget;
    QuoteTables::SetHeader(tableDetail, {{"序号", 100}, {"报价商", 60}, {"报价", 60}, {"规模", 60}});
    auto* lists = new QHBoxLayout;
    lists->addWidget(tableSummary, 5);
    lists->addWidget(tableDetail, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists);

    connect(query, &QPushButton::clicked, this, &PanelResponseCompare::on_pushButton_query_clicked);
    connect(detail, &QPushButton::clicked, this, &PanelResponseCompare::on_pushButton_detail_clicked);
    connect(snowball, &QPushButton::clicked, this, &PanelResponseCompare::on_pushButton_snowball_clicked);
    connect(tableSummary, &QTableWidget::cellDoubleClicked, this,
            &PanelResponseCompare::on_inquiry_cell_double_clicked);

    // The first query runs last in the constructor because it reads the three edits and writes to
    // both tables. The edits are still empty at this point, so the window opens on a load with
    // empty filter texts.
    on_pushButton_query_clicked();
}

PanelResponseCompare::~PanelResponseCompare() = default;

void PanelResponseCompare::on_pushButton_query_clicked()
{
    if (!ResponseComparison::Load(
            ResponseComparison::Filter(editCode->text(), editPriceNo->text(), editInquiryNo->text()), summaries)) {
        // The detail rows go as well, since they would otherwise belong to a summary that is no
        // longer shown.
        ShowReadFailedRow(tableSummary);
        QuoteTables::ClearRows(tableDetail);
        return;
    }
    QuoteTables::ClearRows(tableSummary);
    for (const auto& entry : summaries)
        QuoteTables::AppendRow(tableSummary, entry.second.Cells(), Qt::AlignRight);
    // Fills the detail table in the same step, so that it follows the reloaded map.
    on_pushButton_detail_clicked();
}

void PanelResponseCompare::on_pushButton_detail_clicked()
{
    if (tableSummary->rowCount() == 0)
        return;
    // currentRow() is -1 while no cell is current. Row 0 then stands in, so details can be shown
    // before anything has been clicked.
    const int row = tableSummary->currentRow() < 0 ? 0 : tableSummary->currentRow();
    // Column 0 is the pricing number column set up in the constructor; moving it would break this
    // lookup. A text that is no key in the map leaves the detail table as it was.
    const auto found = summaries.find(QuoteTables::CellText(tableSummary, row, 0));
    if (found == summaries.end())
        return;
    QuoteTables::ClearRows(tableDetail);
    for (const ResponseRow& response : found->second.responses)
        QuoteTables::AppendRow(tableDetail, ResponseSummary::DetailCells(response), Qt::AlignRight);
}

// Both arguments are ignored: the click has already made its row current, and the detail step
// reads currentRow().
void PanelResponseCompare::on_inquiry_cell_double_clicked(int, int)
{
    on_pushButton_detail_clicked();
}

void PanelResponseCompare::on_pushButton_snowball_clicked()
{
    // One comparer serves every window of this class. The QPointer turns null when the comparer is
    // destroyed, so the next click builds a new one instead of using a dead pointer.
    static QPointer<PanelSnowballCompare> comparer;
    if (!comparer)
        comparer = static_cast<PanelSnowballCompare*>(KeepUntilUserChanges(new PanelSnowballCompare));
    comparer->show();
    comparer->activateWindow();
}
