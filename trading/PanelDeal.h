#pragma once

#include <QWidget>

class ExportTableWidget;
struct Trade;

// The fills of this run in arrival order, one row each; cancellation reports
// are never shown. Trades arrive as the address of the order store's record,
// which stored trades never change.
class PanelDeal : public QWidget
{
    Q_OBJECT
public:
    // Lists the order store's fills and becomes the target of new ones.
    explicit PanelDeal(QWidget* parent = nullptr);
    ~PanelDeal() override;

    static void UpdateTrade(PanelDeal* panel, const Trade* trade);
    static PanelDeal* Instance();

    ExportTableWidget* Table() const { return table; }

signals:
    void SigUpdateTrade(const Trade* trade);

public slots:
    void SlotUpdateTrade(const Trade* trade);

private:
    void AppendTrade(const Trade& trade, bool live);

    ExportTableWidget* table = nullptr;
};
