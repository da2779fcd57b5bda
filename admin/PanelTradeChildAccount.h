/*
 * Declares the panel for trade accounts, with accessors that hand out its widgets. Construction
 * and building are separate steps: SetupUi creates the widgets, and until then the accessors
 * return null. The public slots carry the work of the buttons and double clicks.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

// Trade (child) accounts: the list with users and linked physical accounts,
// the form that creates or re-links one, and the physical accounts behind it.
class PanelTradeChildAccount : public QWidget
{
    Q_OBJECT
public:
    PanelTradeChildAccount();
    void SetupUi();

    QTableWidget* Grid() const { return tableWidget; }
    QTableWidget* PhysicalTable() const { return physicalTable; }
    QComboBox* FilterCombo() const { return filterCombo; }
    QLineEdit* AccountEdit() const { return accountEdit; }
    QCheckBox* BookBox() const { return bookBox; }
    QComboBox* BookTypeCombo() const { return bookTypeCombo; }
    // The index is not checked here; it must be 0 to 2, in the order stock, futures, ETF option.
    QCheckBox* KindBox(int kind) const { return kindBoxes[kind]; }
    QLineEdit* KindEdit(int kind) const { return kindEdits[kind]; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_clean_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);
    void on_tableWidget_physical_cellDoubleClicked(int row, int column);

private:
    QWidget* CreateAccountForm();
    void InsertChildAccountRows(int account);

    // Plain pointers without a delete: the widgets are owned through their Qt parents.
    QComboBox* filterCombo = nullptr;
    QLineEdit* accountEdit = nullptr;
    QCheckBox* bookBox = nullptr;
    QComboBox* bookTypeCombo = nullptr;
    QCheckBox* kindBoxes[3] = {};
    QLineEdit* kindEdits[3] = {};
    QTableWidget* tableWidget = nullptr;
    QTableWidget* physicalTable = nullptr;
};
