#pragma once

#include "app/records/TradingRecords.h"

#include <QHash>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Deals read from the two deal CSV formats, the transactions table and the
// gateway return file (keyfile), and the deal list's filters. No widgets.

namespace DealImport {

// Appends a Trade per data row of a long or short deal CSV; rows with a
// matched quantity of 0 and rows that do not fit are left out. Returns the
// number appended (0 for a file that cannot be read).
int LoadDealCsv(const QString& path, std::vector<Trade>& deals);
int LoadDealCsvShort(const QString& path, std::vector<Trade>& deals);

// The loaded deals with (account < 1 or equal), (instrument < 1 or equal) and
// begin <= TradingDay <= end, in order.
std::vector<Trade> FilterDeals(const std::vector<Trade>& deals, int32_t begin, int32_t end, int32_t account,
                               INSTRUMENT instrument);

// The where text of the database query: code prefix, account, trade date range.
QString TransactionsWhere(const QString& code, const QString& account, int32_t begin, int32_t end);
// Deals of "select * from transactions <where>;". False when the query fails.
bool QueryDeals(const QString& where, std::vector<Trade>& deals);

// The sixteen cell texts of a deal row.
QStringList DealRowTexts(const Trade& deal);

// Deletes from transactions the deal a row shows: its trade date, account,
// direction name and deal number (columns 0, 4, 9, 13). False when nothing
// identifies it or the delete fails.
bool DeleteDealOfRow(const QStringList& rowTexts);

// Applies each deal to the local stores, in order; returns how many were
// applied. A deal already held is passed over; while the desk's day is owed
// nothing is applied and *refusal (when given) says why.
int ApplyDeals(std::vector<Trade>& deals, QString* refusal = nullptr);

} // namespace DealImport

// The gateway return file: fixed 116-byte records, a 4-byte key and 112 bytes
// of value whose last 104 are a Trade. Opened read-only: the deal list only
// looks at it.
class KeyFile
{
public:
    static constexpr int kKeySize = 4;
    static constexpr int kValueSize = 112;
    static constexpr int kRecordSize = kKeySize + kValueSize;

    KeyFile();
    ~KeyFile();

    // Records held after loading, 0 when opened without loading; -2 when the
    // file cannot be read, -3 for a value cut short, -100 for a repeated key.
    int64_t Open(const QString& path, bool load);
    void Close();

    QString Path() const { return path; }
    // The trades of the records held, in key order of first appearance.
    std::vector<Trade> Trades() const;

private:
    QString path;
    QFile file;
    QHash<int32_t, QByteArray> values;
    std::vector<int32_t> order;
};
