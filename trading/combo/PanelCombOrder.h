#pragma once

#include "trading/combo/PanelComboBase.h"

#include <vector>

class DialogPriceDock;
class QComboBox;
class QTableWidget;

// One combination: its legs, its market value tick by tick, and the sending
// of all checked legs at once, by hand or when the value crosses a threshold.
class PanelCombOrder : public PanelComboBase
{
    Q_OBJECT
public:
    explicit PanelCombOrder(QWidget* parent = nullptr);
    ~PanelCombOrder() override;

    void SetOwner(DialogPriceDock* dock) { owner = dock; }
    void RegisterPrices();

    void LoadBasketFile(const QString& path);
    void BuyCombo(bool useTypedId);
    void BuildOrders(int32_t group, int32_t account, int16_t strategy, std::vector<Order>& orders);
    bool FillOrderFromRow(int row, const Order& templ, Order& order);

    QTableWidget* SummaryTable() const { return tableSummary; }
    QComboBox* OperatorBox() const { return comboOperator; }
    QLineEdit* ThresholdEdit() const { return editThreshold; }

public slots:
    void SlotUpdatePrice(Tick tick);

protected:
    void SendCombo(bool useTypedId) override { BuyCombo(useTypedId); }
    void LegsMonitored() override;
    void Closed() override;

private:
    void SetupUi();
    void WriteSummary();

    DialogPriceDock* owner = nullptr;
    QComboBox* comboOperator = nullptr;
    QLineEdit* editThreshold = nullptr;
    QTableWidget* tableSummary = nullptr;
    double threshold;
};
