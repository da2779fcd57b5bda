/*
 * Builds the window that lists securities a page at a time and the form that adds or changes one.
 * A query reads the matching rows into loaded, and ShowRange writes one page of them to the table
 * and notes each row's position in byInnerCode. The buttons in a row go back from the clicked cell
 * to the inner code in column 0, and from there through byInnerCode to the loaded row. The form
 * copies the row it is given, checks its fields on save, and closes once the add or change has
 * succeeded. setupUi of the list page must run before its slots are used.
 */
#include "refdata_ui/PanelSecurityInfo.h"

#include "foundation/DialogSeam.h"
#include "foundation/DateNumbers.h"
#include "foundation/SqlText.h"
#include "refdata_ui/PanelTypeInfo.h"
#include "refdata_ui/RefDataWidgets.h"
#include "stores/InstrumentIds.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace RefUi;

namespace {

// 0 is the store's "no expiry" (stocks, funds, and contracts loaded without one).
QString DeliveryDateText(int32_t date)
{
    // Negative values read as "-" too, while 20250117 is shown as the plain digits "20250117".
    return date > 0 ? QString::number(date) : QStringLiteral("-");
}

} // namespace

PanelSecurityInfo::PanelSecurityInfo()
{
    setWindowTitle(QStringLiteral("证券信息录入及管理"));
    resize(1024, 768);
    setupUi();
}

void PanelSecurityInfo::setupUi()
{
    tabs = new QTabWidget;
    instruments = new PanelInstrumentInfo;
    // The constructor of the list page builds nothing, so its widgets are null until this call.
    instruments->setupUi();
    types = new PanelTypeInfo;
    tabs->addTab(types, QStringLiteral("品种信息"));
    tabs->addTab(instruments, QStringLiteral("基础信息"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tabs);
}

// Widgets are created in setupUi, which the owner has to call once after construction.
PanelInstrumentInfo::PanelInstrumentInfo() = default;

void PanelInstrumentInfo::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    exchangeBox = CreateExchangeAbbrCombo();
    typeBox = CreateSecurityTypeCombo();
    codeEdit = new QLineEdit;
    codeEdit->setFixedWidth(80);
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* reset = new QPushButton(QStringLiteral("恢复筛选"));
    auto* add = new QPushButton(QStringLiteral("新增"));
    auto* loadOld = new QPushButton(QStringLiteral("从文件加载(老格式)"));
    auto* loadNew = new QPushButton(QStringLiteral("从文件加载"));
    // The old-format button is connected below like the others, but hiding it keeps its slot out
    // of the user's reach.
    loadOld->hide();
    bar->addWidget(new QLabel(QStringLiteral("交易所")));
    bar->addWidget(exchangeBox);
    bar->addWidget(new QLabel(QStringLiteral("合约类型")));
    bar->addWidget(typeBox);
    bar->addWidget(new QLabel(QStringLiteral("证券代码")));
    bar->addWidget(codeEdit);
    bar->addWidget(query);
    bar->addWidget(reset);
    bar->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding));
    bar->addWidget(add);
    bar->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding));
    bar->addWidget(loadOld);
    bar->addWidget(loadNew);
    layout->addLayout(bar);

    table = new ExportTableWidget;
    std::vector<HeaderColumn> columns;
    // Titles and widths in column order. WriteRow fills columns 0 to 7 with text and puts the
    // buttons in column 8, so a column added here has to be added there as well.
    const std::pair<const char*, int> heads[] = {{"内部编码", 150}, {"合约类型", 75},         {"证券代码", 100},
                                                 {"证券简称", 200}, {"交易所", 80},           {"价格最小变动单位", 80},
                                                 {"合约乘数", 80},  {"到期日", 70},           {"操作", 120}};
    for (const auto& h : heads)
        AppendHeaderColumn(columns, HeaderColumn{QString::fromUtf8(h.first), -1, static_cast<int16_t>(h.second)});
    SetTableHeader(table, columns);
    // Headers read whole before the first query widens the columns.
    WidenColumnsToFit(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    layout->addLayout(CreatePageBar());

    connect(add, &QPushButton::clicked, this, &PanelInstrumentInfo::on_pushButton_add_data_clicked);
    connect(query, &QPushButton::clicked, this, &PanelInstrumentInfo::on_pushButton_query_data_clicked);
    connect(reset, &QPushButton::clicked, this, &PanelInstrumentInfo::on_pushButton_reset_data_clicked);
    connect(loadOld, &QPushButton::clicked, this, &PanelInstrumentInfo::on_pushButton_load_file_clicked);
    connect(loadNew, &QPushButton::clicked, this, &PanelInstrumentInfo::on_pushButton_load_new_file_clicked);
}

// Turns the three filter fields into one select statement and replaces the loaded rows with its
// result. The table is redrawn through the paging calls at the end, also for an empty result, so
// that old rows do not stay on screen.
void PanelInstrumentInfo::on_pushButton_query_data_clicked()
{
    // Reading into a local table leaves loaded and byInnerCode untouched and still matching each
    // other when the query fails.
    SecuBasicInfoTable read;
    if (!read.Query(SelectAllStatement(QStringLiteral("secu_basic_info"),
                                       SecurityFilter(codeEdit->text(), typeBox->currentText(),
                                                      exchangeBox->currentText())))) {
        // Not "no result": the rows shown stay, and the query can be asked again.
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    loaded = std::move(read);
    // The positions stored here belong to the previous result and would point at other securities
    // in the new one.
    byInnerCode.clear();
    if (loaded.empty())
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("无符合条件结果"));
    // The record count has to be set before the first page is asked for, since the pages depend on
    // it.
    SetRecordCount(static_cast<int>(loaded.size()));
    ShowFirstPage();
}

// Shows the loaded rows from first to last, both included. The bounds are cut to what exists: with
// 20 rows loaded, a request for 0 to 49 shows positions 0 to 19, and with none loaded the loop
// does not run.
void PanelInstrumentInfo::ShowRange(int first, int last)
{
    table->clearContents();
    table->setRowCount(0);
    const int count = static_cast<int>(loaded.size());
    for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i) {
        const int r = table->rowCount();
        InsertTableRow(table, r, Qt::AlignRight);
        // Entries from pages shown earlier stay in the index. They remain right because loaded is
        // replaced only by a query, which clears the index first.
        byInnerCode.insert(loaded[i].InnerCode, i);
        FillRow(&loaded[i], r);
    }
    WidenColumnsToContents(table, 7);
}

// The record pointer must point to a SecuBasicInfoRow, as ShowRange passes it; the cast is not
// checked and null is not handled.
void PanelInstrumentInfo::FillRow(void* record, int r)
{
    WriteRow(*static_cast<const SecuBasicInfoRow*>(record), r);
}

// Writes one security into an existing table row, for the paged list as well as for the old-format
// file. Column 0 must stay a plain number, because the modify and delete slots parse it to find
// the security again.
void PanelInstrumentInfo::WriteRow(const SecuBasicInfoRow& row, int r)
{
    table->setRowHeight(r, 40);
    PutModifyDeleteCell(table, r, 8, this, SLOT(on_cell_button_modify_cliecked()),
                        SLOT(on_cell_button_delete_cliecked()));
    // The order follows the headers in setupUi. The price tick has up to six significant digits,
    // so 0.01 shows as "0.01" and 0.00001 as "1e-05".
    const QString texts[] = {QString::number(row.InnerCode),
                             row.ProductClass,
                             row.SecuCode,
                             row.SecuName,
                             ExchangeShortNameOfCode(row.Exchange),
                             QString::number(row.PriceTick, 'g', 6),
                             QString::number(row.Multiplier),
                             DeliveryDateText(row.DeliveryDate)};
    for (int c = 0; c < 8; ++c)
        SetCellText(table, r, c, texts[c]);
}

// Puts the filters back to their first entries and an empty code. The rows on screen stay until
// the next query.
void PanelInstrumentInfo::on_pushButton_reset_data_clicked()
{
    exchangeBox->setCurrentIndex(0);
    typeBox->setCurrentIndex(0);
    codeEdit->clear();
}

// Opens the form on an empty row in mode 0. The form has no parent and deletes itself on close, so
// no pointer to it is kept.
void PanelInstrumentInfo::on_pushButton_add_data_clicked()
{
    (new PanelInfoUnderlier(SecuBasicInfoRow(), 0))->show();
}

void PanelInstrumentInfo::on_pushButton_fee_clicked()
{
    // The account-fee window belongs to the administration windows.
    if (QWidget* fee = CreatePanel(122)) {
        // The window is created anew on each click, so it has to free itself when closed.
        fee->setAttribute(Qt::WA_DeleteOnClose);
        fee->show();
        fee->raise();
    }
}

// Finds the row from the button that sent the signal. sender() is set only while a slot runs in
// answer to a signal, so this must be called from within such a slot; callers treat a negative row
// as nothing clicked.
int PanelInstrumentInfo::GetClickedRow()
{
    return RowOfCellButton(table, sender(), this);
}

void PanelInstrumentInfo::on_cell_button_modify_cliecked()
{
    const int r = GetClickedRow();
    if (r < 0)
        return;
    // The position comes from the inner code and not from the table row, which differs from it on
    // later pages and after a deletion. The form edits its own copy, so loaded and the table keep
    // the old values until the next query.
    const auto it = byInnerCode.constFind(CellText(table, r, 0).toLongLong());
    if (it != byInnerCode.constEnd())
        (new PanelInfoUnderlier(loaded[it.value()], 1))->show();
}

// Deletes the clicked security after a confirmation whose default answer is No. An inner code
// missing from the index is reported before anything is asked or deleted.
void PanelInstrumentInfo::on_cell_button_delete_cliecked()
{
    const int r = GetClickedRow();
    if (r < 0)
        return;
    const qint64 innerCode = CellText(table, r, 0).toLongLong();
    const auto it = byInnerCode.constFind(innerCode);
    if (it == byInnerCode.constEnd()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("删除标的基础合约内存异常"));
        return;
    }
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否删除标的基础合约'") + loaded[it.value()].SecuName + QLatin1Char('\''),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString err;
    if (DeleteSecurity(innerCode, &err)) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除“基础标的合约”成功"));
        // The table row and the index entry go, while loaded keeps its length, so the positions
        // held for the other securities still fit.
        byInnerCode.remove(innerCode);
        table->removeRow(r);
    } else if (err == QLatin1String("1451")) {
        // Error text "1451" is taken to mean that other records still use the contract. The table
        // row stays, as it does for other errors, for which this slot adds no message.
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该标的基础合约正被使用，不能删除！"));
    }
}

// Imports a csv file of securities and reports one of three outcomes: a file that cannot be read,
// a load with failures described by FailureText, or full success when that text is empty. The
// table is not reloaded here; a query shows the new rows.
void PanelInstrumentInfo::on_pushButton_load_new_file_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开证券信息文件"), QDir::currentPath(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    const SecurityFileLoad result = LoadSecurityFile(path);
    if (!result.readable) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("加载证券基础信息失败，请检查文件格式"));
        return;
    }
    const QString failure = result.FailureText();
    if (failure.isEmpty())
        Dialogs::Information(this, windowTitle(), QStringLiteral("成功导入“证券信息”到数据库"));
    else
        Dialogs::Critical(this, windowTitle(), failure);
}

// Lists the rows of an old-format file in the table. It works on a local vector and leaves loaded
// and byInnerCode as they were, unlike a query.
void PanelInstrumentInfo::on_pushButton_load_file_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开证券信息文件"), QDir::currentPath(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    std::vector<SecuBasicInfoRow> rows;
    if (!LoadOldSecurityFile(path, rows))
        return;
    table->clearContents();
    table->setRowCount(0);
    for (const SecuBasicInfoRow& row : rows) {
        const int r = table->rowCount();
        InsertTableRow(table, r, Qt::AlignRight);
        WriteRow(row, r);
    }
}

// Keeps a copy of the row, so the caller's row may change or go away while the form is open. Any
// mode other than 1 becomes 0. As the form deletes itself on close, it has to be created with new.
PanelInfoUnderlier::PanelInfoUnderlier(const SecuBasicInfoRow& row, int mode, QWidget* parent)
    : QWidget(parent), opened(row), mode(mode == 1 ? 1 : 0)
{
    setWindowTitle(QStringLiteral("标的基础信息"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setupUi();
}

void PanelInfoUnderlier::setupUi()
{
    setWindowTitle(mode == 0 ? QStringLiteral("新建标的基础信息")
                             : QStringLiteral("修改标的基础信息 ") + opened.SecuName);
    auto* grid = new QGridLayout(this);
    // The field is locked in both modes: a new security gets its inner code from the generate
    // button, a modified one keeps the stored code.
    innerCodeEdit = new QLineEdit(mode == 1 ? QString::number(opened.InnerCode) : QString());
    innerCodeEdit->setEnabled(false);
    codeEdit = new QLineEdit(opened.SecuCode);
    nameEdit = new QLineEdit(opened.SecuName);
    typeBox = CreateSecurityTypeCombo();
    exchangeBox = CreateExchangeAbbrCombo();
    // A multiplier of 0 is shown as an empty field, and an empty field is read back as 0 on save.
    multiplierEdit = new QLineEdit(opened.Multiplier == 0 ? QString() : QString::number(opened.Multiplier));
    multiplierEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), multiplierEdit));
    priceTickEdit = new QLineEdit(mode == 0 ? QStringLiteral("0.01") : QString::number(opened.PriceTick, 'g', 6));
    priceTickEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*\\.?[0-9]*$")), priceTickEdit));
    // 2000-01-01 stands for "no expiry" in this form, since a date edit cannot be empty; saving
    // turns it back into 0.
    dateEdit = new QDateEdit(QDate(2000, 1, 1));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    if (mode == 1) {
        // findText gives -1 for a text the box does not hold; the lower bound of 0 then selects
        // the first entry instead of none.
        typeBox->setCurrentIndex(std::max(0, typeBox->findText(opened.ProductClass)));
        exchangeBox->setCurrentIndex(std::max(0, exchangeBox->findText(ExchangeShortNameOfCode(opened.Exchange))));
        // A stored 20240315 becomes 2024-03-15. A stored 0 gives the text "0", which is no valid
        // date, so the edit keeps 2000-01-01 and the 0 survives a save.
        const QDate delivery = QDate::fromString(QString::number(opened.DeliveryDate), QStringLiteral("yyyyMMdd"));
        if (delivery.isValid())
            dateEdit->setDate(delivery);
        // Code, type and exchange are fixed once a security exists, so that a change can touch
        // just the name, multiplier, price tick and expiry.
        codeEdit->setEnabled(false);
        typeBox->setEnabled(false);
        exchangeBox->setEnabled(false);
    }
    const char* labels[] = {"内部编码", "证券代码", "证券简称", "合约类型", "交易所",
                            "合约乘数", "价格最小变动单位", "到期日"};
    // Labels and fields are matched by index and placed in grid rows 0 to 7; both arrays must keep
    // the same order and length.
    QWidget* fields[] = {innerCodeEdit, codeEdit, nameEdit, typeBox, exchangeBox, multiplierEdit, priceTickEdit,
                         dateEdit};
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i])), i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    auto* save = new QPushButton(QStringLiteral("保存"));
    generateButton = new QPushButton(QStringLiteral("生成缺省内部编码"));
    generateButton->setVisible(mode == 0);
    grid->addWidget(save, 8, 0);
    grid->addWidget(generateButton, 8, 1);
    connect(save, &QPushButton::clicked, this, &PanelInfoUnderlier::on_pb_save_clicked);
    connect(generateButton, &QPushButton::clicked, this, &PanelInfoUnderlier::on_pb_generate_clicked);
}

namespace {
// Shows the message and returns true in every case, so that "condition && Refuse(...)" both
// reports a problem and yields true for it.
bool Refuse(QWidget* parent, const QString& text)
{
    Dialogs::Critical(parent, parent->windowTitle(), text);
    return true;
}
} // namespace

// Like the other checks, returns true when the input is refused, after telling the user, and false
// when it is fine.
bool PanelInfoUnderlier::CheckCode()
{
    return codeEdit->text().trimmed().isEmpty() && Refuse(this, QStringLiteral("“合约代码”不能为空"));
}

bool PanelInfoUnderlier::CheckName()
{
    return nameEdit->text().trimmed().isEmpty() && Refuse(this, QStringLiteral("“合约名称”不能为空"));
}

bool PanelInfoUnderlier::CheckExchange()
{
    return exchangeBox->currentText().trimmed().isEmpty() && Refuse(this, QStringLiteral("请选择“交易所"));
}

bool PanelInfoUnderlier::CheckType()
{
    return typeBox->currentText().trimmed().isEmpty() && Refuse(this, QStringLiteral("请选择“类型"));
}

// Text that is not a number converts to 0 and is refused along with an empty field. In mode 0 this
// stops a save until an inner code has been generated.
bool PanelInfoUnderlier::CheckInnerCode()
{
    const QString text = innerCodeEdit->text().trimmed();
    return (text.isEmpty() || text.toLongLong() == 0) && Refuse(this, QStringLiteral("“内部编码”不能为空"));
}

// Runs the checks in order and stops at the first refusal, so the user sees one message at a time.
// If the add or change fails, the form stays open with the input kept.
void PanelInfoUnderlier::on_pb_save_clicked()
{
    // A modified row keeps its stored exchange (the box is locked), also one
    // the box cannot show such as "INE".
    if (CheckCode() || CheckName() || (mode == 0 && CheckExchange()) || CheckType() || CheckInnerCode())
        return;
    // Starting from the opened row carries over whatever the form does not show or does not let
    // the user change.
    SecuBasicInfoRow row = opened;
    row.InnerCode = innerCodeEdit->text().trimmed().toLongLong();
    row.SecuCode = codeEdit->text().trimmed();
    row.ProductClass = typeBox->currentText();
    if (mode == 0)
        row.Exchange = ExchangeCodeOfShortName(exchangeBox->currentText());
    row.SecuName = nameEdit->text().trimmed();
    const int date = DateToInt(dateEdit->date());
    // With the date left at 2000-01-01 this stores 0; 2024-03-15 is stored as 20240315. A real
    // expiry on 2000-01-01 can therefore not be entered.
    row.DeliveryDate = date == 20000101 ? 0 : date;
    row.Multiplier = multiplierEdit->text().trimmed().toInt();
    row.PriceTick = priceTickEdit->text().trimmed().toDouble();
    // Both calls return 0 on success. close() also destroys the form because of WA_DeleteOnClose.
    if ((mode == 0 ? AddUnderlier(row) : ModifyUnderlier(row)) == 0)
        close();
}

// Stores a new security and tells the user the result; returns 0 on success and -1 otherwise,
// which keeps the form open.
int PanelInfoUnderlier::AddUnderlier(const SecuBasicInfoRow& row)
{
    QString err;
    // The leading :: is needed because this member hides the free function of the same name.
    if (::AddUnderlier(row, &err) == 0) {
        Dialogs::Information(this, QStringLiteral("新增合约成功"),
                             QStringLiteral("请注意：\n\t为新合约录入信息需重启客户端；\n\t交易新合约需在录入后次日;\n\t"
                                            "如有疑问请与系统管理员联系。"));
        return 0;
    }
    // A duplicate key is reported as an existing contract and "1452" as an unknown exchange; other
    // errors return -1 without a message from here.
    if (IsDuplicateKeyError(err))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("已存在合约") + row.SecuName);
    else if (err == QLatin1String("1452"))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("不存在的交易所"));
    return -1;
}

int PanelInfoUnderlier::ModifyUnderlier(const SecuBasicInfoRow& row)
{
    // Takes the row as it was opened next to the new values, so opened must not be altered while
    // the form is in use.
    if (::ModifyUnderlier(row, opened) == 0) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("修改成功"));
        return 0;
    }
    Dialogs::Critical(this, windowTitle(), QStringLiteral("修改失败"));
    return -1;
}

// Fills in an inner code derived from code, type and exchange, of which type and exchange must be
// chosen first. The number does not follow later edits of those fields; the button has to be
// pressed again.
void PanelInfoUnderlier::on_pb_generate_clicked()
{
    if (CheckType() || CheckExchange())
        return;
    // Setting the text works on the disabled field, as disabling blocks just the user's input.
    innerCodeEdit->setText(
        QString::number(GenerateInnerCode(codeEdit->text(), typeBox->currentText(), exchangeBox->currentText())));
}
