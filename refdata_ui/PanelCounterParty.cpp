/*
 * Shows counterparties with their departments in a table and edits them in forms beside it. A
 * double click on a line copies its columns into the forms; the save slots collect the forms into
 * row structs, and the functions of CounterpartyOps write them. After a successful save or delete
 * of a counterparty or department the overview select runs again, so the table shows what is
 * stored. The identity box controls which fields are open to input and also decides the type
 * written for a department.
 */
#include "refdata_ui/PanelCounterParty.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ReferenceSql.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "refdata_ui/CounterpartyOps.h"
#include "ui/widgets/ComboFactories.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

// The blank first item lets the user leave the value open. Items are only appended, so a box that
// is filled again must be cleared first.
void FillEnumerationCombo(QComboBox* box, int listNo)
{
    box->addItem(QString());
    QStringList items;
    LoadEnumerationDict(listNo, items);
    box->addItems(items);
}

// Serves both the counterparty and the department form. The shown text itself is stored, so
// changing a wording here means existing rows no longer match an item.
QComboBox* CreateClientStateCombo()
{
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("开户"), QStringLiteral("休眠"), QStringLiteral("销户")});
    return box;
}

// The order matters: on_counter_party_identity_changed takes index 0 as the product manager. The
// save slots compare the text of that item, so the wording matters as well.
QComboBox* CreateCounterpartyIdentityCombo()
{
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("产品管理人"), QStringLiteral("自营")});
    return box;
}

namespace {
QPushButton* Button(const char* text)
{
    return new QPushButton(QString::fromUtf8(text));
}

// Without a database the model keeps what it showed before.
void RunOverview(QSqlQueryModel* model)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return;
    // Run here, under the manager's reconnect-and-retry rule, then shown.
    QSqlQuery query(db->Connection());
    db->Run(query, CounterpartyOverviewSql());
    model->setQuery(query);
}

// A non-editable box selects the item of that text (stays when none); an
// editable one takes the text.
void SetComboText(QComboBox* box, const QString& text)
{
    if (box->isEditable()) {
        box->setEditText(text);
        return;
    }
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}
} // namespace

// Builds the forms on the left and the table on the right, and connects the signals last. Filling
// the identity box therefore does not call its slot; the box starts at index 0, the product
// manager, for which the fields are enabled, as new widgets are.
PanelCounterParty::PanelCounterParty(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("交易对手管理"));
    model = new QSqlQueryModel(this);
    RunOverview(model);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->setAlignment(Qt::AlignTop);

    auto* cpForm = new QFormLayout;
    cpForm->addRow(new QLabel(QStringLiteral("<h2>交易对手方(交易商公司信息)</h2>")));
    cpId = new QLineEdit;
    cpName = new QLineEdit;
    cpCode = new QLineEdit;
    cpRegCap = new QLineEdit;
    cpState = CreateClientStateCombo();
    cpIdentity = CreateCounterpartyIdentityCombo();
    cpCategory = new QComboBox;
    FillEnumerationCombo(cpCategory, 2);
    cpType = new QComboBox;
    // Editable, so a type missing from the list can be typed in, and SetComboText can show any
    // stored text.
    cpType->setEditable(true);
    FillEnumerationCombo(cpType, 3);
    cpNfiCode = new QLineEdit;
    cpRegNo = new QLineEdit;
    cpForm->addRow(QStringLiteral("交易对手方编号"), cpId);
    cpForm->addRow(QStringLiteral("交易对手方名称"), cpName);
    cpForm->addRow(QStringLiteral("组织机构代码"), cpCode);
    cpForm->addRow(QStringLiteral("注册资本（元）"), cpRegCap);
    cpForm->addRow(QStringLiteral("交易对手方状态"), cpState);
    cpForm->addRow(QStringLiteral("交易对手方身份"), cpIdentity);
    cpForm->addRow(QStringLiteral("交易对手方类别"), cpCategory);
    cpForm->addRow(QStringLiteral("交易对手方类型"), cpType);
    cpForm->addRow(QStringLiteral("非金融机构行业代码"), cpNfiCode);
    cpForm->addRow(QStringLiteral("管理人登记编号"), cpRegNo);
    auto* saveCp = Button("保存");
    auto* removeCp = Button("删除");
    auto* cpButtons = new QHBoxLayout;
    cpButtons->addWidget(saveCp);
    cpButtons->addWidget(removeCp);
    cpForm->addRow(cpButtons);
    left->addLayout(cpForm);

    auto* deptForm = new QFormLayout;
    deptForm->addRow(new QLabel(QStringLiteral("<h2>交易执行方(交易商部门信息)</h2>")));
    deptId = new QLineEdit;
    deptName = new QLineEdit;
    deptState = CreateClientStateCombo();
    deptManager = new QLineEdit;
    deptSales = new QLineEdit;
    deptCounterparty = CreateClientCombo(false);
    deptForm->addRow(QStringLiteral("部门编号（公司）"), deptId);
    deptForm->addRow(QStringLiteral("部门名称"), deptName);
    deptForm->addRow(QStringLiteral("部门状态"), deptState);
    deptForm->addRow(QStringLiteral("客户经理"), deptManager);
    deptForm->addRow(QStringLiteral("销售经理"), deptSales);
    deptForm->addRow(QStringLiteral("交易对手"), deptCounterparty);
    auto* saveDept = Button("保存");
    auto* removeDept = Button("删除");
    auto* deptButtons = new QHBoxLayout;
    deptButtons->addWidget(saveDept);
    deptButtons->addWidget(removeDept);
    deptForm->addRow(deptButtons);
    left->addLayout(deptForm);

    // The product section is wired and switched by the identity but kept out
    // of the layout: what its fields hold is not settled yet.
    productSection = new QWidget(this);
    // With this widget as parent but no place in its layout, the section has to be hidden
    // explicitly, or it would be drawn over the forms once the panel is shown.
    productSection->hide();
    auto* productForm = new QFormLayout(productSection);
    productForm->addRow(new QLabel(QStringLiteral("<h2>关联产品信息</h2>")));
    // Only the first field has a label: it is the product number, by which products are saved and
    // deleted.
    for (int i = 0; i < 5; ++i) {
        productFields[i] = new QLineEdit;
        productForm->addRow(i == 0 ? QStringLiteral("代签产品编号") : QString(), productFields[i]);
    }
    productDate = new QDateEdit(GetTodayDate());
    productDate->setCalendarPopup(true);
    productForm->addRow(productDate);
    auto* saveProduct = Button("保存");
    auto* removeProduct = Button("删除");
    uploadButton = Button("上传");
    auto* productButtons = new QHBoxLayout;
    productButtons->addWidget(saveProduct);
    productButtons->addWidget(removeProduct);
    productButtons->addWidget(uploadButton);
    productForm->addRow(productButtons);

    auto* right = new QVBoxLayout;
    auto* refreshRow = new QHBoxLayout;
    auto* refresh = Button("刷新");
    refreshRow->addStretch();
    refreshRow->addWidget(refresh);
    right->addLayout(refreshRow);
    view = new QTableView;
    // The view sits directly on the model, without a proxy, so a row of the view is the same row
    // of the model. The double-click slot relies on this.
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    view->resizeColumnsToContents();
    right->addWidget(view);
    // The stretch factors 22 and 66 give the table three times the width of the forms.
    layout->addLayout(left, 22);
    layout->addLayout(right, 66);

    // Both enumeration boxes report their events to eventFilter, which loads their lists again on
    // a mouse press.
    cpCategory->installEventFilter(this);
    cpType->installEventFilter(this);
    connect(cpIdentity, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelCounterParty::on_counter_party_identity_changed);
    connect(saveDept, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_save_child_cp_clicked);
    connect(saveCp, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_save_cp_clicked);
    connect(saveProduct, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_save_product_clicked);
    connect(removeDept, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_remove_child_cp_clicked);
    connect(removeCp, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_remove_cp_clicked);
    connect(removeProduct, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_remove_product_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_refresh_clicked);
    connect(uploadButton, &QPushButton::clicked, this, &PanelCounterParty::on_pushButton_upload_clicked);
    connect(view, &QTableView::doubleClicked, this, &PanelCounterParty::on_tableWidget_cellDoubleClicked);
    resize(1200, 800);
}

// Returns what the base class returns instead of consuming the press, so the box still gets the
// event and opens with the new items.
bool PanelCounterParty::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // The lists may have changed since the box was filled.
        if (watched == cpCategory) {
            cpCategory->clear();
            FillEnumerationCombo(cpCategory, 2);
        } else if (watched == cpType) {
            cpType->clear();
            FillEnumerationCombo(cpType, 3);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Only a product manager has a registration number and products, so those inputs are closed for
// any other identity. Their texts are kept and come back into use when the identity changes back.
void PanelCounterParty::on_counter_party_identity_changed(int index)
{
    const bool manager = index == 0;
    cpRegNo->setEnabled(manager);
    for (QLineEdit* f : productFields)
        f->setEnabled(manager);
    productDate->setEnabled(manager);
    uploadButton->setEnabled(manager);
}

// Collects the form, checks the number and the capital, then saves. Both checks come before any
// database call, so a refused form writes nothing and keeps its input.
void PanelCounterParty::on_pushButton_save_cp_clicked()
{
    CounterpartyBasicInfoRow row;
    row.CounterpartyID = cpId->text();
    row.CounterpartyIdentity = cpIdentity->currentText();
    row.CounterpartyPro = cpCategory->currentText();
    row.CounterpartyProType = cpType->currentText();
    row.CounterpartyName = cpName->text();
    row.CounterpartyCode = cpCode->text();
    row.NFICode = cpNfiCode->text();
    const QString capital = cpRegCap->text().trimmed();
    // An empty capital is stored as "0.0" and passes the number check below.
    row.CounterpartyRegCap = capital.isEmpty() ? QStringLiteral("0.0") : capital;
    row.CounterpartyState = cpState->currentText();
    // A disabled field may still show an old number; it is saved as empty so that no such number
    // is stored for another identity.
    row.FundManagerRegNo = cpRegNo->isEnabled() ? cpRegNo->text() : QString();
    // An empty number falls back to the department number, so a counterparty with one department
    // can be entered with a single number. Blanks alone do not trigger this and are refused below.
    if (row.CounterpartyID.isEmpty())
        row.CounterpartyID = deptId->text();
    // A counterparty is found by its number: a row without one could never be told apart.
    if (row.CounterpartyID.trimmed().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("交易对手方编号不可为空"));
        return;
    }
    // The column is text: "abc" was stored and told as saved.
    bool number = capital.isEmpty();
    if (!number) {
        const double value = capital.toDouble(&number);
        number = number && std::isfinite(value) && value >= 0;
    }
    if (!number) {
        Dialogs::Critical(this, QStringLiteral("错误:"),
                          QStringLiteral("注册资本（元）须为不小于0的数字：") + capital);
        return;
    }
    if (SaveCounterparty(row).ok) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("保存成功!"));
        // Only the text fields are emptied; the boxes keep their choice for the next entry.
        for (QLineEdit* e : {cpId, cpName, cpCode, cpNfiCode, cpRegCap, cpRegNo})
            e->clear();
        RunOverview(model);
    } else {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("\n保存交易对手方信息失败!"));
    }
    // Done after success and failure alike, so the department form offers the current
    // counterparties.
    FillCounterpartyCombo(deptCounterparty, false);
}

namespace {
// Shows the database's own error for a failed write; `insert` picks the title for an insert or a
// delete.
void ShowWriteError(const RefWrite& w, bool insert)
{
    // A missing database has no statement error to show, so the caller's general message stands
    // alone.
    if (w.ok || w.noDatabase)
        return;
    Dialogs::Critical(nullptr,
                      WriteFailureTitle(w.errCode, insert ? QStringLiteral("未能正确插入数据库")
                                                          : QStringLiteral("未能正确删除数据")),
                      WriteFailureText(w.errCode, w.statement));
}
} // namespace

// Saves the department form. The account number is not set here, because SaveDepartment keeps the
// stored one or assigns a new one.
void PanelCounterParty::on_pushButton_save_child_cp_clicked()
{
    if (deptId->text().trimmed().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("部门编号不可为空"));
        return;
    }
    ClientBasicInfoRow row;
    row.ClientID = deptId->text();
    row.CounterpartyID = deptCounterparty->currentText();
    row.ClientName = deptName->text();
    // The type comes from the identity box of the counterparty form: "产品管理人" gives "产品", any other
    // identity gives "法人".
    row.ClientType = cpIdentity->currentText() == QStringLiteral("产品管理人") ? QStringLiteral("产品")
                                                                               : QStringLiteral("法人");
    row.ClientState = deptState->currentText();
    row.ClientManagerNo = deptManager->text();
    row.SalesNo = deptSales->text();
    const RefWrite w = SaveDepartment(row);
    if (w.ok) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("保存成功!"));
        for (QLineEdit* e : {deptId, deptName, deptManager, deptSales})
            e->clear();
        RunOverview(model);
    } else {
        // SaveDepartment runs a delete and then an insert, so the start of the returned statement
        // tells which one failed. If the commit failed, the statement is the insert.
        ShowWriteError(w, w.statement.startsWith(QLatin1String("insert")));
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("\n保存客户信息失败!"));
    }
}

void PanelCounterParty::on_pushButton_save_product_clicked()
{
    const QString productNo = productFields[0]->text();
    // Tests the trimmed number, but the text is later written as typed.
    if (cpIdentity->currentText() == QStringLiteral("产品管理人") && productNo.trimmed().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("请填写【代签产品编号】"));
        return;
    }
    CounterpartyProductInfoRow row;
    // The counterparty number goes to Fields[0] and the five inputs to Fields[1] to Fields[5],
    // which puts productFields[0] at Fields[1], the key SaveProduct replaces by. The date takes
    // Fields[6], and Fields[7] to Fields[10] stay empty.
    row.Fields[0] = cpId->text();
    for (int i = 0; i < 5; ++i)
        row.Fields[i + 1] = productFields[i]->text();
    row.Fields[6] = productDate->date().toString(QStringLiteral("yyyyMMdd"));
    const RefWrite w = SaveProduct(row);
    if (w.ok) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("保存成功!"));
    } else {
        // Works as for departments: the start of the statement separates a failed delete from a
        // failed insert.
        ShowWriteError(w, w.statement.startsWith(QLatin1String("insert")));
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("保存产品信息失败!"));
    }
}

// Shared by the three delete buttons, which pass the table, key column and messages. It ends in
// one of three ways: deleted, outcome unknown, or failed with the error code added to the text.
void PanelCounterParty::Remove(const QString& table, const QString& column, const QString& value,
                               const QString& doneTitle, const QString& doneText, const QString& failText)
{
    QString err;
    if (RemoveByKey(table, column, value, &err)) {
        Dialogs::Information(this, doneTitle, doneText);
        // Must be tested before the plain failure: with such a code the rows may or may not be
        // gone, so the user gets a warning instead of being told that nothing was deleted.
        RunOverview(model);
    } else if (IsOutcomeUnknownCode(err))
        Dialogs::Warning(this, WriteFailureTitle(err, QString()), OutcomeUnknownText());
    else
        Dialogs::Critical(this, QStringLiteral("错误:"), failText + err);
}

// Sends a delete for the counterparty alone, none for its departments or products. Departments
// that remain drop out of the overview, since its join starts from the counterparties.
void PanelCounterParty::on_pushButton_remove_cp_clicked()
{
    Remove(QStringLiteral("counterparty_basic_info"), QStringLiteral("CounterpartyID"), cpId->text(),
           QStringLiteral("提示"), QStringLiteral("已删除交易对手"), QStringLiteral("未删除交易对手,错误代码："));
    FillCounterpartyCombo(deptCounterparty, false);
}

// Deletes by the number in the department form, which may be typed in or come from a double click.
void PanelCounterParty::on_pushButton_remove_child_cp_clicked()
{
    Remove(QStringLiteral("client_basic_info"), QStringLiteral("ClientID"), deptId->text(), QStringLiteral("提示"),
           QStringLiteral("已删除交易执行部门"), QStringLiteral("未删除交易执行部门,错误代码："));
}

void PanelCounterParty::on_pushButton_remove_product_clicked()
{
    Remove(QStringLiteral("counterparty_product_info"), QStringLiteral("ProductNo"), productFields[0]->text(),
           QStringLiteral("提示："), QStringLiteral("已删除产品"), QStringLiteral("未删除产品,错误代码："));
}

void PanelCounterParty::on_pushButton_refresh_clicked()
{
    RunOverview(model);
}

void PanelCounterParty::on_pushButton_upload_clicked()
{
}

// Reads the line by column number, so it depends on the column order of CounterpartyOverviewSql: 0
// to 4 fill the department form, 5 to 14 the counterparty form.
void PanelCounterParty::on_tableWidget_cellDoubleClicked(const QModelIndex& index)
{
    const QSqlRecord record = model->record(index.row());
    // A counterparty without a department has nulls in columns 0 to 4, which become empty texts
    // and clear the department's text fields.
    auto text = [&record](int column) { return record.isNull(column) ? QString() : record.value(column).toString(); };
    deptId->setText(text(0));
    deptName->setText(text(1));
    SetComboText(deptState, text(2));
    deptManager->setText(text(3));
    deptSales->setText(text(4));
    // Column 5 is used twice: it selects the department's counterparty and is also the number in
    // the counterparty form.
    SetComboText(deptCounterparty, text(5));
    cpId->setText(text(5));
    cpName->setText(text(6));
    cpCode->setText(text(7));
    cpRegCap->setText(text(8));
    SetComboText(cpState, text(9));
    // A changed selection runs on_counter_party_identity_changed, which opens or closes the
    // registration number and product fields to suit the loaded line.
    SetComboText(cpIdentity, text(10));
    SetComboText(cpCategory, text(11));
    SetComboText(cpType, text(12));
    cpNfiCode->setText(text(13));
    cpRegNo->setText(text(14));
    // The overview has no product columns, so a number left from earlier work is removed before it
    // can be used with the newly loaded counterparty.
    productFields[0]->clear();
}
