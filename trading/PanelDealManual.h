/*
 * Declares a dialog whose two buttons share one private Save, told apart by Kind. The input
 * widgets are members so that Save can read them and outside code can reach them through the
 * accessors.
 */
#pragma once

#include <QDialog>

class ComboBox_Account;
class ComboBox_Action;
class ComboBox_Hedge;
class ComboBox_Property;
class QCheckBox;
class QLineEdit;

// "补录成交": one deal typed by hand, applied to the local account store
// ("补充成交") or kept for clearing in table transactions ("保存到清算").
class PanelDeal_Manual : public QDialog
{
    Q_OBJECT
public:
    PanelDeal_Manual();

    // The accessors hand out the live widgets, not copies: setting a text here changes what the
    // next Save reads. The dialog owns them, so the pointers are good only while it exists.
    QLineEdit* DateEdit() const { return editDate; }
    QLineEdit* TimeEdit() const { return editTime; }
    QLineEdit* CodeEdit() const { return editCode; }
    QLineEdit* PriceEdit() const { return editPrice; }
    QLineEdit* QuantityEdit() const { return editQuantity; }
    QLineEdit* DealNumberEdit() const { return editDealNumber; }
    ComboBox_Account* AccountBox() const { return comboAccount; }
    ComboBox_Action* ActionBox() const { return comboAction; }
    ComboBox_Property* PropertyBox() const { return comboProperty; }
    ComboBox_Hedge* HedgeBox() const { return comboHedge; }
    QCheckBox* AutoNumberBox() const { return checkAuto; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_save_db_clicked();
    void on_check_auto(bool checked);

private:
    // Where Save sends the checked trade: into the local store or into the transactions table,
    // never both in one call.
    enum Kind { ApplyLocally = 1, SaveForClearing = 2 };
    void Save(Kind kind);

    QLineEdit* editDate = nullptr;
    QLineEdit* editTime = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    QLineEdit* editStrategy = nullptr;
    QLineEdit* editCode = nullptr;
    QLineEdit* editGroup = nullptr;
    QLineEdit* editPrice = nullptr;
    QLineEdit* editQuantity = nullptr;
    QLineEdit* editDealNumber = nullptr;
    ComboBox_Action* comboAction = nullptr;
    ComboBox_Property* comboProperty = nullptr;
    // Has no accessor and is hidden by the constructor; its text still goes into the trade.
    QLineEdit* editOrderId = nullptr;
    ComboBox_Hedge* comboHedge = nullptr;
    QCheckBox* checkAuto = nullptr;
};
