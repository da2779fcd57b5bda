#pragma once

#include <functional>

class QWidget;

// The positions and funds panels of the trading desk, which lives above this
// library. The desk installs makers that build its panels for a parent and
// fill them (every position and every fund line of the account store); until
// then the start-of-day dialog shows the store's lines in plain tables.
struct AccountPanelMakers
{
    std::function<QWidget*(QWidget* parent)> positions;
    std::function<QWidget*(QWidget* parent)> funds;
};

void SetAccountPanelMakers(AccountPanelMakers makers);
const AccountPanelMakers& GetAccountPanelMakers();

// Plain read-only tables of the account store's local lines, built filled.
QWidget* MakeStorePositionsTable(QWidget* parent);
QWidget* MakeStoreFundsTable(QWidget* parent);
