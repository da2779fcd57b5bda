#pragma once

#include "app/records/TradingRecords.h"
#include "stores/GUIPriceUpdator.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTableWidget;

// The tick board: one row per subscribed instrument, rewritten by each of its
// ticks and painted in the colour of the market status. Ticks arrive from the
// price updater on the network thread and are drawn on the GUI thread.
class PanelTick : public QWidget, public ToUpdate
{
    Q_OBJECT
public:
    explicit PanelTick(QWidget* parent = nullptr);
    ~PanelTick() override;

    // The board the order ticket subscribes through; null when none exists.
    static PanelTick* Instance();

    // Network thread: re-emits the tick.
    void UpdatePrice(const Tick& tick) override;
    // Asks the server for the instrument's ticks and listens to them. An id
    // of 0 (a code that resolved to nothing) is not subscribed.
    void Subscribe(INSTRUMENT id);

    QLineEdit* CodeEdit() const { return editCode; }
    QTableWidget* Table() const { return table; }
    int RowOf(INSTRUMENT id) const { return rows.value(id, -1); }

signals:
    void SigUpdatePrice(Tick tick);

public slots:
    void on_pushButton_register_clicked();
    void on_pushButton_locate_clicked();
    void on_pushButton_refresh_clicked();
    void on_pushButton_index_clicked();
    void on_pushButton_focus_clicked();
    void on_pushButton_management_clicked();
    void SlotUpdatePrice(Tick tick);
    // The logged-in user's watch list: known ids into `ids` (cleared first),
    // unknown codes appended to `unknown`; the number of ids.
    int LoadSecuCodeFromUserConfig(std::vector<INSTRUMENT>& ids, QStringList& unknown);

private:
    QLineEdit* editCode = nullptr;
    QTableWidget* table = nullptr;
    QHash<INSTRUMENT, int> rows;
};

// The editor of the watch list (user setting "SecuCodes").
class DialogFocusManagement : public QDialog
{
    Q_OBJECT
public:
    DialogFocusManagement();
    void LoadCodes();
    QTableWidget* Table() const { return table; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_add_security_clicked();
    void on_pushButton_remove_security_clicked();

private:
    QTableWidget* table = nullptr;
};

// The watch list of the logged-in user, as stored.
QStringList LoadWatchCodes();
