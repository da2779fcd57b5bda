/*
 * Values a group of legs as prices move and turns basket CSV files into orders. ComboLegMap::Reset
 * must run before OnTick, because it stores the legs and the price each later tick is measured
 * from. Both loaders pass through LoadRows, which accepts a file only when its record size equals
 * the row struct, then copy each record into that struct and build an Order. SecuVolumeLine writes
 * the code and quantity columns that LoadSecuVolumeOrders reads.
 */
#include "trading/combo/ComboLegs.h"

#include "foundation/Logger.h"
#include "foundation/ReturnStats.h"
#include "foundation/TypedCsv.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

void ComboLegMap::Reset(int32_t code, const std::vector<ComboLegSpec>& specs)
{
    Legs.clear();
    Code = code;
    LegCount = 0;
    TotalQuantity = 0;
    MarketValue = 0.0;
    BaseValue = 0.0;
    ChangeRatio = 0.0;
    TickStore* ticks = TickStore::Instance();
    for (const ComboLegSpec& spec : specs) {
        TotalQuantity += spec.Quantity;
        ComboLeg leg;
        leg.Instrument = spec.Instrument;
        leg.Quantity = spec.Quantity;
        leg.BookLevel = spec.BookLevel;
        leg.Multiplier = IsDerivative(spec.Instrument) ? GetContractMultiplier(spec.Instrument) : 1;
        Tick tick;
        // Without a store or a stored tick the leg starts at 0.0 and adds nothing to BaseValue;
        // its first tick then moves MarketValue by the leg's whole value.
        leg.Price = ticks && ticks->Get(spec.Instrument, tick) ? tick.GetPrePrice() : 0.0;
        BaseValue += leg.Quantity * leg.Price * leg.Multiplier;
        Legs.emplace(leg.Instrument, leg);
        ++LegCount;
    }
    MarketValue = BaseValue;
}

void ComboLegMap::OnTick(const Tick& tick)
{
    // Two legs may share an instrument, for example at different book levels, so one tick has to
    // reprice each of them.
    auto range = Legs.equal_range(tick.Instrument);
    for (auto it = range.first; it != range.second; ++it) {
        ComboLeg& leg = it->second;
        const double price = tick.GetPriceAtLevel(leg.BookLevel);
        // Just the change is added, so the other legs need no recount: 200 at 10.0 moving to 10.5
        // adds 100, and -200 takes 100 away. leg.Price must be replaced afterwards, or the next
        // tick would count this move again.
        MarketValue += (price - leg.Price) * leg.Quantity * leg.Multiplier;
        leg.Price = price;
    }
    ChangeRatio = (MarketValue - BaseValue) / BaseValue;
}

namespace ComboFiles {

const char* const kBasketHeader = "4SecuCode,iVolume,dPrice,iAction,iPl";
const char* const kSecuVolumeHeader = "4SecuCode,iVolume";

namespace {

bool LoadRows(const QString& path, const char* header, int expectedSize, TypedCsvReader& reader)
{
    const QByteArray local = path.toLocal8Bit();
    const bool loaded = reader.Load(local.constData(), header, true);
    // A failed load counts as size 0, which matches no row struct, so one check handles both
    // failures.
    const int size = loaded ? reader.recordSize : 0;
    if (size != expectedSize) {
        LOG_ERROR("CSV File(%s) error: %d!= %d", local.constData(), size, expectedSize);
        return false;
    }
    return true;
}

// The code field read up to its NUL, never past its array.
std::string CodeOf(const char (&field)[16])
{
    return std::string(field, strnlen(field, sizeof field));
}

} // namespace

bool LoadBasketOrders(const QString& path, std::vector<Order>& orders)
{
    TypedCsvReader reader;
    if (!LoadRows(path, kBasketHeader, static_cast<int>(sizeof(BasketRow)), reader))
        return false;
    std::vector<Order> loaded;
    loaded.reserve(reader.rows.size());
    for (const char* record : reader.rows) {
        BasketRow row;
        std::memcpy(&row, record, sizeof row);
        Order order;
        order.Instrument = GetInstrumentId(CodeOf(row.SecuCode).c_str());
        // NaN marks an order without a price; FillLegTable shows it as a dash.
        order.Price = IsNonZero(row.Price) ? row.Price : std::numeric_limits<double>::quiet_NaN();
        // The absolute value of the smallest int32 does not fit in an int32, so it becomes the
        // largest one.
        order.Quantity = row.Volume == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                            : std::abs(row.Volume);
        order.Direction = static_cast<uint8_t>(row.Action & 0xFF);
        // The low byte is read as signed, so 255 and -1 both give level -1.
        order.BookLevel = static_cast<int8_t>(row.Pl & 0xFF);
        loaded.push_back(order);
    }
    // Orders are collected apart and swapped in at the end, so the caller's old list is replaced,
    // not extended.
    orders.swap(loaded);
    return true;
}

bool LoadSecuVolumeOrders(const QString& path, std::vector<Order>& orders, QList<QByteArray>& unknownCodes)
{
    TypedCsvReader reader;
    if (!LoadRows(path, kSecuVolumeHeader, static_cast<int>(sizeof(SecuVolumeRow)), reader))
        return false;
    std::vector<Order> loaded;
    for (const char* record : reader.rows) {
        SecuVolumeRow row;
        std::memcpy(&row, record, sizeof row);
        const std::string code = CodeOf(row.SecuCode);
        const INSTRUMENT id = GetInstrumentId(code.c_str());
        if (id == 0) {
            // Codes are appended, so entries the caller already had in the list stay.
            unknownCodes.append(QByteArray(code.data(), static_cast<int>(code.size())));
            continue;
        }
        Order order;
        order.Instrument = id;
        order.Offset = IsDerivative(id) ? OF_Open : 0;
        order.Price = std::numeric_limits<double>::quiet_NaN();
        if (row.Volume < 1) {
            order.Direction = Side_Sell;
            order.Quantity = row.Volume == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                               : -row.Volume;
            order.BookLevel = 11;  // bid 1
        } else {
            order.Direction = Side_Buy;
            order.Quantity = row.Volume;
            order.BookLevel = 9;  // ask 1
        }
        loaded.push_back(order);
    }
    orders.swap(loaded);
    return true;
}

QByteArray SecuVolumeLine(const QString& code, const QString& quantity, bool sell)
{
    // The comma separates the columns, so one inside a value would shift them: code ABC with
    // "1,200" to sell becomes ABC,-1200.
    QString line = QString(code).remove(QLatin1Char(','));
    line += QLatin1Char(',');
    if (sell)
        line += QLatin1Char('-');
    line += QString(quantity).remove(QLatin1Char(','));
    line += QLatin1Char('\n');
    return line.toLocal8Bit();
}

} // namespace ComboFiles
