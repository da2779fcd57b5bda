/*
 * Declares a panel bound to one data source, with three like sections: the search slots fill a
 * list of dates, and the double-click slots load the chosen date into the points and the picture.
 * The widgets are public raw pointers that are null until the constructor has built them.
 */
#pragma once

#include <QString>
#include <QWidget>

class ExportTableWidget;
class PlotCurve;
class QDateEdit;
class QLineEdit;
class QTableWidget;
class TableWidget_Popmenu;

namespace Qwt3D {
class SurfacePlot;
}

// What the local database holds from one data source: its surfaces,
// dividend curves and risk-free curves by date, the newest shown at once.
class PanelProducer : public QWidget
{
    Q_OBJECT
public:
    // The panel is made without a parent, so the caller has to put it into a parent widget or
    // delete it.
    explicit PanelProducer(const QString& source);
    ~PanelProducer() override;

    QString Source() const { return source; }

    // One section per kind of data.
    struct Section
    {
        QLineEdit* code = nullptr;
        QDateEdit* start = nullptr;
        QDateEdit* end = nullptr;
        QTableWidget* results = nullptr;
    };
    Section vol, dividend, risk;
    ExportTableWidget* grid = nullptr;
    Qwt3D::SurfacePlot* plot = nullptr;
    TableWidget_Popmenu* dividendPoints = nullptr;
    TableWidget_Popmenu* ratePoints = nullptr;
    PlotCurve* dividendChart = nullptr;
    PlotCurve* rateChart = nullptr;

public slots:
    void on_pushButton_search_vol_clicked();
    void on_pushButton_search_dividend_clicked();
    void on_pushButton_search_risk_clicked();
    void on_tableWidget_vol_cellDoubleClicked(int row, int column);
    void on_tableWidget_dividend_cellDoubleClicked(int row, int column);
    void on_tableWidget_risk_cellDoubleClicked(int row, int column);
    void on_pushButton_save_as_vol_clicked();
    void on_pushButton_save_as_q_clicked();
    void on_pushButton_save_as_r_clicked();

private:
    void setupUi();
    void PresetVolFromLatest();
    void PresetDividendFromLatest();
    void PresetRateFromLatest();
    void Search(Section& section, const QString& table, const QString& keyColumn);
    void SaveAs(const Section& section, const QString& table);

    // Fixed at construction; the queries and the copy dialog read it.
    const QString source;
    // False during the constructor's first searches, true afterwards.
    bool ready = false;
};
