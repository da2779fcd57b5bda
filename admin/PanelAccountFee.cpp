/*
 * Lets an administrator list, filter, add, modify, delete and import account fees. The list panel
 * queries the fees into rows and shows them page by page: GetRecord hands out a record by index
 * and FillRow draws it with its two buttons. Those buttons share one slot each, and SenderRow
 * works out which table row was clicked. Adding and modifying go through a modal form that checks
 * the security code and runs an insert or an update. The form does not touch the list, which shows
 * its changes after the next query.
 */
#include "admin/PanelAccountFee.h"

#include "admin/AccountFees.h"
#include "admin/AdminWidgets.h"
#include "admin/TradeAccounts.h"
#include "app/DatabaseManager.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "app/SqlHelpers.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Fixed notation keeps small rates readable: 0.00001 with 8 decimals gives "0.00001000", where
// Qt's default format would give "1e-05". The text is rounded, so 0.00001234567 becomes
// "0.00001235", and the modify button reads its values back from such text.
QString FeeText(double x, int decimals)
{
    return QString::number(x, 'f', decimals);
}

} // namespace

PanelInfoAccountFee::PanelInfoAccountFee(Mode formMode, QWidget* parent) : QDialog(parent), mode(formMode)
{
    setWindowTitle(QStringLiteral("账户手续费"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    accountEdit = new QLineEdit(this);
    dateEdit = new QDateEdit(GetTodayDate(), this);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Disabled in both modes: the user sees the type but cannot edit it. It reads 0 until Show
    // puts in the type of a stored row.
    typeEdit = new QLineEdit(QStringLiteral("0"), this);
    typeEdit->setEnabled(false);
    securityEdit = new QLineEdit(this);
    fee1Edit = new QLineEdit(this);
    fee2Edit = new QLineEdit(this);
    const std::pair<const char*, QWidget*> fields[] = {{"账号", accountEdit}, {"日期", dateEdit},
                                                       {"分类", typeEdit},    {"证券代码", securityEdit},
                                                       {"手续费1", fee1Edit}, {"手续费2", fee2Edit}};
    // Counts the grid rows as fields are added. After the six fields it stands at 6, which places
    // the button bar directly below them.
    int row = 0;
    for (const auto& field : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(field.first), this), row, 0);
        grid->addWidget(field.second, row, 1);
        ++row;
    }
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(save, &QPushButton::clicked, this, &PanelInfoAccountFee::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &PanelInfoAccountFee::on_pushButton_cancel_clicked);
}

// Locks account, date and security, the same three values by which the panel's delete picks a row,
// so only the two fees stay open for editing. Call it before the form is run.
void PanelInfoAccountFee::Show(const InfoFeeRow& row)
{
    accountEdit->setText(QString::number(row.Account));
    accountEdit->setEnabled(false);
    // The date is stored as a number with the digits yyyyMMdd: 20240115 becomes the text
    // "20240115" and then 15 January 2024. Saving turns it back with DateToInt.
    dateEdit->setDate(QDate::fromString(QString::number(row.Date), QStringLiteral("yyyyMMdd")));
    dateEdit->setEnabled(false);
    securityEdit->setText(row.Security);
    securityEdit->setEnabled(false);
    typeEdit->setText(QString::number(row.Type));
    fee1Edit->setText(FeeText(row.Fee1, 8));
    fee2Edit->setText(FeeText(row.Fee2, 2));
}

void PanelInfoAccountFee::on_pushButton_cancel_clicked()
{
    close();
}

void PanelInfoAccountFee::on_pushButton_save_clicked()
{
    InfoFeeRow row;
    row.Account = accountEdit->text().toInt();
    row.Security = securityEdit->text();
    row.Fee1 = fee1Edit->text().toDouble();
    row.Fee2 = fee2Edit->text().toDouble();
    row.Date = DateToInt(dateEdit->date());
    QString error;
    // The check comes before any statement is run. On a refusal the form stays open with
    // everything typed still in it, so the user can correct the code.
    if (!CheckSecurityCode(row.Security, error)) {
        Dialogs::Critical(this, QStringLiteral("证券代码错误："), error);
        return;
    }
    ExecAdminStatement(mode == Add ? FeeInsertSql(row) : FeeUpdateSql(row));
    close();
}

PanelAccountFee::PanelAccountFee()
{
    setWindowTitle(QStringLiteral("账户手续费设置"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("证券代码"), this));
    filterEdit = new QLineEdit(this);
    top->addWidget(filterEdit);
    auto* query = new QPushButton(QStringLiteral("筛选"), this);
    auto* import = new QPushButton(QStringLiteral("导入"), this);
    import->hide();
    auto* add = new QPushButton(QStringLiteral("新增"), this);
    top->addWidget(query);
    top->addWidget(import);
    top->addItem(new QSpacerItem(400, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(add);
    connect(query, &QPushButton::clicked, this, &PanelAccountFee::on_pushButton_query_clicked);
    connect(import, &QPushButton::clicked, this, &PanelAccountFee::on_pushButton_import_clicked);
    connect(add, &QPushButton::clicked, this, &PanelAccountFee::on_pushButton_add_clicked);
    layout->addLayout(top);
    table = new ExportTableWidget(this);
    // These positions are relied on elsewhere: FillRow writes columns 0 to 5 in this order and
    // puts the buttons in column 6, and the modify and delete slots read cells by the same
    // numbers.
    SetHeaderColumns(table, {{QStringLiteral("账号"), 70},
                             {QStringLiteral("日期"), 70},
                             {QStringLiteral("分类"), 50},
                             {QStringLiteral("证券代码"), 135},
                             {QStringLiteral("手续费1"), 150},
                             {QStringLiteral("手续费2"), 150},
                             {QStringLiteral("操作"), 100}});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    layout->addLayout(CreatePageBar());
    // Opens on the stored fees: an empty list read as "no fees set".
    on_pushButton_query_clicked();
}

// Returns a pointer into rows, so it must not be kept across a query, which clears and refills
// them. An index outside the list gives null, which FillRow accepts and ignores.
void* PanelAccountFee::GetRecord(int index)
{
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return nullptr;
    return &rows[static_cast<size_t>(index)];
}

void PanelAccountFee::FillRow(void* record, int row)
{
    const auto* fee = static_cast<const InfoFeeRow*>(record);
    if (!fee)
        return;
    table->setRowHeight(row, 40);
    // The table takes ownership of this widget through setCellWidget. Both buttons have it as
    // their direct parent, and SenderRow depends on that to get from a button to its cell; another
    // widget in between would break the lookup.
    auto* cell = new QWidget;
    auto* buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* modify = new QPushButton(QStringLiteral("修改"), cell);
    auto* remove = new QPushButton(QStringLiteral("删除"), cell);
    modify->setFixedWidth(40);
    remove->setFixedWidth(40);
    buttons->addWidget(modify);
    buttons->addWidget(remove);
    connect(modify, &QPushButton::clicked, this, &PanelAccountFee::on_cell_button_modify_cliecked);
    connect(remove, &QPushButton::clicked, this, &PanelAccountFee::on_cell_button_delete_cliecked);
    table->setCellWidget(row, 6, cell);
    const QStringList texts = {QString::number(fee->Account), QString::number(fee->Date), QString::number(fee->Type),
                               fee->Security, FeeText(fee->Fee1, 8), FeeText(fee->Fee2, 2)};
    for (int column = 0; column < texts.size(); ++column)
        SetCellText(table, row, column, texts[column]);
}

void PanelAccountFee::on_pushButton_query_clicked()
{
    rows.clear();
    QueryFees(rows, filterEdit->text());
    const int count = static_cast<int>(rows.size());
    SetRecordCount(count);
    // The range includes its last index. With 50 fees and 20 per page it is 0 to 19, with 5 fees
    // it is 0 to 4, and with none it is 0 to -1, which is empty.
    ShowRange(0, std::min(count, GetRowsPerPage()) - 1);
}

// Finds the row by comparing cell widgets, because a row number stored in a button would go stale
// once removeRow shifts the rows below it. It relies on sender(), so it must be called from within
// a slot that a button's signal started. Without a sending widget it returns -1 silently; a cell
// that is no longer in the table gives the box first.
int PanelAccountFee::SenderRow()
{
    auto* button = qobject_cast<QWidget*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (!cell)
        return -1;
    int row = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
        if (table->cellWidget(i, 6) == cell)
            row = i;
    }
    if (row < 0)
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("您未选择有效行"));
    return row;
}

void PanelAccountFee::on_cell_button_modify_cliecked()
{
    const int row = SenderRow();
    if (row < 0)
        return;
    // The fee is rebuilt from the cells, not taken from rows: a table row is not a safe index into
    // rows, since a delete removes the table row but leaves rows as it was.
    InfoFeeRow fee;
    fee.Account = CellText(table, row, 0).toInt();
    fee.Date = CellText(table, row, 1).toInt();
    fee.Type = CellText(table, row, 2).toInt();
    fee.Security = CellText(table, row, 3);
    fee.Fee1 = CellText(table, row, 4).toDouble();
    fee.Fee2 = CellText(table, row, 5).toDouble();
    PanelInfoAccountFee form(PanelInfoAccountFee::Modify);
    form.Show(fee);
    Dialogs::Exec(&form);
}

void PanelAccountFee::on_cell_button_delete_cliecked()
{
    const int row = SenderRow();
    if (row < 0)
        return;
    if (Dialogs::Message(QMessageBox::Information, this, QStringLiteral("提示："), QStringLiteral("是否删除？"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // The row is identified by account, date and security; the type is not part of the condition.
    const QString condition = FeeRowCondition(CellText(table, row, 0), CellText(table, row, 1), CellText(table, row, 3));
    QString code;
    // There are three outcomes. Success drops just this table row without a new query. An unknown
    // outcome means the delete may or may not have happened, so the row stays and the user gets a
    // warning instead of an error. Any other failure shows its code and leaves the row too.
    if (DeleteFromTableWhere(QStringLiteral("info_fee"), condition, &code)) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("删除成功！"));
        table->removeRow(row);
    } else if (IsOutcomeUnknownCode(code)) {
        Dialogs::Warning(this, WriteFailureTitle(code, QString()), OutcomeUnknownText());
    } else {
        Dialogs::Critical(this, QStringLiteral("错误:"), code);
    }
}

void PanelAccountFee::on_pushButton_add_clicked()
{
    PanelInfoAccountFee form(PanelInfoAccountFee::Add);
    Dialogs::Exec(&form);
}

void PanelAccountFee::on_pushButton_import_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开手续费参数文件"), QDir::homePath(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    std::vector<FeeFileLine> lines;
    // An unreadable file is only logged; the table has not been cleared yet and keeps its
    // contents.
    if (!ReadFeeFile(path, lines)) {
        LOG_ERROR("NOT read new InstrumentInfo rightly from :%s!", path.toUtf8().constData());
        return;
    }
    // The import runs before the table is emptied. Afterwards the table lists just the lines that
    // were stored, and the refused ones are reported together in one box.
    const FeeImport result = ImportFeeLines(lines);
    table->clearContents();
    table->setRowCount(0);
    for (const InfoFeeRow& fee : result.stored) {
        const int row = AddRow();
        // FillRow takes a non-const pointer, so it gets a copy of the const entry. It only reads
        // the record during the call, which makes a local copy enough.
        InfoFeeRow copy = fee;
        FillRow(&copy, row);
    }
    if (!result.refused.isEmpty())
        Dialogs::Warning(this, QStringLiteral("警告"),
                         QStringLiteral("以下行未导入：\n") + result.refused.join(QLatin1Char('\n')));
}
