#pragma once

#include <QDialog>

class QTabWidget;

// The account administration window: physical accounts, trade accounts,
// books and login users, one tab each.
class DialogAccountManager : public QDialog
{
    Q_OBJECT
public:
    DialogAccountManager();

    QTabWidget* Tabs() const { return tabs; }

private:
    void CreateTabs();

    QTabWidget* tabs = nullptr;
};
