#pragma once

#include <QDialog>

class ExportTableWidget;
class QPushButton;
class QTimerEvent;
struct Holding;

// "账户持仓风险监控": per trade account its product, total assets and five
// largest holdings by share, coloured above 20 % and 25 %; a double click
// lists all holdings of an account. Refreshes every 30 seconds, also hidden.
class DialogRiskMonitor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogRiskMonitor(QWidget* parent = nullptr);

    // "代码:…\n数量:…\n市值:…\n占比:…".
    static QString HoldingText(const Holding& holding);

    ExportTableWidget* AccountTable() const { return tableAccounts; }
    ExportTableWidget* HoldingTable() const { return tableHoldings; }
    int TimerId() const { return timerId; }

public slots:
    void on_pushButton_refresh_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);
    void timerEvent(QTimerEvent* event) override;

private:
    void SetupUi();

    int timerId = -1;
    QPushButton* buttonRefresh = nullptr;
    ExportTableWidget* tableAccounts = nullptr;
    ExportTableWidget* tableHoldings = nullptr;
};
