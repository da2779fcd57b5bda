/*
 * Builds the form for a deal typed by hand and turns its fields into a Trade. Both buttons lead to
 * Save, which gathers the texts, makes and checks the trade, and then either applies it locally or
 * writes it as a transactions row. The deal number can step up by itself between entries.
 */
#include "trading/PanelDealManual.h"

#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/RecordConversions.h"
#include "stores/SimulatedExchange.h"
#include "trading/ManualDeal.h"
#include "trading/TradingCombos.h"
#include "trading/TransactionsTable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTime>

PanelDeal_Manual::PanelDeal_Manual() : QDialog(nullptr, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("补录成交"));
    editDate = new QLineEdit(QString::number(GetToday()));
    editTime = new QLineEdit(ClockTime().toString(QStringLiteral("hh:mm:ss")));
    comboAccount = new ComboBox_Account();
    editStrategy = new QLineEdit(QStringLiteral("-1"));
    editCode = new QLineEdit(QStringLiteral("510050"));
    editGroup = new QLineEdit(QStringLiteral("-1"));
    editPrice = new QLineEdit();
    editQuantity = new QLineEdit();
    editDealNumber = new QLineEdit(QStringLiteral("1"));
    comboAction = new ComboBox_Action(0);
    comboProperty = new ComboBox_Property(0);
    // Never shown, yet Save reads it, so the trade gets order id 0 unless code sets another. It is
    // given the dialog as parent because no layout takes it in to own it.
    editOrderId = new QLineEdit(QStringLiteral("0"), this);
    editOrderId->hide();
    comboHedge = new ComboBox_Hedge(0);
    checkAuto = new QCheckBox(QStringLiteral("自动生成"));
    auto* buttonApply = new QPushButton(QStringLiteral("补充成交"));
    auto* buttonSave = new QPushButton(QStringLiteral("保存到清算"));

    auto* inner = new QWidget();
    inner->setMaximumWidth(300);
    auto* grid = new QGridLayout(inner);
    // The position in this list is the grid row, and the fixed rows below depend on it: 成交编号 is
    // entry 6, where the check box goes, and the twelve fields fill rows 0 to 11, leaving 12 for
    // the buttons. A field added or moved needs those numbers changed too.
    const std::pair<const char*, QWidget*> fields[] = {
        {"日期", editDate},         {"时间", editTime},       {"账号", comboAccount},
        {"证券代码", editCode},     {"成交价格", editPrice},  {"成交数量", editQuantity},
        {"成交编号", editDealNumber}, {"交易", comboAction},  {"开平", comboProperty},
        {"投套", comboHedge},       {"策略", editStrategy},   {"组合", editGroup}};
    int row = 0;
    for (const auto& field : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(field.first)), row, 0);
        grid->addWidget(field.second, row, 1);
        ++row;
    }
    grid->addWidget(checkAuto, 6, 2);
    grid->addWidget(buttonApply, 12, 1);
    grid->addWidget(buttonSave, 12, 2);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 13, 2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(inner);

    // Connected before the box is ticked, so that ticking it runs on_check_auto and the number
    // field starts out disabled.
    connect(checkAuto, &QCheckBox::toggled, this, &PanelDeal_Manual::on_check_auto);
    checkAuto->setChecked(true);
    connect(buttonApply, &QPushButton::clicked, this, &PanelDeal_Manual::on_pushButton_save_clicked);
    connect(buttonSave, &QPushButton::clicked, this, &PanelDeal_Manual::on_pushButton_save_db_clicked);
}

void PanelDeal_Manual::on_check_auto(bool checked)
{
    // Disabling stops only typing; Save still reads the field and writes the next number into it.
    editDealNumber->setEnabled(!checked);
}

void PanelDeal_Manual::on_pushButton_save_clicked()
{
    Save(ApplyLocally);
}

void PanelDeal_Manual::on_pushButton_save_db_clicked()
{
    Save(SaveForClearing);
}

void PanelDeal_Manual::Save(Kind kind)
{
    ManualDealTexts texts;
    texts.date = editDate->text();
    texts.time = editTime->text();
    texts.account = comboAccount->currentText();
    texts.strategy = editStrategy->text();
    texts.code = editCode->text();
    texts.group = editGroup->text();
    texts.price = editPrice->text();
    texts.quantity = editQuantity->text();
    texts.dealNumber = editDealNumber->text();
    texts.orderId = editOrderId->text();
    texts.direction = GetComboIndex(comboAction);
    texts.offset = GetComboIndex(comboProperty);
    texts.hedge = GetComboIndex(comboHedge);
    // Made before the number moves on, so the trade carries the number the user saw.
    Trade trade = MakeManualTrade(texts);

    // Steps on at each attempt, including one refused below: with 1 shown, the trade gets 1 and
    // the field then reads 2. Text that is no number counts as 0 and becomes 1.
    if (checkAuto->isChecked())
        editDealNumber->setText(QString::number(editDealNumber->text().toInt() + 1));

    // Both destinations share this check; a refusal ends here with nothing applied or saved.
    const QString refusal = CheckManualTrade(trade, texts.code);
    if (!refusal.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误:"), refusal);
        return;
    }
    // Returns on success and failure alike, so a deal applied locally is never written to the
    // transactions as well.
    if (kind == ApplyLocally) {
        QString why;
        if (!ApplyManualTrade(trade, &why)) {
            Dialogs::Critical(this, QStringLiteral("错误:"), why);
            return;
        }
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("已补充成交"));
        return;
    }
    TransactionsRow row;
    trade.ToTransactionsRow(row);
    SaveTransactionsRow(row, nullptr);
}
