/*
 * Form for closing out an OTC option trade, in full or in part. SetTrade loads a trade into it,
 * with the desk's volatility and the outstanding quantity and notional; saving packs the fields
 * into a CloseOutInput and passes it to CloseOutBookedTrade. The disabled trade id edit doubles as
 * the form's memory of which trade it shows: it decides whether earlier entries survive a
 * reopening and which trade is saved.
 */
#include "products/PanelInputTermination.h"

#include "app/OtcTradeSql.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "products/CloseOut.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/FitWidths.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A disabled edit still shows text set by code, which is how the trade id and the outstanding
// amounts are displayed without being typed over.
QLineEdit* NarrowEdit(bool enabled)
{
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(130);
    edit->setEnabled(enabled);
    return edit;
}

} // namespace

// Created at the first call and shared by later callers, so entries persist between openings until
// SetTrade resets them.
PanelInputTermination* PanelInputTermination::Instance()
{
    static PanelInputTermination* window = new PanelInputTermination;
    return window;
}

PanelInputTermination::PanelInputTermination() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外期权平仓"));
    resize(300, 450);

    lineEdit_tradeId = NarrowEdit(false);
    dateEdit_termination = new QDateEdit(GetTodayDate());
    dateEdit_termination->setMaximumWidth(130);
    comboBox_type = CreateCloseTypeCombo();
    comboBox_type->setMaximumWidth(130);
    lineEdit_price = NarrowEdit(true);
    lineEdit_volatility = NarrowEdit(true);
    lineEdit_amount = NarrowEdit(true);
    radioButton_quantity = new QRadioButton(QStringLiteral("终止名义数量"));
    radioButton_quantity->setChecked(true);
    radioButton_principal = new QRadioButton(QStringLiteral("终止名义本金"));
    lineEdit_remainingQuantity = NarrowEdit(false);
    lineEdit_currentNotional = NarrowEdit(false);
    pushButton_save = new QPushButton(QStringLiteral("保存"));
    connect(pushButton_save, &QPushButton::clicked, this, &PanelInputTermination::on_pushButton_save_clicked);

    auto* grid = new QGridLayout(this);
    // These five rows take grid rows 0 to 4. The items below are placed at fixed rows from 5 on,
    // so a sixth entry here would land on the amount row.
    const struct
    {
        const char* caption;
        QWidget* field;
    } rows[] = {{"定价编号", lineEdit_tradeId}, {"终止日期", dateEdit_termination}, {"终止方式", comboBox_type},
                {"终止标的价格", lineEdit_price}, {"终止波动率", lineEdit_volatility}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption)), r, 0);
        grid->addWidget(row.field, r++, 1);
    }
    auto* unit = new QGroupBox;
    auto* unitBox = new QVBoxLayout(unit);
    // Both buttons get the same group box as parent, which makes them exclude each other.
    unitBox->addWidget(radioButton_quantity);
    unitBox->addWidget(radioButton_principal);
    grid->addWidget(unit, 5, 0);
    grid->addWidget(lineEdit_amount, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("存续名义数量")), 7, 0);
    grid->addWidget(lineEdit_remainingQuantity, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("存续名义本金")), 8, 0);
    grid->addWidget(lineEdit_currentNotional, 8, 1);
    grid->addWidget(pushButton_save, 9, 1);
}

// Returns true when the trade differs from the one shown. Reopening the same trade keeps the typed
// date, type, price and amount; another trade starts from defaults.
bool PanelInputTermination::SetTrade(const QString& tradeId)
{
    // Has to be compared before the id edit is overwritten further down.
    const bool other = tradeId != lineEdit_tradeId->text();
    if (other) {
        dateEdit_termination->setDate(GetTodayDate());
        comboBox_type->setCurrentIndex(0);
        lineEdit_price->clear();
        lineEdit_volatility->clear();
        lineEdit_amount->clear();
        radioButton_quantity->setChecked(true);
    }
    // The desk's volatility to its last digit, read anew at every opening: a
    // new initial price since moves it.
    const double volatility = DeskVolatility(tradeId, GetToday());
    // Without a finite value the edit stays as it is: empty for another trade, the earlier text
    // for the same one. A finite value replaces even a typed volatility.
    if (std::isfinite(volatility))
        lineEdit_volatility->setText(StoredNumberText(volatility));
    lineEdit_tradeId->setText(tradeId);
    RefreshOutstanding(tradeId);
    return other;
}

// Reads both amounts anew for the given trade and widens the edits, since long numbers may not fit
// the narrow width.
void PanelInputTermination::RefreshOutstanding(const QString& tradeId)
{
    lineEdit_remainingQuantity->setText(GetRemainingQuantity(tradeId));
    lineEdit_currentNotional->setText(GetCurrentNotional(tradeId));
    WidenEditToText(lineEdit_remainingQuantity);
    WidenEditToText(lineEdit_currentNotional);
}

// Hands the entries over as text, without checking or converting them here. Only the date is
// reformatted, so 8 March 2024 goes out as 20240308.
void PanelInputTermination::on_pushButton_save_clicked()
{
    CloseOutInput in;
    in.tradeId = lineEdit_tradeId->text();
    in.date = dateEdit_termination->date().toString(QStringLiteral("yyyyMMdd"));
    in.type = comboBox_type->currentText();
    in.price = lineEdit_price->text();
    in.volatility = lineEdit_volatility->text();
    in.amount = lineEdit_amount->text();
    // Tells how amount is to be read: true for a quantity, false for a notional principal.
    in.byQuantity = radioButton_quantity->isChecked();
    // The outstanding figures are those shown on the form, read at the last refresh and not again
    // at this point.
    in.remainingQuantity = lineEdit_remainingQuantity->text();
    in.currentNotional = lineEdit_currentNotional->text();
    CloseOutBookedTrade(in);
    // The rest as the rows now read, whether stored or refused.
    if (!in.tradeId.trimmed().isEmpty())
        RefreshOutstanding(in.tradeId);
}
