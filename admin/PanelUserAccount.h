#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

class QComboBox;
class QTableWidget;

// A user of the process-wide user model.
struct User
{
    QString name;
    int code = 0;
    QString text;
};

// The process-wide user model; nothing in the program feeds it yet, so the
// user panel lists it only when a component fills it and emits updateGUI.
class UserModel : public QObject
{
    Q_OBJECT
public:
    static UserModel* Instance();
    std::shared_ptr<std::map<QString, std::shared_ptr<User>>> Users() const { return users; }

signals:
    void updateGUI();

private:
    UserModel();
    std::shared_ptr<std::map<QString, std::shared_ptr<User>>> users;
};

// The login users: list, editor, log, and bindings to trade accounts.
class PanelUserAccount : public QWidget
{
    Q_OBJECT
public:
    PanelUserAccount();

    void ShowTradeAccounts(const QString& user);

    QTableWidget* UsersGrid() const { return usersGrid; }
    QTableWidget* TradeGrid() const { return tradeGrid; }
    QComboBox* AccountCombo() const { return accountCombo; }

public slots:
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_query_clicked();
    void on_pushButton_show_log_clicked();
    void on_pushButton_add_trade_account_clicked();
    void on_pushButton_delete_trade_account_clicked();
    void on_pushButton_refresh_trade_account_clicked();
    void on_tableWidget_account_cellClicked(int row, int column);
    void onUpdate();

private:
    // The user the binding buttons act on; empty when neither grid has a row.
    QString BindingUser() const;

    QTableWidget* usersGrid = nullptr;
    QTableWidget* tradeGrid = nullptr;
    QComboBox* accountCombo = nullptr;
};
