#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class CDateEdit;
class QComboBox;
class QPushButton;
class QTableWidget;
class TradingdayPlot;

// Compares closing series, each normalised to 1 on its first day, with the
// CSI 500 index: the desk's snowball benchmarks (daily_quote_index) or any
// security (daily_quote). Every series added becomes a curve and a row of
// statistics; both only grow while the panel lives.
class PanelIndex_Snowball500 : public QWidget
{
    Q_OBJECT
public:
    // The argument is not used.
    PanelIndex_Snowball500(int unused, QWidget* parent);
    ~PanelIndex_Snowball500() override;

    void AddIndexSeries(const QString& code);
    void AddSecuritySeries(const QString& code);
    void AddStatisticsRow(const QString& table, const QString& code, int start, int end, double riskFree);

    // For tests and screenshots.
    QComboBox* KindBox() const { return comboType; }
    QComboBox* CodeBox() const { return comboCode; }
    CDateEdit* StartEdit() const { return dateStart; }
    CDateEdit* EndEdit() const { return dateEnd; }
    QTableWidget* ValuesTable() const { return tableValues; }
    QTableWidget* StatisticsTable() const { return tableStatistics; }
    TradingdayPlot* Chart() const { return plot; }

public slots:
    void on_pushButton_add_from_database_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_export_plot_clicked();
    void on_pushButton_export_table_clicked();
    void on_combo_type_changed(int index);
    void on_tableWidget_cellDoubleClicked(int row, int column);
    void on_pushButton_about_clicked();

private:
    struct SeriesRows;
    // Says that the series of `code` could not be read (it may be stored).
    void ReadFailed(const QString& code);
    void ShowSeries(const QString& table, const QString& code, const SeriesRows& rows);

    QComboBox* comboType = nullptr;
    QComboBox* comboCode = nullptr;
    CDateEdit* dateStart = nullptr;
    CDateEdit* dateEnd = nullptr;
    QPushButton* buttonExportPlot = nullptr;
    QTableWidget* tableValues = nullptr;
    QTableWidget* tableStatistics = nullptr;
    TradingdayPlot* plot = nullptr;
    QPushButton* buttonAdd = nullptr;
    QPushButton* buttonReset = nullptr;
    QString marketCode;
    QString snowballCode;
};

// The small about box of the snowball index: its picture above a link to the
// description of the index.
class DialogSnowballAbout : public QDialog
{
    Q_OBJECT
public:
    DialogSnowballAbout();
    ~DialogSnowballAbout() override;

    bool HasPicture() const { return pictureLoaded; }

private:
    bool pictureLoaded = false;
};
