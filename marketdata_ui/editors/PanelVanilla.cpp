/*
 * Lists vanilla option valuations by date range and code, with the option columns shown either as
 * stored or as leverage multiples. A query replaces the kept rows only after a successful read,
 * writes their texts into the table and then lets ShowOptionValues apply the display choice.
 * Switching the choice runs that last step alone, on the kept rows, without a new query. The
 * columns are addressed by fixed numbers, with text position n of a row in column n + 1.
 */
#include "marketdata_ui/editors/PanelVanilla.h"

#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/ScheduleOnCalendar.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {
// Columns 0 to 3 hold the row number, date, code and name, 4 to 8 the historical volatilities, and
// 9 to 28 four option groups of five terms: 9 + 4 * 5 - 1 = 28. These numbers must change together
// with the labels and header groups in setupUi.
constexpr int kFirstValueColumn = 4;
constexpr int kFirstOptionColumn = 9;
constexpr int kLastOptionColumn = 28;
} // namespace

PanelVanilla::PanelVanilla(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("基于历史波动率的香草期权理论估值"));
    resize(1600, 900);
    setupUi();
}

void PanelVanilla::setupUi()
{
    // Both ends of the range start on the same day, so an unchanged query covers one day; without
    // a valid latest trading date that day is today.
    QDate start = GetLatestTradingDate();
    if (!start.isValid())
        start = GetTodayDate();
    fromDate = new QDateEdit(start);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    fromDate->setCalendarPopup(true);
    fromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    toDate = new QDateEdit(start);
    toDate->setObjectName(QStringLiteral("toDate"));
    toDate->setCalendarPopup(true);
    toDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    codeEdit = new QLineEdit;
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setMaximumWidth(120);
    auto* query = new QPushButton(QStringLiteral("查询"));
    showCombo = new QComboBox;
    showCombo->addItems({QStringLiteral("估值(%)"), QStringLiteral("杠杆倍数")});
    showCombo->setMaximumWidth(80);

    table = new MultilineHeaderExportTableWidget;
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    QStringList labels{QStringLiteral("序号"), QStringLiteral("估值日期"), QStringLiteral("证券代码"),
                       QStringLiteral("证券简称")};
    // Labels and widths grow side by side and must stay equal in number: 4 leading columns, 5 * 5
    // terms and a blank last one make 30.
    std::vector<int> widths{30, 90, 90, 80};
    for (int group = 0; group < 5; ++group)
        for (const char* term : {"1M", "2M", "3M", "6M", "1Y"}) {
            labels << QString::fromLatin1(term);
            widths.push_back(50);
        }
    // Column 29 is blank filler; the loops over the values end at column 28 and leave it alone.
    labels << QString();
    widths.push_back(10);
    table->setColumnCount(labels.size());
    table->SetHeaderLabels(labels);
    for (int c = 0; c < static_cast<int>(widths.size()); ++c)
        table->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    WidenColumnsToFit(table);
    // Each group spans five columns from its first, so the starts step by five: 4 to 8, 9 to 13,
    // and so on up to 24 to 28.
    const struct
    {
        int first;
        const char* title;
        QColor colour;
    } groups[] = {{4, "历史波动率", QColor(255, 165, 0)},
                  {9, "香草认购(100%)平值", QColor(128, 0, 128)},
                  {14, "香草认购(110%)虚值", QColor(1, 152, 88)},
                  {19, "香草认沽(100%)平值", QColor(152, 251, 152)},
                  {24, "香草认沽(90%)虚值", QColor(255, 193, 193)}};
    for (const auto& g : groups)
        table->AddHeaderGroup(g.first, 5, QString::fromUtf8(g.title), g.colour);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("历史波动率变化不大，每周更新一次，仅供参考：")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("期权估值为百分比报价")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("日期:")), 0, 2);
    grid->addWidget(fromDate, 0, 3);
    grid->addWidget(toDate, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("证券代码:")), 0, 5);
    grid->addWidget(codeEdit, 0, 6);
    grid->addWidget(query, 0, 7);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 8);
    grid->addWidget(new QLabel(QStringLiteral("切换显示")), 0, 9);
    grid->addWidget(showCombo, 0, 10);
    grid->addWidget(table, 1, 0, 1, 11);
    // The terms are the server's: calendar months of a natural year, so the
    // 1Y values are at T = 1 where the pricing windows count open days.
    termBasisLabel = new QLabel(QStringLiteral("期限按自然日计：1M至6M即T=月数/12年，1Y即T=1.0000年(自然日)"));
    termBasisLabel->setObjectName(QStringLiteral("termBasisLabel"));
    grid->addWidget(termBasisLabel, 2, 0, 1, 11);
    missingLabel = new QLabel;
    missingLabel->setObjectName(QStringLiteral("missingLabel"));
    missingLabel->setWordWrap(true);
    missingLabel->hide();
    grid->addWidget(missingLabel, 3, 0, 1, 11);

    connect(query, &QPushButton::clicked, this, &PanelVanilla::on_pushButton_query_clicked);
    // QOverload picks the int form of a signal that Qt 5 overloads. Connecting after the items
    // were added matters too: filling the box changes its index, and the slot would then run
    // before the table and the label exist.
    connect(showCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelVanilla::on_combo_show_changed);
}

void PanelVanilla::on_pushButton_query_clicked()
{
    // Read into a local table, so a failed read leaves the kept rows and the cells on show
    // matching each other.
    VanillaEvaluationTable read;
    if (!read.Query(VanillaQuerySql(codeEdit->text(), fromDate->date().toString(QStringLiteral("yyyyMMdd")),
                                    toDate->date().toString(QStringLiteral("yyyyMMdd"))))) {
        // Not "no valuations": the rows shown stay.
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    rows = std::move(read);
    table->clearContents();
    table->setRowCount(0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // The item calls here and in ShowOptionValues are not checked for null, so the inserted
        // row has to bring an item for each column up to 28.
        InsertTableRow(table, i, Qt::AlignRight);
        table->item(i, 0)->setText(QString::number(i + 1));
        // Column 1 takes text 0 and column 28 takes text 27, since column 0 is the row number.
        for (int p = 1; p <= kLastOptionColumn; ++p)
            table->item(i, p)->setText(rows[static_cast<size_t>(i)].Text(p - 1));
    }
    // The option cells hold the stored texts at this point; this pass applies the chosen display,
    // the dashes and the common decimals.
    ShowOptionValues();
}

void PanelVanilla::on_combo_show_changed(int)
{
    ShowOptionValues();
}

void PanelVanilla::ShowOptionValues()
{
    // Always from the stored texts: switching back and forth never compounds rounding.
    const bool leverage = showCombo->currentIndex() == 1;
    QStringList missing;
    // Bounded by both counts, so neither a table item nor a kept row is read past its end.
    for (int i = 0; i < table->rowCount() && i < static_cast<int>(rows.size()); ++i) {
        const VanillaEvaluationRow& row = rows[static_cast<size_t>(i)];
        // Rewrites every option cell of the row, so it has to run before the dashes are set, or it
        // would overwrite them.
        for (int c = kFirstOptionColumn; c <= kLastOptionColumn; ++c) {
            const QString stored = row.Text(c - 1);
            table->item(i, c)->setText(leverage ? LeverageText(stored) : stored);
        }
        // A value made without a usable volatility is no price.
        for (const VanillaTermProblem& problem : VanillaVolatilityProblems(row))
            for (int position : VanillaOptionPositions(problem.term))
                table->item(i, position + 1)->setText(QStringLiteral("-"));
        missing << VanillaProblemLines(row);
    }
    missingLabel->setText(missing.isEmpty() ? QString()
                                            : QStringLiteral("缺少可用的波动率，估值显示为“-”：") +
                                                  missing.join(QStringLiteral("；")));
    missingLabel->setVisible(!missing.isEmpty());
    // One count of decimals down each column, so the figures line up.
    for (int c = kFirstValueColumn; c <= kLastOptionColumn; ++c) {
        QStringList column;
        for (int i = 0; i < table->rowCount(); ++i)
            column << table->item(i, c)->text();
        // The whole column is collected first because the decimals depend on all its texts. The
        // result is read by row number, so it must hold one text per row in the same order.
        const QStringList shown = WithColumnDecimals(column);
        for (int i = 0; i < table->rowCount(); ++i)
            table->item(i, c)->setText(shown[i]);
    }
    // Comes last, when the cells hold their final texts.
    WidenColumnsToFit(table);
}
