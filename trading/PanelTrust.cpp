/*
 * Fills an order form from a security code or an existing order and turns the form back into an
 * order to submit. Return in the code field runs TakeSecurity, which subscribes, shows name and
 * price and presets a derivative's boxes; merely leaving the field updates the name alone. Two ids
 * keep the form consistent: shownSecurity says whose name is displayed, pricedSecurity whose price
 * is in the field. BuildOrder relies on neither and looks the code text up afresh.
 */
#include "trading/PanelTrust.h"

#include "app/records/TradingRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "stores/SpotPrices.h"
#include "stores/TickStore.h"
#include "trading/PanelTick.h"
#include "trading/TradingCombos.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// A line edit's own text margin on each side.
constexpr int kNameTextMargin = 2;

// Null when the code is unknown or there is no security manager yet. The result can also be a
// future or an option, so callers look at SecurityClass themselves. They keep the Id, not the
// pointer.
const SecuInfo* FindTypedCode(const QString& text)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->FindByCode(text.trimmed().toLatin1().constData(), SECU_STOCK) : nullptr;
}

// The price a ticket starts at for a security: its last, else its previous
// close, with its price decimals; empty when it has neither (a made-up price
// would go out as an order).
QString StartingPriceText(INSTRUMENT id)
{
    const double price = LastOrPrevClose(id);
    if (!std::isfinite(price))
        return QString();
    // A negative count means the decimals are unknown: 12.3 is shown as "12.30" with two decimals,
    // but as "12.3" without a count.
    const int decimals = GetPriceDecimals(id);
    return decimals >= 0 ? QString::number(price, 'f', decimals) : QString::number(price, 'g', 10);
}

} // namespace

PanelTrust::PanelTrust(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("委托"));
    comboStrategy = new QComboBox();
    comboStrategy->addItem(QStringLiteral("-"));
    comboAccount = new ComboBox_Account();
    comboAction = new ComboBox_Action(0);
    comboProperty = new ComboBox_Property(0);
    comboHedge = new ComboBox_Hedge(0);
    editCode = new QLineEdit(QStringLiteral("600000"));
    editName = new QLineEdit();
    editName->setEnabled(false);
    editGroup = new QLineEdit(QStringLiteral("-"));
    editPrice = new QLineEdit();
    editQuantity = new QLineEdit(QStringLiteral("100"));
    buttonOrder = new QPushButton(QStringLiteral("下单"));
    auto* buttonAlgo = new QPushButton(QStringLiteral("Algo"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("策略：")), 0, 0);
    grid->addWidget(comboStrategy, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("账号：")), 1, 0);
    grid->addWidget(comboAccount, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("证券代码：")), 2, 0);
    grid->addWidget(editCode, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("证券简称：")), 3, 0);
    grid->addWidget(editName, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("组合编号：")), 4, 0);
    grid->addWidget(editGroup, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("委托价格：")), 5, 0);
    grid->addWidget(editPrice, 5, 1);
    grid->addWidget(comboAction, 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("委托数量：")), 6, 0);
    grid->addWidget(editQuantity, 6, 1);
    grid->addWidget(comboProperty, 6, 2);
    grid->addWidget(comboHedge, 6, 3);
    grid->addWidget(buttonOrder, 7, 1);
    grid->addWidget(buttonAlgo, 7, 2);
    grid->setRowStretch(8, 1);

    // The preset code gets its name and price but is not subscribed; that waits for the user to
    // take or change a code.
    if (const SecuInfo* security = FindTypedCode(editCode->text()))
        ShowSecurity(*security);

    connect(editCode, &QLineEdit::returnPressed, this, &PanelTrust::on_SecuCode_pressed);
    connect(editCode, &QLineEdit::editingFinished, this, &PanelTrust::on_SecuCode_left);
    // textEdited fires for typing but not for setText, so code that fills the price must set
    // pricedSecurity itself.
    connect(editPrice, &QLineEdit::textEdited, this, [this] { pricedSecurity = shownSecurity; });
    connect(buttonOrder, &QPushButton::clicked, this, &PanelTrust::on_pushButton_order_clicked);
    connect(buttonAlgo, &QPushButton::clicked, this, &PanelTrust::on_pushButton_algo_clicked);
}

PanelTrust* PanelTrust::Instance()
{
    // Guarded: a change of user deletes it, and the next request makes another.
    static QPointer<PanelTrust> instance;
    // The QPointer turns null when the ticket is deleted, so callers should ask again instead of
    // keeping the result across a change of user.
    if (!instance)
        instance = static_cast<PanelTrust*>(KeepUntilUserChanges(new PanelTrust(nullptr)));
    return instance;
}

void PanelTrust::SetOrder(const Order& order)
{
    // A text the box does not list leaves its selection unchanged.
    auto setText = [](QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    setText(comboAccount, QString::number(order.Account));
    setText(comboStrategy, QString::number(order.StrategyId));
    editGroup->setText(QString::number(order.GroupId));
    editCode->setText(FromLocal8(GetSecuCodeText(order.Instrument)));
    SetComboIndexByteOrFirst(comboAction, order.Direction);
    SetComboIndexByte(comboProperty, order.Offset);
    editPrice->setText(QString::number(order.Price, 'g', 6));
    // Marks the price as this order's own, so Return on the same code keeps it when no market
    // price is known.
    pricedSecurity = order.Instrument;
    editQuantity->setText(QString::number(order.Quantity));
}

void PanelTrust::on_SecuCode_pressed()
{
    const SecuInfo* security = FindTypedCode(editCode->text());
    if (!security) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("错误的证券代码：") + editCode->text());
        return;
    }
    TakeSecurity(*security);
}

void PanelTrust::on_SecuCode_left()
{
    // Only the name follows: the price, offset and hedge flag the user set stay
    // as they are (the field is also left by a click on "下单").
    const SecuInfo* security = FindTypedCode(editCode->text());
    // Return emits returnPressed and then editingFinished; by then the taken code is already
    // shown, and this stops a second pass.
    if (security && security->Id == shownSecurity)
        return;
    if (!security) {
        // Never the last code's name beside a code that names nothing.
        editName->clear();
        shownSecurity = 0;
        return;
    }
    Subscribe(*security);
    ShowName(*security);
}

void PanelTrust::TakeSecurity(const SecuInfo& security)
{
    Subscribe(security);
    ShowSecurity(security);
    // The enum value doubles as the box index here and in BuildOrder, so the entries must stay in
    // enum order. An option gets its offset preset but keeps the hedge choice.
    if (security.SecurityClass == SECU_FUTURES || security.SecurityClass == SECU_OPTION)
        comboProperty->setCurrentIndex(OF_Open);
    if (security.SecurityClass == SECU_FUTURES)
        comboHedge->setCurrentIndex(HF_Speculation);
}

void PanelTrust::Subscribe(const SecuInfo& security)
{
    const TickStore* ticks = TickStore::Instance();
    Tick tick;
    // No store, no tick and a tick still at MS_NotInitialised count alike as nothing known. The
    // request goes through the board, so without one nothing is asked.
    if (!(ticks && ticks->Get(security.Id, tick) && tick.Status != MS_NotInitialised))
        if (PanelTick* board = PanelTick::Instance())
            board->Subscribe(security.Id);
}

// A known market price replaces whatever is in the field, typed or not. Without one, a price typed
// for this same security stays, while one left from another is cleared.
void PanelTrust::ShowSecurity(const SecuInfo& security)
{
    const QString price = StartingPriceText(security.Id);
    if (!price.isEmpty()) {
        editPrice->setText(price);
        pricedSecurity = security.Id;
    } else if (pricedSecurity != security.Id) {
        // Another code's price beside this one would go out as its order.
        editPrice->clear();
        pricedSecurity = security.Id;
    }
    ShowName(security);
}

void PanelTrust::ShowName(const SecuInfo& security)
{
    const QString name = FromLocal8(GetSecuNameOrInvalid(security.Id));
    editName->setText(name);
    shownSecurity = security.Id;
    // A futures name ("沪深300指数期货2701") is longer than a line edit's
    // default width: the field widens to the whole name.
    const int frame = editName->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, editName);
    // With a frame of 1, a name 150 pixels wide needs 150 + 2 * (2 + 1 + 1) = 158. The minimum
    // only grows, so a shorter name later does not shrink the field.
    const int needs = editName->fontMetrics().horizontalAdvance(name) + 2 * (kNameTextMargin + frame + 1);
    editName->setMinimumWidth(std::max(editName->minimumWidth(), needs));
}

// On false the order may be partly filled and must not be used.
bool PanelTrust::BuildOrder(Order& order)
{
    const SecuInfo* security = FindTypedCode(editCode->text());
    if (!security) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("错误的证券代码：") + editCode->text());
        return false;
    }
    order = Order();
    order.Account = comboAccount->CurrentAccount();
    order.StrategyId = static_cast<int16_t>(comboStrategy->currentText().toShort());
    order.Instrument = security->Id;
    order.Direction = static_cast<uint8_t>(GetComboIndex(comboAction));
    // Text that is no number gives 0 here and for the quantity, and this method does not refuse
    // it. Commas are removed from the quantity first, so "1,000" is 1000.
    order.Price = editPrice->text().trimmed().toDouble();
    order.Quantity = editQuantity->text().remove(QLatin1Char(',')).trimmed().toInt();
    // For anything but a derivative the two boxes are ignored, so an offset left over from a
    // future does not travel with a stock order.
    const bool derivative = IsDerivative(security->Id);
    order.Offset = derivative ? static_cast<uint8_t>(GetComboIndex(comboProperty)) : static_cast<uint8_t>(OF_None);
    order.HedgeFlag = derivative ? static_cast<uint8_t>(GetComboIndex(comboHedge)) : static_cast<uint8_t>(HF_None);
    if (derivative && order.Offset == OF_None) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("未选择'开平'属性"));
        return false;
    }
    // The hedge flag is demanded for CFFEX index products alone; other derivatives pass with
    // HF_None.
    if (derivative && order.HedgeFlag == HF_None && IsCffexIndexProduct(security->Id)) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("未选择'投套'属性"));
        return false;
    }
    order.OrderTime = PackedDateTime::NowOnToday();
    // The preset "-" reads as 0, which leaves the group a fresh Order starts with.
    const int group = editGroup->text().trimmed().toInt();
    if (group != 0)
        order.GroupId = group;
    return true;
}

// The form keeps its contents afterwards, so another click builds and submits another order.
void PanelTrust::on_pushButton_order_clicked()
{
    Order order;
    if (BuildOrder(order))
        order.CheckAndSubmit();
}

// Nothing from the form is handed to the panel it opens.
void PanelTrust::on_pushButton_algo_clicked()
{
    OpenPanel(103);
}
