/*
 * Shows the portfolio tree with its figures above two chart tabs, and lets the user settle a
 * chosen date or look at its settlement. PortfolioManager holds the data: settling and loading go
 * through it, and on_pushButton_query_clicked rebuilds the tree from it. Viewing a date therefore
 * loads the settlement first, then refills the tree, then draws the bars from the same store.
 * Settling leaves the tree and the chart as they are until the next refresh or view.
 */
#include "products/DialogPortfolioPerformance.h"

#include "app/Facade.h"
#include "app/records/TradingRecords.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "products/PortfolioPerformance.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/PortfolioManager.h"
#include "ui/widgets/MultiBarChart.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

DialogPortfolioPerformance::DialogPortfolioPerformance() : QDialog(nullptr)
{
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    // Adds a button to the bar in call order; a null slot gives one that is not connected.
    auto button = [this, row](const char* text, void (DialogPortfolioPerformance::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button("全部展开", &DialogPortfolioPerformance::on_pushButton_expand_clicked);
    button("刷新", &DialogPortfolioPerformance::on_pushButton_query_clicked);
    row->addItem(new QSpacerItem(300, 3, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(new QLabel(QStringLiteral("日期:")));
    dateEdit = new QDateEdit;
    dateEdit->setCalendarPopup(true);
    row->addWidget(dateEdit);
    // Settling the trading portfolios has no work of its own yet.
    button("交易组合清算", nullptr);
    button("资产组合清算", &DialogPortfolioPerformance::on_pushButton_settle_clicked);
    button("查看", &DialogPortfolioPerformance::on_pushButton_show_clicked);

    treeWidget = new QTreeWidget;
    treeWidget->setColumnCount(PortfolioPerformance::kColumnCount);
    treeWidget->setHeaderLabels(PortfolioPerformance::ColumnTitles());
    treeWidget->header()->setDefaultSectionSize(60);
    for (int c = 0; c < PortfolioPerformance::kColumnCount; ++c)
        treeWidget->setColumnWidth(c, PortfolioPerformance::ColumnWidth(c));

    auto* tabs = new QTabWidget;
    plot = new TradingdayPlot;
    chart = new MultiBarChart;
    chart->setTitle(QStringLiteral("组合盈亏分析"));
    tabs->addTab(plot, QStringLiteral("组合净值表现"));
    tabs->addTab(chart, QStringLiteral("组合盈亏分解"));
    tabs->setCurrentIndex(1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(bar);
    splitter->addWidget(treeWidget);
    splitter->addWidget(tabs);
    // The bar has a fixed height, so the equal factors share the room between the tree and the
    // tabs.
    for (int i = 0; i < 3; ++i)
        splitter->setStretchFactor(i, 1);
    auto* page = new QVBoxLayout(this);
    page->addWidget(splitter);

    setWindowTitle(QStringLiteral("组合绩效"));
    resize(1200, 800);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    if (Calendar* calendar = GetCalendar()) {
        // On a Saturday this gives the Friday before, or an earlier day if that one was no trading
        // day. Without a calendar the editor keeps its own starting date.
        const int32_t day = calendar->PrevOrSameTradingDay(GetToday());
        const QDate date = QDate::fromString(QString::number(day), QStringLiteral("yyyyMMdd"));
        if (date.isValid())
            dateEdit->setDate(date);
    }
    on_pushButton_query_clicked();
}

int DialogPortfolioPerformance::ChosenDate() const
{
    return DateToInt(dateEdit->date());
}

// Text c goes into column c, so PortfolioTexts must keep the order of ColumnTitles.
void DialogPortfolioPerformance::FillPortfolioItem(QTreeWidgetItem* item, const PortfolioNode& node)
{
    const QStringList texts = PortfolioPerformance::PortfolioTexts(node);
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
}

// Walks down the tree by calling itself. Under a root with children B, which has children of its
// own, and C, which has none, B is entered in turn while C is taken for an account: its Id is
// looked up among the local accounts and its funds become the rows below it. A root without
// children is not treated this way and stays a plain portfolio row.
void DialogPortfolioPerformance::AddPortfolioChildren(QTreeWidgetItem* item, const PortfolioNode& node)
{
    for (const PortfolioNode* child : node.Children) {
        auto* childItem = new QTreeWidgetItem;
        FillPortfolioItem(childItem, *child);
        item->addChild(childItem);
        if (!child->Children.empty()) {
            AddPortfolioChildren(childItem, *child);
            continue;
        }
        // Replaces the text FillPortfolioItem put in the first column; the other columns keep the
        // node's figures.
        childItem->setText(0, QStringLiteral("账户"));
        AccountManager* accounts = AccountManager::Instance();
        TradeAccount* account = accounts ? accounts->LocalAccounts().Find(child->Id) : nullptr;
        // An account not found locally keeps its row, without funds below it.
        if (!account)
            continue;
        std::vector<Fund> funds;
        account->CopyFunds(funds);
        for (const Fund& fund : funds) {
            auto* fundItem = new QTreeWidgetItem;
            const QStringList texts = PortfolioPerformance::FundTexts(fund);
            for (int c = 0; c < texts.size(); ++c)
                fundItem->setText(c, texts[c]);
            childItem->addChild(fundItem);
        }
    }
}

void DialogPortfolioPerformance::on_pushButton_query_clicked()
{
    PortfolioManager* store = PortfolioManager::Instance();
    treeWidget->clear();
    if (!store->TreeRead()) {
        // Not a desk without portfolios.
        auto* item = new QTreeWidgetItem;
        item->setText(0, QStringLiteral("读取失败"));
        treeWidget->addTopLevelItem(item);
        return;
    }
    for (const PortfolioNode* root : store->GetRoots()) {
        auto* item = new QTreeWidgetItem;
        FillPortfolioItem(item, *root);
        treeWidget->addTopLevelItem(item);
        AddPortfolioChildren(item, *root);
    }
    // Fresh items start collapsed, so a refill has to open the tree again.
    treeWidget->expandAll();
}

void DialogPortfolioPerformance::on_pushButton_expand_clicked()
{
    treeWidget->expandAll();
}

void DialogPortfolioPerformance::on_pushButton_settle_clicked()
{
    switch (PortfolioManager::Instance()->Settle(ChosenDate())) {
    case WriteOutcome::Stored:
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("资产组合清算完成"));
        break;
    // Kept apart from Failed, since the settlement may have been stored.
    case WriteOutcome::Unknown:
        ShowOutcomeUnknownNotice(QString(), this);
        break;
    case WriteOutcome::Failed:
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("资产组合清算失败"));
        break;
    }
}

void DialogPortfolioPerformance::on_pushButton_show_clicked()
{
    PortfolioManager* store = PortfolioManager::Instance();
    // A failed load returns before the tree and the chart are touched, so what was shown stays on
    // screen.
    if (!store->LoadSettlement(ChosenDate())) {
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    on_pushButton_query_clicked();
    PortfolioPerformance::ChartData data = PortfolioPerformance::PlChart(store->GetAllNodes());
    // The bars of the date shown before are dropped first, and Draw comes after the data and both
    // kinds of title are set.
    chart->Clear();
    chart->setMode(0);
    for (auto& group : data.groups)
        chart->setData(group, -1);
    chart->setBarTitle(PortfolioPerformance::PlTitles());
    chart->setBunchTitle(data.labels);
    chart->Draw();
}
