/*
 * Shows the stored books in a filtered table beside a form for editing one book, and lets the user
 * pick a trading account. A query reads the matching books and redraws the table. A double click
 * on a row remembers its account and then, depending on selectMode, closes the dialog or copies
 * the row into the form. Saving gathers the form into a record, checks it, stores it and queries
 * again. The book number is not typed: it comes from the chosen account or from the clicked row.
 */
#include "admin/PanelBookAccount.h"

#include "admin/AccountDeletions.h"
#include "admin/AdminWidgets.h"
#include "admin/TradeAccounts.h"
#include "app/RowTables.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// SetupUi must run first because it creates the filter combo used here. A bookType of 1 or 2 is
// taken as the combo's index and locks it, so the user stays within that type; other values leave
// the filter open. The query comes last so that the first list already respects the preset type.
PanelBookAccount::PanelBookAccount(int bookType) : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("选择簿记账户"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(1200, 600);
    SetupUi();
    if (bookType == 1 || bookType == 2) {
        filterType->setCurrentIndex(bookType);
        filterType->setEnabled(false);
    }
    on_pushButton_query_clicked();
}

void PanelBookAccount::SetupUi()
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("簿记类型"), this));
    filterType = CreateAccountPurposeCombo(true);
    filterType->setParent(this);
    filter->addWidget(filterType);
    filter->addSpacing(10);
    filter->addWidget(new QLabel(QStringLiteral("状态："), this));
    filter->addWidget(new QLabel(QStringLiteral("正常"), this));
    normalBox = new QCheckBox(this);
    filter->addWidget(normalBox);
    filter->addWidget(new QLabel(QStringLiteral("禁用"), this));
    disabledBox = new QCheckBox(this);
    filter->addWidget(disabledBox);
    filter->addSpacing(100);
    auto* query = new QPushButton(QStringLiteral("筛选"), this);
    connect(query, &QPushButton::clicked, this, &PanelBookAccount::on_pushButton_query_clicked);
    filter->addWidget(query);
    auto* select = new QPushButton(QStringLiteral("选择并返回"), this);
    select->hide();
    connect(select, &QPushButton::clicked, this, &PanelBookAccount::on_pushButton_select_clicked);
    filter->addWidget(select);
    filter->addStretch();
    left->addLayout(filter);
    auto* clean = new QPushButton(QStringLiteral("清理"), this);
    clean->setToolTip(QStringLiteral("删除无交易账户的簿记账户"));
    clean->hide();
    connect(clean, &QPushButton::clicked, this, &PanelBookAccount::on_pushButton_no_trade_clicked);

    tableWidget = new ExportTableWidget(this);
    // The column order is a contract: the query writes cells in this order, and the select and
    // double-click slots read them by number, for example 3 for the trading account and 8 for the
    // creation date.
    SetHeaderColumns(tableWidget, {{QStringLiteral("簿记账号"), 65},
                                   {QStringLiteral("簿记类型"), 60},
                                   {QStringLiteral("簿记名称"), 120},
                                   {QStringLiteral("交易账号"), 60},
                                   {QStringLiteral("部门"), 100},
                                   {QStringLiteral("关联交易员"), 70},
                                   {QStringLiteral("关联非交易员"), 80},
                                   {QStringLiteral("敞口模式"), 80},
                                   {QStringLiteral("创建日期"), 70},
                                   {QStringLiteral("状态"), 60},
                                   {QStringLiteral("备注"), 80}});
    SetListTableMode(tableWidget);
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this,
            &PanelBookAccount::on_tableWidget_account_cellDoubleClicked);
    left->addWidget(tableWidget);
    layout->addLayout(left);
    layout->addWidget(CreateBookForm());
}

QWidget* PanelBookAccount::CreateBookForm()
{
    auto* form = new QWidget(this);
    form->setMaximumWidth(300);
    auto* outer = new QVBoxLayout(form);
    auto* grid = new QGridLayout;
    auto* save = new QPushButton(QStringLiteral("保存"), form);
    connect(save, &QPushButton::clicked, this, &PanelBookAccount::on_pushButton_save_clicked);
    grid->addWidget(save, 0, 0);

    bookIdEdit = new QLineEdit(form);
    // Disabled because the number is filled by code: from the account combo when its selection
    // changes, or from the table on a double click.
    bookIdEdit->setEnabled(false);
    formType = CreateAccountPurposeCombo(true);
    nameEdit = new QLineEdit(form);
    accountCombo = CreateChildAccountCombo();
    divisionEdit = new QLineEdit(form);
    traderCombo = CreateUserComboWith(true);
    nonTraderCombo = CreateUserComboWith(false);
    exposureCombo = new QComboBox(form);
    exposureCombo->addItems({QStringLiteral("标的分类"), QStringLiteral("账户市值"), QStringLiteral("价差模式")});
    dateEdit = new QDateEdit(GetTodayDate(), form);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    statusCombo = CreateAccountStateCombo();
    // A new book starts with the normal status preselected, as saving refuses an empty one.
    SelectComboText(statusCombo, QStringLiteral("正常"));
    memoEdit = new QLineEdit(form);

    const std::pair<const char*, QWidget*> rows[] = {
        {"簿记账号：", bookIdEdit},   {"簿记类型：", formType},       {"簿记名称：", nameEdit},
        {"交易账号：", accountCombo}, {"部门：", divisionEdit},       {"交易员：", traderCombo},
        {"非交易员：", nonTraderCombo}, {"敞口计算：", exposureCombo}, {"创建日期：", dateEdit},
        {"状态：", statusCombo},      {"备注：", memoEdit}};
    // Grid row 0 already holds the save button, so the fields start at row 1.
    int gridRow = 1;
    for (const auto& row : rows) {
        // The combos come from factories that are given no parent; this hands them to the form,
        // which then deletes them.
        row.second->setParent(form);
        grid->addWidget(new QLabel(QString::fromUtf8(row.first), form), gridRow, 0);
        grid->addWidget(row.second, gridRow, 1);
        ++gridRow;
    }
    auto* refresh = new QPushButton(QStringLiteral("刷新列表"), form);
    connect(refresh, &QPushButton::clicked, this, &PanelBookAccount::on_pushButton_refresh_account_clicked);
    // Row 4 is the trading account: book number, type and name take rows 1 to 3. The button
    // therefore sits beside the account combo, and moving a field above it means changing this
    // number too.
    grid->addWidget(refresh, 4, 2);
    // Connected only after the combo has been created, so index changes during its creation do not
    // reach the slot. The book number thus stays empty until an account is chosen or a row is
    // double-clicked.
    connect(accountCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelBookAccount::comboBox_account_IndexChanged);
    outer->addLayout(grid);
    outer->addStretch();
    return form;
}

void PanelBookAccount::on_pushButton_query_clicked()
{
    std::vector<BookRow> books;
    // A failed read replaces the list with a marker row, so it cannot be mistaken for an empty
    // result. The double-click slot tests for that marker before it uses a row.
    if (!QueryBooks(books, SelectAllStatement(QStringLiteral("book"),
                                              BookFilter(filterType->currentText(), normalBox->isChecked(),
                                                         disabledBox->isChecked())))) {
        ShowReadFailedRow(tableWidget);
        return;
    }
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    for (const BookRow& book : books) {
        const int row = AppendDashRow(tableWidget);
        const QStringList texts = {QString::number(book.BookID), book.BookType,  book.BookName,
                                   QString::number(book.BookAccount), book.Division, book.Trader,
                                   book.NonTrader, book.ModeExposure, book.CreateTime,
                                   book.Status,   book.Memo};
        for (int column = 0; column < texts.size(); ++column)
            SetCellText(tableWidget, row, column, texts[column]);
    }
}

// Requires exactly one selected row; with none or several it reports an error and the dialog stays
// open. Otherwise it keeps the trading account of that row, not the book number, and closes.
void PanelBookAccount::on_pushButton_select_clicked()
{
    std::vector<int> rows;
    GetSelectedRows(tableWidget, rows, true);
    if (rows.size() != 1) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("选中的行数不为一"));
        return;
    }
    selectedAccount = CellText(tableWidget, rows.front(), 3).toInt();
    close();
}

void PanelBookAccount::on_pushButton_no_trade_clicked()
{
    DeleteOrphanBooks();
}

void PanelBookAccount::on_pushButton_save_clicked()
{
    // Declining the confirmation stores nothing but still reloads the list; the form fields keep
    // what was typed.
    if (!ConfirmSave(this)) {
        on_pushButton_query_clicked();
        return;
    }
    BookRow book;
    // Empty or non-numeric text converts to 0, which the check below treats as missing. The same
    // holds for the account number taken from the combo.
    book.BookID = bookIdEdit->text().toInt();
    book.BookType = formType->currentText();
    book.BookName = nameEdit->text();
    book.BookAccount = accountCombo->currentText().toInt();
    book.Division = divisionEdit->text();
    book.Trader = traderCombo->currentText();
    book.NonTrader = nonTraderCombo->currentText();
    book.Memo = memoEdit->text();
    book.Status = statusCombo->currentText();
    book.ModeExposure = exposureCombo->currentText();
    // The date is written as eight digits, so 5 March 2024 becomes "20240305". The double-click
    // slot parses this same format when it loads a book.
    book.CreateTime = dateEdit->date().toString(QStringLiteral("yyyyMMdd"));
    if (book.BookID == 0 || book.BookAccount == 0) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("簿记账户和交易账户不可以为空！"));
        return;
    }
    if (book.Status.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("状态不可以为空！"));
        return;
    }
    // The checks above return before this point, so an incomplete book is not passed on and the
    // form stays filled for correction. The query afterwards reads the table again, so the list
    // shows what is stored rather than what was typed.
    SaveBook(book);
    on_pushButton_query_clicked();
}

// Reloads the choices for accounts, traders and non-traders. If refilling moves the account combo
// to another index, the book number follows it through comboBox_account_IndexChanged.
void PanelBookAccount::on_pushButton_refresh_account_clicked()
{
    FillChildAccountCombo(accountCombo);
    FillUserCombo(traderCombo, true);
    FillUserCombo(nonTraderCombo, false);
}

// Keeps the book number equal to the chosen trading account: selecting 1001 puts 1001 into the
// field. With no selection the text is empty, which clears the number, and saving then refuses the
// book.
void PanelBookAccount::comboBox_account_IndexChanged(int index)
{
    (void)index;
    bookIdEdit->setText(accountCombo->currentText());
}

void PanelBookAccount::on_tableWidget_account_cellDoubleClicked(int row, int column)
{
    (void)column;
    // The row of a failed read names no book.
    if (row < 0 || row >= tableWidget->rowCount() || ShowsReadFailed(tableWidget))
        return;
    // Set before the mode is looked at, so the account is remembered both when the dialog closes
    // as a picker and when the row is only loaded for editing.
    selectedAccount = CellText(tableWidget, row, 3).toInt();
    if (selectMode == 1) {
        close();
        return;
    }
    bookIdEdit->clear();
    nameEdit->clear();
    divisionEdit->clear();
    memoEdit->clear();
    // Set before the account combo is moved. If the combo already stands on this row's account, no
    // index change is signalled and the number from column 0 stays.
    bookIdEdit->setText(CellText(tableWidget, row, 0));
    SelectComboText(formType, CellText(tableWidget, row, 1));
    nameEdit->setText(CellText(tableWidget, row, 2));
    divisionEdit->setText(CellText(tableWidget, row, 4));
    // Moving the combo to another account puts that account into the book number.
    SelectComboText(accountCombo, CellText(tableWidget, row, 3));
    SelectComboText(traderCombo, CellText(tableWidget, row, 5));
    SelectComboText(nonTraderCombo, CellText(tableWidget, row, 6));
    SelectComboText(exposureCombo, CellText(tableWidget, row, 7));
    memoEdit->setText(CellText(tableWidget, row, 10));
    // The book keeps its stored creation date unless the user changes it.
    const QDate created = QDate::fromString(CellText(tableWidget, row, 8), QStringLiteral("yyyyMMdd"));
    // A stored "20240115" gives 15 January 2024. Text that is not such a date, for example an
    // empty cell, gives an invalid QDate, and today's date is used instead.
    dateEdit->setDate(created.isValid() ? created : GetTodayDate());
    SelectComboText(statusCombo, CellText(tableWidget, row, 9));
}
