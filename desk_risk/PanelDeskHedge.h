#pragma once

#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"

#include <QTime>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

class ButtonStartStop;
class HedgeManager_OTC;
class ITableWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QTimerEvent;

// "场外衍生品复制对冲": the desk's own OTC books as its hedge manager (mode 0)
// holds them: the desk total, the books in two tables side by side, the hedge
// lines of one book and the trade legs of one line, with monitoring,
// risk-matrix evaluation, flats, hedge options, initial prices and the timed
// flat. Line updates arrive from the connection's thread as copies through a
// queued signal; the tables are always filled from copies taken under the
// manager's lock.
class PanelDeskHedge : public QWidget
{
    Q_OBJECT
public:
    explicit PanelDeskHedge(QWidget* parent = nullptr);
    ~PanelDeskHedge() override;

    // Any thread: hands a copy of the line to the open panel; dropped while none is open.
    static void UpdateAccountInstrumentHedge(const AccountInstrumentHedge& line);
    // Any thread: the end of an evaluation of all trades.
    static void NotifyCalced();
    // Any thread: the system message of an evaluation's end, without a box.
    static void PostCalcedNotice();

    QTableWidget* DeskTable() const { return tableDesk; }
    ITableWidget* LeftBooks() const { return tableLeft; }
    ITableWidget* RightBooks() const { return tableRight; }
    ITableWidget* Underliers() const { return tableUnderlier; }
    QTableWidget* Legs() const { return tableLegs; }
    ButtonStartStop* MonitorButton() const { return buttonMonitor; }
    ButtonStartStop* AutoFlatButton() const { return buttonAutoFlat; }
    QTimeEdit* FlatTime() const { return editFlatTime; }
    QCheckBox* ConfirmBox() const { return checkConfirm; }
    QRadioButton* AllUncalculated() const { return radioAll; }
    int32_t CurrentBook() const { return currentBook; }
    int AutoFlatTimerId() const { return autoFlatTimer; }
    // The book tables' row of a book, in the left or the right table; -1 when not shown.
    int BookRow(int32_t book, ITableWidget** table = nullptr) const;

    // keepLine: the underlying whose legs stay shown when the book still has
    // its line; otherwise the first line's legs show.
    void ShowBookLines(int32_t book, INSTRUMENT keepLine = 0);
    void ShowLegs(int underlierRow);
    // Takes today's close into the monitored lines once it is known and says
    // which figures the panel shows; every kCloseWatchMs (CloseWatch()).
    void TakeTodaysClose();
    QTimer* CloseWatch() const { return closeWatch; }
    static constexpr int kCloseWatchMs = 10000;
    // Looks for trades booked, closed out or terminated since the load.
    QTimer* TradeWatch() const { return tradeWatch; }

signals:
    void SigCalced();
    void SigUpdateAccountInstrumentHedge(AccountInstrumentHedge line);

public slots:
    void SlotCalced();
    void SlotUpdateAccountInstrumentHedge(AccountInstrumentHedge line);
    void on_pushButton_select_all_clicked();
    void on_pushButton_unselect_all_clicked();
    void on_pushButton_refresh_clicked();
    void on_pushButton_reload_clicked();
    void on_pushButton_component_clicked();
    void on_pushButton_calc_clicked();
    void on_pushButton_flat_all_clicked();
    void on_pushButton_flat_half_clicked();
    void on_pushButton_flat_instrument_clicked();
    void on_pushButton_flat_option_clicked();
    void on_pushButton_modify_trade_clicked();
    void on_tableWidget_desk_cellClicked(int row, int column);
    void on_tableWidget_account_cellDoubleClicked(int row, int column);
    void on_tableWidget_account_underlier_cellDoubleClicked(int row, int column);

protected:
    virtual bool StartAutoFlat();
    virtual bool StopAutoFlat();
    void timerEvent(QTimerEvent* event) override;

private:
    // The line's options in its row's option columns.
    void ShowLineOptions(int row, const AccountInstrumentHedge& line);
    HedgeManager_OTC* Manager() const;
    void BuildWidgets();
    void FillBookTables();
    void AddBookRow(ITableWidget* table, int row, int32_t book);
    void Refresh();
    // sentBy: HO_Flat, or HO_TimedFlat for the timed flat.
    void FlatCheckedBooks(uint32_t percent, uint8_t sentBy = HO_Flat);
    int CheckedBookCount();
    void ClearCurrentItems();
    // Widens the tables' columns to their texts; they never narrow.
    void FitColumns();
    // The signalled line's row and its legs, when the current book shows them.
    void RefreshShownLine(HedgeManager_OTC& manager, const AccountInstrumentHedge& signalled);
    // The row of the table whose cell widget in column sent the click; -1 when none.
    int SenderRow(QTableWidget* table, int column) const;
    bool StartMonitoring();
    bool StopMonitoring();
    // The books, lines and legs again, as the manager holds them after its
    // trades changed.
    void ShowBookedTrades();

    int32_t currentBook = 0;
    std::unordered_map<std::string, int> tradeRows;
    INSTRUMENT legsLine = 0;  // the underlying of the line whose legs show; 0 none
    // The timed flat looks at the desk's clock every kAutoFlatPollMs, so a
    // set day or a moved clock reaches it as it reaches the close.
    static constexpr int kAutoFlatPollMs = 500;
    int autoFlatTimer = -1;
    int32_t autoFlatDay = 0;
    QTime autoFlatAt;

    QTableWidget* tableDesk = nullptr;
    QLabel* fixingLabel = nullptr;  // session figures or figures from today's close
    QTimer* closeWatch = nullptr;
    QTimer* tradeWatch = nullptr;
    ITableWidget* tableLeft = nullptr;
    ITableWidget* tableRight = nullptr;
    ITableWidget* tableUnderlier = nullptr;
    QTableWidget* tableLegs = nullptr;
    ButtonStartStop* buttonMonitor = nullptr;
    ButtonStartStop* buttonAutoFlat = nullptr;
    QRadioButton* radioAll = nullptr;
    QRadioButton* radioSelected = nullptr;
    QTimeEdit* editFlatTime = nullptr;
    QCheckBox* checkConfirm = nullptr;

    static std::atomic<PanelDeskHedge*> openPanel;
};
