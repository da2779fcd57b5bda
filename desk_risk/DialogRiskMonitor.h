#pragma once

#include "ui/widgets/ShownTimer.h"

#include <QDialog>

class ExportTableWidget;
class QPushButton;
class QHideEvent;
class QShowEvent;
class QTimerEvent;
struct Holding;

// "账户持仓风险监控": per trade account its product, total assets and five
// largest holdings by share, coloured above 20 % and 25 %; a double click
// lists all holdings of an account. Refreshes every 30 seconds while shown;
// hiding (closing) it stops the timer, showing it again refreshes at once and
// restarts it.
class DialogRiskMonitor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogRiskMonitor(QWidget* parent = nullptr);

    // "代码:…\n数量:…\n市值:…\n占比:…".
    static QString HoldingText(const Holding& holding);

    ExportTableWidget* AccountTable() const { return tableAccounts; }
    ExportTableWidget* HoldingTable() const { return tableHoldings; }
    int TimerId() const { return refresh.Id(); }

public slots:
    void on_pushButton_refresh_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);
    void timerEvent(QTimerEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetupUi();

    ShownTimer refresh{this, 30000};
    QPushButton* buttonRefresh = nullptr;
    ExportTableWidget* tableAccounts = nullptr;
    ExportTableWidget* tableHoldings = nullptr;
};
