#pragma once

#include <QWidget>

#include <cstdint>

class ComboBox_Account;
class ComboBox_Action;
class ComboBox_Hedge;
class ComboBox_Property;
class QComboBox;
class QLineEdit;
class QPushButton;
struct Order;
struct SecuInfo;

// The order ticket: account, code, price, quantity, direction, offset and
// hedge flag; "下单" runs the interactive checks and sends the order to the
// local order book. The trade window docks one; Instance() is a second,
// top-level one that the order book fills for "改单".
class PanelTrust : public QWidget
{
    Q_OBJECT
public:
    explicit PanelTrust(QWidget* parent = nullptr);

    // The top-level ticket for modifying orders, made on first use and again
    // after a change of user.
    static PanelTrust* Instance();

    // Shows an order in the form (account, strategy, group, code, direction,
    // offset, price, quantity).
    void SetOrder(const Order& order);
    // The order the form describes, as "下单" sends it (after the checks).
    // False, with the refusal shown, when the form cannot make one.
    bool BuildOrder(Order& order);

    QLineEdit* CodeEdit() const { return editCode; }
    QLineEdit* NameEdit() const { return editName; }
    QLineEdit* PriceEdit() const { return editPrice; }
    QLineEdit* QuantityEdit() const { return editQuantity; }
    QLineEdit* GroupEdit() const { return editGroup; }
    QComboBox* StrategyBox() const { return comboStrategy; }
    ComboBox_Account* AccountBox() const { return comboAccount; }
    ComboBox_Action* ActionBox() const { return comboAction; }
    ComboBox_Property* PropertyBox() const { return comboProperty; }
    ComboBox_Hedge* HedgeBox() const { return comboHedge; }
    QPushButton* OrderButton() const { return buttonOrder; }

public slots:
    void on_SecuCode_pressed();
    // The code field left (Tab, a click elsewhere): the name follows a newly
    // typed code; an unknown one leaves no name beside it.
    void on_SecuCode_left();
    void on_pushButton_order_clicked();
    void on_pushButton_algo_clicked();

private:
    // The security's name and its starting price in the form.
    void ShowSecurity(const SecuInfo& security);
    // The security's name alone.
    void ShowName(const SecuInfo& security);
    // A code taken with Return: shown, subscribed, and a derivative's offset
    // and hedge flag preset.
    void TakeSecurity(const SecuInfo& security);
    // Its ticks asked for when none is known yet.
    void Subscribe(const SecuInfo& security);

    QComboBox* comboStrategy = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    ComboBox_Action* comboAction = nullptr;
    ComboBox_Property* comboProperty = nullptr;
    ComboBox_Hedge* comboHedge = nullptr;
    QLineEdit* editCode = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editGroup = nullptr;
    QLineEdit* editPrice = nullptr;
    QLineEdit* editQuantity = nullptr;
    QPushButton* buttonOrder = nullptr;
    // The security whose name the form shows; 0 for none.
    int64_t shownSecurity = 0;
    // The security the price field was filled or typed for; 0 for none.
    int64_t pricedSecurity = 0;
};
