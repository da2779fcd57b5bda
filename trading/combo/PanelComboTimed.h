#pragma once

#include "trading/combo/PanelCombOrder.h"

#include <map>

// A combination sent on a clock: while running, the first tick of any leg
// after the interval sends every checked leg again, each cut into a slice,
// until the count is used up. No dock, no threshold.
class PanelComboTimed : public PanelPrice_Base
{
    Q_OBJECT
public:
    explicit PanelComboTimed(QWidget* parent = nullptr);
    ~PanelComboTimed() override;

    bool IsRunning() const { return running; }
    void SetRunning(bool value);
    void FillTable(const std::vector<Order>& orders);
    void LoadSecuVolumeFile(const QString& path);
    // triggered: a send of the running clock (slices of the run's count);
    // otherwise the count shown divides the legs.
    void BuyCombo(bool useTypedId, bool triggered = false);
    bool FillOrderFromRow(int row, const Order& templ, Order& order);

    MultiTableWidget* LegTable() const { return tableLegs; }
    QCheckBox* TypedIdBox() const { return checkTypedId; }
    QLineEdit* GroupEdit() const { return editGroup; }
    QLineEdit* CountEdit() const { return editCount; }
    QLineEdit* IntervalEdit() const { return editInterval; }
    QLabel* ExecutedLabel() const { return labelExecuted; }
    QPushButton* StartButton() const { return buttonStart; }
    const ComboLegMap& LegMap() const { return legMap; }

    void UpdatePrice(const Tick& tick) override;

signals:
    void SigUpdatePrice(Tick tick);
    void SigUpdateOrderRejected();

public slots:
    void on_pushButton_start_clicked();
    void on_pushButton_account1_clicked();
    void on_pushButton_account2_clicked();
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
    void UpdateStartButton();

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
    bool sending = false;
    int32_t executed = 0;
    int32_t interval = 1000;
    PackedDateTime lastTrigger;
    // The run's count when it was started, and what each row has sent since.
    int32_t startCount = 0;
    std::map<int, int32_t> sentOfRow;
};
