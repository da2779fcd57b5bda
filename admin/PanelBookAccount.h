#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Books: the filtered list, the form that saves one book per trade account,
// and the picker that returns the trade account of a chosen book.
class PanelBookAccount : public QDialog
{
    Q_OBJECT
public:
    // A non-zero index (1 "复制", 2 "交易") fixes the list to that book type.
    explicit PanelBookAccount(int bookType);

    // 1: a double-click on a book closes the dialog (picker).
    int selectMode = 0;
    // The trade account of the book last picked or opened.
    int selectedAccount = 0;

    QTableWidget* Grid() const { return tableWidget; }
    QComboBox* FilterTypeCombo() const { return filterType; }
    QCheckBox* NormalBox() const { return normalBox; }
    QCheckBox* DisabledBox() const { return disabledBox; }
    QLineEdit* BookIdEdit() const { return bookIdEdit; }
    QComboBox* FormTypeCombo() const { return formType; }
    QLineEdit* NameEdit() const { return nameEdit; }
    QComboBox* AccountCombo() const { return accountCombo; }
    QLineEdit* DivisionEdit() const { return divisionEdit; }
    QComboBox* TraderCombo() const { return traderCombo; }
    QComboBox* NonTraderCombo() const { return nonTraderCombo; }
    QComboBox* ExposureCombo() const { return exposureCombo; }
    QDateEdit* DateEdit() const { return dateEdit; }
    QComboBox* StatusCombo() const { return statusCombo; }
    QLineEdit* MemoEdit() const { return memoEdit; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_select_clicked();
    void on_pushButton_no_trade_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_refresh_account_clicked();
    void comboBox_account_IndexChanged(int index);
    void on_tableWidget_account_cellDoubleClicked(int row, int column);

private:
    void SetupUi();
    QWidget* CreateBookForm();

    QComboBox* filterType = nullptr;
    QCheckBox* normalBox = nullptr;
    QCheckBox* disabledBox = nullptr;
    QTableWidget* tableWidget = nullptr;
    QLineEdit* bookIdEdit = nullptr;
    QComboBox* formType = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* accountCombo = nullptr;
    QLineEdit* divisionEdit = nullptr;
    QComboBox* traderCombo = nullptr;
    QComboBox* nonTraderCombo = nullptr;
    QComboBox* exposureCombo = nullptr;
    QDateEdit* dateEdit = nullptr;
    QComboBox* statusCombo = nullptr;
    QLineEdit* memoEdit = nullptr;
};
