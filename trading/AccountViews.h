#pragma once

#include <QHash>
#include <QWidget>

#include <cstdint>
#include <tuple>

class ExportTableWidget;
struct Fund;
struct Position1;

// The fund lines of the user's trade accounts, one row per account and fund
// line; rows are added and refreshed, never removed. Live updates arrive as
// the address of the account store's record (kept for the whole run) and are
// read under the store's lock when the slot runs.
class PanelFund : public QWidget
{
    Q_OBJECT
public:
    explicit PanelFund(QWidget* parent = nullptr);
    ~PanelFund() override;

    // Emits the signal on the caller's thread (queued to the panel's).
    static void UpdateFund(PanelFund* panel, const Fund* fund);
    // Makes the panel the target of the account store's fund updates; the
    // target is withdrawn when the panel goes.
    static void SetInstance(PanelFund* panel);
    static PanelFund* Instance();
    // Makes the panel hear the fund updates beside the target (a second view
    // of the same funds) until it goes.
    static void Follow(PanelFund* panel);
    // Every fund line of the account store, through the signal.
    static void LoadAllFunds(PanelFund* panel);

    ExportTableWidget* Table() const { return table; }

signals:
    void SigUpdateFund(const Fund* fund);

public slots:
    void SlotUpdateFund(const Fund* fund);

private:
    ExportTableWidget* table = nullptr;
    QHash<int32_t, int> rows;
};

class PanelPosition : public QWidget
{
    Q_OBJECT
public:
    explicit PanelPosition(QWidget* parent = nullptr);
    ~PanelPosition() override;

    static void UpdatePosition(PanelPosition* panel, const Position1* position);
    static void SetInstance(PanelPosition* panel);
    static PanelPosition* Instance();
    static void LoadAllPositions(PanelPosition* panel);

    ExportTableWidget* Table() const { return table; }

signals:
    void SigUpdatePosition(const Position1* position);

public slots:
    void SlotUpdatePosition(const Position1* position);

private:
    using Key = std::tuple<int32_t, int64_t, uint8_t>;
    ExportTableWidget* table = nullptr;
    QHash<QByteArray, int> rows;
};
