/*
 * Window that collects stress scenarios in a tree, one top item per run with a child per product.
 * Adding a scenario reads the date and ratio, has FundStress build the figures, and copies their
 * texts into the columns. Successful scenarios are also kept in a vector beside the tree; the two
 * are filled and cleared together. A run whose read failed leaves only its marked top item.
 */
#include "products/PanelFundStress.h"

#include "foundation/PackedDateTime.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

PanelFundStress::PanelFundStress(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("流动性压测"));
    resize(1500, 700);

    dateEdit = new QDateEdit(GetTodayDate());
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lineEdit_ratio = new QLineEdit(QStringLiteral("5"));
    lineEdit_ratio->setMaximumWidth(80);
    comboBox_kind = new QComboBox;
    comboBox_kind->addItems({QStringLiteral("1%*S"), QStringLiteral("涨跌停")});
    comboBox_priority = new QComboBox;
    comboBox_priority->addItems({QStringLiteral("期货优先"), QStringLiteral("证券优先")});
    // Offered for later models of the stress; the computation does not read them.
    comboBox_riskLevel = new QComboBox;
    comboBox_riskLevel->addItems({QStringLiteral("85%"), QStringLiteral("90%"), QStringLiteral("100%")});
    comboBox_fundRange = new QComboBox;
    comboBox_fundRange->addItems({QStringLiteral("现金+1D回购+货币基金"), QStringLiteral("现金+1D回购")});
    auto* add = new QPushButton(QStringLiteral("增加"));
    auto* clear = new QPushButton(QStringLiteral("清空"));
    connect(add, &QPushButton::clicked, this, &PanelFundStress::on_pushButton_add_clicked);
    connect(clear, &QPushButton::clicked, this, &PanelFundStress::on_pushButton_clear_clicked);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("日期:")));
    bar->addWidget(dateEdit);
    bar->addSpacing(100);
    bar->addWidget(new QLabel(QStringLiteral("压测情景")));
    bar->addWidget(lineEdit_ratio);
    bar->addWidget(comboBox_kind);
    bar->addWidget(comboBox_priority);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("期货风险度")));
    bar->addWidget(comboBox_riskLevel);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("证券资金范围")));
    bar->addWidget(comboBox_fundRange);
    bar->addSpacing(60);
    bar->addWidget(add);
    bar->addWidget(clear);
    bar->addStretch();

    treeWidget = new QTreeWidget;
    treeWidget->setColumnCount(FundStress::kColumnCount);
    treeWidget->setHeaderLabels(FundStress::ColumnTitles());
    treeWidget->header()->setDefaultSectionSize(60);
    // These widths replace the default section size for all columns; the first is widest because
    // it carries the scenario caption.
    for (int c = 0; c < FundStress::kColumnCount; ++c)
        treeWidget->setColumnWidth(c, c == 0 ? 130 : c == 1 ? 80 : c == 2 ? 60 : 80);

    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addWidget(treeWidget);
}

// Writes only the result columns and leaves the input columns 1 to 13 of the item alone. The
// indexes follow LineTexts.
void PanelFundStress::FillStressResults(QTreeWidgetItem* item, const StressLine& line)
{
    const QStringList texts = FundStress::LineTexts(line);
    for (int c = 14; c <= 20; ++c)
        item->setText(c, texts[c]);
}

void PanelFundStress::on_pushButton_add_clicked()
{
    const QDate date = dateEdit->date();
    // The edit holds a percentage: "5" becomes 0.05. Text that is not a number becomes 0, which
    // gives a scenario without move, hedge or futures profit.
    const double L = lineEdit_ratio->text().toDouble() * 0.01;
    StressScenario built = FundStress::BuildScenario(date, L, FundStress::IcMarginRate(date));

    auto* top = new QTreeWidgetItem;
    // With the initial settings the caption reads "5_1%*S_期货优先". It uses the ratio as typed, not
    // the converted number.
    top->setText(0, lineEdit_ratio->text() + QLatin1Char('_') + comboBox_kind->currentText() + QLatin1Char('_') +
                        comboBox_priority->currentText());
    treeWidget->addTopLevelItem(top);
    if (!built.whole) {
        // Not a stress without positions: the scenario says its read failed.
        top->setText(1, QStringLiteral("读取失败"));
        // Leaves before the scenario is stored, so the vector holds whole scenarios only.
        return;
    }
    scenarios.push_back(std::move(built));
    // built has been moved from, so the lines are read from the stored copy. The reference holds
    // only until the vector next grows, which does not happen within this slot.
    const StressScenario& scenario = scenarios.back();
    // Follows the report's order; walking the map would sort the products by account number. at()
    // finds each account because Add fills both containers together.
    for (int32_t account : scenario.order) {
        const StressLine& line = scenario.lines.at(account);
        auto* item = new QTreeWidgetItem;
        item->setData(0, Qt::UserRole + 1, static_cast<uint>(account));
        const QStringList texts = FundStress::LineTexts(line);
        for (int c = 1; c <= 13; ++c)
            item->setText(c, texts[c]);
        FillStressResults(item, line);
        // Starts at column 2 so that the product name keeps its default alignment.
        for (int c = 2; c <= 20; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        top->addChild(item);
    }
    treeWidget->expandAll();
}

// Clearing the tree deletes the items; the stored scenarios must go with them to keep both in
// step.
void PanelFundStress::on_pushButton_clear_clicked()
{
    treeWidget->clear();
    scenarios.clear();
}
