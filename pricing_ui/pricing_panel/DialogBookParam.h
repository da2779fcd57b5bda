#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class OptionStructure;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// The booking parameters of one leg: trade number, book account, client,
// initial price (percent legs), notional and premium. mode 1 books a client
// trade, 0 a copy for the desk's own hedge. The results are class-level and
// read after the dialog closes; one booking dialog at a time.
class DialogBookParam : public QDialog
{
    Q_OBJECT
public:
    DialogBookParam(const OptionStructure& leg, int mode);

    static bool Accepted;
    static QString TradeNo;
    static QString BookAccount;
    static QString Client;
    static QString InitialPrice;
    static QString Notional;
    static double Premium;  // NaN when none was given
    // The number the dialog made for a client trade (empty for a copy): a
    // trade number left as made may be replaced when another desk took it.
    static QString HandedTradeNo;
    // The user took the underlying's price for one plainly another's: a
    // price leg's levels go with it.
    static bool TookUnderlyingsPrice;

    QLineEdit* PricingNoEdit() const { return linePricingNo; }
    QLineEdit* TradeNoEdit() const { return lineTradeNo; }
    QComboBox* BookCombo() const { return comboBook; }
    QComboBox* ClientCombo() const { return comboClient; }
    QLineEdit* NotionalEdit() const { return lineNotional; }
    QLineEdit* InitialPriceEdit() const { return lineInitialPrice; }
    QLineEdit* PremiumEdit() const { return linePremium; }
    // The premium's unit beside it: a percent of the notional or an amount.
    QLabel* PremiumUnitLabel() const { return labelPremiumUnit; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();

    QLineEdit* linePricingNo = nullptr;
    QLineEdit* lineTradeNo = nullptr;
    QComboBox* comboSource = nullptr;
    QComboBox* comboBook = nullptr;
    QComboBox* comboClient = nullptr;
    QLineEdit* lineNotional = nullptr;
    QLineEdit* lineInitialPrice = nullptr;
    QLineEdit* linePremium = nullptr;
    QLabel* labelPremiumUnit = nullptr;
    QString underlying;  // the leg's 标的物, whose price the initial price is checked against
    QString pricingNo;   // names the leg in that question
    QStringList movedLevels;  // a price leg's levels, carried with its initial price
    int mode = 1;
    bool percent = false;
};
