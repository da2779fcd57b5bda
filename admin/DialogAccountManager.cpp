#include "admin/DialogAccountManager.h"

#include "admin/PanelBookAccount.h"
#include "admin/PanelPhysicalAccount.h"
#include "admin/PanelTradeChildAccount.h"
#include "admin/PanelUserAccount.h"

#include <QTabWidget>
#include <QVBoxLayout>

DialogAccountManager::DialogAccountManager() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("账户管理"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(1200, 768);
    CreateTabs();
}

void DialogAccountManager::CreateTabs()
{
    // Built in this order so that the lists load physical, book, trade, user.
    auto* physical = new PanelPhysicalAccount;
    auto* books = new PanelBookAccount(0);
    // A tab is a child widget, not a window of its own.
    books->setWindowFlags(Qt::Widget);
    auto* trade = new PanelTradeChildAccount;
    trade->SetupUi();
    trade->on_pushButton_query_clicked();
    auto* users = new PanelUserAccount;

    tabs = new QTabWidget(this);
    tabs->insertTab(0, physical, QStringLiteral("物理账户"));
    tabs->insertTab(1, trade, QStringLiteral("交易账户"));
    tabs->insertTab(2, books, QStringLiteral("簿记账户"));
    tabs->insertTab(3, users, QStringLiteral("用户账户"));
    tabs->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
}
