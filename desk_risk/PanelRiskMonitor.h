#pragma once

#include "app/records/AccountInstrumentHedge.h"

#include <QWidget>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

class HedgeManager_OTC;
struct HedgeSummary;
class ITableWidget;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

// "风险监控": every book in use with its hedge totals, the desk total, the
// hedge lines of one book and the trade legs of one line. "交易" books are
// read from the clients' hedge manager, "复制" books from the desk's own;
// live line updates come from the clients' manager, and from the desk's own
// too once "开始监控(含复制)" has started.
class PanelRiskMonitor : public QWidget
{
    Q_OBJECT
public:
    explicit PanelRiskMonitor(QWidget* parent = nullptr);
    ~PanelRiskMonitor() override;

    // Hands a copy of a changed line, taken under its manager's lock while the
    // manager held it, to the open panel (queued to the GUI thread); nothing
    // when no panel is open. Any thread.
    static void UpdateAccountInstrumentHedge(const AccountInstrumentHedge& line);
    // Whether "计算风险指标" has started the evaluation in this run.
    static bool EvaluationStarted();
    // Tests start each case as a fresh run.
    static void ResetEvaluationStartedForTests();
    // Any thread: the end of an evaluation this panel asked the manager for.
    static void NotifyCalced(HedgeManager_OTC* manager);

    QTableWidget* DeskTable() const;
    ITableWidget* BookTable() const { return tableBooks; }
    ITableWidget* UnderlierTable() const { return tableLines; }
    QTableWidget* LegTable() const { return tableLegs; }
    int32_t CurrentBook() const { return currentBook; }
    QPushButton* Button(const QString& text) const;
    // Whether the desk's own books are shown and summed live ("开始监控(含复制)").
    bool IncludesReplication() const { return includeReplication; }
    // GUI thread: one of the evaluations asked for here has ended.
    void EvaluationEnded(const HedgeManager_OTC* manager);
    // Takes today's close into the monitored lines of both managers once it is
    // known and says which figures the panel shows; every kCloseWatchMs
    // (CloseWatch()).
    void TakeTodaysClose();
    QTimer* CloseWatch() const { return closeWatch; }
    static constexpr int kCloseWatchMs = 10000;
    // Looks for trades booked, closed out or terminated since the load.
    QTimer* TradeWatch() const { return tradeWatch; }

signals:
    void SigUpdateAccountInstrumentHedge(AccountInstrumentHedge line);

public slots:
    void SlotUpdateAccountInstrumentHedge(AccountInstrumentHedge line);
    void on_pushButton_refresh_clicked();
    void on_pushButton_calc_clicked();
    void on_pushButton_monitor_clicked();
    void on_pushButton_monitor_all_clicked();
    void on_tableWidget_desk_cellClicked(int row, int column);
    void on_tableWidget_account_cellDoubleClicked(int row, int column);
    void on_tableWidget_account_underlier_cellDoubleClicked(int row, int column);

private:
    void SetupUi();
    void LoadBooks();
    void RefreshBookRows();
    void ShowBookLines(int32_t book);
    void ClearCurrentItems();
    // The desk row: the clients' desk, with the desk's own books as well
    // while they are included.
    void FillDesk(HedgeManager_OTC& owner);
    // Widens the tables' columns to their texts; they never narrow.
    void FitColumns();
    // Of the session or from today's close, over both managers' trades.
    void ShowFixingState();
    // The desk's own books move only while the desk hedge window monitors
    // them: said here while they are included and it does not.
    void ShowReplicaState();
    // The books, lines and legs again, as the managers hold them after their
    // trades changed.
    void ShowBookedTrades();

    QTableWidget* tableDesk = nullptr;
    ITableWidget* tableBooks = nullptr;
    ITableWidget* tableLines = nullptr;
    QTableWidget* tableLegs = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* fixingLabel = nullptr;  // session figures or figures from today's close
    QLabel* replicaLabel = nullptr;
    QTimer* closeWatch = nullptr;
    QTimer* tradeWatch = nullptr;
    int32_t currentBook = 0;
    std::unordered_map<std::string, int> tradeRows;
    bool includeReplication = false;
    // The managers whose evaluation this panel started and that have not ended.
    std::set<const HedgeManager_OTC*> evaluating;
};
