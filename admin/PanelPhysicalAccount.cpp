/*
 * Builds a window that lists accounts beside a form for editing one of them. A query fills the
 * table; a double-click takes the number and markets from the list row, then reads the account
 * again by number to fill the rest of the form. Saving gathers the form into one record, stores it
 * and runs the query again. The parameter table under the form depends on the chosen counter type,
 * so a type change rebuilds it. A failed read leaves a marker row in the list, which the row
 * handlers test for before they use a row.
 */
#include "admin/PanelPhysicalAccount.h"

#include "admin/AccountDeletions.h"
#include "admin/AdminWidgets.h"
#include "admin/PhysicalAccounts.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/StatusNames.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The position carries meaning: entry i stands for the digit i + 1 in Division, and ShowMarkets
// looks for these exact texts in the list's market label. Reordering or rewording them changes
// what is saved and which boxes get ticked. No name is contained in another, so a substring search
// can't tick the wrong box.
const char* const kMarketNames[4] = {"现货", "ETF期权", "金融期货", "商品期货"};

// Turns the combo's text, not its position, into the type index that the parameter functions
// expect, so the order of the combo entries doesn't matter here.
int TypeIndexOf(const QComboBox* box)
{
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call; it must not be kept afterwards.
    return CounterTypeIndex(ToLocal8(box->currentText()).constData());
}

} // namespace

// The column order is a contract: FillPhysicalAccountRow writes its texts by position, and the
// panel reads the account number back from column 0 and the market label from column 2.
QTableWidget* CreatePhysicalAccountTable()
{
    auto* table = new ExportTableWidget(nullptr);
    SetHeaderColumns(table, {{QStringLiteral("账户编号"), 60},
                             {QStringLiteral("状态"), 45},
                             {QStringLiteral("市场"), 150},
                             {QStringLiteral("缺省\n交易账户"), 60},
                             {QStringLiteral("柜台类型"), 80},
                             {QStringLiteral("账户名称"), 100},
                             {QStringLiteral("投资者"), 70},
                             {QStringLiteral("密码"), 40},
                             {QStringLiteral("柜台地址"), 100},
                             {QStringLiteral("交易\n端口"), 45},
                             {QStringLiteral("行情\n端口"), 45},
                             {QStringLiteral("备注"), 110}});
    SetListTableMode(table);
    return table;
}

// Writes one text per header column, in header order, so a column added to one list must be added
// at the same place in the other. The password column gets a fixed "*" and the real value stays
// out of the table.
void FillPhysicalAccountRow(QTableWidget* table, int row, const AccountPhysicalRow& account)
{
    const QStringList texts = {QString::number(account.Account), account.AccountState,
                               MarketKindsLabel(account.Division), account.DefaultChild,
                               account.CounterType,             account.AccountName,
                               account.LoginID,                 QStringLiteral("*"),
                               account.CounterAddress,          account.TradePort,
                               account.QuotePort,               account.Remark};
    for (int column = 0; column < texts.size(); ++column)
        SetCellText(table, row, column, texts[column]);
}

// The query comes last because it writes into tableWidget, which SetupUi creates.
PanelPhysicalAccount::PanelPhysicalAccount() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("物理账户管理"));
    resize(1200, 600);
    SetupUi();
    on_pushButton_query_clicked();
}

void PanelPhysicalAccount::SetupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto* orvo = new QPushButton(QStringLiteral("更新Orvo授权码"), this);
    top->addWidget(refresh);
    top->addWidget(orvo);
    top->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(top);
    connect(refresh, &QPushButton::clicked, this, &PanelPhysicalAccount::on_pushButton_query_clicked);
    connect(orvo, &QPushButton::clicked, this, &PanelPhysicalAccount::on_pushButton_update_orvo_clicked);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // The factory takes no parent, so the table is handed to this panel here, and Qt then deletes
    // it together with the panel.
    tableWidget = CreatePhysicalAccountTable();
    tableWidget->setParent(this);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &PanelPhysicalAccount::on_tableWidget_cellDoubleClicked);
    left->addWidget(tableWidget);
    auto* history = new ExportTableWidget(this);
    SetHeaderColumns(history, {{QStringLiteral("操作"), 80},
                               {QStringLiteral("状态"), 80},
                               {QStringLiteral("开立时间"), 80},
                               {QStringLiteral("停用时间"), 80}});
    SetListTableMode(history);
    left->addWidget(history);
    middle->addLayout(left);
    middle->addWidget(CreateAccountForm());
    layout->addLayout(middle);

    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    remove->hide();
    connect(remove, &QPushButton::clicked, this, &PanelPhysicalAccount::on_pushButton_remove_clicked);
}

// Creates the form's widgets and returns their container for the caller to place. Both combos
// arrive already filled and are connected afterwards, so filling them doesn't run the slots while
// later widgets are still null.
QWidget* PanelPhysicalAccount::CreateAccountForm()
{
    auto* form = new QWidget(this);
    form->setMaximumWidth(300);
    auto* grid = new QGridLayout(form);
    auto* save = new QPushButton(QStringLiteral("保存"), form);
    connect(save, &QPushButton::clicked, this, &PanelPhysicalAccount::on_pushButton_save_clicked);
    grid->addWidget(save, 0, 0);

    accountEdit = new QLineEdit(form);
    stateCombo = CreateAccountStateCombo();
    stateCombo->setParent(form);
    connect(stateCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelPhysicalAccount::on_combo_status_IndexChanged);
    auto* markets = new QGroupBox(form);
    auto* marketLayout = new QVBoxLayout(markets);
    // Box i takes its caption from kMarketNames[i]; the save relies on the same index to derive
    // the market digit.
    for (int i = 0; i < 4; ++i) {
        marketBoxes[i] = new QCheckBox(QString::fromUtf8(kMarketNames[i]), markets);
        marketLayout->addWidget(marketBoxes[i]);
    }
    defaultChildEdit = new QLineEdit(form);
    typeCombo = CreateCounterTypeCombo();
    typeCombo->setParent(form);
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelPhysicalAccount::on_combo_type_IndexChanged);
    nameEdit = new QLineEdit(form);
    remarkEdit = new QLineEdit(form);
    loginEdit = new QLineEdit(form);
    passwordEdit = new QLineEdit(form);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordButton = new QPushButton(QStringLiteral("显示"), form);
    connect(passwordButton, &QPushButton::clicked, this, &PanelPhysicalAccount::on_pushButton_show_password_clicked);
    addressEdit = new QLineEdit(form);
    tradePortEdit = new QLineEdit(form);
    quotePortEdit = new QLineEdit(form);

    const std::pair<const char*, QWidget*> rows[] = {
        {"账户编号", accountEdit},       {"账户状态", stateCombo},      {"市场：", markets},
        {"缺省交易账户：", defaultChildEdit}, {"柜台类型：", typeCombo},    {"账户名称：", nameEdit},
        {"备注：", remarkEdit},          {"投资者：", loginEdit},       {"密码：", passwordEdit},
        {"柜台地址：", addressEdit},      {"交易端口：", tradePortEdit}, {"行情端口", quotePortEdit}};
    // Row 0 holds the save button, so the twelve fields take rows 1 to 12 in the order of the
    // array.
    int gridRow = 1;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.first), form), gridRow, 0);
        grid->addWidget(row.second, gridRow, 1);
        ++gridRow;
    }
    // The password is the ninth entry and therefore sits in row 9, where this button joins it in
    // column 2. Inserting a field before it means changing this number, and an extra field at any
    // place also moves the table that starts at row 13.
    grid->addWidget(passwordButton, 9, 2);

    parameterTable = new QTableWidget(form);
    SetHeaderColumns(parameterTable, {{QStringLiteral("项目"), 90}, {QStringLiteral("参数"), 110}});
    grid->addWidget(parameterTable, 13, 0, 8, 2);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding), 21, 2);
    // No index change has been signalled yet, so the names for the initially selected type are
    // filled in by hand, with blank values.
    FillParameterTable(AccountPhysicalRow(), TypeIndexOf(typeCombo), -1);
    return form;
}

// Reloads the whole list. A failed read shows the marker row instead of an empty table, so that
// failure can't be mistaken for having no accounts.
void PanelPhysicalAccount::on_pushButton_query_clicked()
{
    AccountPhysicalTable rows;
    if (!LoadPhysicalAccounts(rows)) {
        ShowReadFailedRow(tableWidget);
        return;
    }
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    for (const AccountPhysicalRow& row : rows)
        FillPhysicalAccountRow(tableWidget, AppendDashRow(tableWidget), row);
}

// Nothing is read from the form until the user confirms. The record is then built from scratch out
// of the widgets, checked for an account number, completed with the parameters and stored.
void PanelPhysicalAccount::on_pushButton_save_clicked()
{
    if (!ConfirmSave(this))
        return;
    AccountPhysicalRow row;
    bool ok = false;
    // Empty or non-numeric text such as "12a" fails to convert and becomes 0, the value that the
    // check further down refuses.
    row.Account = accountEdit->text().toInt(&ok);
    if (!ok)
        row.Account = 0;
    row.AccountName = nameEdit->text();
    // Division collects one digit per ticked box in ascending order: with boxes 0 and 2 ticked it
    // becomes "13", and with none it stays empty.
    for (int i = 0; i < 4; ++i) {
        if (marketBoxes[i]->isChecked())
            row.Division += QString::number(i + 1);
    }
    row.AccountState = stateCombo->currentText();
    row.CounterAddress = addressEdit->text();
    row.CounterType = typeCombo->currentText();
    row.DefaultChild = defaultChildEdit->text();
    row.LoginID = loginEdit->text();
    row.LoginPassword = passwordEdit->text();
    row.TradePort = tradePortEdit->text();
    row.QuotePort = quotePortEdit->text();
    row.Remark = remarkEdit->text();
    // The form has no field for this date, so the record carries the current day.
    row.EstablishedDate = GetTodayDate().toString(QStringLiteral("yyyyMMdd"));
    if (row.Account == 0) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("账户编号不能为空！"));
        return;
    }
    // The type must be the one the table was built for. That holds because changing the combo
    // rebuilds the table through on_combo_type_IndexChanged.
    ReadParameterTable(row, TypeIndexOf(typeCombo));
    SavePhysicalAccount(row);
    on_pushButton_query_clicked();
}

void PanelPhysicalAccount::on_pushButton_remove_clicked()
{
    // currentRow is -1 when nothing is selected, and the marker row of a failed read has no
    // account number to delete.
    const int row = tableWidget->currentRow();
    if (row >= 0 && !ShowsReadFailed(tableWidget))
        DeletePhysicalAccount(CellText(tableWidget, row, 0));
}

void PanelPhysicalAccount::on_pushButton_show_password_clicked()
{
    // The button caption is the state of the toggle: it names the next action, so "显示" means the
    // password is hidden now. Changing the caption elsewhere would put the toggle out of step.
    if (passwordButton->text() == QStringLiteral("显示")) {
        passwordEdit->setEchoMode(QLineEdit::Normal);
        passwordButton->setText(QStringLiteral("隐藏"));
    } else {
        passwordEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        passwordButton->setText(QStringLiteral("显示"));
    }
}

void PanelPhysicalAccount::on_tableWidget_cellDoubleClicked(int row, int column)
{
    (void)column;
    // The row of a failed read names no account.
    if (row < 0 || row >= tableWidget->rowCount() || ShowsReadFailed(tableWidget))
        return;
    // The text fields and boxes are emptied before the read, so if it fails or finds nothing, they
    // don't show the previous account's values under the new number.
    accountEdit->clear();
    for (QCheckBox* box : marketBoxes)
        box->setChecked(false);
    for (QLineEdit* edit : {defaultChildEdit, nameEdit, loginEdit, passwordEdit, addressEdit, tradePortEdit,
                            quotePortEdit, remarkEdit})
        edit->clear();
    // The markets come from the label in the list row, not from the record read below.
    marketLabel = CellText(tableWidget, row, 2);
    ShowMarkets();
    accountEdit->setText(CellText(tableWidget, row, 0));
    // The list row isn't enough to fill the form: it shows "*" for the password and has no counter
    // parameters, so the full record is fetched by account number.
    AccountPhysicalTable rows;
    if (!LoadPhysicalAccounts(rows, accountEdit->text())) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("读取失败"));
        return;
    }
    if (rows.empty())
        return;
    const AccountPhysicalRow& account = rows.front();
    // accountEdit already holds the new number, so without the flag, selecting "正常" or "冻结" would
    // make the status slot read the account again as if the user had changed the state.
    restoringState = true;
    SelectComboText(stateCombo, account.AccountState);
    restoringState = false;
    defaultChildEdit->setText(account.DefaultChild);
    nameEdit->setText(account.AccountName);
    loginEdit->setText(account.LoginID);
    addressEdit->setText(account.CounterAddress);
    tradePortEdit->setText(account.TradePort);
    quotePortEdit->setText(account.QuotePort);
    remarkEdit->setText(account.Remark);
    passwordEdit->setText(account.LoginPassword);
    // A type change here triggers the slot that rebuilds the parameter table with blank values, so
    // the account's own values must be filled in after this line.
    SelectComboText(typeCombo, account.CounterType);
    // The row index serves as the mode; the guard at the top rules out negative rows, so it can't
    // be the -1 that means blank values.
    FillParameterTable(account, TypeIndexOf(typeCombo), row);
}

// Lists the parameter names of the type in column 0 and their values in column 1. With mode -1 the
// values stay blank and row is not consulted; with other modes, a name that row.Projects lacks
// gets a blank value.
void PanelPhysicalAccount::FillParameterTable(const AccountPhysicalRow& row, int type, int mode)
{
    parameterTable->clearContents();
    parameterTable->setRowCount(0);
    const QStringList names = CounterParameterNames(type);
    for (int i = 0; i < names.size(); ++i) {
        InsertTableRow(parameterTable, i, Qt::AlignLeft);
        SetCellText(parameterTable, i, 0, names[i]);
        SetCellText(parameterTable, i, 1,
                    mode != -1 && row.Projects.contains(names[i]) ? ProjectValue(row, names[i]) : QString());
    }
}

// Pairs column 0 with column 1 for each table row and leaves it to ApplyCounterParameters to put
// the pairs into the record.
void PanelPhysicalAccount::ReadParameterTable(AccountPhysicalRow& row, int type) const
{
    CounterParameters parameters;
    for (int i = 0; i < parameterTable->rowCount(); ++i)
        parameters.emplace_back(CellText(parameterTable, i, 0), CellText(parameterTable, i, 1));
    ApplyCounterParameters(row, type, parameters);
}

void PanelPhysicalAccount::ShowMarkets()
{
    for (int i = 0; i < 4; ++i)
        marketBoxes[i]->setChecked(marketLabel.contains(QString::fromUtf8(kMarketNames[i])));
}

void PanelPhysicalAccount::on_combo_type_IndexChanged(int index)
{
    (void)index;
    FillParameterTable(AccountPhysicalRow(), TypeIndexOf(typeCombo), -1);
}

// Stops a disabled account from being switched back to "正常" or "冻结". The decision rests on the
// stored state, not on the list, which may be out of date.
void PanelPhysicalAccount::on_combo_status_IndexChanged(int index)
{
    (void)index;
    if (restoringState)
        return;
    const QString state = stateCombo->currentText();
    if (state != QStringLiteral("正常") && state != QStringLiteral("冻结"))
        return;
    // Without an account number there is no stored state to compare with.
    if (accountEdit->text().isEmpty())
        return;
    AccountPhysicalTable rows;
    if (!LoadPhysicalAccounts(rows, accountEdit->text())) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("读取失败，无法确认账户是否已停用"));
        return;
    }
    // A number that isn't stored yet may take either state.
    if (rows.empty() || rows.front().AccountState != QStringLiteral("停用"))
        return;
    Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("不能将停用的账户改为") + state);
    // Puts the combo back to the stored state, with the flag keeping this programmatic change from
    // being handled as a user's choice.
    restoringState = true;
    SelectComboText(stateCombo, QStringLiteral("停用"));
    restoringState = false;
}

// Takes the code from the chosen file and the user from its path, so the file must keep the name
// that OrvoUserOfFile expects. A negative update result is reported as a failure and leaves the
// list as it is.
void PanelPhysicalAccount::on_pushButton_update_orvo_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("选择Orvo用户登录授权文件"), QDir::homePath(),
                                                  QStringLiteral("txt files (*.txt)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    QString code;
    if (!ReadOrvoAuthCode(path, code)) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("文件读取失败!"));
        LOG_ERROR("读取失败:%s", path.toUtf8().constData());
        return;
    }
    if (UpdateOrvoAuthCode(OrvoUserOfFile(path), code) < 0) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("读取失败，授权码未更新"));
        return;
    }
    on_pushButton_query_clicked();
}
