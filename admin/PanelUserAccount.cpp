/*
 * Manages login users and the trade accounts bound to them in two grids. The constructor builds
 * the panel and loads the users at once; a click on a user fills the right grid with the bindings.
 * The binding buttons take their user from BindingUser, which reads the grids, so column 0 of both
 * must hold the user. Failed reads show a message row, and the slots that take a user from the
 * left grid check for it first. The process-wide UserModel can replace the left list through its
 * signal.
 */
#include "admin/PanelUserAccount.h"

#include "admin/AccountDeletions.h"
#include "admin/AdminWidgets.h"
#include "admin/DialogAddUserAccount.h"
#include "admin/DialogShowLog.h"
#include "admin/UserAccounts.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The map exists from the start, so Users returns an empty map and not a null pointer before
// anyone fills it.
UserModel::UserModel() : users(std::make_shared<std::map<QString, std::shared_ptr<User>>>()) {}

// Created on the first call and not deleted here, so the model outlives the panels connected to
// it.
UserModel* UserModel::Instance()
{
    static UserModel* model = new UserModel;
    return model;
}

PanelUserAccount::PanelUserAccount() : QWidget(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加/修改用户"), this);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto* log = new QPushButton(QStringLiteral("日志"), this);
    top->addWidget(add);
    top->addWidget(refresh);
    top->addWidget(log);
    top->addItem(new QSpacerItem(300, 3, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(top);
    connect(add, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_add_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_query_clicked);
    connect(log, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_show_log_clicked);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    // Hidden and in no layout, but still connected to its slot.
    remove->hide();
    connect(remove, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_remove_clicked);

    auto* middle = new QHBoxLayout;
    usersGrid = new ExportTableWidget(this);
    // The column order is a contract: the query writes the texts by position, and the add slot
    // reads columns 0, 1, 3, 4, 5, 7, 8 and 9 back into a user.
    SetHeaderColumns(usersGrid, {{QStringLiteral("用户"), 100},
                                 {QStringLiteral("用户名称"), 100},
                                 {QStringLiteral("密码"), 80},
                                 {QStringLiteral("交易权限"), 80},
                                 {QStringLiteral("用户角色"), 80},
                                 {QStringLiteral("用户状态"), 80},
                                 {QStringLiteral("创建日期"), 80},
                                 {QStringLiteral("是否禁用"), 80},
                                 {QStringLiteral("操作用户"), 80},
                                 {QStringLiteral("备注"), 80}});
    SetListTableMode(usersGrid);
    connect(usersGrid, &QTableWidget::cellClicked, this, &PanelUserAccount::on_tableWidget_account_cellClicked);
    middle->addWidget(usersGrid);

    auto* pane = new QWidget(this);
    pane->setMaximumWidth(300);
    auto* paneLayout = new QVBoxLayout(pane);
    tradeGrid = new ExportTableWidget(pane);
    SetHeaderColumns(tradeGrid, {{QStringLiteral("用户"), 80},
                                 {QStringLiteral("交易账号"), 80},
                                 {QStringLiteral("加挂日期"), 80}});
    SetListTableMode(tradeGrid);
    paneLayout->addWidget(tradeGrid);
    auto* comboRow = new QHBoxLayout;
    comboRow->addWidget(new QLabel(QStringLiteral("交易账户："), pane));
    auto* refreshAccounts = new QPushButton(QStringLiteral("刷新"), pane);
    connect(refreshAccounts, &QPushButton::clicked, this,
            &PanelUserAccount::on_pushButton_refresh_trade_account_clicked);
    comboRow->addWidget(refreshAccounts);
    comboRow->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    paneLayout->addLayout(comboRow);
    accountCombo = CreateChildAccountCombo();
    // The factory is given no parent, so the pane becomes the owner here.
    accountCombo->setParent(pane);
    paneLayout->addWidget(accountCombo);
    auto* buttons = new QHBoxLayout;
    auto* bind = new QPushButton(QStringLiteral("加挂交易账户"), pane);
    auto* unbind = new QPushButton(QStringLiteral("移除交易账户"), pane);
    buttons->addWidget(bind);
    buttons->addWidget(unbind);
    paneLayout->addLayout(buttons);
    connect(bind, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_add_trade_account_clicked);
    connect(unbind, &QPushButton::clicked, this, &PanelUserAccount::on_pushButton_delete_trade_account_clicked);
    middle->addWidget(pane);
    layout->addLayout(middle);

    // Qt drops this connection when the panel is destroyed, although the model lives on.
    connect(UserModel::Instance(), &UserModel::updateGUI, this, &PanelUserAccount::onUpdate);
    // Must stay behind the creation of usersGrid, which the query uses without a null test.
    on_pushButton_query_clicked();
}

// Reloads the user list. The rows are read first, so the old list is cleared only after a
// successful read.
void PanelUserAccount::on_pushButton_query_clicked()
{
    std::vector<AccountUserLogin> users;
    if (!LoadUserLoginRows(users)) {
        ShowReadFailedRow(usersGrid);
        return;
    }
    usersGrid->clearContents();
    usersGrid->setRowCount(0);
    for (const AccountUserLogin& user : users) {
        const int row = AppendDashRow(usersGrid);
        // The order must match the ten headings. Column 2 gets a fixed mask, so the stored
        // password does not reach the grid and the editor has to read it again.
        const QStringList texts = {user.UserID,   user.UserName, QStringLiteral("******"), user.TradingPermission,
                                   user.Role,     user.State,    user.created,             user.Disabled,
                                   user.Operator, user.Remark};
        for (int column = 0; column < texts.size(); ++column)
            SetCellText(usersGrid, row, column, texts[column]);
    }
}

// Opens the editor, filled from the current row or blank when no row is current, and reloads the
// list afterwards.
void PanelUserAccount::on_pushButton_add_clicked()
{
    AccountUserLogin user;
    // The row of a failed read names no user: a new one is added.
    const int row = ShowsReadFailed(usersGrid) ? -1 : usersGrid->currentRow();
    if (row >= 0) {
        // Column 2 is left out because it holds the mask, which would otherwise be taken for the
        // password.
        user.UserID = CellText(usersGrid, row, 0);
        user.UserName = CellText(usersGrid, row, 1);
        user.TradingPermission = CellText(usersGrid, row, 3);
        user.Role = CellText(usersGrid, row, 4);
        user.State = CellText(usersGrid, row, 5);
        user.Disabled = CellText(usersGrid, row, 7);
        user.Operator = CellText(usersGrid, row, 8);
        user.Remark = CellText(usersGrid, row, 9);
        // Unread, the dialog would save the user without his password and rights.
        std::vector<AccountUserLogin> stored;
        if (!LoadUserLoginRows(stored, user.UserID)) {
            Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("读取失败"));
            return;
        }
        // These three values have no readable column in the grid, so they come from the stored
        // row; the test also protects front() from an empty result.
        if (!stored.empty()) {
            user.password = stored.front().password;
            user.AccessList = stored.front().AccessList;
            user.VERSION = stored.front().VERSION;
        }
    }
    auto dialog = std::make_shared<DialogAddUserAccount>();
    dialog->Fill(user);
    Dialogs::Exec(dialog.get());
    // The dialog is destroyed before the list is reloaded. The reload runs however the dialog was
    // closed.
    dialog.reset();
    on_pushButton_query_clicked();
}

void PanelUserAccount::on_pushButton_remove_clicked()
{
    const int row = usersGrid->currentRow();
    // Without the second test the text of the message row would be passed on as a user ID.
    if (row >= 0 && !ShowsReadFailed(usersGrid))
        DeleteUser(CellText(usersGrid, row, 0));
}

void PanelUserAccount::on_pushButton_show_log_clicked()
{
    DialogShowLog dialog;
    dialog.ShowLog(QString());
    Dialogs::Exec(&dialog);
}

// The first row of the bindings grid wins, so the buttons act on the user whose bindings are on
// screen even if another row has become current on the left. With no bindings shown, the current
// user row counts, and row 0 when none is current.
QString PanelUserAccount::BindingUser() const
{
    if (tradeGrid->rowCount() > 0)
        return CellText(tradeGrid, 0, 0);
    if (usersGrid->rowCount() == 0)
        return QString();
    const int row = usersGrid->currentRow();
    return CellText(usersGrid, row >= 0 ? row : 0, 0);
}

// Binds the account chosen in the combo to the user, dated today. A refusal or a failed read
// leaves the bindings grid as it is.
void PanelUserAccount::on_pushButton_add_trade_account_clicked()
{
    const QString user = BindingUser();
    if (user.isEmpty())
        return;
    const QString account = accountCombo->currentText();
    const int today = DateToInt(GetTodayDate());
    switch (BindTradeAccount(user, account, today)) {
    case BindResult::EmptyAccount:
        Dialogs::Information(this, QStringLiteral("Warning"), QStringLiteral("交易账户为空"));
        return;
    case BindResult::UnknownAccount:
        Dialogs::Information(this, QStringLiteral("Warning"), QStringLiteral("不合法交易账户！\n请先添加该交易账户"));
        return;
    case BindResult::Unread:
        Dialogs::Warning(this, QStringLiteral("Warning"), QStringLiteral("读取失败"));
        return;
    // Success and a failed write both go on to the reload, so the grid shows what is stored and
    // not what was intended.
    case BindResult::Done:
    case BindResult::Failed:
        break;
    }
    ShowTradeAccounts(user);
}

// Removes the binding of the chosen account, then reloads the grid whether or not the delete
// succeeded.
void PanelUserAccount::on_pushButton_delete_trade_account_clicked()
{
    const QString user = BindingUser();
    if (user.isEmpty())
        return;
    const QString account = accountCombo->currentText();
    if (account.isEmpty()) {
        Dialogs::Information(this, QStringLiteral("Warning"), QStringLiteral("交易账户为空"));
        return;
    }
    QString code;
    // This row only supplies the statement text for the error box; the delete itself is done by
    // UnbindTradeAccount.
    AccountUserRow row;
    row.User = user;
    row.ClientAccount = account.toInt();
    if (!UnbindTradeAccount(user, account, &code) && GetDatabase())
        Dialogs::Critical(nullptr, WriteFailureTitle(code, QStringLiteral("未能正确删除数据")),
                          WriteFailureText(code, row.DeleteSql()));
    ShowTradeAccounts(user);
}

void PanelUserAccount::on_pushButton_refresh_trade_account_clicked()
{
    // No other slot of this panel refills the combo, so accounts created after it was built appear
    // through this button.
    FillChildAccountCombo(accountCombo);
}

void PanelUserAccount::on_tableWidget_account_cellClicked(int row, int column)
{
    (void)column;
    // The row of a failed read names no user.
    if (row >= 0 && row < usersGrid->rowCount() && !ShowsReadFailed(usersGrid))
        ShowTradeAccounts(CellText(usersGrid, row, 0));
}

// Replaces the bindings grid with the rows of one user. Its first row then decides what
// BindingUser returns, so this call also sets the user for the binding buttons.
void PanelUserAccount::ShowTradeAccounts(const QString& user)
{
    bool whole = false;
    const AccountUserTable rows = LoadBindings(user, &whole);
    if (!whole) {
        // Not "no bindings", nor the bindings of the user shown before.
        ShowReadFailedRow(tradeGrid);
        return;
    }
    // clearContents does not touch spans, so they are reset separately before the new rows come
    // in.
    tradeGrid->clearSpans();
    tradeGrid->clearContents();
    tradeGrid->setRowCount(0);
    for (const AccountUserRow& binding : rows) {
        const int row = AppendDashRow(tradeGrid);
        // BindingUser reads this column, so the user must stay in column 0.
        SetCellText(tradeGrid, row, 0, binding.User);
        SetCellText(tradeGrid, row, 1, QString::number(binding.ClientAccount));
        SetCellText(tradeGrid, row, 2, QString::number(binding.BindDate));
    }
}

// Replaces the list of login users with the entries of the model, in the order of the map keys.
// Three columns are set; the others keep what AppendDashRow gave them.
void PanelUserAccount::onUpdate()
{
    while (usersGrid->rowCount() > 0)
        usersGrid->removeRow(0);
    const auto users = UserModel::Instance()->Users();
    for (const auto& entry : *users) {
        const int row = AppendDashRow(usersGrid);
        SetCellText(usersGrid, row, 0, entry.second->name);
        // The number is shown as the character with that code, not as digits: 65 appears as "A".
        SetCellText(usersGrid, row, 1, QString(QChar(entry.second->code)));
        SetCellText(usersGrid, row, 2, entry.second->text);
    }
}
