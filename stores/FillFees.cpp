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
#include <mutex>
#include <set>

namespace {

std::mutex noticeMutex;
std::set<INSTRUMENT> noticed;

void SayNoFeeRow(const Trade& trade)
{
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        if (!noticed.insert(trade.Instrument).second)
            return;
    }
    LOG_WARN("No fee row of %s (account %d): its fills book no fee", GetSecuCode(trade.Instrument), trade.Account);
    const QString text =
        QStringLiteral("%1 无手续费设置，其成交不计手续费").arg(FromLocal8(GetSecuCode(trade.Instrument)));
    SysInfo info(SIS_PS, 3 /* 成交 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::Post(info);
}

} // namespace

double FillFee(const Trade& trade, int32_t closedToday)
{
    const FeeMarginStore* store = FeeMarginStore::Instance();
    const FeeMarginStore::FeeEntry* fee = store ? store->FindFee(trade.Account, trade.Instrument) : nullptr;
    if (!fee && store)
        fee = store->FindFee(0, trade.Instrument);
    if (!fee) {
        SayNoFeeRow(trade);
        return 0.0;
    }
    const int32_t quantity = std::max(trade.MatchedQuantity, 0);
    const int32_t today = std::min(std::max(closedToday, 0), quantity);
    // A contract's amount counts its multiplier; a share's is its price.
    const SecuInfoManager* securities = GetSecuInfoManager();
    const SecuInfo* security = securities ? securities->Find(trade.Instrument) : nullptr;
    const bool contract =
        security && (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION);
    const double multiplier = contract ? std::max(GetContractMultiplier(trade.Instrument), 1) : 1.0;
    const double lotAmount = trade.MatchedPrice * multiplier;
    const double todayRate = fee->Fee3 != 0.0 ? fee->Fee3 : fee->Fee1;
    const double amount = fee->Fee1 * lotAmount * (quantity - today) + todayRate * lotAmount * today
                        + fee->Fee2 * quantity;
    // Booked to the cent, as a counter books it.
    return std::isfinite(amount) && amount > 0.0 ? std::round(amount * 100.0) / 100.0 : 0.0;
}

void ResetFeeNoticesForTests()
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    noticed.clear();
}
