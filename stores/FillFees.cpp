/*
 * Works out the fee of one fill. FillFee finds the fee row, derives the amount of one lot and
 * leaves the arithmetic and rounding to FeeOfRates. Without a row the fee is 0 and SayNoFeeRow
 * reports it, using a set of instruments already reported that callers share under noticeMutex.
 */
#include "stores/FillFees.h"

#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/FeeMarginStore.h"
#include "stores/SecuInfoManager.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>

namespace {

std::mutex noticeMutex;
std::set<INSTRUMENT> noticed;

void SayNoFeeRow(const Trade& trade)
{
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        // The insert itself decides who reports, so two threads cannot both do so. The key is the
        // instrument alone: a second account without a row for it stays silent. The lock ends
        // before logging and posting.
        if (!noticed.insert(trade.Instrument).second)
            return;
    }
    LOG_WARN("No fee row of %s (account %d): its fills book no fee", GetSecuCode(trade.Instrument), trade.Account);
    const QString text =
        QStringLiteral("%1 无手续费设置，其成交不计手续费").arg(FromLocal8(GetSecuCode(trade.Instrument)));
    SysInfo info(SIS_PS, 3 /* 成交 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::PostForDesk(info);
}

} // namespace

double FillFee(const Trade& trade, int32_t closedToday)
{
    const FeeMarginStore* store = FeeMarginStore::Instance();
    std::shared_ptr<const FeeMarginStore::FeeEntry> fee =
        store ? store->FindFee(trade.Account, trade.Instrument) : nullptr;
    if (!fee && store)
        fee = store->FindFee(0, trade.Instrument);
    if (!fee) {
        SayNoFeeRow(trade);
        return 0.0;
    }
    // A contract's amount counts its multiplier; a share's is its price.
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(trade.Instrument) : nullptr;
    const bool contract =
        security && (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION);
    const double multiplier = contract ? std::max(GetContractMultiplier(trade.Instrument), 1) : 1.0;
    return FeeOfRates(fee->Fee1, fee->Fee2, fee->Fee3, trade.MatchedPrice * multiplier, trade.MatchedQuantity,
                      closedToday);
}

double FeeOfRates(double fee1, double fee2, double fee3, double lotAmount, int32_t quantity, int32_t closedToday)
{
    quantity = std::max(quantity, 0);
    // Clamped so that neither share of the lots goes negative. With quantity 5, closedToday 2,
    // fee1 0.0001, fee2 1, fee3 0.0002 and lotAmount 100000, 3 lots pay 30, 2 pay 40 and fee2 adds
    // 5, giving 75.
    const int32_t today = std::min(std::max(closedToday, 0), quantity);
    const double todayRate = fee3 != 0.0 ? fee3 : fee1;
    const double amount = fee1 * lotAmount * (quantity - today) + todayRate * lotAmount * today + fee2 * quantity;
    // Booked to the cent, as a counter books it.
    return std::isfinite(amount) && amount > 0.0 ? std::round(amount * 100.0) / 100.0 : 0.0;
}

void ResetFeeNoticesForTests()
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    noticed.clear();
}
