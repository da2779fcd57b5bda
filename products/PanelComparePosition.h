#pragma once

#include <QWidget>

class ExportTableWidget;

// "对比资金与证券持仓": the counter's funds and positions against the
// system's, with a correction per line.
class PanelComparePosition : public QWidget
{
    Q_OBJECT

public:
    PanelComparePosition();

    // Sends one selector's requests and tells the user how it went.
    void SendCounterQueries(int selector, QWidget* parent);

public slots:
    void on_pushButton_compare_clicked();
    void on_pushButton_user_counter_clicked();
    void on_pushButton_fund_clicked();
    void on_pushButton_pos_clicked();
    void on_pushButton_modify_fund_clicked();
    void on_pushButton_modify_security_clicked();

public:
    ExportTableWidget* tableWidget_position = nullptr;
    ExportTableWidget* tableWidget_fund = nullptr;
};
