/*
 * Arranges panels as docks in a grid that fills column by column, and remembers which orders were
 * recorded for which panel. AddPanel obtains the widget from the virtual CreatePanel, docks it,
 * then has Relayout place the whole list again. panels and count must change together, since
 * positions and the limit are worked out from them. The order maps are a separate state: mapMutex
 * guards both, and DialogComboOrder::RemovePanel clears a panel's entries from them.
 */
#include "trading/combo/DialogComboOrder.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "net/ClientFacade.h"
#include "stores/AccountManager.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/SecuInfoManager.h"
#include "trading/combo/PanelCombOrder.h"
#include "ui/widgets/TableUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

DialogDock_Base::DialogDock_Base(QWidget* parent)
    : QMainWindow(parent)
{
    statusLabel = new QLabel(QStringLiteral("Status:"), this);
    statusBar()->addWidget(statusLabel, 0);
    UpdateStatus();
}

DialogDock_Base::~DialogDock_Base() = default;

QString DialogDock_Base::StatusText() const
{
    return QStringLiteral("Status: num %1, row %2 col %3").arg(panels.size()).arg(rows).arg(columns);
}

void DialogDock_Base::UpdateStatus()
{
    statusLabel->setText(StatusText());
}

void DialogDock_Base::Relayout()
{
    // With 3 rows, indexes 0 to 2 stack downwards, and index 4 splits index 1 to stand on its
    // right. Ascending order matters, as each split needs its neighbour docked already.
    for (size_t i = 0; i < panels.size(); ++i) {
        QDockWidget* dock = panels[i].second;
        if (i == 0)
            addDockWidget(Qt::LeftDockWidgetArea, dock);
        else if (static_cast<int64_t>(i) < rows)
            splitDockWidget(panels[i - 1].second, dock, Qt::Vertical);
        else
            splitDockWidget(panels[i - static_cast<size_t>(rows)].second, dock, Qt::Horizontal);
    }
}

bool DialogDock_Base::RemovePanel(QWidget* panel)
{
    for (auto it = panels.begin(); it != panels.end(); ++it) {
        if (it->first != panel)
            continue;
        QDockWidget* dock = it->second;
        // The entry goes before close(), so whatever the close sets off no longer finds this panel
        // in the list. erase invalidates the iterator, which is why dock was read first and the
        // loop is left by return.
        panels.erase(it);
        --count;
        dock->close();
        panel->deleteLater();
        dock->deleteLater();
        return true;
    }
    return false;
}

DialogPriceDock::DialogPriceDock(QWidget* parent)
    : DialogDock_Base(parent)
{
}

DialogPriceDock::~DialogPriceDock() = default;

QWidget* DialogPriceDock::AddPanel(const char* code)
{
    if (static_cast<int64_t>(count) >= rows * columns) {
        Dialogs::Critical(nullptr, QStringLiteral("Error:"),
                          QStringLiteral("Too many panels exceed :%1 * %2").arg(rows).arg(columns));
        return nullptr;
    }
    QWidget* panel = CreatePanel(code);
    // count is raised further down, so the first panel is numbered 1.
    QString title = PanelTitle() + QString::number(count + 1);
    if (code)
        title = QStringLiteral("%1(%2)").arg(FromLocal8(GetSecuNameOrInvalid(GetInstrumentId(code))),
                                             QString::fromLatin1(code));
    QDockWidget* dock = CreateDockWidget(panel, title, this);
    const size_t n = count;
    panels.emplace_back(panel, dock);
    if (n == 0)
        addDockWidget(Qt::LeftDockWidgetArea, dock);
    else if (static_cast<int64_t>(n) < rows)
        splitDockWidget(panels[n - 1].second, dock, Qt::Vertical);
    else
        splitDockWidget(panels[n - static_cast<size_t>(rows)].second, dock, Qt::Horizontal);
    ++count;
    Relayout();
    UpdateStatus();
    return panel;
}

void DialogPriceDock::AddPanel()
{
    AddPanel(nullptr);
}

void DialogPriceDock::CloseAll()
{
    for (auto& pair : panels) {
        // The listener is taken off the updater while its object still exists; otherwise the
        // updater could be left with a pointer to a deleted panel.
        if (priceUpdator)
            if (auto* listener = dynamic_cast<ToUpdate*>(pair.first))
                priceUpdator->UnregisterAll(listener);
        // Deleting the panel first takes it out of its Qt parent, so the dock's destructor does
        // not delete it again.
        delete pair.first;
        delete pair.second;
    }
    panels.clear();
    count = 0;
}

DialogComboOrder::DialogComboOrder(QWidget* parent)
    : DialogPriceDock(parent)
{
    priceUpdator = GetPriceUpdator();
    setWindowTitle(QString::fromUtf8("组合交易管理"));
    CreateMenu();
    // The first panel is made here and not in a base constructor, where CreatePanel would not yet
    // reach this class.
    AddPanel();
}

DialogComboOrder::~DialogComboOrder()
{
    // Panels leave the price updater before they go.
    CloseAll();
}

void DialogComboOrder::CreateMenu()
{
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("文件"));
    QAction* registerAll = file->addAction(QString::fromUtf8("注册行情"));
    startAllAction = file->addAction(QString::fromUtf8("全部启动"));
    QAction* add = file->addAction(QString::fromUtf8("最多") + QString::number(rows * columns));
    connect(registerAll, &QAction::triggered, this, &DialogComboOrder::RegisterAll);
    connect(startAllAction, &QAction::triggered, this, &DialogComboOrder::StartAll);
    connect(add, &QAction::triggered, this, &DialogComboOrder::on_action_addPanel);
}

QWidget* DialogComboOrder::CreatePanel(const char*)
{
    auto* panel = new PanelCombOrder(nullptr);
    if (!AccountManager::Instance())
        new AccountManager(QString(), false);  // lives for the process, as the store it stands in for
    panel->SetOwner(this);
    return panel;
}

QString DialogComboOrder::PanelTitle()
{
    return QString::fromUtf8("组合交易:");
}

void DialogComboOrder::AddOrder(ORDER_ID id, QWidget* panel)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // The first panel recorded for an id stays its owner, though the id is appended to the list of
    // each panel that adds it.
    if (!orderPanels.contains(id))
        orderPanels.insert(id, panel);
    panelOrders[panel].append(id);
}

QWidget* DialogComboOrder::PanelOfOrder(ORDER_ID id)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return orderPanels.value(id, nullptr);
}

QList<ORDER_ID> DialogComboOrder::OrdersOfPanel(QWidget* panel)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return panelOrders.value(panel);
}

bool DialogComboOrder::RemovePanel(QWidget* panel)
{
    // Runs before the lock is taken: mapMutex is not recursive, so a call back into AddOrder or
    // PanelOfOrder during the close would deadlock.
    DialogDock_Base::RemovePanel(panel);
    std::lock_guard<std::mutex> lock(mapMutex);
    auto it = panelOrders.find(panel);
    if (it != panelOrders.end()) {
        for (ORDER_ID id : it.value())
            orderPanels.remove(id);
        panelOrders.erase(it);
    }
    return true;
}

void DialogComboOrder::RegisterAll()
{
    for (auto& pair : panels)
        if (auto* panel = qobject_cast<PanelCombOrder*>(pair.first))
            panel->RegisterPrices();
}

void DialogComboOrder::StartAll()
{
    // Each PanelCombOrder is handed the same new value below; its own state is not consulted.
    running = !running;
    for (auto& pair : panels)
        if (auto* panel = qobject_cast<PanelCombOrder*>(pair.first))
            panel->SetRunning(running);
    startAllAction->setText(QString::fromUtf8(running ? "全部暂停" : "全部启动"));
    UpdateStatus();
}

void DialogComboOrder::on_action_addPanel()
{
    bool ok = false;
    const QString text = Dialogs::GetText(nullptr, QString::fromUtf8("请输入："), QString::fromUtf8("组合交易的数量"),
                                          QLineEdit::Normal, QStringLiteral("6"), &ok);
    if (text.isEmpty())
        return;
    const int n = text.toInt();
    // The number typed is a target total: with 2 panels open, 6 adds 4, and 1 or text that is no
    // number adds none. The signed type lets the difference go below zero, and it is fixed before
    // the loop because AddPanel raises count.
    const int64_t calls = n - static_cast<int64_t>(count);
    for (int64_t i = 0; i < calls; ++i)
        AddPanel();
}

void DialogComboOrder::closeEvent(QCloseEvent* event)
{
    for (auto& pair : panels) {
        auto* panel = qobject_cast<PanelCombOrder*>(pair.first);
        // One running panel is enough to refuse the close of the whole window.
        if (panel && panel->IsRunning()) {
            Dialogs::Warning(this, QString::fromUtf8("警告"),
                             QString::fromUtf8("任务正在运行中，不可关闭界面.\n请点击\"停止\"按钮结束任务！"));
            event->ignore();
            return;
        }
    }
    event->accept();
}
