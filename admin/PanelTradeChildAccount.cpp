/*
 * Shows trade accounts with their user and linked physical accounts, and writes the links of one
 * account from a form. SetupUi builds the widgets the slots work on, so it must run before them. A
 * refresh fills the list through the filter combo, a double click on a list row loads that account
 * into the form and the lower table, and a double click there puts the physical account into the
 * filter and refreshes. Saving checks the form, deletes the links of the ticked kinds, inserts the
 * new ones, refreshes the list and then, if asked, saves a book.
 */
#include "admin/PanelTradeChildAccount.h"

#include "admin/AccountDeletions.h"
#include "admin/AdminWidgets.h"
#include "admin/PanelPhysicalAccount.h"
#include "admin/PhysicalAccounts.h"
#include "admin/TradeAccounts.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTables.h"
#include "app/records/AccountChildTable.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/TradeNames.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Both arrays share one index with kindBoxes, kindEdits and the physical texts of a list line: 0
// stock, 1 futures, 2 ETF option. The first array labels the form; the second is written as the
// Division of a link, so changing its texts changes what is stored.
const char* const kKindBoxes[3] = {"股票账户", "期货账户", "ETF期权账户"};
const char* const kKindNames[3] = {"股票", "期货", "ETF期权"};

// The box of a failed link statement.
void ReportLinkFailure(const QString& title, const QString& code, const QString& sql)
{
    // The box has no parent widget because this is a free function; callers first make sure that a
    // database exists.
    Dialogs::Critical(nullptr, WriteFailureTitle(code, title), WriteFailureText(code, sql));
}

} // namespace

// Builds no widgets: the member pointers stay null until SetupUi has run.
PanelTradeChildAccount::PanelTradeChildAccount() : QWidget(nullptr) {}

// Creates the widgets and connects them but reads no account list; the grid has no rows until the
// first refresh. Call it once, since a second call would create a second set of widgets.
void PanelTradeChildAccount::SetupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("物理账户:"), this));
    filterCombo = CreateTradeAccountCombo();
    // The factory is given no parent, so the panel takes ownership here and Qt deletes the combo
    // with it.
    filterCombo->setParent(this);
    filterCombo->setFixedWidth(80);
    top->addWidget(filterCombo);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    connect(refresh, &QPushButton::clicked, this, &PanelTradeChildAccount::on_pushButton_query_clicked);
    top->addWidget(refresh);
    top->addStretch();
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    tableWidget = new ExportTableWidget(this);
    SetHeaderColumns(tableWidget, {{QStringLiteral("交易账号"), 80},
                                   {QStringLiteral("用户"), 80},
                                   {QStringLiteral("股票账户"), 80},
                                   {QStringLiteral("期货账户"), 80},
                                   {QStringLiteral("ETF期权账户"), 100}});
    SetListTableMode(tableWidget);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeChildAccount::on_tableWidget_cellDoubleClicked);
    middle->addWidget(tableWidget);
    middle->addWidget(CreateAccountForm());
    layout->addLayout(middle);

    physicalTable = CreatePhysicalAccountTable();
    physicalTable->setParent(this);
    physicalTable->setMaximumHeight(150);
    connect(physicalTable, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeChildAccount::on_tableWidget_physical_cellDoubleClicked);
    layout->addWidget(physicalTable);

    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    // The button is hidden and stands in no layout, but its slot remains connected and can be
    // triggered from code.
    remove->hide();
    connect(remove, &QPushButton::clicked, this, &PanelTradeChildAccount::on_pushButton_remove_clicked);
    auto* clean = new QPushButton(QStringLiteral("清理"), this);
    clean->setToolTip(QStringLiteral("删除无物理账户的交易账户"));
    clean->hide();
    connect(clean, &QPushButton::clicked, this, &PanelTradeChildAccount::on_pushButton_clean_clicked);
}

// Builds the form beside the list and sets the form members that loading and saving use. Grid row
// 0 holds the save button, row 1 the account number, row 2 the book choice and rows 3 to 5 the
// three kinds.
QWidget* PanelTradeChildAccount::CreateAccountForm()
{
    auto* form = new QWidget(this);
    form->setMaximumWidth(300);
    auto* grid = new QGridLayout(form);
    auto* save = new QPushButton(QStringLiteral("保存"), form);
    connect(save, &QPushButton::clicked, this, &PanelTradeChildAccount::on_pushButton_save_clicked);
    grid->addWidget(save, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("交易账号"), form), 1, 0);
    accountEdit = new QLineEdit(form);
    grid->addWidget(accountEdit, 1, 1);
    bookBox = new QCheckBox(QStringLiteral("生成簿记账户"), form);
    bookTypeCombo = CreateAccountPurposeCombo(true);
    bookTypeCombo->setParent(form);
    grid->addWidget(bookBox, 2, 0);
    grid->addWidget(bookTypeCombo, 2, 1);
    for (int kind = 0; kind < 3; ++kind) {
        kindBoxes[kind] = new QCheckBox(QString::fromUtf8(kKindBoxes[kind]), form);
        kindEdits[kind] = new QLineEdit(form);
        // The kinds start below the book row: kind 0 lands in row 3 and kind 2 in row 5, which
        // leaves row 6 for the spacer that pushes everything up.
        grid->addWidget(kindBoxes[kind], 3 + kind, 0);
        grid->addWidget(kindEdits[kind], 3 + kind, 1);
    }
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0);
    return form;
}

// Reads every line into memory before touching the grid, so a read that fails halfway cannot leave
// a mixture of new and old rows.
void PanelTradeChildAccount::on_pushButton_query_clicked()
{
    bool whole = false;
    const std::vector<qint32> accounts = ListTradeAccounts(filterCombo->currentText(), &whole);
    std::vector<TradeAccountLine> lines;
    // The flag guards the loop as well as reporting the result: the first failed read ends it, and
    // nothing is described when the account list itself was not read.
    for (size_t i = 0; whole && i < accounts.size(); ++i)
        lines.push_back(DescribeTradeAccount(accounts[i], &whole));
    if (!whole) {
        // A line read in part would show its binding and links as none.
        ShowReadFailedRow(tableWidget);
        return;
    }
    // Spans belong to the view and not to its contents, so clearContents alone would leave them in
    // place.
    tableWidget->clearSpans();
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    for (const TradeAccountLine& line : lines) {
        const qint32 account = line.account;
        const int row = AppendDashRow(tableWidget);
        SetCellText(tableWidget, row, 0, QString::number(account));
        if (!line.user.isEmpty())
            SetCellText(tableWidget, row, 1, line.user);
        for (int kind = 0; kind < 3; ++kind) {
            // Columns 0 and 1 hold the account and the user, so kind 0 goes to column 2 and kind 2
            // to column 4. A kind without a link keeps what AppendDashRow put there.
            if (!line.physical[kind].isEmpty())
                SetCellText(tableWidget, row, kind + 2, line.physical[kind]);
        }
    }
}

// Checks the form, asks for confirmation and then writes. Every early return comes before the
// first statement, so a refused or cancelled save changes nothing.
void PanelTradeChildAccount::on_pushButton_save_clicked()
{
    // Collects the filled fields whether their kind is ticked or not; the ticks decide later which
    // kinds are written.
    QStringList physical;
    for (QLineEdit* edit : kindEdits) {
        if (!edit->text().trimmed().isEmpty())
            physical << edit->text().trimmed();
    }
    if (physical.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("交易账户未挂载物理账户"));
        return;
    }
    LinkConflict conflict;
    switch (FindLinkConflict(accountEdit->text(), physical, conflict)) {
    case LinkCheck::Conflict:
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("物理账户%1已挂载其他交易账户:%2").arg(conflict.physical, conflict.otherAccount));
        return;
    case LinkCheck::Unread:
        // Unread links are no proof that the physical accounts are free.
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("读取失败，未保存"));
        return;
    case LinkCheck::Free:
        break;
    }
    if (!ConfirmSave(this))
        return;
    bool ok = false;
    const int account = accountEdit->text().toInt(&ok);
    // An empty text or one such as "12a" clears ok, and a plain "0" is caught by the second test,
    // so the account written below is a nonzero number.
    if (!ok || account == 0) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("交易账户不可以为空！"));
        return;
    }
    // Deletes come before the inserts so that a ticked kind is replaced. An unticked kind is
    // skipped in both passes, while a ticked kind with an empty field gets a delete and no insert.
    // A failed delete is reported and the loop goes on.
    for (int kind = 0; kind < 3; ++kind) {
        if (!kindBoxes[kind]->isChecked())
            continue;
        const AccountChildFundRow link{account, QString::fromUtf8(kKindNames[kind]), 0};
        QString code;
        // Without a database the statement has no server error to show, so no box appears here.
        if (!ExecAdminStatement(link.DeleteSql(), &code) && GetDatabase())
            ReportLinkFailure(QStringLiteral("未能正确删除数据"), code, link.DeleteSql());
    }
    InsertChildAccountRows(account);
    if (bookBox->isChecked()) {
        BookRow book;
        book.BookID = account;
        // The book takes the parsed number as both its ID and its account, but the typed text as
        // its name: "0012" gives ID 12 and name "0012".
        book.BookAccount = account;
        book.BookType = bookTypeCombo->currentText();
        book.BookName = accountEdit->text();
        book.CreateTime = QString::number(GetToday());
        book.Status = QStringLiteral("正常");
        book.ModeExposure = BookRow::DefaultModeExposure();
        SaveTradeAccountBook(book);
    }
}

// Inserts a link for each ticked kind with a usable number, then the row of the account itself,
// and refreshes the list. Expects a nonzero account whose old links of these kinds have already
// been dealt with by the save.
void PanelTradeChildAccount::InsertChildAccountRows(int account)
{
    for (int kind = 0; kind < 3; ++kind) {
        if (!kindBoxes[kind]->isChecked())
            continue;
        // toInt gives 0 for an empty or non-numeric text, so such a field creates no link.
        const int parent = kindEdits[kind]->text().trimmed().toInt();
        if (parent == 0)
            continue;
        const AccountChildFundRow link{account, QString::fromUtf8(kKindNames[kind]), parent};
        QString code;
        if (!ExecAdminStatement(link.InsertSql(), &code) && GetDatabase())
            ReportLinkFailure(QStringLiteral("未能正确插入数据库"), code, link.InsertSql());
    }
    AccountChildRow child;
    child.Account = account;
    child.Amount = 10000000.0;
    // The result is not examined; the refresh below runs either way and shows what is stored.
    ExecAdminStatement(child.InsertSql());
    on_pushButton_query_clicked();
}

// Adding and saving share one path, because the save handles new and existing accounts alike.
void PanelTradeChildAccount::on_pushButton_add_clicked()
{
    on_pushButton_save_clicked();
}

void PanelTradeChildAccount::on_pushButton_remove_clicked()
{
    // The current row is -1 while no cell is current, and then nothing is deleted.
    const int row = tableWidget->currentRow();
    if (row >= 0)
        DeleteChildAccount(CellText(tableWidget, row, 0));
}

void PanelTradeChildAccount::on_pushButton_clean_clicked()
{
    DeleteOrphanChildAccounts();
}

// Loads the account of the row into the form and lists its physical accounts. The old form texts
// and table rows go first, so links of the account shown before do not remain if the read fails.
void PanelTradeChildAccount::on_tableWidget_cellDoubleClicked(int row, int column)
{
    (void)column;
    // The row of a failed read names no account.
    bool account = false;
    // The comma expression lets toInt set the flag before it is tested, and the range checks to
    // its left keep CellText from being asked for a row outside the grid.
    if (row < 0 || row >= tableWidget->rowCount() || (CellText(tableWidget, row, 0).toInt(&account), !account))
        return;
    accountEdit->clear();
    for (QLineEdit* edit : kindEdits)
        edit->clear();
    accountEdit->setText(CellText(tableWidget, row, 0));
    physicalTable->clearContents();
    physicalTable->setRowCount(0);
    bool whole = false;
    const AccountChildFundTable links = LinksOfAccount(accountEdit->text(), &whole);
    if (!whole) {
        // Not an account without links: the form says nothing of them.
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("读取失败"));
        return;
    }
    for (const AccountChildFundRow& link : links) {
        const int kind = AccountTypeOfName(link.Division);
        // Keeps the index inside kindEdits. A link of another kind has no field in the form but
        // still gets a row in the lower table.
        if (kind >= 0 && kind <= 2)
            kindEdits[kind]->setText(QString::number(link.ParentAccount));
    }
    for (size_t i = 0; i < links.size(); ++i) {
        // The row is inserted before the account is read, so row i always belongs to link i even
        // when an earlier read failed.
        InsertTableRow(physicalTable, static_cast<int>(i), Qt::AlignRight);
        AccountPhysicalTable rows;
        if (!LoadPhysicalAccounts(rows, QString::number(links[i].ParentAccount))) {
            Dialogs::Warning(this, QStringLiteral("警告"),
                             QStringLiteral("读取失败:") + QString::number(links[i].ParentAccount));
        } else if (rows.size() == 1) {
            FillPhysicalAccountRow(physicalTable, static_cast<int>(i), rows.front());
            // Comes after the fill because it replaces column 2 with the Division of the link.
            SetCellText(physicalTable, static_cast<int>(i), 2, links[i].Division);
        } else {
            Dialogs::Critical(this, QStringLiteral("错误："),
                              QStringLiteral("物理账户记录不唯一:") + QString::number(links[i].ParentAccount));
        }
    }
}

// Turns a physical account into the list filter, showing the trade accounts found for it.
void PanelTradeChildAccount::on_tableWidget_physical_cellDoubleClicked(int row, int column)
{
    (void)column;
    if (row < 0 || row >= physicalTable->rowCount())
        return;
    const QString account = CellText(physicalTable, row, 0);
    // An account the combo does not offer is appended and then selected, so the filter can hold it
    // in either case.
    if (!SelectComboText(filterCombo, account)) {
        filterCombo->addItem(account);
        SelectComboText(filterCombo, account);
    }
    // SetupUi connects no signal of the combo, so a new selection needs this explicit refresh.
    on_pushButton_query_clicked();
}
