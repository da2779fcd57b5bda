/*
 * Runs the product window: the filter bar queries products into the upper table, and the book
 * account of one product row decides which trades the lower table lists. Both tables hold plain
 * text, so an action on a row reads its key back from the cells: the book account to load
 * structures, the product code to delete a product, the trade number to change or delete a
 * structure. ProductStore does the reading and tells through a flag whether the answer is whole;
 * product and trade rows are filled in only when it is. The click, double-click and timer slots
 * share the doubleClicked flag.
 */
#include "products/PanelProductManagement.h"

#include "app/DatabaseManager.h"
#include "foundation/PackedDateTime.h"
#include "foundation/DialogSeam.h"
#include "products/DialogNewProduct.h"
#include "products/ProductHooks.h"
#include "products/ProductStore.h"
#include "products/TradeListTables.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

// Column positions in the product table, counted from 0 (kName) to 5 (kBook). The header list in
// BuildForm and the text list in on_pushButton_query_clicked must keep this same order, or
// ProductCell hands the wrong field to the edit form and to the deletion.
enum ProductColumn { kName, kCode, kState, kType, kDate, kBook };

// Gives a table its header from title and width pairs and makes it a read-only list in which one
// whole row is selected at a time. The slots rely on that: they work from a single current row,
// and nobody can type over a cell that later serves as a key.
void BuildTable(QTableWidget* table, const std::vector<std::pair<const char*, int>>& columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.first), -1, static_cast<std::int16_t>(c.second)}, header);
    SetTableHeader(table, header);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    WidenColumnsToFit(table);
}

// Inserts a row and fills it from the left. The items are used without a null check, so
// InsertTableRow must have created one for each text, and texts must not be longer than the table
// has columns.
void SetRow(QTableWidget* table, int row, const QStringList& texts)
{
    InsertTableRow(table, row, Qt::AlignRight);
    for (int c = 0; c < texts.size(); ++c)
        table->item(row, c)->setText(texts[c]);
}

} // namespace

DialogNewProduct* PanelProductManagement::NewProductForm()
{
    // A function-local static is initialised once, at the first call, so the form is not built
    // until somebody asks for it. It belongs to no panel and outlives the one that opened it.
    static DialogNewProduct* form = new DialogNewProduct(true);
    return form;
}

DialogNewProduct* PanelProductManagement::EditProductForm()
{
    static DialogNewProduct* form = new DialogNewProduct(false);
    return form;
}

// BuildForm must come first, because the query reads the filter widgets and fills the table, and
// these pointers are null until then. After the query the first product's trades are loaded, so
// the lower table matches row 0 without a click.
PanelProductManagement::PanelProductManagement() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("产品管理"));
    resize(1024, 768);
    BuildForm();
    on_pushButton_query_clicked();
    if (tableWidget_account->rowCount() > 0)
        LoadStructures(ProductCell(0, kBook));
}

void PanelProductManagement::BuildForm()
{
    comboBox_state = CreateProductStateCombo();
    // The default range is the year up to today: opened on 2024-05-10 it runs from 2023-05-10 to
    // 2024-05-10. Products established earlier need the first date moved back.
    dateEdit_from = new QDateEdit(GetTodayDate().addYears(-1));
    dateEdit_to = new QDateEdit(GetTodayDate());
    for (QDateEdit* edit : {dateEdit_from, dateEdit_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }

    // Makes a button and connects it to a slot of this panel. The button has no parent yet; it
    // gets one when its layout joins the page at the end of BuildForm.
    auto button = [this](const char* text, void (PanelProductManagement::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("产品状态")));
    filters->addWidget(comboBox_state);
    filters->addWidget(new QLabel(QStringLiteral("成立日期")));
    filters->addWidget(dateEdit_from);
    filters->addWidget(new QLabel(QStringLiteral("-")));
    filters->addWidget(dateEdit_to);
    filters->addWidget(button("查询", &PanelProductManagement::on_pushButton_query_clicked));
    QPushButton* reset = button("清空", &PanelProductManagement::on_pushButton_reset_clicked);
    // An explicit hide() stays in force when the panel is shown, so the button takes no room in
    // the bar, while its slot can still be called from code.
    reset->hide();
    filters->addWidget(reset);
    filters->addItem(new QSpacerItem(200, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    filters->addWidget(button("新建产品", &PanelProductManagement::on_pushButton_create_clicked));
    filters->addWidget(button("修改产品", &PanelProductManagement::on_pushButton_modify_product_clicked));

    tableWidget_account = new ExportTableWidget;
    BuildTable(tableWidget_account, {{"产品名称", 125}, {"产品代码", 70}, {"运作状态", 80}, {"产品类型", 80},
                                     {"成立日期", 70}, {"关联簿记账户", 100}});
    AddDeleteRowAction(tableWidget_account);
    connect(tableWidget_account, &ExportTableWidget::deleteRowSignal, this,
            &PanelProductManagement::on_delete_product_clicked);
    // One click on a filled cell raises both cellClicked and itemClicked: the first loads the
    // trades of the row, the second starts the timer that works with the double click.
    connect(tableWidget_account, &QTableWidget::cellClicked, this,
            &PanelProductManagement::on_tableWidget_account_cellClicked);
    connect(tableWidget_account, &QTableWidget::itemDoubleClicked, this,
            &PanelProductManagement::on_tableWidget_account_double_clicked);
    connect(tableWidget_account, &QTableWidget::itemClicked, this,
            &PanelProductManagement::on_tableWidget_account_clicked);

    auto* structureBar = new QHBoxLayout;
    structureBar->addItem(new QSpacerItem(300, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    structureBar->addWidget(button("刷新结构信息", &PanelProductManagement::on_pushButton_refresh_structure_clicked));
    structureBar->addWidget(button("关联结构...", &PanelProductManagement::on_pushButton_new_structure_clicked));
    structureBar->addWidget(button("修改结构信息", &PanelProductManagement::on_pushButton_update_structure_clicked));
    structureBar->addWidget(button("删除", &PanelProductManagement::on_pushButton_delete_structure_clicked));
    tableWidget_structure = new ExportTableWidget;
    // The trade number has to stay in column 0, because the update and delete slots read it from
    // there. The order of the titles must also match the order of the cells that QueryStructures
    // returns.
    BuildTable(tableWidget_structure, {{"成交编号", 125}, {"结构名称", 70}, {"标的代码", 70}, {"标的名称", 80},
                                       {"起始日", 80}, {"到期日", 70}, {"名义本金", 100}, {"名义数量", 80}});

    // Constructed with this, the layout becomes the panel's own, and adding the bars and tables to
    // it makes their widgets children of the panel, which then deletes them.
    auto* page = new QVBoxLayout(this);
    page->addLayout(filters);
    page->addWidget(tableWidget_account);
    page->addLayout(structureBar);
    page->addWidget(tableWidget_structure);
}

// Text of a product cell, or an empty string where the table has no item, such as a row out of
// range. Callers therefore need no null check, but they may pass an empty key on.
QString PanelProductManagement::ProductCell(int row, int column) const
{
    const QTableWidgetItem* item = tableWidget_account->item(row, column);
    return item ? item->text() : QString();
}

void PanelProductManagement::on_pushButton_query_clicked()
{
    // The flag starts false, so the answer counts as complete only when QueryProducts says so.
    // Without that check a broken read would look like a short or empty product list.
    bool whole = false;
    const std::vector<ProductInfoRow> products = ProductStore::QueryProducts(
        comboBox_state->currentText(), dateEdit_from->date(), dateEdit_to->date(), &whole);
    if (!whole) {
        TradeListTables::ShowReadFailed(tableWidget_account);
        return;
    }
    // Merged cells and old texts go before the row count drops to 0, so the new rows start in a
    // plain table and the index i is also the row number.
    tableWidget_account->clearSpans();
    tableWidget_account->clearContents();
    tableWidget_account->setRowCount(0);
    for (int i = 0; i < static_cast<int>(products.size()); ++i) {
        const ProductInfoRow& p = products[static_cast<size_t>(i)];
        SetRow(tableWidget_account, i,
               {p.ProductName, p.ProductNo, p.ProductState, p.ProductType, p.EstablishedDate, p.BookAccount});
    }
    // Widths are fitted again here because the texts that decide them have just changed.
    WidenColumnsToFit(tableWidget_account);
}

void PanelProductManagement::on_pushButton_reset_clicked()
{
    tableWidget_account->clearSpans();
    tableWidget_account->clearContents();
    tableWidget_account->setRowCount(0);
}

// Lists the trades of one book account in the lower table, with the same order of steps as the
// product query: read, check, clear, fill. It is shared by the constructor, the row click, the
// refresh button and the product deletion.
void PanelProductManagement::LoadStructures(const QString& bookAccount)
{
    bool whole = false;
    const auto rows = ProductStore::QueryStructures(bookAccount, &whole);
    if (!whole) {
        TradeListTables::ShowReadFailed(tableWidget_structure);
        return;
    }
    tableWidget_structure->clearSpans();
    tableWidget_structure->clearContents();
    tableWidget_structure->setRowCount(0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        QStringList texts;
        for (const QString& t : rows[static_cast<size_t>(i)])
            texts << t;
        SetRow(tableWidget_structure, i, texts);
    }
    WidenColumnsToFit(tableWidget_structure);
}

void PanelProductManagement::on_tableWidget_account_cellClicked(int row, int)
{
    LoadStructures(ProductCell(row, kBook));
}

void PanelProductManagement::on_pushButton_refresh_structure_clicked()
{
    // currentRow() is -1 when no cell is current; the refresh then does nothing and the lower
    // table stays as it is.
    const int row = tableWidget_account->currentRow();
    if (row >= 0)
        LoadStructures(ProductCell(row, kBook));
}

void PanelProductManagement::on_pushButton_create_clicked()
{
    DialogNewProduct* form = NewProductForm();
    form->show();
    form->raise();
}

void PanelProductManagement::on_pushButton_modify_product_clicked()
{
    on_tableWidget_account_double_clicked(nullptr);
}

// Opens the edit form for the current row. The item argument is ignored, which lets the modify
// button and the timer slot call this with nullptr; the row comes from the table's current cell
// instead.
void PanelProductManagement::on_tableWidget_account_double_clicked(QTableWidgetItem*)
{
    const int row = tableWidget_account->currentRow();
    if (row < 0) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("未选中产品！"));
        return;
    }
    doubleClicked = true;
    // The product is put together from the displayed texts, not read again, so the form starts
    // from what the last query showed.
    ProductInfoRow product;
    product.ProductNo = ProductCell(row, kCode);
    product.ProductName = ProductCell(row, kName);
    product.ProductState = ProductCell(row, kState);
    product.ProductType = ProductCell(row, kType);
    product.EstablishedDate = ProductCell(row, kDate);
    product.BookAccount = ProductCell(row, kBook);
    DialogNewProduct* form = EditProductForm();
    // The form is shared and may still hold another product, so it is filled before it is shown.
    // raise() is for a form that is already open behind other windows.
    form->SetProduct(product);
    form->show();
    form->raise();
}

void PanelProductManagement::on_tableWidget_account_clicked(QTableWidgetItem*)
{
    // Starts a 300 ms wait unless a double click is already marked. With the panel as context
    // object, Qt drops the call if the panel is destroyed before the time is up.
    if (!doubleClicked)
        QTimer::singleShot(300, this, &PanelProductManagement::itemClickedTimeout);
}

void PanelProductManagement::itemClickedTimeout()
{
    if (!doubleClicked)
        return;
    on_tableWidget_account_double_clicked(nullptr);
    // Cleared after the call, not before: the double-click slot sets the flag again, and a flag
    // left true would keep later clicks from starting the timer.
    doubleClicked = false;
}

void PanelProductManagement::on_delete_product_clicked(int row, int)
{
    // The trades of the row to be deleted are loaded first, since that row need not be the one
    // whose trades are listed. The row count tested next is that of this fresh list.
    LoadStructures(ProductCell(row, kBook));
    if (tableWidget_structure->rowCount() > 0) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("请先删除此产品关联的结构信息！"));
        return;
    }
    if (ProductStore::DeleteProduct(ProductCell(row, kCode))) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("删除产品信息成功！"));
        // The row is removed only once the store reports success, and after its code has been read
        // from the cell.
        tableWidget_account->removeRow(row);
    } else {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("删除产品信息失败！"));
    }
}

void PanelProductManagement::on_pushButton_new_structure_clicked()
{
    ProductHooks::ShowPricingPanel();
}

void PanelProductManagement::on_pushButton_update_structure_clicked()
{
    const int row = tableWidget_structure->currentRow();
    if (row < 0) {
        Dialogs::Warning(this, windowTitle(), QStringLiteral("请选择一行！"));
        return;
    }
    const QTableWidgetItem* item = tableWidget_structure->item(row, 0);
    ProductHooks::PricingLoadTradeNo(item ? item->text() : QString());
}

void PanelProductManagement::on_pushButton_delete_structure_clicked()
{
    const int row = tableWidget_structure->currentRow();
    if (row < 0) {
        Dialogs::Warning(this, windowTitle(), QStringLiteral("请选择一行！"));
        return;
    }
    const QTableWidgetItem* item = tableWidget_structure->item(row, 0);
    // The number is copied out of the item, because removeRow deletes the item while the text is
    // still needed for the later steps.
    const QString tradeId = item ? item->text() : QString();
    // No is the default button, so pressing Enter by habit deletes nothing.
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否删除结构信息“") + tradeId + QStringLiteral("”"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Only Deleted takes the row out of the table. For the other results it stays, so the list
    // never drops a trade whose deletion was not confirmed.
    switch (ProductStore::DeleteTrade(tradeId)) {
    case ProductStore::DeleteTradeResult::Deleted:
        tableWidget_structure->removeRow(row);
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除结构信息成功"));
        break;
    case ProductStore::DeleteTradeResult::NoCondition:
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("未能正确的生成操作条件"));
        break;
    case ProductStore::DeleteTradeResult::InUse:
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该结构信息正被使用，不能删除！"));
        break;
    case ProductStore::DeleteTradeResult::Failed:
        break;
    case ProductStore::DeleteTradeResult::Unknown:
        // The row stays listed until a query shows what the database holds.
        ShowOutcomeUnknownNotice(tradeId, this);
        break;
    }
}
