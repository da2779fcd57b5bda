#pragma once

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The close-out (termination) of one booked OTC trade, in part or in full.
// One window per process, reused for every close-out.
class PanelInputTermination : public QWidget
{
    Q_OBJECT

public:
    static PanelInputTermination* Instance();

    // Switches to a trade and shows what it has outstanding. Another trade
    // starts with empty inputs (what was typed for one trade never closes
    // another); true then.
    bool SetTrade(const QString& tradeId);
    void RefreshOutstanding(const QString& tradeId);

public slots:
    void on_pushButton_save_clicked();

public:
    QLineEdit* lineEdit_tradeId = nullptr;
    QDateEdit* dateEdit_termination = nullptr;
    QComboBox* comboBox_type = nullptr;
    QLineEdit* lineEdit_price = nullptr;
    QLineEdit* lineEdit_volatility = nullptr;
    QLineEdit* lineEdit_amount = nullptr;
    QRadioButton* radioButton_quantity = nullptr;
    QRadioButton* radioButton_principal = nullptr;
    QLineEdit* lineEdit_remainingQuantity = nullptr;
    QLineEdit* lineEdit_currentNotional = nullptr;
    QPushButton* pushButton_save = nullptr;

private:
    PanelInputTermination();
};
