/*
 * Decides whether an order may go to the book, and cuts a large one into child orders.
 * CheckAndSubmit runs the quantity, price, amount and close checks in that order, and the first
 * that fails ends the run, so later ones can rely on what earlier ones established. A check either
 * refuses outright or puts a question that only a Yes gets past. Submit and SplitAndSubmit reach
 * SubmitOrder without these checks, the second after fitting a stock quantity to its lots.
 */
#include "trading/OrderChecks.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/ReturnStats.h"
#include "net/ClientFacade.h"
#include "stores/InstrumentIds.h"
#include "stores/LotAndTick.h"
#include "stores/OrderEffects.h"
#include "stores/PriceLimits.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"

#include <QTextCodec>

#include <cmath>

using namespace OrderLimits;

namespace {

// Null both when there is no manager yet and when the id is unknown. Callers differ on it:
// CheckPrice refuses, CheckClosable lets the order through, and CheckQuantity skips the lot rule.
const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

bool Yes(QMessageBox::StandardButton answer)
{
    return answer == QMessageBox::Yes;
}

const QMessageBox::StandardButtons kYesNo = QMessageBox::Yes | QMessageBox::No;

// Two boxes for an order the user may have mistyped by orders of magnitude.
bool ConfirmTooBig(const QString& size, bool logAsError)
{
    // No is the preset button here and in the other questions, so a stray Enter stops the order
    // instead of sending it.
    if (!Yes(Dialogs::Message(QMessageBox::Warning, nullptr, QStringLiteral("Continue?"),
                              QStringLiteral("Too BIG order size:%1").arg(size), kYesNo, QMessageBox::No)))
        return false;
    // logAsError changes only the level of the log lines; the two questions are the same either
    // way.
    if (logAsError)
        LOG_ERROR("Customer choose continue perhaps too big size.");
    else
        LOG_WARN("Customer choose continue perhaps too big size.");
    if (!Yes(Dialogs::Message(QMessageBox::Critical, nullptr, QStringLiteral("Confirm Continue?"),
                              QStringLiteral("TOO BIG ORDER SIZE:%1").arg(size), kYesNo, QMessageBox::No)))
        return false;
    if (logAsError)
        LOG_ERROR("Customer choose confirm perhaps big order size.");
    else
        LOG_WARN("Customer choose confirm perhaps big order size.");
    return true;
}

// Tests the bounds from the largest down, so the question names the highest one passed. On CFFEX,
// 10 lots are refused, 6 to 9 ask with "exceed 5", and 4 or 5 ask with "exceed 3" only when
// opening; closing 5 passes unasked.
bool CheckFuturesSize(const Order& order)
{
    if (!IsFutures(order.Instrument))
        return true;
    const bool cffex = MarketOfId(order.Instrument) == MARKET_CFFEX;
    const int32_t maximum = cffex ? 10 : 30;
    const int32_t large = cffex ? 5 : 20;
    const int32_t opening = cffex ? 3 : 10;
    int32_t limit = 0;
    // The maximum itself is already refused: the largest size that can pass is 9 on CFFEX and 29
    // elsewhere.
    if (order.Quantity >= maximum) {
        Dialogs::Critical(nullptr, QStringLiteral("Error"),
                          QStringLiteral("Exceed future order max size: %1").arg(maximum));
        return false;
    }
    if (order.Quantity > large)
        limit = large;
    else if (order.Offset == OF_Open && order.Quantity > opening)
        limit = opening;
    else
        return true;
    const QString text = QStringLiteral("Future order exceed %1, Continue?").arg(limit);
    if (!Yes(Dialogs::Message(QMessageBox::Question, nullptr, QStringLiteral("Confirmation?"), text, kYesNo,
                              QMessageBox::No)))
        return false;
    LOG_WARN("%s Customer choose continue.", text.toUtf8().constData());
    return true;
}

} // namespace

bool Order::CheckQuantity() const
{
    if (Quantity <= 0) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), QStringLiteral("委托数量不能小于或等于0!"));
        LOG_ERROR("Wrong order's quantity <= 0");
        return false;
    }
    // A repo leaves here, so neither the lot rule nor any of the size questions below apply to it.
    if (IsRepo(Instrument)) {
        LOG_INFO("NOT need to check quantity for Reverse Repo [%s]", GetSecuCodeText(Instrument));
        return true;
    }
    // The exchange takes a stock or fund buy only in whole lots (a 科创板 sell
    // under 200 only as the whole rest): refused before any question of its size.
    if (const SecuInfo* security = FindSecurity(Instrument)) {
        // The holding is looked up only for a 科创板 sell, the one case where the whole rest may go
        // below the lot minimum. For other orders -1 is passed in its place.
        const bool starSell = Direction == Side_Sell && IsStarMarketStock(*security);
        const QString odd = LotRefusalText(*security, *this, starSell ? AvailableShares(Account, Instrument) : -1);
        if (!odd.isEmpty()) {
            Dialogs::Critical(nullptr, QStringLiteral("错误"), odd);
            LOG_ERROR("Order of %d %s refused: not a whole lot", Quantity, GetSecuCode(Instrument));
            return false;
        }
    }
    // This instrument has its own single threshold and never falls through to the smaller ones:
    // 999999 passes without a question, 1000000 asks twice.
    if (Instrument == kSpecialInstrument) {
        if (Quantity >= kSpecialSize && !ConfirmTooBig(QString::number(Quantity), true))
            return false;
    } else if (Quantity > kSizeConfirm) {
        // Both bounds are exclusive: 15000 asks nothing, 15001 to 30000 ask once, and 30001 brings
        // the two boxes of ConfirmTooBig.
        if (!ConfirmTooBig(FormatAmountCn(Quantity), false))
            return false;
    } else if (Quantity > kSizeWarning) {
        const QString text = QStringLiteral("Order size:%1 exceed 15000").arg(FormatAmountCn(Quantity));
        if (!Yes(Dialogs::Message(QMessageBox::Warning, nullptr, QStringLiteral("Continue?"), text, kYesNo,
                                  QMessageBox::No)))
            return false;
        LOG_WARN("%s. But customer choose continue.", text.toUtf8().constData());
    }
    return CheckFuturesSize(*this);
}

// Rounds the price to the allowed decimals and looks at what the rounding changed. With 2
// decimals, 3.456 becomes 3.46 and the difference of 0.004 refuses it, while 3.45 is left as it
// was.
bool CheckPriceDigits(const SecuInfo& security, double price)
{
    const int decimals = security.Class ? security.Class->Decimals : 0;
    // Must come before the cast to unsigned below, which would turn -1 into a huge number of
    // decimals.
    if (decimals < 0) {
        LOG_ERROR("The digit of %s is %d which is < 0. Please check the error!", security.Code, decimals);
        return false;
    }
    if (!IsNonZero(RoundToDecimals(price, static_cast<unsigned>(decimals)) - price))
        return true;
    Dialogs::Critical(nullptr, QStringLiteral("错误"),
                      QStringLiteral("委托价格%1不满足小数位数[%2]要求!").arg(price, 0, 'f', 6).arg(decimals));
    return false;
}

bool CheckPriceTick(const SecuInfo& security, double price)
{
    // A security without a usable step is refused with a log line only, since there is no step to
    // name to the user.
    if (std::isnan(PriceTickOf(security))) {
        LOG_ERROR("The tick size of %s is NAN.", security.Code);
        return false;
    }
    const QString off = OffTickText(security, price);
    if (off.isEmpty())
        return true;
    Dialogs::Critical(nullptr, QStringLiteral("错误"), off);
    return false;
}

bool Order::CheckPrice() const
{
    if (Price <= 0.0) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), QStringLiteral("委托价格不能小于或等于0!"));
        LOG_ERROR("Wrong order's price <= 0");
        return false;
    }
    const SecuInfo* security = FindSecurity(Instrument);
    if (!security) {
        LOG_ERROR("The %s SecuInfo is null. Please check the error!", GetSecuCode(Instrument));
        return false;
    }
    if (!security->Class) {
        LOG_ERROR("The %s SecuInfo->ti is null. Please check the error!", security->Code);
        return true;
    }
    // Futures too: an exchange refuses a price off the product's step (IF 0.2).
    if (!(CheckPriceDigits(*security, Price) && CheckPriceTick(*security, Price)))
        return false;
    // Reached only when digits and step are both in order; each test returns at its first failure,
    // so the user sees at most one box for a price.
    return CheckDayLimits(*security, *this);
}

bool CheckDayLimits(const SecuInfo& security, const Order& order)
{
    const QString beyond = PriceBeyondLimitsText(security, order);
    if (beyond.isEmpty())
        return true;
    Dialogs::Critical(nullptr, QStringLiteral("错误"), beyond);
    LOG_ERROR("Order price %.4f of %s refused: outside the day's limits", order.Price, security.Code);
    return false;
}

// Applies to closes whose offset has a bound of its own; an unknown security and OF_CloseOldFirst
// pass untested.
bool CheckClosable(const Order& order)
{
    const SecuInfo* security = FindSecurity(order.Instrument);
    if (!security || order.Offset == OF_CloseOldFirst)
        return true;
    // A negative result means no bound applies, whereas 0 is a real bound and refuses any positive
    // quantity. With 3 closable, an order of 5 is refused and the box names both numbers.
    const int32_t closable = MayClose(order);
    if (closable < 0 || order.Quantity <= closable)
        return true;
    const QString kind = CloseKindText(*security, order.Offset);
    Dialogs::Critical(nullptr, QStringLiteral("错误"),
                      QStringLiteral("可%1数量不足：可%1%2，委托%3").arg(kind).arg(closable).arg(order.Quantity));
    LOG_ERROR("Close of %d %s refused: %d may be closed", order.Quantity, security->Code, closable);
    return false;
}

bool Order::CheckAmount() const
{
    if (Instrument == kSpecialInstrument) {
        LOG_INFO("NOT need to check amount for 510050");
        return true;
    }
    if (IsRepo(Instrument)) {
        LOG_INFO("NOT need to check amount for Reverse Repo [%s]", GetSecuCodeText(Instrument));
        return true;
    }
    // The bound is exclusive: 100000 at 10.0 makes exactly 1000000 and passes, 100000 at 12.5
    // makes 1250000 and asks.
    const double amount = static_cast<double>(Quantity) * Price;
    if (amount <= kAmountConfirm)
        return true;
    // Capped at the largest int32_t first, because converting a bigger double to that type is
    // undefined. The cast also drops the fraction, so the words show whole units.
    const QByteArray capital = ToChineseCapitalAmount(static_cast<int32_t>(std::min(amount, 2147483647.0)));
    // The capital amount comes as GBK bytes and has to be decoded before it can go into a QString.
    const QString text = QStringLiteral("Too BIG AMOUNT > 1000000:%1").arg(GbkCodec()->toUnicode(capital));
    if (!Yes(Dialogs::Message(QMessageBox::Critical, nullptr, QStringLiteral("Continue?"), text, kYesNo,
                              QMessageBox::No)))
        return false;
    LOG_ERROR("Customer choose continue perhaps too big amount.");
    return true;
}

void Order::CheckAndSubmit()
{
    if (IsSyntheticId(Instrument)) {
        // A typed code that resolved to nothing must not vanish silently.
        LOG_ERROR("Order of invalid instrument %lld is not submitted.", static_cast<long long>(Instrument));
        Dialogs::Critical(nullptr, QStringLiteral("错误"), QStringLiteral("无效的证券代码，未下单"));
        return;
    }
    // The order matters: CheckAmount multiplies a quantity and a price that the first two checks
    // have already required to be above zero. The && stops at the first failure, so no further box
    // follows a refusal.
    if (CheckQuantity() && CheckPrice() && CheckAmount() && CheckClosable(*this))
        SubmitOrder(*this);
}

// The path without questions: a synthetic id is dropped here with neither a log line nor a box.
void Order::Submit()
{
    if (!IsSyntheticId(Instrument))
        SubmitOrder(*this);
}

int32_t ChildOrderSize(uint8_t securityClass)
{
    switch (securityClass) {
    case SECU_FUTURES:
        return 5;
    case SECU_OPTION:
        return 20;
    case 3:
    case SECU_FUND:
    case SECU_STOCK:
        // A multiple of 100, so full children of a stock order remain whole lots.
        return 990000;
    default:
        LOG_ERROR("Order is typed:%c", static_cast<char>(securityClass));
        return 990000;
    }
}

// Changes Quantity of this object on the way: first to the lot size, then to each child's size.
// After a split it holds the last child's quantity, not the total. A futures order of 12 goes as
// 5, 5 and 2 and leaves 2 behind.
void Order::SplitAndSubmit()
{
    const SecuInfo* security = FindSecurity(Instrument);
    if (!security) {
        LOG_ERROR("Can't find order size for %lld", static_cast<long long>(Instrument));
        return;
    }
    const int32_t childSize = ChildOrderSize(security->SecurityClass);
    // Stocks go in what their board takes: whole lots of 100, a 科创板 stock
    // from 200 up (a sell of the whole rest under it as it is).
    if (security->SecurityClass == SECU_STOCK)
        Quantity = SizeToLot(*security, Direction, Quantity,
                             Direction == Side_Sell ? AvailableShares(Account, Instrument) : -1);
    if (Quantity <= 0) {
        // An order of nothing would only tie up a row of the book.
        LOG_WARN("Order of %lld rounds to quantity %d and is not submitted.", static_cast<long long>(Instrument),
                 Quantity);
        return;
    }
    // An order that fits is submitted as this very object; only the split below works on copies.
    if (Quantity <= childSize) {
        SubmitOrder(*this);
        return;
    }
    // Integer division gives the full children and the remainder goes last: 2000000 shares make 2
    // children of 990000 and a rest of 20000.
    const int32_t children = Quantity / childSize;
    const int32_t rest = Quantity - children * childSize;
    for (int32_t i = 0; i < children; ++i) {
        Quantity = childSize;
        Order child = *this;
        // Reset on the copy, so no child carries the id this object may already have.
        child.OrderId = -1;
        SubmitOrder(child);
    }
    if (rest > 0) {
        Quantity = rest;
        Order child = *this;
        child.OrderId = -1;
        SubmitOrder(child);
    }
}
