/*
 * Builds the trading window: it creates the panels, wraps each in a dock, arranges the docks and
 * binds F1 to F5 to five of them. The order, position and fund panels are also registered as
 * instances, and the latter two are then filled from the account store. Panels and docks belong to
 * the window through Qt parentage.
 */
#include "trading/MainWindow_trade.h"

#include "app/AppSettings.h"
#include "net/ApplicationOTC_Client.h"
#include "trading/AccountViews.h"
#include "trading/PanelDeal.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelTick.h"
#include "trading/PanelTrust.h"
#include "ui/shell/PanelSysInfo.h"
#include "ui/widgets/TableUtils.h"

#include <QDockWidget>
#include <QShortcut>

namespace {

// Speech counts as off while there is no application object or no settings, and for any Speak
// value other than 1.
bool SpeechConfigured()
{
    const ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    const AppSettings* settings = app ? app->GetSettings() : nullptr;
    return settings && settings->Speak == 1;
}

} // namespace

MainWindow_trade::MainWindow_trade(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("交易管理主界面"));

    board = new PanelTick(this);
    QDockWidget* boardDock = CreateDockWidget(board, QStringLiteral("行情"), this);

    orders = new PanelDetailOrder(true, this);
    PanelDetailOrder::SetInstance(orders);
    QDockWidget* ordersDock = CreateDockWidget(orders, QStringLiteral("订单信息(F2)"), this);
    ordersDock->setMinimumHeight(250);
    ordersDock->setMinimumWidth(1000);

    ticket = new PanelTrust(this);
    QDockWidget* ticketDock = CreateDockWidget(ticket, QStringLiteral("订单(F1)"), this);
    ticketDock->setMinimumHeight(250);
    ticketDock->setMaximumWidth(300);

    deals = new PanelDeal(this);
    QDockWidget* dealsDock = CreateDockWidget(deals, QStringLiteral("成交(F3)"), this);

    positions = new PanelPosition(this);
    // Registering comes before loading, so an update arriving between the two steps still reaches
    // the panel. The funds below keep the same order.
    PanelPosition::SetInstance(positions);
    QDockWidget* positionsDock = CreateDockWidget(positions, QStringLiteral("持仓(F5)"), this);
    PanelPosition::LoadAllPositions(positions);

    funds = new PanelFund(this);
    PanelFund::SetInstance(funds);
    QDockWidget* fundsDock = CreateDockWidget(funds, QStringLiteral("资金(F4)"), this);
    PanelFund::LoadAllFunds(funds);

    auto* sysInfo = new PanelSysInfo(this);
    sysInfo->SetSpeechEnabled(SpeechConfigured());
    QDockWidget* sysDock = CreateDockWidget(sysInfo, QStringLiteral("系统日志"), this);

    // The order book is the largest view: it takes the left area beside the
    // ticket, with the tick board above and the tabbed views below.
    addDockWidget(Qt::LeftDockWidgetArea, ordersDock);
    addDockWidget(Qt::TopDockWidgetArea, boardDock);
    addDockWidget(Qt::RightDockWidgetArea, ticketDock);
    addDockWidget(Qt::BottomDockWidgetArea, dealsDock);
    addDockWidget(Qt::LeftDockWidgetArea, positionsDock);
    addDockWidget(Qt::RightDockWidgetArea, fundsDock);
    addDockWidget(Qt::BottomDockWidgetArea, sysDock);
    // Tabifying moves the second dock onto the first, so positions and funds leave the left and
    // right areas set above and join the deals at the bottom as one tab group.
    tabifyDockWidget(dealsDock, positionsDock);
    tabifyDockWidget(positionsDock, fundsDock);
    // Within a tab group the last dock raised is in front, so the window opens on the deals, not
    // the funds.
    ordersDock->raise();
    fundsDock->raise();
    dealsDock->raise();

    const std::pair<int, QDockWidget*> keys[] = {
        {Qt::Key_F1, ticketDock}, {Qt::Key_F2, ordersDock}, {Qt::Key_F3, dealsDock},
        {Qt::Key_F4, fundsDock},  {Qt::Key_F5, positionsDock}};
    for (const auto& key : keys) {
        // The lambda captures this pointer by value, so each shortcut keeps its own dock after the
        // loop ends.
        QDockWidget* dock = key.second;
        auto* shortcut = new QShortcut(QKeySequence(key.first), this);
        // The dock is the connection's context object, so the connection ends if the dock is
        // destroyed.
        connect(shortcut, &QShortcut::activated, dock, [dock] {
            // A closed dock is hidden and raise alone would not bring it back; raise then puts it
            // in front of its tab group.
            dock->show();
            dock->raise();
        });
    }
}

// Deleting the child panels runs their destructors, which withdraw the position and fund handlers.
MainWindow_trade::~MainWindow_trade() = default;

// Matches the widget set directly on a dock; a widget nested deeper inside a panel gives null.
QDockWidget* MainWindow_trade::DockOf(QWidget* content) const
{
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        if (dock->widget() == content)
            return dock;
    return nullptr;
}
