/*
 * Shows the portfolio hierarchy as a tree beside a small entry form. Each query throws the tree
 * away and rebuilds it from PortfolioManager, descending from the roots and adding fund amounts
 * under leaf accounts that AccountManager knows. Adding and deleting work on the tree items
 * themselves, and finding a parent relies on the id text that the fill code puts in column 1.
 */
#include "admin/PanelPortfolio.h"

#include "app/records/TradingRecords.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/PortfolioManager.h"
#include "stores/TradeNames.h"
#include "ui/mainwindow/ExternalWindows.h"

#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 1 must hold the plain id, because FindById compares it as text. A parent id of 0 means
// there is no parent portfolio and is shown as "公司".
void FillNodeColumns(QTreeWidgetItem* item, const PortfolioNode& node)
{
    item->setText(0, node.Name);
    item->setText(1, QString::number(node.Id));
    item->setText(2, node.ParentId == 0 ? QStringLiteral("公司") : QString::number(node.ParentId));
    item->setText(3, QString::number(node.Kind));
    item->setText(4, node.Mark);
}

// Pre-order walk; the first item whose column 1 reads `text`.
QTreeWidgetItem* FindById(QTreeWidgetItem* item, const QString& text)
{
    if (item->text(1) == text)
        return item;
    // The search goes through a child's whole subtree before its next sibling and stops at the
    // first match; null means that neither this item nor its descendants match.
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindById(item->child(i), text))
            return found;
    }
    return nullptr;
}

} // namespace

PanelPortfolio::PanelPortfolio() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("资产组合管理"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("新建资产组合账户"), this);
    auto* check = new QPushButton(QStringLiteral("完备性检查"), this);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* refresh = new QPushButton(QStringLiteral("刷新列表"), this);
    auto* show = new QPushButton(QStringLiteral("查看组合"), this);
    top->addWidget(add);
    top->addWidget(check);
    top->addWidget(save);
    top->addWidget(refresh);
    top->addItem(new QSpacerItem(300, 3, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(show);
    layout->addLayout(top);
    connect(add, &QPushButton::clicked, this, &PanelPortfolio::on_pushButton_add_clicked);
    connect(check, &QPushButton::clicked, this, &PanelPortfolio::on_pushButton_check_clicked);
    connect(refresh, &QPushButton::clicked, this, &PanelPortfolio::on_pushButton_query_clicked);
    connect(show, &QPushButton::clicked, this, &PanelPortfolio::on_pushButton_show_clicked);

    auto* lower = new QHBoxLayout;
    tree = new QTreeWidget(this);
    tree->setColumnCount(5);
    tree->setHeaderLabels({QStringLiteral("组合名称"), QStringLiteral("组合账户"), QStringLiteral("父账户"),
                           QStringLiteral("等级"), QStringLiteral("创建时间")});
    // One width per column, so this array and the loop bound must follow the column count set
    // above.
    const int widths[] = {150, 80, 80, 40, 100};
    for (int i = 0; i < 5; ++i)
        tree->setColumnWidth(i, widths[i]);
    // Qt emits customContextMenuRequested only under this policy; without it popMenu would never
    // be called by a right-click.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &PanelPortfolio::popMenu);
    lower->addWidget(tree);

    auto* form = new QWidget(this);
    form->setMaximumWidth(200);
    auto* formLayout = new QVBoxLayout(form);
    numberEdit = new QLineEdit(form);
    nameEdit = new QLineEdit(form);
    parentEdit = new QLineEdit(form);
    timeEdit = new QLineEdit(ClockDateTime().toString(QStringLiteral("yyyyMMdd hh::mm:ss")), form);
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"组合编号：", numberEdit}, {"组合名称：", nameEdit}, {"父账户：", parentEdit}, {"创建时间：", timeEdit}};
    for (const auto& field : fields) {
        formLayout->addWidget(new QLabel(QString::fromUtf8(field.first), form));
        formLayout->addWidget(field.second);
    }
    auto* addForm = new QPushButton(QStringLiteral("添加资产组合"), form);
    connect(addForm, &QPushButton::clicked, this, &PanelPortfolio::on_pushButton_add_clicked);
    formLayout->addWidget(addForm);
    formLayout->addItem(new QSpacerItem(5, 200, QSizePolicy::Minimum, QSizePolicy::Expanding));
    lower->addWidget(form);
    layout->addLayout(lower);
    // Runs last because the query needs the tree to exist.
    on_pushButton_query_clicked();
}

void PanelPortfolio::on_pushButton_query_clicked()
{
    PortfolioManager* store = PortfolioManager::Instance();
    // This deletes the existing items, so item pointers obtained earlier must not be used after a
    // query. Without a store the tree simply stays empty.
    tree->clear();
    if (!store)
        return;
    if (!store->TreeRead()) {
        // Not a desk without portfolios.
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, QStringLiteral("读取失败"));
        return;
    }
    for (const PortfolioNode* root : store->GetRoots()) {
        auto* item = new QTreeWidgetItem(tree);
        FillNodeColumns(item, *root);
        AddChildren(item, *root);
    }
    tree->expandAll();
}

// Adds the children of node below parent, recursing while a child has children of its own. A child
// without any is treated as an account: its name is replaced by "账户" and its funds become rows
// beneath it. Roots are filled by the caller, so a root without children keeps its name.
void PanelPortfolio::AddChildren(QTreeWidgetItem* parent, const PortfolioNode& node)
{
    for (const PortfolioNode* child : node.Children) {
        auto* item = new QTreeWidgetItem(parent);
        FillNodeColumns(item, *child);
        if (!child->Children.empty()) {
            AddChildren(item, *child);
            continue;
        }
        item->setText(0, QStringLiteral("账户"));
        // A missing manager and an id that isn't among the local accounts end the same way: the
        // leaf stays in the tree without fund rows.
        AccountManager* accounts = AccountManager::Instance();
        TradeAccount* account = accounts ? accounts->LocalAccounts().Find(child->Id) : nullptr;
        if (!account)
            continue;
        std::vector<Fund*> funds;
        account->GetFunds(funds);
        for (const Fund* fund : funds) {
            auto* fundItem = new QTreeWidgetItem(item);
            fundItem->setText(0, FromLocal8(AccountTypeName(fund->AccountType)));
            // Column 1 holds an amount here instead of an id, written with two decimals.
            fundItem->setText(1, FormatThousands(fund->Account, 2));
        }
    }
}

// Looks up the typed parent id across all top-level trees and does nothing when it isn't found.
void PanelPortfolio::on_pushButton_add_clicked()
{
    const QString parentText = parentEdit->text();
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; !found && i < tree->topLevelItemCount(); ++i)
        found = FindById(tree->topLevelItem(i), parentText);
    if (!found)
        return;
    // Constructing the item with a parent appends it to that parent, which then owns it.
    auto* item = new QTreeWidgetItem(found);
    item->setText(1, numberEdit->text());
    item->setText(4, timeEdit->text());
}

void PanelPortfolio::on_pushButton_check_clicked()
{
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("检查资产组合的设置的完备性"));
}

void PanelPortfolio::on_pushButton_show_clicked()
{
    RunPortfolioPerformanceDialog();
}

void PanelPortfolio::popMenu(const QPoint& point)
{
    (void)point;
    // The menu acts on the current item, not on the one at the clicked point. Top-level items have
    // no parent and get no menu, which also covers the "读取失败" row.
    QTreeWidgetItem* current = tree->currentItem();
    if (!current || !current->parent())
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("&删除"));
    connect(remove, &QAction::triggered, this, &PanelPortfolio::deleteItem);
    // exec blocks until the menu closes, so the menu can live on the stack, and deleteItem runs
    // before this call returns.
    menu.exec(QCursor::pos());
}

void PanelPortfolio::deleteItem()
{
    // The item is looked up again because the slot receives no item from the menu, and the same
    // test keeps top-level items from being removed.
    QTreeWidgetItem* current = tree->currentItem();
    if (!current || !current->parent())
        return;
    // takeChild detaches the item and passes ownership to the caller, so it has to be deleted
    // here; its children are deleted with it.
    delete current->parent()->takeChild(current->parent()->indexOfChild(current));
}
