/*
 * Charts historical volatility in two independent widgets, one that gathers curves click by click
 * and one that shows a single cone at a time. The child widgets are created in the constructors
 * and belong to Qt's parent tree, so the public pointers are for access and not for ownership.
 */
#pragma once

#include "pricing_ui/volatility/HistVolCurves.h"

#include <QWidget>

class LegendCurve;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TradingdayPlot;

// "历史波动率分析": rolling volatility curves of underlyings, accumulated on
// one chart and one table until reset.
class PanelHistVol : public QWidget
{
    Q_OBJECT

public:
    explicit PanelHistVol(QWidget* parent = nullptr);
    ~PanelHistVol() override;

    // Refers to the live set, which changes with the next curve or reset; copy it to keep a state.
    const histvol::CurveSet& Curves() const { return curves; }

public slots:
    void on_pushButton_reset_clicked();
    void on_pushButton_export_clicked();
    void on_pushButton_export_csv_clicked();
    void on_pushButton_plot_clicked();

public:
    QComboBox* comboBox_method = nullptr;
    QDateEdit* dateEdit_start = nullptr;
    QDateEdit* dateEdit_end = nullptr;
    QLineEdit* lineEdit_window = nullptr;
    QLineEdit* lineEdit_code = nullptr;
    QPushButton* pushButton_plot = nullptr;
    QPushButton* pushButton_reset = nullptr;
    QPushButton* pushButton_export = nullptr;
    QPushButton* pushButton_export_csv = nullptr;
    TradingdayPlot* plot = nullptr;
    QTableWidget* tableWidget = nullptr;

private:
    // Reads only the curve set, so update that first.
    void RebuildTable();

    // The data behind the table, with values looked up by day number.
    histvol::CurveSet curves;
};

// The volatility cone of one underlying: five quantiles over six windows.
class PanelVolatilityCone : public QWidget
{
    Q_OBJECT

public:
    PanelVolatilityCone();
    ~PanelVolatilityCone() override;

public slots:
    void on_pushButton_plot_clicked();

public:
    QDateEdit* dateEdit_start = nullptr;
    QDateEdit* dateEdit_end = nullptr;
    QLineEdit* lineEdit_code = nullptr;
    QPushButton* pushButton_plot = nullptr;
    LegendCurve* plot = nullptr;
};
