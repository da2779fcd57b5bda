#pragma once

#include <QDialog>

class MultiBarChart;
class QDateEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TradingdayPlot;
struct PortfolioNode;

// "组合绩效": the portfolio tree with each portfolio's settled figures of a
// date, the settlement itself and the profit-and-loss decomposition chart.
// The figures belong to the process-wide portfolio store.
class DialogPortfolioPerformance : public QDialog
{
    Q_OBJECT

public:
    DialogPortfolioPerformance();

    void FillPortfolioItem(QTreeWidgetItem* item, const PortfolioNode& node);
    void AddPortfolioChildren(QTreeWidgetItem* item, const PortfolioNode& node);
    int ChosenDate() const;

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_expand_clicked();
    void on_pushButton_settle_clicked();
    void on_pushButton_show_clicked();

public:
    QDateEdit* dateEdit = nullptr;
    QTreeWidget* treeWidget = nullptr;
    TradingdayPlot* plot = nullptr;
    MultiBarChart* chart = nullptr;
};
