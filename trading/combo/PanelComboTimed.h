#pragma once

#include "trading/combo/PanelComboBase.h"

#include <map>
#include <vector>

// A combination sent on a clock: while running, the first tick of any leg
// after the interval sends every checked leg again, each cut into a slice,
// until the count is used up. No dock, no threshold.
class PanelComboTimed : public PanelComboBase
{
    Q_OBJECT
public:
    explicit PanelComboTimed(QWidget* parent = nullptr);
    ~PanelComboTimed() override;

    // triggered: a send of the running clock (slices of the run's count);
    // otherwise the count shown divides the legs.
    void BuyCombo(bool useTypedId, bool triggered = false);
    bool FillOrderFromRow(int row, const Order& templ, Order& order);

public slots:
    void on_pushButton_account2_clicked();
    void SlotUpdatePrice(Tick tick);

protected:
    void SendCombo(bool useTypedId) override { BuyCombo(useTypedId); }
    void RunningChanged() override;

private:
    void SetupUi();

    // The run's count when it was started, and what each row has sent since.
    int32_t startCount = 0;
    std::map<int, int32_t> sentOfRow;
};
