#pragma once

#include "quotes/ResponseComparison.h"

#include <QWidget>

class QLineEdit;
class QTableWidget;

// The answers to one product side by side: per pricing number the highest and
// lowest quote and their spread, and on request each quote with its maker.
class PanelResponseCompare : public QWidget
{
    Q_OBJECT
public:
    PanelResponseCompare();
    ~PanelResponseCompare() override;

    QLineEdit* CodeEdit() const { return editCode; }
    QLineEdit* PriceNoEdit() const { return editPriceNo; }
    QLineEdit* InquiryNoEdit() const { return editInquiryNo; }
    QTableWidget* SummaryTable() const { return tableSummary; }
    QTableWidget* DetailTable() const { return tableDetail; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_detail_clicked();
    void on_pushButton_snowball_clicked();
    void on_inquiry_cell_double_clicked(int row, int column);

private:
    ResponseSummaryMap summaries;
    QLineEdit* editCode = nullptr;
    QLineEdit* editPriceNo = nullptr;
    QLineEdit* editInquiryNo = nullptr;
    QTableWidget* tableSummary = nullptr;
    QTableWidget* tableDetail = nullptr;
};
