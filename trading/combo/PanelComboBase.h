#pragma once

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"
#include "stores/GUIPriceUpdator.h"
#include "trading/combo/ComboLegs.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <vector>

class ComboBox_Account;
class ComboBox_Strategy;
class MultiTableWidget;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// A widget that takes ticks from the price updater.
class PanelPrice_Base : public QWidget, public ToUpdate
{
public:
    explicit PanelPrice_Base(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
};

// What the combination panels share: the legs table and its buttons and menu,
// the account, group, count and interval fields, the start button, the
// repricing of the legs by tick, and the checks every leg's order passes.
class PanelComboBase : public PanelPrice_Base
{
    Q_OBJECT
public:
    ~PanelComboBase() override;

    bool IsRunning() const { return running; }
    void SetRunning(bool value);
    void FillTable(const std::vector<Order>& orders);
    void LoadSecuVolumeFile(const QString& path);

    // Widgets the slots read, for tests and the screenshot.
    MultiTableWidget* LegTable() const { return tableLegs; }
    QCheckBox* TypedIdBox() const { return checkTypedId; }
    QLineEdit* GroupEdit() const { return editGroup; }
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
    void SlotUpdateOrderRejected();

protected:
    // name: the panel's class name in its log lines.
    PanelComboBase(const char* name, QWidget* parent);

    // The first row: strategy, account, the account button and those after it,
    // the group, then `beforeCount`, count, interval, executed and start.
    QHBoxLayout* BuildFirstRow(std::initializer_list<QWidget*> afterAccountButton,
                               std::initializer_list<QWidget*> beforeCount);
    // The row of buttons over the legs, and the status line.
    QHBoxLayout* BuildActionRow();
    MultiTableWidget* BuildLegTable();
    void BuildContextMenu();

    // The send of the order button (the group typed or a new one).
    virtual void SendCombo(bool useTypedId) = 0;
    virtual void RunningChanged() {}
    // After "开始监控" has rebuilt the legs' instrument map.
    virtual void LegsMonitored() {}
    virtual void Closed() {}

    // Writes a tick into the rows of its instrument and the combination's
    // value; false when a row has no quantity (the status line says so).
    bool RepriceLegs(const Tick& tick);
    // The panel is running and free, its interval has passed and the market
    // takes orders.
    bool TriggerDue(const Tick& tick, const PackedDateTime& now);
    // A new group id, or the typed one; false (with a box) when it is below 1.
    bool TakeGroup(bool useTypedId, int32_t& group);
    // The order of a checked leg row with a known instrument, its whole
    // quantity; false for other rows.
    bool LegTemplate(int row, int32_t group, int32_t account, int16_t strategy, Order& templ) const;
    // The row's account and typed price onto the template.
    void StartOrderFromRow(int row, const Order& templ, Order& order) const;
    // The row's price float; false when no usable price is left.
    bool FinishOrderFromRow(int row, Order& order) const;
    int8_t RowLevel(int row) const;
    // Futures over 10 lots are confirmed, over 30 refused.
    bool ConfirmDerivativeSize(const Order& order) const;
    // Spot legs drop the open/close and hedge flags; a derivative leg without
    // them is held back (its code added to held).
    bool SettleFlags(Order& order, QStringList& held) const;
    void LogSent(const QByteArray& sent, const QStringList& held);
    void StopPrices();
    int32_t CurrentAccount() const;
    int16_t CurrentStrategy() const;

    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    const char* logName;
    ComboLegMap legMap;
    QMenu* contextMenu = nullptr;
    ComboBox_Strategy* comboStrategy = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    QCheckBox* checkTypedId = nullptr;
    QLineEdit* editGroup = nullptr;
    QLineEdit* editCount = nullptr;
    QLineEdit* editInterval = nullptr;
    QLabel* labelExecuted = nullptr;
    MultiTableWidget* tableLegs = nullptr;
    QPushButton* buttonStart = nullptr;
    QLineEdit* editStatus = nullptr;
    QString savedStatusStyle;
    bool running = false;
    bool sending = false;  // a send (and its boxes) is in progress
    int32_t executed = 0;
    int32_t interval = 1000;
    PackedDateTime lastTrigger;

private:
    void UpdateStartButton();
};
