/*
 * Collects counterparties in a table and sends one priced product as an inquiry to the checked
 * ones. SetProduct supplies the product, the buttons fill or thin out the table, and the inquiry
 * button hands product, form fields and checked names to InquirySend; with the chat box ticked,
 * the product's text then also goes to each of them by chat. A single window is shared through a
 * file-level pointer, which Instance sets and the destructor clears.
 */
#include "quotes/PanelInquiry.h"

#include "foundation/DialogSeam.h"
#include "net/ClientFacade.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "quotes/InquirySend.h"
#include "quotes/PanelChat.h"
#include "quotes/QuoteSettings.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/QMatchComboBox.h"
#include "ui/widgets/TableUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Null whenever no window exists. The window does not own itself through this pointer; it is
// deleted at quit, or earlier by whoever deletes it.
PanelInquiry* instance = nullptr;

// These positions must match the order of the header list in the constructor, which numbers its
// columns by place.
enum Column { ColCheck = 0, ColNo = 1, ColParty = 2, ColSales = 3 };

QString CellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// A cell without an item counts as unchecked.
bool IsChecked(const QTableWidget* table, int row)
{
    const QTableWidgetItem* item = table->item(row, ColCheck);
    return item && item->checkState() == Qt::Checked;
}

} // namespace

// Needs a running application object, because the first call hooks the deletion to its quit
// signal. The hook is made once and reads the pointer only when it fires, so it also covers a
// window made later to replace a deleted one, and deleting null does nothing.
PanelInquiry* PanelInquiry::Instance()
{
    static bool deletedOnQuit = false;
    if (!deletedOnQuit) {
        // Goes when the event loop ends, while the application still stands.
        QCoreApplication* app = QCoreApplication::instance();
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { delete instance; });
        deletedOnQuit = true;
    }
    if (!instance)
        instance = new PanelInquiry(nullptr);
    return instance;
}

PanelInquiry* PanelInquiry::Current()
{
    return instance;
}

PanelInquiry::PanelInquiry(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("询价"));
    resize(800, 600);

    editNo = new QLineEdit(this);
    editNo->setEnabled(false);
    comboDirection = CreateDirectionCombo(true);
    comboDirection->setParent(this);
    comboDirection->setCurrentText(QStringLiteral("买"));
    comboDirection->setMinimumWidth(60);
    editInitiator = new QLineEdit(CurrentUserName(), this);
    checkChat = new QCheckBox(QStringLiteral("通过Brennic聊天询价"), this);
    comboCounterparty = qobject_cast<QMatchComboBox*>(CreateMatchComboBox(false));
    comboCounterparty->setParent(this);
    comboCounterparty->setMinimumWidth(160);
    // Lets eventFilter see mouse presses on the box before the box handles them.
    comboCounterparty->installEventFilter(this);

    table = new QTableWidget(this);
    std::vector<HeaderColumn> header{{QStringLiteral(" "), -1, 10},
                                     {QStringLiteral("定价编号"), -1, 150},
                                     {QStringLiteral("对手方"), -1, 160},
                                     {QStringLiteral("卖方销售"), -1, 80}};
    // The -1 in each entry is a placeholder: the position in the list becomes the column index, so
    // reordering the entries reorders the table and the Column values must follow.
    for (int i = 0; i < static_cast<int>(header.size()); ++i)
        header[i].Index = static_cast<std::int16_t>(i);
    SetTableHeader(table, header);

    auto button = [this](const QString& text, void (PanelInquiry::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* detail = button(QStringLiteral("查看结构"), &PanelInquiry::on_pushButton_detail_clicked);
    QPushButton* inquiry = button(QStringLiteral("询价"), &PanelInquiry::on_pushButton_inquiry_clicked);
    QPushButton* add = button(QStringLiteral("增加"), &PanelInquiry::on_pushButton_add_clicked);
    QPushButton* remove = button(QStringLiteral("删除"), &PanelInquiry::on_pushButton_remove_clicked);
    QPushButton* house = button(QuoteSettings::HouseDeskName(), &PanelInquiry::on_pushButton_zebtech_clicked);
    // Replaces the label as object name, so finding this button does not depend on the configured
    // desk name.
    house->setObjectName(QStringLiteral("house"));
    QPushButton* frequent = button(QStringLiteral("常用对手方"), &PanelInquiry::on_pushButton_cp_clicked);
    frequent->setToolTip(QStringLiteral("回应次数最多的前5个交易对手"));
    QPushButton* all = button(QStringLiteral("全选"), &PanelInquiry::on_pushButton_select_all_clicked);
    QPushButton* none = button(QStringLiteral("取消全选"), &PanelInquiry::on_pushButton_select_empty_clicked);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("定价编号："), this), 0, 0);
    grid->addWidget(editNo, 0, 1);
    grid->addWidget(detail, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("买卖方向:"), this), 0, 3);
    grid->addWidget(comboDirection, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("发起人:"), this), 0, 5);
    grid->addWidget(editInitiator, 0, 6);
    grid->addWidget(checkChat, 1, 5);
    grid->addWidget(inquiry, 1, 6);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("交易执行方"), this));
    row->addWidget(comboCounterparty, 1);
    for (QPushButton* b : {add, remove, house, frequent, all, none})
        row->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(row);
    layout->addWidget(table, 1);
}

// Clears the shared pointer so that Current returns null and Instance makes a new window instead
// of handing out a deleted one.
PanelInquiry::~PanelInquiry()
{
    if (instance == this)
        instance = nullptr;
}

// Rows already listed keep the number they were added with. That column is display only: sending
// takes the product held here and, from the table, just the check marks and names.
void PanelInquiry::SetProduct(const OptionStructure& leg)
{
    product = leg;
    editNo->setText(product.PricingNo());
}

void PanelInquiry::Clear()
{
    editNo->clear();
    table->setRowCount(0);
}

// Adds the row at the end. The calls on item rely on InsertTableRow having put an item into each
// cell, as item returns null for an empty one.
void PanelInquiry::AppendRecipient(const QString& name)
{
    const int row = table->rowCount();
    InsertTableRow(table, row, Qt::AlignRight);
    table->item(row, ColCheck)->setCheckState(Qt::Checked);
    table->item(row, ColNo)->setText(editNo->text());
    table->item(row, ColParty)->setText(name);
    table->item(row, ColSales)->setText(QStringLiteral(" "));
}

void PanelInquiry::AddRecipients(const QStringList& names)
{
    for (const QString& name : names)
        AppendRecipient(name);
}

// Names come in table order, and a name listed in two checked rows comes out twice.
QStringList PanelInquiry::CheckedCounterparties() const
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (IsChecked(table, row))
            out << CellText(table, row, ColParty);
    return out;
}

bool PanelInquiry::eventFilter(QObject* watched, QEvent* event)
{
    // The client list may have grown since the window was built.
    if (watched == comboCounterparty && event->type() == QEvent::MouseButtonPress) {
        // Refilled before the press reaches the box, so the list that opens is already the new
        // one. The base call below returns false, which lets the press carry on to the box.
        comboCounterparty->clear();
        FillMatchComboBox(comboCounterparty, true);
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole table, names added by hand included, while the house desk button adds to what
// is there.
void PanelInquiry::on_pushButton_cp_clicked()
{
    table->setRowCount(0);
    AddRecipients(InquirySend::FrequentCounterparties());
}

void PanelInquiry::on_pushButton_zebtech_clicked()
{
    AddRecipients({QuoteSettings::HouseDeskName()});
}

void PanelInquiry::on_pushButton_select_all_clicked()
{
    CheckAllRows(table, ColCheck);
}

void PanelInquiry::on_pushButton_select_empty_clicked()
{
    UncheckAllRows(table, ColCheck);
}

// Names are compared as exact text, so a difference in case or a trailing space makes another
// counterparty.
void PanelInquiry::on_pushButton_add_clicked()
{
    const QString name = comboCounterparty->currentText();
    if (name.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("对手方为空！"));
        return;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        if (CellText(table, row, ColParty) == name) {
            Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("已存在对手方：%1").arg(name));
            return;
        }
    }
    AppendRecipient(name);
}

void PanelInquiry::on_pushButton_remove_clicked()
{
    if (table->rowCount() == 0) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("无对手数据！"));
        return;
    }
    // Yes is the preset button. The question is asked before the check marks are looked at, so it
    // also appears when no row is checked.
    if (Dialogs::Message(QMessageBox::Information, nullptr, QStringLiteral("提示："), QStringLiteral("是否删除？"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::No)
        return;
    // With A and B checked and C not, row stays 0 while A and then B are removed, steps to 1 past
    // C and ends there, as the count is now 1. Stepping on after a removal would skip B.
    for (int row = 0; row < table->rowCount();) {
        if (IsChecked(table, row))
            table->removeRow(row); // the next row moves up into this place
        else
            ++row;
    }
}

// Looks up the number shown in the field in storage and does not use the product held in memory,
// so the window shows the stored structure.
void PanelInquiry::on_pushButton_detail_clicked()
{
    const QString number = editNo->text();
    OptionStructure stored;
    bool read = true;
    // The flag separates two failures: still true means the lookup worked but found nothing, false
    // means the read itself failed.
    if (!LoadOptionStructure(number, stored, &read)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："),
                          (read ? QStringLiteral("此结构不存在：") : QStringLiteral("期权结构读取失败：")) + number);
        return;
    }
    // Each press opens a window of its own, which goes when it is closed or at a
    // change of user.
    auto* pricing = new PanelPricing();
    KeepUntilUserChanges(pricing);
    pricing->setAttribute(Qt::WA_DeleteOnClose);
    pricing->LoadTradeNo(number);
    pricing->show();
    pricing->raise();
}

// The inquiry is stored first and chat follows, so a structure that could not be stored stops
// everything before any counterparty gets a message. Just that one result counts as failure; other
// results are taken as the number of inquiries written.
void PanelInquiry::on_pushButton_inquiry_clicked()
{
    const InquiryRow inquiry = InquirySend::BuildInquiryRow(product, comboDirection->currentText(),
                                                            editInitiator->text(), InquirySend::InquiryTimeNow());
    const QStringList parties = CheckedCounterparties();
    const int written = InquirySend::SendInquiry(product, inquiry, parties);
    if (written == InquirySend::kStructureNotStored) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："),
                          QStringLiteral("询价失败：定价编号%1下已存有其他期权结构或结构未能保存，未生成询价")
                              .arg(product.PricingNo()));
        return;
    }

    // By this route the chat window comes to the front and the closing message with the count is
    // not shown.
    if (checkChat->isChecked()) {
        const QString text = product.ToText();
        PanelChat* chat = PanelChat::Instance();
        chat->show();
        chat->raise();
        chat->activateWindow();
        chat->StartPolling();
        for (const QString& party : parties) {
            chat->SendTexts(party, QStringList{text});
            chat->SetChatMode(party, 1);
        }
        return;
    }
    Dialogs::Information(nullptr, QStringLiteral("提示："), QStringLiteral("已生成%1个询价！").arg(written));
}
