/*
 * Reads and writes products and their OTC trades through SQL text built from conditions on
 * columns. An empty value gives no condition, so the functions that take a key guard against it
 * before a query or a delete could reach the whole table. Reads are filtered by IsOwnTradeBook
 * after loading, and a failed read is reported apart from an empty result. Only DeleteTrade opens
 * a transaction, since it alone changes several tables.
 */
#include "products/ProductStore.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/SqlHelpers.h"
#include "app/records/OtcTradeRecords.h"
#include "app/records/TransactionInfoRow.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "stores/SecuInfoManager.h"
#include "stores/UserBooks.h"
#include "foundation/LocalCodec.h"

#include <cstdio>

namespace ProductStore {

SaveResult SaveProduct(const ProductInfoRow& row, bool newProduct)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::printf("NO database loaded.\n");
        return SaveResult::Failed;
    }
    QString code;
    // Exec fills code with the database's error code on failure, which is what tells a duplicate
    // key from other errors below.
    if (db->Exec(newProduct ? row.InsertSql() : row.UpdateSql(), &code))
        return SaveResult::Saved;
    return newProduct && IsDuplicateKeyError(code) ? SaveResult::DuplicateCode : SaveResult::Failed;
}

std::vector<ProductInfoRow> QueryProducts(const QString& state, const QDate& from, const QDate& to, bool* whole)
{
    const QString where = AppendWhereCondition(
        BuildWhereClause({state}, {QStringLiteral("ProductState")}),
        SqlDateRangeCondition(from.toString(QStringLiteral("yyyyMMdd")), to.toString(QStringLiteral("yyyyMMdd")),
                              QStringLiteral("EstablishedDate")));
    ProductInfoTable table;
    const bool read = table.Load(QStringLiteral("product_info"), where);
    if (whole)
        *whole = read;
    std::vector<ProductInfoRow> out;
    // The book filter runs here and not in the SQL, so `whole` speaks of the read alone: it stays
    // true when every row read belongs to other users.
    for (const ProductInfoRow& row : table)
        if (IsOwnTradeBook(row.BookAccount))
            out.push_back(row);
    return out;
}

bool DeleteProduct(const QString& productNo)
{
    return DeleteFromTableWhere(QStringLiteral("product_info"),
                                BuildWhereClause({productNo}, {QStringLiteral("ProductNo")}));
}

std::vector<StructureCells> QueryStructures(const QString& bookAccount, bool* whole)
{
    if (whole)
        *whole = true;
    std::vector<StructureCells> out;
    if (bookAccount.trimmed().isEmpty())
        return out;
    // Gives back a new empty list, so the trades gathered before a failing query are dropped and a
    // partial list is never shown as the whole one.
    const auto failed = [whole] {
        if (whole)
            *whole = false;
        return std::vector<StructureCells>();
    };
    TransactionInfoTable trades;
    if (!trades.Load(QStringLiteral("transaction_info"), BuildWhereClause({bookAccount}, {QStringLiteral("bookid")})))
        return failed();
    for (const TransactionInfoRow& t : trades) {
        // Another user's book, typed into a product, lists none of his trades.
        if (!IsOwnTradeBook(t.BookID))
            continue;
        StructureCells cells;
        cells[0] = t.TradeID;
        OptionStructureTable structures;
        // A trade without a number is still listed, but its structure is not queried: the empty
        // value would drop the condition and select every structure. Its structure cell stays
        // empty.
        if (!t.TradeID.isEmpty() &&
            !structures.Query(QStringLiteral("select * from option_structure ") +
                              BuildWhereClause({t.TradeID}, {QStringLiteral("tradeid")}) + QLatin1Char(';')))
            return failed();
        if (!t.TradeID.isEmpty() && !structures.empty())
            cells[1] = structures.front().OptionStructureType;
        cells[2] = t.UndrlygAssetContract;
        const QByteArray code = ToLocal8(t.UndrlygAssetContract);
        cells[3] = FromLocal8(GetSecuNameByCode(code.constData()));
        cells[4] = t.StartDate;
        cells[5] = t.ExpirationDate;
        // The size left after the close-outs, as the trade list shows it.
        cells[6] = FormatThousands(OutstandingNotional(t.TradeID, t.NotinalPrincipleAmt), 0);
        cells[7] = FormatThousands(OutstandingQuantity(t.TradeID, t.UndrlygAssetQty.toDouble()), 2);
        out.push_back(cells);
    }
    return out;
}

DeleteTradeResult DeleteTrade(const QString& tradeId)
{
    QString where;
    // A blank number yields no condition, and the deletes below would then empty the tables.
    if (!AppendWhereClause({tradeId.trimmed()}, {QStringLiteral("tradeid")}, where))
        return DeleteTradeResult::NoCondition;
    DatabaseManager* db = GetDatabase();
    if (!db)
        return DeleteTradeResult::Failed;
    std::vector<QString> closeOuts;
    // Close-outs are looked for before anything is deleted; a failed read ends here too, since it
    // cannot show that there are none.
    if (!QueryColumnValues(QStringLiteral("select TradeID from termination_info") + where, closeOuts))
        return DeleteTradeResult::Failed;
    if (!closeOuts.empty())
        return DeleteTradeResult::InUse;
    const QString what = QStringLiteral("of a trade deletion");
    if (!db->Transaction()) {
        BeginFailed(*db, what);
        return DeleteTradeResult::Failed;
    }
    QString code;
    // One where clause serves all four tables, so a table added here needs a tradeid column. The
    // first failure undoes the deletes already made.
    for (const char* table : {"transaction_asso_info", "transaction_info", "option_structure", "option_structure_tier"}) {
        if (!DeleteFromTableWhere(QString::fromLatin1(table), where, &code)) {
            RollBackGroup(*db);
            // 1451 is MySQL's error for a row that a foreign key still refers to, so the trade is
            // in use and the delete did not merely fail.
            return code == QStringLiteral("1451") ? DeleteTradeResult::InUse : DeleteTradeResult::Failed;
        }
    }
    const CommitResult commit = CommitOrRollBack(*db, what);
    // Asked before Stored(), so that a lost reply is not reported as a failure.
    if (commit.Unknown())
        return DeleteTradeResult::Unknown;
    return commit.Stored() ? DeleteTradeResult::Deleted : DeleteTradeResult::Failed;
}

} // namespace ProductStore
