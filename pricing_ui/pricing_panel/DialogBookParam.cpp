/*
 * Asks the user for the booking parameters of one leg and leaves the answers in static members
 * that outlive the window. The constructor clears part of that shared state, builds the widgets
 * and fills them from the leg. Saving runs a chain of checks, each of which returns with the form
 * still open on failure, and copies the fields out once all have passed. A caller should look at
 * Accepted first, since several results still hold an earlier booking's text until a save
 * succeeds.
 */
#include "pricing_ui/pricing_panel/DialogBookParam.h"

#include "app/ReferenceSql.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "pricing/params/OptionStructure.h"
#include "pricing_ui/pricing_panel/StructurePricing.h"
#include "stores/BusinessNumbers.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/InitialPriceQuestion.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

bool DialogBookParam::Accepted = false;
QString DialogBookParam::TradeNo;
QString DialogBookParam::BookAccount;
QString DialogBookParam::Client;
QString DialogBookParam::InitialPrice;
QString DialogBookParam::Notional;
QString DialogBookParam::HandedTradeNo;
bool DialogBookParam::TookUnderlyingsPrice = false;
double DialogBookParam::Premium = std::numeric_limits<double>::quiet_NaN();

DialogBookParam::DialogBookParam(const OptionStructure& leg, int mode) : mode(mode)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("簿记参数-") + (mode == 1 ? QStringLiteral("交易") : QStringLiteral("复制")) +
                   QStringLiteral("簿记-") + leg.GetParam(QStringLiteral("价格模式")));
    // The statics may carry the previous dialog's answers, so these are reset before anything is
    // shown. TradeNo, BookAccount, Client, InitialPrice and Notional are not, and mean something
    // only while Accepted is true.
    Accepted = false;
    HandedTradeNo.clear();
    TookUnderlyingsPrice = false;
    Premium = std::numeric_limits<double>::quiet_NaN();
    // Must be set before setupUi, which reads percent to decide whether the initial price gets a
    // row and which unit stands beside the premium.
    percent = IsPercentLeg(leg);
    underlying = leg.GetParam(QStringLiteral("标的物"));
    pricingNo = leg.PricingNo();
    movedLevels = MovedPriceLevels(leg);
    setupUi();

    linePricingNo->setText(leg.PricingNo());
    lineNotional->setText(leg.GetParam(QStringLiteral("名义本金")));
    const QString initialPrice = leg.GetParam(QStringLiteral("期初价格"));
    // A "-" stands for no price and leaves the box blank, so a percent leg's missing price is not
    // shown as text to be saved.
    if (initialPrice != QLatin1String("-"))
        lineInitialPrice->setText(initialPrice);
    comboSource->setCurrentText(leg.GetParam(QStringLiteral("定价环境")));
    // A copy is booked under the leg's own pricing number with client and notional locked; a
    // client trade gets a new number, which is also kept in HandedTradeNo so a caller can tell
    // whether the user changed it.
    if (mode == 0) {
        comboClient->setEnabled(false);
        lineNotional->setEnabled(false);
        lineTradeNo->setText(leg.PricingNo());
        lineTradeNo->setEnabled(false);
        comboBook->setEditable(true);
        comboSource->setEditable(true);
    } else {
        HandedTradeNo = NewTradeNo();
        lineTradeNo->setText(HandedTradeNo);
        linePremium->setText(leg.GetParam(QStringLiteral("权利金")));
    }
    // Disabling the box for a 票据 leg also switches off the premium checks in the save slot, which
    // test isEnabled.
    linePremium->setEnabled(leg.GetParam(QStringLiteral("形式")) != QStringLiteral("票据"));
}

void DialogBookParam::setupUi()
{
    linePricingNo = new QLineEdit;
    linePricingNo->setEnabled(false);
    lineTradeNo = new QLineEdit;
    comboSource = CreateSourceCombo(true);
    comboBook = CreateBookAccountCombo(false, mode == 1 ? BookKindTrading : BookKindReplica);
    comboClient = CreateMatchComboBox(true);
    lineNotional = new QLineEdit;
    lineInitialPrice = new QLineEdit;
    linePremium = new QLineEdit;

    auto* grid = new QGridLayout(this);
    int row = 0;
    auto add = [&](const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    add(QStringLiteral("定价编号"), linePricingNo);
    add(QStringLiteral("成交编号"), lineTradeNo);
    add(QStringLiteral("定价环境"), comboSource);
    add(QStringLiteral("簿记账户"), comboBook);
    add(QStringLiteral("交易执行"), comboClient);
    // For other legs the edit exists but has no row; it still carries the leg's initial price
    // through to the save.
    if (percent)
        add(QStringLiteral("期初价格"), lineInitialPrice);
    add(QStringLiteral("名义本金"), lineNotional);
    add(QStringLiteral("权利金"), linePremium);
    labelPremiumUnit = new QLabel(percent ? QStringLiteral("% 名义本金") : QStringLiteral("元"));
    // add has already moved row on, so row - 1 is the premium's row: with the initial price shown,
    // the premium sits in row 7 and the buttons go in row 8.
    grid->addWidget(labelPremiumUnit, row - 1, 2);
    auto* save = new QPushButton(QStringLiteral("保存"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    grid->addWidget(save, row, 0);
    grid->addWidget(cancel, row, 1);
    connect(save, SIGNAL(clicked()), this, SLOT(on_pushButton_save_clicked()));
    connect(cancel, SIGNAL(clicked()), this, SLOT(on_pushButton_cancel_clicked()));
}

void DialogBookParam::on_pushButton_save_clicked()
{
    if (percent && !ValidateNumberText(lineInitialPrice->text(), nullptr)) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("必须输入有效的期初价格！"));
        return;
    }
    if (linePremium->isEnabled() && !ValidateNumberText(linePremium->text(), nullptr)) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("必须输入有效的权利金！"));
        return;
    }
    // A percent premium above the whole notional is an amount typed in the
    // wrong unit: 1,234,567.89 % of 12,345,678 is no premium.
    if (percent && linePremium->isEnabled() && linePremium->text().trimmed().toDouble() > 100) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("权利金按名义本金的百分比填写，不可超过100%！"));
        return;
    }
    // A refused client keeps the form and what was typed in it for the correction.
    const QString refusal = mode == 1 ? CounterpartyRefusal(comboClient->currentText()) : QString();
    // For a copy the refusal is always empty, as the client box is disabled there.
    if (!refusal.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误：无效的交易对手"), refusal);
        return;
    }
    // An initial price of another underlying would be booked as this one's.
    QString initialPrice = lineInitialPrice->text();
    // Declining leaves the dialog open with Accepted still false and no result written.
    if (!AskAboutOtherUnderlyingsPrice(this, pricingNo, underlying, initialPrice, movedLevels, true))
        return;
    // Compared before the box is overwritten: after setText both texts would agree and a replaced
    // price would go unnoticed.
    TookUnderlyingsPrice = initialPrice != lineInitialPrice->text();
    lineInitialPrice->setText(initialPrice);
    TradeNo = lineTradeNo->text();
    BookAccount = comboBook->currentText();
    Client = comboClient->currentText();
    InitialPrice = lineInitialPrice->text();
    Notional = lineNotional->text();
    // A blank box keeps the constructor's NaN, which lets a reader tell no premium from a premium
    // of 0.
    if (!linePremium->text().trimmed().isEmpty())
        Premium = linePremium->text().toDouble();
    Accepted = true;
    accept();
}

void DialogBookParam::on_pushButton_cancel_clicked()
{
    Accepted = false;
    reject();
}

// The event arrives already accepted, so the empty body lets the window close without passing
// through the cancel slot; Accepted keeps the false set by the constructor.
void DialogBookParam::closeEvent(QCloseEvent*)
{
}
