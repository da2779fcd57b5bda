#pragma once

#include "pricing/params/OptionStructure.h"
#include "ui/widgets/ShownTimer.h"

#include <QWidget>

class CDateEdit;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QHideEvent;
class QShowEvent;
class QTimerEvent;
class WidgetObserveGlobal;

// The one window in which a desk enters an OTC option trade by hand, saves
// it and records its close-outs.
class PanelInputTradeOptionOTC : public QWidget
{
    Q_OBJECT

public:
    // The window, made when there is none.
    static PanelInputTradeOptionOTC* Instance();
    // The window when one exists, else null; makes none.
    static PanelInputTradeOptionOTC* Current();
    ~PanelInputTradeOptionOTC() override;

    // Empties the parameter table and puts a new trade number in.
    void ResetForNewTrade();
    // Shows the leg in the parameter table and holds a copy of it.
    void LoadProduct(const OptionStructure& leg);
    const OptionStructure& HeldLeg() const { return heldLeg; }
    // The 30-second refresh of the operation time and the underlying's price,
    // running while the window is shown (-1 while it is hidden).
    int RefreshTimerId() const { return refresh.Id(); }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_param_clicked();
    void on_pushButton_confirm_clicked();
    void on_pushButton_close_clicked();
    void on_pushButton_clear_clicked();
    void on_book_type_changed(const QString& text);

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    QLineEdit* lineEdit_tradeId = nullptr;
    QTableWidget* tableWidget_param = nullptr;
    QPushButton* pushButton_param = nullptr;
    QPushButton* pushButton_exercise = nullptr;
    QLineEdit* lineEdit_operator = nullptr;
    QDateTimeEdit* dateTimeEdit_operation = nullptr;
    QPushButton* pushButton_confirm = nullptr;
    QLineEdit* lineEdit_confirmationId = nullptr;
    QComboBox* comboBox_tradeState = nullptr;
    QComboBox* comboBox_direction = nullptr;
    // 交易双方
    QLineEdit* lineEdit_ourParty = nullptr;
    QComboBox* comboBox_counterparty = nullptr;
    // 我方信息
    QComboBox* comboBox_trader = nullptr;
    QComboBox* comboBox_book = nullptr;
    QLineEdit* lineEdit_bookType = nullptr;
    QComboBox* comboBox_sales = nullptr;
    QLineEdit* lineEdit_salesFee = nullptr;
    // 期权结构
    QLineEdit* lineEdit_structure = nullptr;
    QComboBox* comboBox_exercise = nullptr;
    QComboBox* comboBox_upDown = nullptr;
    QLineEdit* lineEdit_underlying = nullptr;
    QLineEdit* lineEdit_unit = nullptr;
    QLineEdit* lineEdit_participation = nullptr;
    QLineEdit* lineEdit_annualFactor = nullptr;
    // 价格信息
    QLineEdit* lineEdit_initialPrice = nullptr;
    QLineEdit* lineEdit_strike = nullptr;
    QLineEdit* lineEdit_lastPrice = nullptr;
    QLineEdit* lineEdit_notional = nullptr;
    QLineEdit* lineEdit_premium = nullptr;
    QLineEdit* lineEdit_quantity = nullptr;
    QLineEdit* lineEdit_volatility = nullptr;
    QComboBox* comboBox_currency = nullptr;
    QComboBox* comboBox_settlementCurrency = nullptr;
    QLineEdit* lineEdit_exchangeRate = nullptr;
    // 时间信息
    QDateEdit* dateEdit_deal = nullptr;
    QDateEdit* dateEdit_start = nullptr;
    QDateEdit* dateEdit_expiry = nullptr;
    QDateEdit* dateEdit_end = nullptr;
    QDateEdit* dateEdit_exercise = nullptr;
    QDateEdit* dateEdit_settlement = nullptr;
    QDateEdit* dateEdit_delivery = nullptr;
    QComboBox* comboBox_businessDay = nullptr;
    WidgetObserveGlobal* observe = nullptr;
    // 终止信息
    QLineEdit* lineEdit_closeCount = nullptr;
    CDateEdit* dateEdit_termination = nullptr;
    QComboBox* comboBox_closeType = nullptr;
    QLineEdit* lineEdit_closePrice = nullptr;
    QLineEdit* lineEdit_closeQuantity = nullptr;
    QLineEdit* lineEdit_closeVolatility = nullptr;
    QLineEdit* lineEdit_closeNotional = nullptr;
    QPushButton* pushButton_close = nullptr;
    // 持仓信息
    QLineEdit* lineEdit_remainingQuantity = nullptr;
    QLineEdit* lineEdit_currentNotional = nullptr;

private:
    PanelInputTradeOptionOTC();
    void setupUi();
    void FillFormFromLeg(const OptionStructure& leg);
    // The trade's stored records into the form; false (the form as it was)
    // when a read failed.
    bool LoadTradeRecords(const QString& tradeId);
    void ShowRecordsNotRead();
    void RefreshTimeAndPrice();

    OptionStructure heldLeg;
    // The stored trade's figures as the form showed them (EntryForm's shown*).
    QString shownFor;  // the trade the shown figures were read for
    QString shownQuantity;
    QString shownStrike;
    QString shownPremium;
    // The number ResetForNewTrade made, until a trade is saved under it.
    QString handedTradeNo;
    // What 查询 read of the trade's 销售 and 汇率, and what the form showed of
    // them: a field the form cannot hold as stored (no 销售, a rate of 0 the
    // form shows as 1) and the user left alone is saved as it was read.
    struct ReadSide
    {
        QString tradeId;
        QString sales, shownSales;
        QString rate, shownRate;
    } readSide;
    ShownTimer refresh{this, 30000};
    QComboBox* structureTypeList = nullptr;
};
