#pragma once

#include "app/records/TradingRecords.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <mutex>
#include <utility>
#include <vector>

class GUIPriceUpdator;
class QAction;
class QDockWidget;
class QLabel;
class PanelCombOrder;

// A window of docked panels in a grid of at most three rows and two columns.
class DialogDock_Base : public QMainWindow
{
public:
    explicit DialogDock_Base(QWidget* parent = nullptr);
    ~DialogDock_Base() override;

    // Closes the panel and its dock and takes them out of the grid (deleted
    // later: a panel calls this from its own close event).
    virtual bool RemovePanel(QWidget* panel);
    void Relayout();
    void UpdateStatus();
    QString StatusText() const;
    size_t PanelCount() const { return count; }
    const std::vector<std::pair<QWidget*, QDockWidget*>>& Panels() const { return panels; }

protected:
    size_t count = 0;
    int64_t rows = 3;
    int64_t columns = 2;
    bool running = false;
    QAction* startAllAction = nullptr;
    QLabel* statusLabel = nullptr;
    std::vector<std::pair<QWidget*, QDockWidget*>> panels;
};

// A dock of price-driven panels.
class DialogPriceDock : public DialogDock_Base
{
    Q_OBJECT
public:
    explicit DialogPriceDock(QWidget* parent = nullptr);
    ~DialogPriceDock() override;

    virtual void AddOrder(ORDER_ID id, QWidget* panel) = 0;
    virtual QWidget* CreatePanel(const char* code) = 0;
    virtual QString PanelTitle() = 0;

public slots:
    QWidget* AddPanel(const char* code);
    void AddPanel();
    void CloseAll();
    void AddOrderSlot(ORDER_ID id, QWidget* panel) { AddOrder(id, panel); }

protected:
    GUIPriceUpdator* priceUpdator = nullptr;
};

class DialogComboOrder : public DialogPriceDock
{
    Q_OBJECT
public:
    explicit DialogComboOrder(QWidget* parent = nullptr);
    ~DialogComboOrder() override;

    bool RemovePanel(QWidget* panel) override;
    void AddOrder(ORDER_ID id, QWidget* panel) override;
    QWidget* CreatePanel(const char* code) override;
    QString PanelTitle() override;

    // Copies of the order bookkeeping, for the status and tests.
    QWidget* PanelOfOrder(ORDER_ID id);
    QList<ORDER_ID> OrdersOfPanel(QWidget* panel);
    bool IsRunningAll() const { return running; }

public slots:
    void RegisterAll();
    void StartAll();
    void on_action_addPanel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();

    QHash<ORDER_ID, QWidget*> orderPanels;
    QHash<QWidget*, QList<ORDER_ID>> panelOrders;
    std::mutex mapMutex;
};
