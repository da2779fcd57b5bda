/*
 * Gives access to the trade's spot parameter and turns the trade into the product part of a
 * booking row. Values come from the trade's own fields and from security lookups on its underlying
 * id. The quantity is the one figure that can fail; it is then left empty and logged, while the
 * rest of the row is still filled.
 */
#include "pricing/params/TradeOTC.h"

#include "app/records/TransactionInfoRow.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "pricing/params/TradeQuantity.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"

#include <cmath>

double Trade_OTC::GetSpot() const
{
    return get_param(values, ParamId::Spot);
}

void Trade_OTC::SetSpot(double spot)
{
    // Looked up with find, because indexing the map would insert the parameter into a trade that
    // lacks it.
    const auto it = values.find(ParamId::Spot);
    if (it != values.end())
        it->second = spot;
}

void Trade_OTC::FillTransactionInfo(TransactionInfoRow& row) const
{
    const QString zero = QStringLiteral("0");
    // The yyyymmdd number becomes plain digits, for example 20240315 gives "20240315".
    const QString start = QString::number(startDate);
    const QString expiry = QString::number(endDate);
    row.OperationType = zero;
    row.LegNO = zero;
    row.ConfirmationDate = start;
    row.StartDate = start;
    row.ExpirationDate = expiry;
    row.SettlementDate = expiry;
    row.InstrumentType = QStringLiteral("OPTION");
    row.UndrlygAssetNum = 1;
    row.UndrlygAssetContract = QString::fromLatin1(GetSecuCode(underlying));
    row.UndrlygAssetType = QStringLiteral("EQ");
    row.UndrlygAssetCategory = QStringLiteral("IN");
    row.UndrlygAssetTradgPlc = QString::fromLatin1(ExchangeCodeName(static_cast<int>(MarketOfId(underlying))));

    // An underlying the security table does not hold has multiplier -1, and a
    // missing initial price divides by 0: neither gives a quantity to book.
    const double shares = GetContractMultiplier(underlying) > 0 ? TradeQuantity(notional, initialPrice, underlying)
                                                                : std::nan("");
    // One test covers both causes, since TradeQuantity also answers NaN for a notional or price
    // that is not positive.
    if (std::isfinite(shares)) {
        row.UndrlygAssetQty = StoredNumberText(shares);
    } else {
        // An invalid QVariant marks the quantity as absent, which a 0 would not.
        row.UndrlygAssetQty = QVariant();
        LOG_ERROR("no underlying quantity for %s: notional %f, initial price %f, multiplier %d", tradeNo.c_str(),
                  notional, initialPrice, GetContractMultiplier(underlying));
    }
    row.NotinalPrincipleAmt = notional;
    row.ParticipationRate = 0.0;
    row.Leverage = 0.0;
    row.PriceQuotation = zero;
    row.SettlementDays = 0;
    row.Remark = zero;
}
