#pragma once

#include <QWidget>

class ExportTableWidget;
class QComboBox;
class QLineEdit;

// Booked OTC option trades book by book: the list, the parameters and
// close-outs of the selected trade, the close-out window and the imports.
class PanelTradeOTC_Simple : public QWidget
{
    Q_OBJECT

public:
    PanelTradeOTC_Simple();

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_terminate_clicked();
    void on_pushButton_vanilla_clicked();
    void on_pushButton_snowball_clicked();
    void on_pushButton_column_clicked();
    void on_pushButton_structure_clicked();
    void on_tableWidget_trade_cellDoubleClicked(int row, int column);
    void on_pushButton_X_clicked();
    void on_pushButton_O_clicked();

public:
    ExportTableWidget* tableWidget_trade = nullptr;
    ExportTableWidget* tableWidget_termination = nullptr;
    ExportTableWidget* tableWidget_param = nullptr;
    QComboBox* comboBox_importBook = nullptr;
    QComboBox* comboBox_book = nullptr;
    QLineEdit* lineEdit_tradeFilter = nullptr;
    QComboBox* comboBox_counterparty = nullptr;

private:
    // A trade changed elsewhere (a close-out stored): the list refreshed in place.
    void ShowChangedTrade(const QString& tradeId);
    // The list read again under the filters; false (读取失败 shown) when the read failed.
    bool ShowList(bool* empty);
    void BuildForm();
    void BuildTerminationTable();
    void ShowStructure(const QString& tradeId);
    void ShowTerminations(const QString& tradeId);
    void ImportTypedCsv(bool structured);
};
