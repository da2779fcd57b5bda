#pragma once

#include "desk_risk/ValuationBooks.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class ButtonStartStop;
class ITableWidget;
class PanelDeal_Manual;
class PanelSimuExchange;
class QComboBox;
class QLabel;
class QTimer;
class QTableWidget;
struct RiskSummary;
struct AccountRiskNode;
struct UnderlierRiskNode;
struct TradeEval_OTC;

// "资产估值一览表": the clients' OTC trades valued under two market-data
// sources side by side, with the listed positions of the same accounts: the
// desk, its book accounts, the underlyings of one account and the trades of
// one underlying. Refreshes every 10 seconds while its monitor runs.
class PanelEvaluation : public QWidget
{
    Q_OBJECT
public:
    // Without a loader the trades come from the database.
    explicit PanelEvaluation(ValuationBooks::TradeLoader loader = {});
    ~PanelEvaluation() override;

    QTableWidget* DeskTable() const { return deskTable; }
    ITableWidget* AccountTable() const { return accountTable; }
    ITableWidget* UnderlierTable() const { return underlierTable; }
    QTableWidget* TradeTable() const { return tradeTable; }
    QComboBox* PrimaryCombo() const { return primaryCombo; }
    QComboBox* SecondaryCombo() const { return secondaryCombo; }
    ButtonStartStop* MonitorButton() const { return monitorButton; }
    ValuationBooks& Books() { return books; }
    int32_t SelectedAccount() const { return selectedAccount; }
    int64_t SelectedUnderlying() const { return selectedUnderlying; }
    int MonitorTimerId() const { return monitorTimerId; }
    // Makes the books again every HedgeManager_OTC::kRetrySeconds while their
    // read failed.
    QTimer* RenewRetryTimer() const { return renewRetry; }

    static QTableWidget* CreateDeskTable();
    static ITableWidget* CreateAccountTable();
    static ITableWidget* CreateUnderlierTable();
    static QTableWidget* CreateTradeTable();
    static void FillDeskRow(QTableWidget* table, const RiskSummary& primary, const RiskSummary& secondary);
    static void FillAccountRow(QTableWidget* table, int row, const AccountRiskNode& primary,
                               const AccountRiskNode* secondary);
    static void FillUnderlierRow(QTableWidget* table, int row, const UnderlierRiskNode& node);
    static void FillTradeRow(QTableWidget* table, int row, const TradeEval_OTC& trade);

public slots:
    void on_pushButton_calc_PDE_clicked();
    // Refreshes and says so once the evaluation started by the panel is over;
    // starts the monitor that waited for it.
    void on_evaluation_watch();
    void on_pushButton_calc_and_refresh_clicked();
    void on_pushButton_book_clicked();
    void on_pushButton_trade_clicked();
    void on_pushButton_quote_clicked();
    void on_pushButton_load_clicked();
    void on_pushButton_primary_clicked();
    void on_pushButton_secondary_clicked();
    void on_pushButton_switch_clicked();
    void on_tableWidget_desk_cellClicked(int row, int column);
    void on_tableWidget_account_cellDoubleClicked(int row, int column);
    void on_tableWidget_account_underlier_cellDoubleClicked(int row, int column);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildUi();
    // False when the trades could not be read whole: the books stay as they
    // are, said once, and are made again at the next refresh (the monitor's
    // 10 seconds, 刷新, the next announcement) or on RenewRetryTimer,
    // whichever comes first.
    bool CreateEvaluators();
    // The desk's new trading day: the books are made again on it.
    void TakeUpDay(int32_t day);
    // Closes of the day stored: taken in at once.
    void TakeUpCloses(int32_t day);
    // Both books made again on the same sources as a start would make them;
    // false when their read failed (nothing changed).
    bool RenewBooks();
    void ShowAccount(int32_t account);
    void ShowTrades(int32_t account, int64_t underlying);
    bool StartMonitor();
    bool StopMonitor();
    // The status line while the monitor runs, with the time of its last refresh.
    static QString MonitoringText();
    bool EvaluationRunning() const;
    void ShowEvaluationRunning();
    void ClearCurrentItems();

    QTableWidget* deskTable = nullptr;
    ITableWidget* accountTable = nullptr;
    ITableWidget* underlierTable = nullptr;
    QTableWidget* tradeTable = nullptr;
    QComboBox* primaryCombo = nullptr;
    QComboBox* secondaryCombo = nullptr;
    ButtonStartStop* monitorButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* fixingLabel = nullptr;  // session figures or figures from today's close
    QTimer* evaluationWatch = nullptr;
    QTimer* renewRetry = nullptr;
    int32_t selectedAccount = 0;
    int64_t selectedUnderlying = 0;
    ValuationBooks books;
    // The stored closes of earlier days the books were last made again on.
    std::map<int32_t, std::vector<double>> earlierClosesTaken;
    int monitorTimerId = -1;
    // The books could not be made again (a failed read): tried at each refresh.
    bool renewOwed = false;
    // "启动开始监控" was pressed before the evaluation: it starts when that ends.
    bool monitorAfterEvaluation = false;
    // Kept for the panel's life once shown; apart from the registry's own.
    QPointer<PanelDeal_Manual> dealWindow;
    QPointer<PanelSimuExchange> exchangeWindow;
};
