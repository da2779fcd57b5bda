/*
 * Declares the panel and the two free functions that build and fill its list, which other panels
 * can use without creating this one. Inside the panel, slots pass data between the list, the form
 * widgets and AccountPhysicalRow records. Widget pointers are null until the constructor has built
 * the interface.
 */
#pragma once

#include "app/records/AccountTables.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The physical-account list table (also shown by the trade-account panel).
QTableWidget* CreatePhysicalAccountTable();
void FillPhysicalAccountRow(QTableWidget* table, int row, const AccountPhysicalRow& account);

// Physical (broker counter) accounts: the list, the form with its counter
// parameters, the save, the password display and the Orvo authorisation import.
class PanelPhysicalAccount : public QWidget
{
    Q_OBJECT
public:
    PanelPhysicalAccount();

    // Pass -1 as mode for blank values; other modes show the values held in row.
    void FillParameterTable(const AccountPhysicalRow& row, int type, int mode);
    void ReadParameterTable(AccountPhysicalRow& row, int type) const;
    // Ticks the boxes named in marketLabel and unticks the others, so marketLabel must be set
    // first.
    void ShowMarkets();

    QTableWidget* ListTable() const { return tableWidget; }
    QTableWidget* ParameterTable() const { return parameterTable; }
    QLineEdit* AccountEdit() const { return accountEdit; }
    QLineEdit* PasswordEdit() const { return passwordEdit; }
    QPushButton* PasswordButton() const { return passwordButton; }
    QComboBox* TypeCombo() const { return typeCombo; }
    QComboBox* StateCombo() const { return stateCombo; }
    // i must lie between 0 and 3; it isn't checked.
    QCheckBox* MarketBox(int i) const { return marketBoxes[i]; }
    QLineEdit* NameEdit() const { return nameEdit; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_show_password_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);
    void on_combo_type_IndexChanged(int index);
    void on_combo_status_IndexChanged(int index);
    void on_pushButton_update_orvo_clicked();

private:
    void SetupUi();
    QWidget* CreateAccountForm();

    QLineEdit* accountEdit = nullptr;
    QLineEdit* defaultChildEdit = nullptr;
    QComboBox* typeCombo = nullptr;
    QComboBox* stateCombo = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* loginEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* addressEdit = nullptr;
    QLineEdit* tradePortEdit = nullptr;
    QLineEdit* quotePortEdit = nullptr;
    QLineEdit* remarkEdit = nullptr;
    QCheckBox* marketBoxes[4] = {};
    QPushButton* passwordButton = nullptr;
    QTableWidget* parameterTable = nullptr;
    QTableWidget* tableWidget = nullptr;
    // Market text of the row last opened by double-click, and the input of ShowMarkets.
    QString marketLabel;
    // True while code, not the user, sets the state combo; the status slot then returns at once.
    bool restoringState = false;
};
