#pragma once

#include <QWidget>

class ExportTableWidget;
class QLineEdit;

// The OTC option draft box: structures saved but never booked, their
// headline parameters, and the full parameter set of one of them. It writes
// nothing to the database.
class PanelTradeOTC_Draft : public QWidget
{
    Q_OBJECT

public:
    PanelTradeOTC_Draft();

    void ShowStructure(const QString& number);

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_structure_clicked();
    void on_tableWidget_trade_cellDoubleClicked(int row, int column);
    void on_pushButton_X_clicked();
    void on_pushButton_O_clicked();

public:
    QLineEdit* lineEdit_filter = nullptr;
    ExportTableWidget* tableWidget_trade = nullptr;
    ExportTableWidget* tableWidget_param = nullptr;
};
