/*
 * Builds the form for one login user and converts between its widgets and an AccountUserLogin
 * record. Fill, when called, loads an existing record and remembers its password digest; the save
 * slot reads every field back, formats the access table into one text and passes the record to
 * SaveUserLogin. Access rows come from three places: Fill, the + button and the addresses of this
 * machine. The remembered digest is what tells an untouched password from a newly typed one.
 */
#include "admin/DialogAddUserAccount.h"

#include "admin/AdminWidgets.h"
#include "admin/UserAccounts.h"
#include "foundation/DialogSeam.h"
#include "foundation/MachineIds.h"
#include "foundation/Md5.h"
#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Tested by the + button only; rows from Fill or from the local adapters are added without it.
constexpr int kMaxPairsByHand = 10;

QComboBox* ComboOf(const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

} // namespace

// Lays the form out in one grid and connects the buttons by hand. The order of the combo items
// matters, since other code here uses their indexes: item 1 of limitCombo means no restriction,
// and item 1 of disabledCombo is the default "否".
DialogAddUserAccount::DialogAddUserAccount() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("添加/修改用户"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    userIdEdit = new QLineEdit(this);
    userNameEdit = new QLineEdit(this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    roleCombo = ComboOf({QStringLiteral("交易员"), QStringLiteral("销售"), QStringLiteral("风控"),
                         QStringLiteral("系统管理")},
                        this);
    tradingCombo = ComboOf({QStringLiteral("是"), QStringLiteral("否")}, this);
    stateCombo = ComboOf({QStringLiteral("正常"), QStringLiteral("停用")}, this);
    disabledCombo = ComboOf({QStringLiteral("是"), QStringLiteral("否")}, this);
    disabledCombo->setCurrentIndex(1);
    limitCombo = ComboOf({QStringLiteral("根据IP/MAC限制"), QStringLiteral("无限制")}, this);
    const std::pair<const char*, QWidget*> rows[] = {
        {"用户：", userIdEdit},      {"用户名称：", userNameEdit}, {"密码：", passwordEdit},
        {"用户角色：", roleCombo},   {"交易权限：", tradingCombo}, {"用户状态：", stateCombo},
        {"是否禁用：", disabledCombo}, {"登录限制：", limitCombo}};
    int row = 0;
    for (const auto& entry : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(entry.first), this), row, 0);
        grid->addWidget(entry.second, row, 1);
        ++row;
    }
    accessTable = new QTableWidget(this);
    SetHeaderColumns(accessTable, {{QString(), 5}, {QStringLiteral("IP"), 90}, {QStringLiteral("MAC"), 135}});
    accessTable->setFixedHeight(135);
    // After the eight field rows, row is 8. The table spans rows 8 to 10, beside its three
    // buttons, so row moves on by 3 and the remark lands in row 11.
    grid->addWidget(accessTable, row, 0, 3, 2);
    auto* add = new QPushButton(QStringLiteral("+"), this);
    auto* remove = new QPushButton(QStringLiteral("-"), this);
    auto* local = new QPushButton(QStringLiteral("本机"), this);
    grid->addWidget(add, row, 3);
    grid->addWidget(remove, row + 1, 3);
    grid->addWidget(local, row + 2, 3);
    connect(add, &QPushButton::clicked, this, &DialogAddUserAccount::on_pushButton_add_ip_mac_clicked);
    connect(remove, &QPushButton::clicked, this, &DialogAddUserAccount::on_pushButton_remove_ip_mac_clicked);
    connect(local, &QPushButton::clicked, this, &DialogAddUserAccount::on_pushButton_local_ip_mac_clicked);
    row += 3;
    remarkEdit = new QLineEdit(this);
    grid->addWidget(new QLabel(QStringLiteral("备注："), this), row, 0);
    grid->addWidget(remarkEdit, row, 1);
    ++row;
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(save, &QPushButton::clicked, this, &DialogAddUserAccount::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &DialogAddUserAccount::on_pushButton_cancel_clicked);
}

// Meant for a freshly built form: the access pairs are appended to the table without clearing it,
// so a second call would list them twice.
void DialogAddUserAccount::Fill(const AccountUserLogin& user)
{
    if (user.UserID.isEmpty())
        return;
    storedDigest = user.password;
    userIdEdit->setText(user.UserID);
    userNameEdit->setText(user.UserName);
    // The field receives the digest, not a password. As long as it stays untouched, saving
    // recognises it and keeps it as it is.
    passwordEdit->setText(storedDigest);
    // A text that is not among the items leaves the box at its current choice.
    SelectComboText(roleCombo, user.Role);
    SelectComboText(tradingCombo, user.TradingPermission);
    SelectComboText(stateCombo, user.State);
    SelectComboText(disabledCombo, user.Disabled);
    remarkEdit->setText(user.Remark);
    bool noLimit = false;
    const AccessPairs pairs = ParseAccessList(user.AccessList, noLimit);
    limitCombo->setCurrentIndex(noLimit ? 1 : 0);
    for (const auto& pair : pairs)
        AppendPair(pair.first, pair.second);
}

void DialogAddUserAccount::AppendPair(const QString& ip, const QString& mac)
{
    // The dash row gives each cell an item; columns 1 and 2 are then overwritten, and the narrow
    // column 0 keeps its dash.
    const int row = AppendDashRow(accessTable);
    SetCellText(accessTable, row, 1, ip);
    SetCellText(accessTable, row, 2, mac);
}

// Collects the record first and checks it afterwards; an empty user ID or password shows a warning
// and leaves the form open with its contents, and nothing is saved.
void DialogAddUserAccount::on_pushButton_save_clicked()
{
    AccountUserLogin user;
    user.UserID = userIdEdit->text();
    user.UserName = userNameEdit->text();
    user.Role = roleCombo->currentText();
    user.TradingPermission = tradingCombo->currentText();
    user.State = stateCombo->currentText();
    user.Disabled = disabledCombo->currentText();
    // Read once, so that the creation and expiry dates start from the same day.
    const QDate today = GetTodayDate();
    user.created = today.toString(QStringLiteral("yyyyMMdd"));
    AccessPairs pairs;
    // Cells of rows added with + may have no item; CellText then yields an empty text.
    for (int row = 0; row < accessTable->rowCount(); ++row)
        pairs.emplace_back(CellText(accessTable, row, 1), CellText(accessTable, row, 2));
    user.AccessList = FormatAccessList(limitCombo->currentIndex() == 1, pairs);
    user.Remark = remarkEdit->text();
    // Ten years later on the calendar: 20240229 gives 20340228, because QDate falls back to the
    // 28th when the target year has no 29 February.
    user.Expire = today.addYears(10).toString(QStringLiteral("yyyyMMdd"));
    user.Operator = CurrentUserName();
    const QString typed = passwordEdit->text();
    // An unchanged field still holds the stored digest and is passed on unhashed; hashing it again
    // would make the user's password stop matching. Other text is a new password and is hashed
    // from its UTF-8 bytes. For a new user storedDigest is empty, so the typed text is hashed.
    user.password = !storedDigest.isEmpty() && typed == storedDigest ? storedDigest : *Md5Hex(typed.toUtf8());
    if (user.UserID.isEmpty() || typed.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("用户名或密码不能为空"));
        return;
    }
    SaveUserLogin(user);
    close();
}

void DialogAddUserAccount::on_pushButton_cancel_clicked()
{
    close();
}

void DialogAddUserAccount::on_pushButton_add_ip_mac_clicked()
{
    if (accessTable->rowCount() >= kMaxPairsByHand) {
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("受限的地址不能超过10个。"));
        return;
    }
    // Unlike AppendPair this creates no items, so the cells start blank for typing.
    accessTable->insertRow(accessTable->rowCount());
}

void DialogAddUserAccount::on_pushButton_remove_ip_mac_clicked()
{
    const int row = accessTable->currentRow();
    // Without a current cell currentRow is -1 and nothing is removed.
    if (row >= 0)
        accessTable->removeRow(row);
}

void DialogAddUserAccount::on_pushButton_local_ip_mac_clicked()
{
    IpMacMap adapters;
    GetLocalIpMacs(adapters, 1);
    // Adds one row per adapter, address first and MAC second, below the rows already there. A
    // second click adds them again.
    for (const auto& adapter : adapters)
        AppendPair(QString::fromStdString(adapter.first), QString::fromStdString(adapter.second));
}
