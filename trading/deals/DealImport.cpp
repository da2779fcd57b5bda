/*
 * Turns deals from CSV files, the transactions table and the gateway return file into Trade
 * records, and filters, formats, deletes or applies them. The CSV and database readers append to
 * the caller's vector, while KeyFile holds raw records until Trades copies them out. DealRowTexts
 * fixes the column order that DeleteDealOfRow later reads back by index, so the two must change
 * together. KeyFile must be opened with load set before Trades has anything to return, and Close
 * drops the records.
 */
#include "trading/deals/DealImport.h"

#include "app/SqlHelpers.h"
#include "foundation/LocalCodec.h"

#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "stores/FillHours.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/StatusNames.h"
#include "trading/TransactionsTable.h"

#include <cstring>

namespace DealImport {

namespace {

// Shared by both CSV formats; shortRows selects the record struct and must match the format the
// reader was told to load. Deals are appended, so what the vector already holds stays in front.
int LoadRows(const QString& path, bool shortRows, std::vector<Trade>& deals)
{
    TypedCsvReader reader;
    const QByteArray local = path.toLocal8Bit();
    const CheckedCsvLoad load = LoadDealCsv(reader, local.constData(), shortRows);
    if (!load.loaded)
        return 0;
    int added = 0;
    for (const char* record : reader.rows) {
        Trade trade;
        bool ok;
        if (shortRows) {
            DealCsvRowShort row;
            // Each record is raw bytes laid out like the row struct. Copying it into a local
            // avoids reading the fields through a pointer that may not be aligned for them.
            std::memcpy(&row, record, sizeof row);
            if (row.MatchedQuantity == 0)
                continue;
            ok = row.ToTrade(trade);
        } else {
            DealCsvRow row;
            std::memcpy(&row, record, sizeof row);
            if (row.MatchedQuantity == 0)
                continue;
            ok = row.ToTrade(trade);
        }
        if (!ok)
            continue;
        deals.push_back(trade);
        ++added;
    }
    return added;
}

} // namespace

int LoadDealCsv(const QString& path, std::vector<Trade>& deals)
{
    return LoadRows(path, false, deals);
}

int LoadDealCsvShort(const QString& path, std::vector<Trade>& deals)
{
    return LoadRows(path, true, deals);
}

std::vector<Trade> FilterDeals(const std::vector<Trade>& deals, int32_t begin, int32_t end, int32_t account,
                               INSTRUMENT instrument)
{
    std::vector<Trade> selected;
    for (const Trade& deal : deals) {
        // An account or instrument below 1 switches its test off, so 0 from an empty input selects
        // all of them. Both date bounds are inclusive.
        if (account >= 1 && deal.Account != account)
            continue;
        if (instrument >= 1 && deal.Instrument != instrument)
            continue;
        if (deal.TradingDay < begin || deal.TradingDay > end)
            continue;
        selected.push_back(deal);
    }
    return selected;
}

QString TransactionsWhere(const QString& code, const QString& account, int32_t begin, int32_t end)
{
    // Column names are fixed here; the texts go through the quoting builders.
    QString where = BuildWhereLike(QStringList{code}, QStringList{QStringLiteral("SecuCode")});
    where = AppendWhereCondition(where, BuildAndConditions(QStringList{account},
                                                           QStringList{QStringLiteral("FundAccountCode")}));
    where = AppendWhereCondition(
        where, SqlDateRangeCondition(QString::number(begin), QString::number(end), QStringLiteral("TradeDate")));
    return where;
}

bool QueryDeals(const QString& where, std::vector<Trade>& deals)
{
    std::vector<TransactionsRow> rows;
    // A failed query returns before anything is appended, so deals is left as it was.
    if (!QueryTransactions(TransactionsSelectSql(where), rows))
        return false;
    for (const TransactionsRow& row : rows) {
        Trade trade;
        row.ToTrade(trade);
        deals.push_back(trade);
    }
    return true;
}

QStringList DealRowTexts(const Trade& deal)
{
    QStringList texts;
    texts << QString::number(deal.TradingDay);
    if (deal.TradeTime.IsEmpty())
        texts << QStringLiteral("-");
    else
        texts << QString::asprintf("%02u:%02u:%02u", deal.TradeTime.Hour(), deal.TradeTime.Minute(),
                                   deal.TradeTime.Second());
    // Together with the day and time above, these make columns 0 to 15; the account lands in 4,
    // the side name in 9 and CounterTradeId in 13. Prices show six significant digits, so 12345.67
    // reads 12345.7.
    texts << QString::number(deal.TradeNo) << QString::number(deal.StrategyId) << QString::number(deal.Account)
          << QString::number(deal.GroupId) << QString::number(deal.OrderId)
          << QString::fromLatin1(GetSecuCodeText(deal.Instrument))
          << FromLocal8(GetSecuNameOrInvalid(deal.Instrument))
          << FromLocal8(OrderSideName(static_cast<int8_t>(deal.Direction)))
          << FromLocal8(OffsetFlagName(static_cast<int8_t>(deal.Offset)))
          << QString::number(deal.MatchedPrice, 'g', 6) << FormatThousands(deal.MatchedQuantity, 0)
          << FieldText(deal.CounterTradeId)
          << FromLocal8(HedgeFlagName(static_cast<int8_t>(deal.HedgeFlag)))
          << QString(QChar::fromLatin1(deal.CancelFlag));
    return texts;
}

bool DeleteDealOfRow(const QStringList& rowTexts)
{
    // QStringList::value gives an empty string for an index past the end, so a short row cannot
    // cause an out-of-range access.
    return DeleteTransactions(rowTexts.value(0), rowTexts.value(4), rowTexts.value(9), rowTexts.value(13));
}

// A deal refused for a reason of its own is passed over without being counted or reported: if only
// the second of three is refused this way, the result is 2 and *refusal is untouched. An owed day
// stops the loop.
int ApplyDeals(std::vector<Trade>& deals, QString* refusal)
{
    int applied = 0;
    for (Trade& deal : deals) {
        QString why;
        if (ApplyManualTrade(deal, &why)) {
            ++applied;
        } else if (!OwedDayRefusal(QStringLiteral("补充成交")).isEmpty()) {
            // Every later deal would wait for the same day.
            if (refusal)
                *refusal = why;
            break;
        }
    }
    return applied;
}

} // namespace DealImport

KeyFile::KeyFile()
    : path(QStringLiteral("UnInitializedKeyFile"))
{
}

KeyFile::~KeyFile()
{
    Close();
}

int64_t KeyFile::Open(const QString& filePath, bool load)
{
    Close();
    path = filePath.left(259);
    const QByteArray shown = path.toLocal8Bit();
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR("Can't read keyfile:%s.", shown.constData());
        return -2;
    }
    // Without load the file stays open and no records are held.
    if (!load)
        return 0;
    for (;;) {
        // Fewer than 4 bytes here means the end of the file; a tail of 1 to 3 bytes is ignored. A
        // file of 232 bytes gives 2 records, and one of 300 bytes ends in -3 because its third
        // value has only 64 bytes.
        const QByteArray key = file.read(kKeySize);
        if (key.size() < kKeySize)
            break;
        const QByteArray value = file.read(kValueSize);
        if (value.size() < kValueSize) {
            LOG_ERROR("no value for key in keyfile:%s", shown.constData());
            file.close();
            return -3;
        }
        int32_t k;
        std::memcpy(&k, key.constData(), sizeof k);
        if (values.contains(k)) {
            LOG_ERROR("keyfile:%s error or full", shown.constData());
            file.close();
            return -100;
        }
        values.insert(k, value);
        // QHash keeps no order, so the file's order is recorded separately for Trades.
        order.push_back(k);
    }
    return static_cast<int64_t>(values.size());
}

void KeyFile::Close()
{
    if (file.isOpen())
        file.close();
    values.clear();
    order.clear();
}

std::vector<Trade> KeyFile::Trades() const
{
    // The value is 112 bytes and the Trade starts after its first 8, which leaves 104. A change to
    // Trade's size stops the build here instead of misreading files.
    static_assert(sizeof(Trade) == kValueSize - 8, "a keyfile value ends in a whole Trade");
    std::vector<Trade> trades;
    trades.reserve(order.size());
    for (int32_t key : order) {
        const QByteArray value = values.value(key);
        Trade trade;
        std::memcpy(static_cast<void*>(&trade), value.constData() + 8, sizeof trade);
        trades.push_back(trade);
    }
    return trades;
}
