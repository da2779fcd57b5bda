#include "stores/LotAndTick.h"

#include "app/records/TradingRecords.h"
#include "foundation/ReturnStats.h"
#include "stores/AccountManager.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kLot = 100;
constexpr int32_t kStarLeast = 200;

bool StartsWith(const char* code, const char* prefix)
{
    return std::strncmp(code, prefix, std::strlen(prefix)) == 0;
}

bool ExchangeListedCash(const SecuInfo& security)
{
    const bool cash = security.SecurityClass == SECU_STOCK || security.SecurityClass == SECU_FUND;
    return cash && (security.Market == MARKET_SSE || security.Market == MARKET_SZSE) && !IsRepo(security.Id);
}

// Whole lots of 100, a rest above half a lot rounding up.
int32_t NearestLots(int32_t size)
{
    return size / kLot * kLot + (size % kLot > kLot / 2 ? kLot : 0);
}

} // namespace

bool WholeRestOutsideLots(const SecuInfo& security, uint8_t direction, int32_t wholeRest)
{
    if (direction != Side_Sell || wholeRest <= 0 || !ExchangeListedCash(security))
        return false;
    return IsStarMarketStock(security) ? wholeRest < kStarLeast : wholeRest % kLot != 0;
}

bool IsStarMarketStock(const SecuInfo& security)
{
    return security.SecurityClass == SECU_STOCK && security.Market == MARKET_SSE &&
           (StartsWith(security.Code, "688") || StartsWith(security.Code, "689"));
}

OrderLot LotOf(const SecuInfo& security, uint8_t direction)
{
    if (!ExchangeListedCash(security) || (direction != Side_Buy && direction != Side_Sell))
        return OrderLot{0, 0};
    if (IsStarMarketStock(security))
        return OrderLot{kStarLeast, 1};
    if (direction == Side_Sell)
        return OrderLot{0, 0};
    return OrderLot{kLot, kLot};
}

QString LotRefusalText(const SecuInfo& security, const Order& order, int32_t wholeRest)
{
    const OrderLot lot = LotOf(security, order.Direction);
    if (lot.step <= 0 || order.Quantity <= 0)
        return QString();
    const bool buy = order.Direction == Side_Buy;
    if (order.Quantity < lot.least && lot.least > lot.step) {
        if (!buy && order.Quantity == wholeRest)
            return QString();
        if (buy)
            return QStringLiteral("买入数量%1不足最低%2股").arg(order.Quantity).arg(lot.least);
        return QStringLiteral("卖出数量%1不足%2股且不是可卖余额%3股")
            .arg(order.Quantity)
            .arg(lot.least)
            .arg(std::max(wholeRest, 0));
    }
    if (order.Quantity % lot.step != 0)
        return QStringLiteral("买入数量%1不是%2股的整数倍").arg(order.Quantity).arg(lot.step);
    return QString();
}

int32_t SizeToLot(const SecuInfo& security, uint8_t direction, int32_t wanted, int32_t wholeRest)
{
    if (wanted <= 0)
        return 0;
    int32_t sized;
    if (IsStarMarketStock(security))
        sized = wanted >= kStarLeast ? wanted : wanted > kStarLeast / 2 ? kStarLeast : 0;
    else
        sized = NearestLots(wanted);
    // The whole rest goes where no lot would; it is nearer only when strictly
    // so (half way, the smaller stays, as a half lot rounds down).
    if (WholeRestOutsideLots(security, direction, wholeRest) &&
        std::abs(wanted - wholeRest) < std::abs(wanted - sized))
        return wholeRest;
    return sized;
}

int32_t LotsWithin(const SecuInfo& security, uint8_t direction, int32_t available, int32_t wholeRest)
{
    if (available <= 0)
        return 0;
    int32_t lots;
    if (IsStarMarketStock(security))
        lots = available >= kStarLeast ? available : 0;
    else
        lots = available / kLot * kLot;
    if (WholeRestOutsideLots(security, direction, wholeRest) && wholeRest <= available)
        return std::max(lots, wholeRest);
    return lots;
}

int32_t AvailableShares(int32_t account, int64_t instrument)
{
    AccountManager* store = AccountManager::Instance();
    if (!store)
        return 0;
    TradeAccount* held = store->LocalAccounts().Find(account);
    const Position1* position = held ? held->FindPosition(instrument, PS_Stock) : nullptr;
    return position ? std::max(store->LocalAccounts().Read(*position).Available, 0) : 0;
}

double PriceTickOf(const SecuInfo& security)
{
    if (IsRepo(security.Id))
        return RepoPriceTick(security.Id);
    return security.Class ? security.Class->PriceStep : 0.0;
}

bool PriceOnTick(const SecuInfo& security, double price)
{
    const double tick = PriceTickOf(security);
    if (std::isnan(tick))
        return false;
    const int decimals = security.Class ? security.Class->Decimals : 0;
    if (decimals < 0)
        return false;
    // Beyond the class's last decimal a price is on no step.
    if (IsNonZero(RoundToDecimals(price, static_cast<unsigned>(decimals)) - price))
        return false;
    const double scale = std::pow(10.0, decimals);
    const double scaledPrice = std::floor(scale * price + 0.5);
    const double scaledTick = std::floor(scale * tick + 0.5);
    // A step finer than the last decimal cannot be tested at that
    // resolution: the price is held to the decimal instead. 64 bits, so
    // large prices with many decimals do not wrap.
    if (scaledTick < 1.0)
        return true;
    if (!(std::fabs(scaledPrice) < 9.0e18))
        return false;
    const int64_t p = static_cast<int64_t>(scaledPrice);
    const int64_t t = static_cast<int64_t>(scaledTick);
    return p >= t && p % t == 0;
}

QString OffTickText(const SecuInfo& security, double price)
{
    if (PriceOnTick(security, price))
        return QString();
    const int decimals = security.Class ? std::max<int>(security.Class->Decimals, 0) : 0;
    // A price with more decimals than the class shows them all.
    const bool onDecimals = !IsNonZero(RoundToDecimals(price, static_cast<unsigned>(decimals)) - price);
    return QStringLiteral("委托价格%1不满足最小价差[%2]要求!")
        .arg(onDecimals ? QString::number(price, 'f', decimals) : QString::number(price, 'g', 12))
        .arg(PriceTickOf(security), 0, 'f', decimals);
}

bool BookHoldsToTick(const SecuInfo& security)
{
    // Without its class record a future's step and decimals are not known.
    return security.SecurityClass == SECU_FUTURES && security.Class;
}

double PriceOntoTick(const SecuInfo& security, double price, bool up)
{
    const double tick = PriceTickOf(security);
    if (!(tick > 0.0) || !std::isfinite(tick) || !(price > 0.0) || !std::isfinite(price))
        return price;
    const int decimals = security.Class ? std::max<int>(security.Class->Decimals, 0) : 0;
    // In units of the last decimal, so that the result is the decimal price
    // itself (20,049 steps of 2 tenths: 40,098 / 10 = 4,009.8 exactly).
    const double scale = std::pow(10.0, decimals);
    const double scaledTick = std::max(std::floor(scale * tick + 0.5), 1.0);
    const double steps = price * scale / scaledTick;
    // A price on its step within the binary noise of the division stays.
    constexpr double kNoise = 1e-7;
    double whole = up ? std::ceil(steps - kNoise) : std::floor(steps + kNoise);
    whole = std::max(whole, 1.0);
    if (!(whole * scaledTick < 9.0e15))
        return price;
    return whole * scaledTick / scale;
}
