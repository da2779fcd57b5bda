#pragma once

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "stores/GUIPriceUpdator.h"
#include "trading/combo/ComboLegs.h"

#include <QString>
#include <QWidget>

#include <vector>

class ComboBox_Account;
class ComboBox_Strategy;
class DialogPriceDock;
class MultiTableWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

// A widget that takes ticks from the price updater.
class PanelPrice_Base : public QWidget, public ToUpdate
{
public:
    explicit PanelPrice_Base(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
};

// One combination: its legs, its market value tick by tick, and the sending
// of all checked legs at once, by hand or when the value crosses a threshold.
class PanelCombOrder : public PanelPrice_Base
{
    Q_OBJECT
public:
    explicit PanelCombOrder(QWidget* parent = nullptr);
    ~PanelCombOrder() override;

    void SetOwner(DialogPriceDock* dock) { owner = dock; }
    bool IsRunning() const { return running; }
    void SetRunning(bool value);
    void RegisterPrices();

    void LoadBasketFile(const QString& path);
    void LoadSecuVolumeFile(const QString& path);
    void FillTable(const std::vector<Order>& orders);
    void BuyCombo(bool useTypedId);
    void BuildOrders(int32_t group, int32_t account, int16_t strategy, std::vector<Order>& orders);
    bool FillOrderFromRow(int row, const Order& templ, Order& order);

    // Widgets the slots read, for tests and the screenshot.
    MultiTableWidget* LegTable() const { return tableLegs; }
    QTableWidget* SummaryTable() const { return tableSummary; }
    QComboBox* OperatorBox() const { return comboOperator; }
    QCheckBox* TypedIdBox() const { return checkTypedId; }
    QLineEdit* GroupEdit() const { return editGroup; }
    QLineEdit* ThresholdEdit() const { return editThreshold; }
    QLineEdit* CountEdit() const { return editCount; }
    QLineEdit* IntervalEdit() const { return editInterval; }
    QLabel* ExecutedLabel() const { return labelExecuted; }
    QLineEdit* StatusEdit() const { return editStatus; }
    QPushButton* StartButton() const { return buttonStart; }
    const ComboLegMap& LegMap() const { return legMap; }
    ComboBox_Account* AccountBox() const { return comboAccount; }

    void UpdatePrice(const Tick& tick) override;

signals:
    void SigUpdatePrice(Tick tick);
    void SigUpdateOrderRejected();

public slots:
    void on_pushButton_start_clicked();
    void on_pushButton_account1_clicked();
    void on_pushButton_load_secu_volume_clicked();
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_save_file_clicked();
    void on_pushButton_load_account_clicked();
    void on_pushButton_SelectAll_clicked();
    void on_pushButton_UnSelectAll_clicked();
    void on_pushButton_reverse_clicked();
    void on_pushButton_order_clicked();
    void on_pushButton_monitor_clicked();
    void on_pushButton_close_clicked();
    void on_pushButton_status_clicked();
    void comboBox_account_IndexChanged(int index);
    void SlotUpdatePrice(Tick tick);
    void SlotUpdateOrderRejected();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetupUi();
    void CreateContextMenu();
    void UpdateStartButton();
    void WriteSummary();

    DialogPriceDock* owner = nullptr;
    ComboLegMap legMap;
    QMenu* contextMenu = nullptr;
    ComboBox_Strategy* comboStrategy = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    QComboBox* comboOperator = nullptr;
    QCheckBox* checkTypedId = nullptr;
    QLineEdit* editGroup = nullptr;
    QLineEdit* editThreshold = nullptr;
    QLineEdit* editCount = nullptr;
    QLineEdit* editInterval = nullptr;
    QLabel* labelExecuted = nullptr;
    MultiTableWidget* tableLegs = nullptr;
    QTableWidget* tableSummary = nullptr;
    QPushButton* buttonStart = nullptr;
    QLineEdit* editStatus = nullptr;
    QString savedStatusStyle;
    bool running = false;
    bool sending = false;  // a send (and its boxes) is in progress
    double threshold;
    int32_t executed = 0;
    int32_t interval = 1000;
    PackedDateTime lastTrigger;
};
