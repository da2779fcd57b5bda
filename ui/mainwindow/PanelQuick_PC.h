#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;

// The home panel of the main window: large buttons under row titles, each
// opening one function window. The page follows the user's role (per-user
// setting "quick_role"); role 6 is the user's own arrangement ("quick.titles",
// "quick.buttons", written by DialogCustomQuick). Settings are read only while
// the panel is built; the main window builds a new panel to show a change.
class PanelQuick_PC : public QWidget
{
    Q_OBJECT
public:
    PanelQuick_PC();
    ~PanelQuick_PC() override;

    // The button of a caption, null when there is none.
    QAbstractButton* Button(const QString& caption) const;

private slots:
    void on_pushButton_book_clicked();
    void on_pushButton_evaluation_clicked();
    void on_pushButton_inquiry_clicked();
    void on_pushButton_vol_clicked();
    void on_pushButton_structure_clicked();
    void on_pushButton_vanilla_clicked();
    void on_pushButton_create_product_clicked();
    void on_pushButton_hot_product_clicked();
    void on_pushButton_fuzzy_clicked();
    void on_pushButton_snow_index_clicked();
    void on_pushButton_response_compare_clicked();
    void on_pushButton_price_clicked();
    void on_pushButton_price2_clicked();
    void on_pushButton_data_market_clicked();
    void on_pushButton_account_clicked();
    void on_pushButton_fund_inout_clicked();
    void on_pushButton_copy_clicked();
    void on_pushButton_NV_compare_clicked();
    void on_pushButton_trade_clicked();
    void on_pushButton_algo_clicked();
    void on_pushButton_arbitrage_clicked();
    void on_pushButton_monitor_clicked();
    void on_pushButton_daily_quote_clicked();
    void on_pushButton_stat_clicked();
    void on_pushButton_settle_clicked();
    void on_pushButton_risk_report_clicked();
    void on_pushButton_instrument_info_clicked();
    void on_pushButton_calendar_clicked();
    void on_pushButton_settings_clicked();
    void on_pushButton_bug_clicked();
    void on_pushButton_info_clicked();
    void on_pushButton_chat_clicked();

private:
    void CreateButtons();
    void ApplyRole(int role);
    QWidget* CreateRolePage(int role);
    QWidget* CreateCustomPage();
    QPushButton* NewButton(const QString& caption, const char* name, void (PanelQuick_PC::*slot)());

    std::vector<QLabel*> labels;
    // Caption to button; the panel's widget tree owns the buttons.
    std::map<QString, QAbstractButton*> buttons;
};
