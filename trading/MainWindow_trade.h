#pragma once

#include <QMainWindow>

class PanelDeal;
class PanelDetailOrder;
class PanelFund;
class PanelPosition;
class PanelTick;
class PanelTrust;
class QDockWidget;

// The trading window: the tick board, the order ticket, the order book and
// the trade, position and fund views and the system log, each in a dock.
// Made once per run; closing it hides it. F1 to F5 raise the ticket, the
// order book, the trades, the funds and the positions.
class MainWindow_trade : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow_trade(QWidget* parent = nullptr);
    ~MainWindow_trade() override;

    PanelTick* Board() const { return board; }
    PanelDetailOrder* Orders() const { return orders; }
    PanelTrust* Ticket() const { return ticket; }
    PanelDeal* Deals() const { return deals; }
    PanelPosition* Positions() const { return positions; }
    PanelFund* Funds() const { return funds; }
    QDockWidget* DockOf(QWidget* content) const;

private:
    PanelTick* board = nullptr;
    PanelDetailOrder* orders = nullptr;
    PanelTrust* ticket = nullptr;
    PanelDeal* deals = nullptr;
    PanelPosition* positions = nullptr;
    PanelFund* funds = nullptr;
};
