/*
 * Lays out the product form and moves one product between its fields and a ProductInfoRow. For an
 * edit, SetProduct fills the fields and locks the code and the book account; saving collects them
 * again through FormProduct and hands the row to ProductStore with the mode the form was built in.
 * Both directions must agree on the fields and the date format, or a save would change data nobody
 * touched. The form closes after a successful save and stays open with its entries after a
 * refusal.
 */
#include "products/DialogNewProduct.h"

#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "products/ProductStore.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/ComboFactories.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Selects the text, adding it first when no item holds it, so a save keeps
// what is stored.
void SelectOrAdd(QComboBox* box, const QString& text)
{
    // The match is exact and case-sensitive. With three items and an unknown text, the new item
    // lands at index 3, which count() - 1 gives after the insertion.
    int index = box->findText(text);
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

DialogNewProduct::DialogNewProduct(bool newMode) : QDialog(nullptr), newMode(newMode)
{
    setWindowTitle(newMode ? QStringLiteral("新建产品") : QStringLiteral("修改产品"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    lineEdit_name = new QLineEdit;
    lineEdit_code = new QLineEdit;
    lineEdit_type = new QLineEdit;
    dateEdit_established = new QDateEdit(GetTodayDate());
    dateEdit_established->setCalendarPopup(true);
    dateEdit_established->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lineEdit_manager = new QLineEdit(QStringLiteral("基金"));
    comboBox_state = CreateProductStateCombo();
    comboBox_book = CreateBookAccountCombo(true, 0);
    // With no free typing, a stored account missing from the list can be shown only by adding it
    // as an item, which SelectOrAdd does.
    comboBox_book->setEditable(false);
    pushButton_refresh = new QPushButton(QStringLiteral("刷新"));
    connect(pushButton_refresh, &QPushButton::clicked, this, &DialogNewProduct::on_update_book_account);
    // Made for the form but never placed: nothing reaches it.
    auto* physical = new QPushButton(QStringLiteral("账户..."));
    physical->setParent(this);
    physical->hide();
    connect(physical, &QPushButton::clicked, this, &DialogNewProduct::on_pushButton_physical_clicked);

    auto* grid = new QGridLayout;
    // The order here is the order on screen. After the seven rows r is 7, so the refresh button
    // goes to row 6, beside the book account, and the spacer to row 7; a row added after the book
    // account would take the button with it.
    const struct
    {
        const char* label;
        QWidget* widget;
    } rows[] = {{"产品名称：", lineEdit_name},      {"产品代码：", lineEdit_code},
                {"产品类型：", lineEdit_type},      {"成立日期：", dateEdit_established},
                {"管理人：", lineEdit_manager},     {"运作状态：", comboBox_state},
                {"簿记账号：", comboBox_book}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label)), r, 0);
        grid->addWidget(row.widget, r, 1);
        ++r;
    }
    grid->addWidget(pushButton_refresh, r - 1, 2);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding), r, 0, 1, 3);

    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* save = new QPushButton(QStringLiteral("保存"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(save, &QPushButton::clicked, this, &DialogNewProduct::on_pushButton_save_clicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addLayout(buttons);
}

// Nothing in this class unlocks the code and the account or shows the refresh button again, so a
// form given a product is from then on one for editing.
void DialogNewProduct::SetProduct(const ProductInfoRow& product)
{
    lineEdit_name->setText(product.ProductName);
    lineEdit_code->setText(product.ProductNo);
    lineEdit_type->setText(product.ProductType);
    SelectOrAdd(comboBox_state, product.ProductState);
    // 20240315 is read as 15 March 2024; a text that gives no valid date leaves the editor as it
    // stands.
    const QDate date = QDate::fromString(product.EstablishedDate, QStringLiteral("yyyyMMdd"));
    if (date.isValid())
        dateEdit_established->setDate(date);
    SelectOrAdd(comboBox_book, product.BookAccount);
    lineEdit_code->setEnabled(false);
    comboBox_book->setEnabled(false);
    pushButton_refresh->hide();
}

ProductInfoRow DialogNewProduct::FormProduct() const
{
    ProductInfoRow row;
    row.ProductNo = lineEdit_code->text();
    row.ProductName = lineEdit_name->text();
    row.ProductState = comboBox_state->currentText();
    row.ProductType = lineEdit_type->text();
    // The same format SetProduct parses, so an unchanged date goes back as it came.
    row.EstablishedDate = dateEdit_established->date().toString(QStringLiteral("yyyyMMdd"));
    row.BookAccount = comboBox_book->currentText();
    return row;
}

void DialogNewProduct::on_pushButton_save_clicked()
{
    if (comboBox_book->currentText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误的输入："), QStringLiteral("未输入簿记编号"));
        return;
    }
    const ProductStore::SaveResult result = ProductStore::SaveProduct(FormProduct(), newMode);
    if (result == ProductStore::SaveResult::Saved) {
        Dialogs::Information(this, QStringLiteral("提示："),
                             newMode ? QStringLiteral("已保存！") : QStringLiteral("已修改！"));
        close();
    } else if (!newMode) {
        // Tested before the duplicate case, so in edit mode a refusal of either kind gets this one
        // message.
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("修改失败！"));
    } else if (result == ProductStore::SaveResult::DuplicateCode) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("产品代码已存在"));
    } else {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("请检查参数。"));
    }
}

void DialogNewProduct::on_pushButton_physical_clicked()
{
    RunAccountManagerDialog();
}

void DialogNewProduct::on_pushButton_link_book_clicked()
{
    // 0 stands for no account picked and leaves the selection as it is.
    const int account = PickBookAccount();
    if (account != 0)
        SelectOrAdd(comboBox_book, QString::number(account));
}

void DialogNewProduct::on_update_book_account()
{
    FillBookAccountCombo(comboBox_book, 0);
}
