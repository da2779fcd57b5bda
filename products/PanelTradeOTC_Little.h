#pragma once

#include <QWidget>

class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;

// "期权开平仓记录": open and close records of options by book account, with
// an opening and a closing form. The form only: nothing fills the table and
// its buttons store nothing yet.
class PanelTradeOTC_Little : public QWidget
{
    Q_OBJECT

public:
    PanelTradeOTC_Little();

public slots:
    void on_pushButton_query_clicked() {}
    void on_pushButton_save_open_clicked() {}
    void on_pushButton_save_close_clicked() {}

public:
    QDateEdit* dateEdit_start = nullptr;
    QDateEdit* dateEdit_end = nullptr;
    QComboBox* comboBox_account = nullptr;
    ExportTableWidget* tableWidget = nullptr;
    QLineEdit* lineEdit_underlying = nullptr;
    QLineEdit* lineEdit_structure = nullptr;
    QComboBox* comboBox_tradeAccount = nullptr;
    QLineEdit* lineEdit_notional = nullptr;
    QComboBox* comboBox_counterparty = nullptr;
    QLineEdit* lineEdit_tradeNo = nullptr;
    QDateEdit* dateEdit_trade = nullptr;
    QLineEdit* lineEdit_remark = nullptr;
    QLineEdit* lineEdit_closeTradeNo = nullptr;
    QLineEdit* lineEdit_pl = nullptr;
    QLineEdit* lineEdit_closePrice = nullptr;
};
