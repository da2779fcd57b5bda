#pragma once

#include "stores/OrderStore.h"

#include <QHash>
#include <QWidget>

#include <atomic>

class ButtonStartStop;
class ComboBox_Account;
class QCheckBox;
class QComboBox;
class QContextMenuEvent;
class QShowEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

// The order book view: the stored orders that pass a filter, following live
// updates and rejections. Main mode (the trade window) has every control and
// a context menu; plain mode (the simulated exchange) hides the status box,
// the auto-update button, "撤单" and "补单" and has no menu.
//
// Orders reach the view by value through SigUpdateOrder, rejections by the
// address of the order store's copy; both are queued to the GUI thread when
// emitted elsewhere.
class PanelDetailOrder : public QWidget
{
    Q_OBJECT
public:
    // Column of the order id, read by every action.
    static constexpr int kIdColumn = 4;

    explicit PanelDetailOrder(bool mainMode, QWidget* parent = nullptr);
    ~PanelDetailOrder() override;

    // The view the order handlers feed (the trade window's); the hooks are
    // withdrawn when that view goes.
    static void SetInstance(PanelDetailOrder* view);
    static PanelDetailOrder* Instance();

    // Forwarders, any thread.
    bool IsUpdating() const { return updating.load(); }
    void UpdateOrder(const Order& order) { emit SigUpdateOrder(order); }
    void UpdateOrderError(const TradeError* error) { emit SigUpdateOrderError(error); }

    QTableWidget* Table() const { return table; }
    QComboBox* StatusBox() const { return comboStatus; }
    const OrderFilter& Filter() const { return filter; }
    QMenu* ContextMenu() const { return menu; }
    ButtonStartStop* AutoUpdateButton() const { return buttonAuto; }

signals:
    void SigUpdateOrder(Order order);
    void SigUpdateOrderError(const TradeError* error);

public slots:
    void SlotUpdateOrder(Order order);
    void SlotUpdateOrderError(const TradeError* error);
    void on_check_account_clicked();
    void on_check_combo_clicked();
    void on_check_instrument_clicked();
    void on_account_textChanged(const QString& text);
    void on_combo_editingfinished();
    void on_instrument_editingfinished();
    void on_button_simu_trade_clicked();
    void on_button_manual_clicked();
    void on_pushButton_cancel_clicked();
    void on_button_supply_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_refresh_clicked();
    void on_comboBox_status_currentIndexChanged(int index);
    void on_action_select_all_clicked();
    void on_action_unselect_all_clicked();
    void on_action_cancel_clicked();
    void on_action_supply_clicked();
    void on_action_quick_supply_clicked();
    void on_action_same_instrument_clicked();
    void on_action_same_combo_clicked();
    void on_action_same_combo_instrument_clicked();
    void on_action_order_again_clicked();
    // 平变开 and 改价补单 put a new order in the place of the working one
    // (opening, or at the typed price) for its unfilled rest, a hedge line
    // deciding nothing in between; one the book would refuse (funds, what may
    // be sold or closed) leaves the original working and sends nothing.
    void on_action_close2open_clicked();
    void on_action_modify_price_clicked();
    void on_action_modify_order_clicked();
    void contextMenuEvent(QContextMenuEvent* event) override;

protected:
    // No live update reaches a plain-mode view: it shows the store's orders
    // each time it is shown.
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenu();
    void AppendOrderRow(const Order& order, const TradeError* error);
    void ShowError(int row, const QString& text);
    void ShowUnfilled(int row, const Order& order);
    ORDER_ID OrderIdOfRow(int row) const;
    std::vector<ORDER_ID> CheckedIds() const;
    std::vector<ORDER_ID> SelectedIds() const;
    // A new order with the stored order's parameters; false when the store
    // no longer knows the order.
    bool ResendFrom(ORDER_ID id, Order& stored, Order& fresh) const;

    QComboBox* comboStatus = nullptr;
    QPushButton* buttonCancel = nullptr;
    QPushButton* buttonSupply = nullptr;
    QCheckBox* checkCombo = nullptr;
    QCheckBox* checkInstrument = nullptr;
    QCheckBox* checkAccount = nullptr;
    QLineEdit* editCombo = nullptr;
    QLineEdit* editInstrument = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    QPushButton* buttonRefresh = nullptr;
    QTableWidget* table = nullptr;
    QMenu* menu = nullptr;
    ButtonStartStop* buttonAuto = nullptr;
    bool mainMode = false;
    std::atomic<bool> updating{true};
    QHash<ORDER_ID, int> rows;
    OrderFilter filter;
};
