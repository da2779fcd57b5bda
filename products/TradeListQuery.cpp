#include "products/TradeListQuery.h"

#include "app/OtcTradeSql.h"
#include "app/OwnQuery.h"
#include "app/ReferenceSql.h"
#include "app/RowTables.h"
#include "app/records/OtcTradeRecords.h"
#include "app/records/TransactionInfoRow.h"
#include "products/EntryTrade.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "pricing/evaluation/ObservedState.h"
#include "stores/UserBooks.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

// The date of the trade's latest close-out in force on `today` (empty when
// none is); false when the statement fails.
bool LastCloseOutDate(const QString& tradeId, int today, QString& date)
{
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QLatin1String("select max(TerminationDate) from termination_info where TradeID = ") +
                    SqlLiteral(tradeId) + QLatin1String(" and TerminationDate <= ") +
                    SqlLiteral(QString::number(today)));
    if (!query)
        return false;
    if (query->next() && !query->value(0).isNull())
        date = query->value(0).toString();
    return true;
}

// Whether the close-outs in force today took the trade's whole booked
// notional (to the cent); false when it has none or it cannot be read.
bool ClosedOutInFull(const QString& tradeId)
{
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QLatin1String("select ParamValue from option_structure_tier where TradeID = ") +
                    SqlLiteral(tradeId) + QLatin1String(" and ParamName = ") + SqlLiteral(QStringLiteral("名义本金")));
    if (!query || !query->next())
        return false;
    bool ok = false;
    const double booked = query->value(0).toString().trimmed().toDouble(&ok);
    return ok && OutstandingNotional(tradeId, booked) < kHalfCent;
}

} // namespace

QString TradeListStatement(const QString& book, const QString& tradeId, const QString& counterpartyName)
{
    const QString filter =
        BuildWhereClause({QStringLiteral("OPTION"), book, tradeId},
                         {QStringLiteral("InstrumentType"), QStringLiteral("BookID"), QStringLiteral("TradeID")});
    const QString name = counterpartyName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("SELECT * FROM transaction_info ") + filter;
    return QStringLiteral("SELECT a.* FROM transaction_info as a inner join (SELECT distinct CounterpartyID FROM "
                          "counterparty_basic_info ") +
           BuildWhereClause({name}, {QStringLiteral("CounterpartyName")}) +
           QStringLiteral(" ) as b on a.CounterpartyID=b.CounterpartyID ") + filter + QLatin1Char(';');
}

std::vector<TradeListRow> QueryTradeList(const QString& book, const QString& tradeId,
                                         const QString& counterpartyName, bool* whole)
{
    if (whole)
        *whole = false;
    std::vector<TradeListRow> list;
    BookTable books;
    if (!books.Query(QStringLiteral("select * from book ;")))
        return list;
    QHash<int, const BookRow*> bookByAccount;
    for (const BookRow& row : books)
        bookByAccount.insert(row.BookAccount, &row);

    TransactionInfoTable trades;
    if (!trades.Query(TradeListStatement(book, tradeId, counterpartyName)))
        return list;
    const int today = GetToday();
    const std::int32_t lastClosedDay = ObservedState::LastClosedDay();
    list.reserve(trades.size());
    for (const TransactionInfoRow& trade : trades) {
        // Another user's book stays out of the list, as out of the book lists;
        // a trade stored without a book is no one else's.
        if (!IsOwnTradeBook(trade.BookID))
            continue;
        TradeListRow row;
        row.cells.fill(QStringLiteral("-"));
        auto& c = row.cells;
        c[1] = trade.BookID;
        c[3] = trade.CounterpartyID;
        c[4] = GetClientTextByAccount(trade.ClientAccount);
        c[6] = trade.TradeID;
        c[7] = trade.OperationType == QLatin1String("SELF") ? QStringLiteral("复制") : QStringLiteral("交易");
        c[9] = trade.ConfirmationDate;
        c[10] = trade.StartDate;
        c[11] = trade.ExpirationDate;
        c[13] = trade.UndrlygAssetContract;
        QString state, date;
        if (GetLatestClearState(trade.TradeID, state, date)) {
            c[8] = state;
            if (date.toInt() < today)
                c[12] = date;
        }
        if (!trade.BookID.isEmpty()) {
            if (const BookRow* found = bookByAccount.value(trade.BookID.toInt())) {
                c[0] = found->Division;
                c[1] = QString::number(found->BookAccount);
                c[2] = found->Status;
                c[5] = found->Trader;
            }
        }
        OptionStructureTierTable tiers;
        if (!tiers.Query(QStringLiteral("select * from option_structure_tier") +
                         BuildWhereClause({trade.TradeID}, {QStringLiteral("tradeid")}) + QLatin1Char(';')))
            return {};
        double outstanding = std::nan("");  // without a notional: taken as outstanding
        for (const OptionStructureTierRow& tier : tiers) {
            if (tier.ParamName == QStringLiteral("结构"))
                c[14] = tier.ParamValue;
            else if (tier.ParamName == QStringLiteral("期初价格"))
                c[15] = tier.ParamValue;
            else if (tier.ParamName == QStringLiteral("名义本金")) {
                // Close-outs that could not be read leave no figure to show:
                // the booked notional would read as nothing closed.
                if (!ReadOutstandingNotional(trade.TradeID, tier.ParamValue.toDouble(), outstanding))
                    return {};
                c[16] = FormatThousands(outstanding, 2);
            }
            else if (tier.ParamName == QStringLiteral("波动率"))
                c[17] = FieldNumberText(tier.ParamValue);
        }
        // Closed out in full (to the cent) by the close-outs in force today: it
        // ended on the last of them.
        if (!std::isnan(outstanding) && outstanding < kHalfCent) {
            c[8] = QStringLiteral("终止");
            QString ended;
            if (!LastCloseOutDate(trade.TradeID, today, ended))
                return {};
            if (!ended.isEmpty())
                c[12] = ended;
        }
        // A trade a stored close knocked out says so until its termination is booked.
        if (ObservedState::DecideBookedTrade(trade.TradeID, lastClosedDay).knockOutDate != 0)
            c[14] += QStringLiteral("（%1）").arg(
                ObservedState::StateText(true, false, std::isnan(outstanding) ? 1 : outstanding));
        list.push_back(std::move(row));
    }
    if (whole)
        *whole = true;
    return list;
}

std::vector<TerminationListRow> QueryTerminationList(const QString& tradeId, bool* whole)
{
    if (whole)
        *whole = false;
    // An empty number would leave the filter out and list every trade's close-outs.
    if (tradeId.trimmed().isEmpty()) {
        if (whole)
            *whole = true;
        return {};
    }
    TerminationInfoTable table;
    std::vector<TerminationListRow> list;
    if (!table.Query(QStringLiteral("select * from termination_info") +
                     BuildWhereClause({tradeId}, {QStringLiteral("TradeID")}) + QLatin1Char(';')))
        return list;
    if (whole)
        *whole = true;
    if (table.empty())
        return list;
    QString state, date;
    GetLatestClearState(tradeId, state, date);
    // The close-outs in force that took the whole notional ended the trade,
    // whatever the last clearing said of it.
    if (ClosedOutInFull(tradeId))
        state = QStringLiteral("终止");
    for (const TerminationInfoRow& t : table) {
        TerminationListRow row;
        row.cells = {t.SettlementID,
                     state,
                     t.TerminationType,
                     t.TerminationDate,
                     t.TerminationPrice,
                     FormatThousands(t.TerminationNotionalAmt, 2),
                     QString::number(t.TerminationVolatility, 'g', 6),
                     FormatThousands(t.TerminationPL, 2)};
        list.push_back(row);
    }
    return list;
}
