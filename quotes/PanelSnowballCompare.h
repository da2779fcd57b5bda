#pragma once

#include "pricing/params/OptionStructure.h"
#include "quotes/SnowballQuotes.h"

#include <QDialog>

#include <memory>
#include <vector>

class Calculator_SnowballIV;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TradingdayPlot;

// Counterparties' snowball quotes compared through their implied
// volatilities: each quote becomes a snowball solved on worker threads for
// the volatility of its initial price, and each counterparty's mean by quote
// date is drawn on a trading-day axis.
class PanelSnowballCompare : public QDialog
{
    Q_OBJECT
public:
    PanelSnowballCompare();
    ~PanelSnowballCompare() override;

    QDateEdit* StartDateEdit() const { return dateStart; }
    QDateEdit* EndDateEdit() const { return dateEnd; }
    QLineEdit* CodeEdit() const { return editCode; }
    QLineEdit* DividendEdit() const { return editDividend; }
    QTableWidget* QuoteTable() const { return tableQuote; }
    TradingdayPlot* Plot() const { return plot; }
    const std::vector<IvSample>& Samples() const { return samples; }
    const std::vector<SnowballQuote>& Quotes() const { return quotes; }
    // Number of the batch whose results the window waits for (0 before any).
    int CurrentBatch() const { return batch; }

    void RefreshCurves(const std::vector<IvSample>& shown);

signals:
    // Emitted on the calculator's batch thread when a batch has ended.
    void SigNotifyCalced(int batch);

public slots:
    void SlotNotifyCalced(int batch);
    void on_pushButton_query_clicked();
    void on_pushButton_query_bn_clicked();
    void on_pushButton_calc_clicked();
    void on_pushButton_calc_bn_clicked();
    void on_pushButton_plot_clicked();
    void on_pushButton_dividend_clicked();

private:
    // Stops and drops the previous calculator; the next batch gets a new one.
    Calculator_SnowballIV& FreshCalculator();
    void StartBatch();

    std::vector<SnowballQuote> quotes;
    std::vector<OptionStructure> products;
    std::vector<IvSample> samples;
    std::unique_ptr<Calculator_SnowballIV> calculator;
    int batch = 0;

    QDateEdit* dateStart = nullptr;
    QDateEdit* dateEnd = nullptr;
    QLineEdit* editCode = nullptr;
    QLineEdit* editFee = nullptr;
    QLineEdit* editDividend = nullptr;
    TradingdayPlot* plot = nullptr;
    QTableWidget* tableQuote = nullptr;
};

// The calculator's completion callback: tells the window (queued to its
// thread) which batch has ended.
void NotifySnowballIvCalced(PanelSnowballCompare* window, int batch);
