/*
 * Builds small SQL statements over the book, client, product, inquiry, response and rate tables
 * and turns their results into list entries, single fields or whole records. The list loaders
 * append one column to the caller's list, while the book and client lookups load matching row
 * records and take the first. A failed lookup and an absent row give the same fallback, so callers
 * cannot tell them apart from the result. Response rows are also written here, by an update that
 * counts an unchanged but existing row as success.
 */
#include "app/ReferenceSql.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "app/records/ProductInfoRow.h"
#include "app/records/ResponseRow.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Keeps what `out` already holds. Without a query it returns 0, just as for an empty result.
int AppendColumn(const QString& sql, int column, QStringList& out)
{
    int appended = 0;
    if (const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql)) {
        while (query->next()) {
            out << query->value(column).toString();
            ++appended;
        }
    }
    return appended;
}

QString WhereEquals(const QString& column, const QString& value)
{
    return BuildWhereClause({value}, {column});
}

} // namespace

int LoadEnumerationDict(int listNo, QStringList& items)
{
    // No column names are given, so the position 4 read below depends on the table's column order.
    const QString sql =
        QStringLiteral("select * from enumeration_dict where NO =%1 order by value;").arg(listNo);
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql);
    if (!query)
        return 0;
    // size() is -1 when the driver cannot tell the row count, as with SQLite; the loop below then
    // finds out by itself. Only a reported 0 leaves here.
    if (query->size() == 0) {
        // Drivers that report sizes say why a list came back empty.
        LOG_INFO("%s", GetDatabase()->Connection().lastError().text().toUtf8().constData());
        return 0;
    }
    int appended = 0;
    while (query->next()) {
        items << query->value(4).toString();
        ++appended;
    }
    return appended;
}

int LoadBookAccounts(QStringList& accounts, int kind)
{
    // Stays empty for BookKindAll, so that the select covers the whole table.
    QString where;
    if (kind == BookKindReplica)
        where = WhereEquals(QStringLiteral("BookType"), QStringLiteral("复制"));
    else if (kind != BookKindAll)
        where = WhereEquals(QStringLiteral("BookType"), QStringLiteral("交易"));
    AppendColumn(QLatin1String("select bookaccount from book ") + where + QLatin1Char(';'), 0, accounts);
    // Counts entries held before the call too: a list of 2 that gains 3 books gives 5.
    return accounts.size();
}

// `out` is written only on success. The select has no order, so with several books on one account
// the database decides which comes first.
bool QueryBookByAccount(int32_t bookAccount, BookRow& out)
{
    BookTable books;
    if (!books.Load(QStringLiteral("book"), WhereEquals(QStringLiteral("BookAccount"), QString::number(bookAccount))) ||
        books.empty())
        return false;
    out = books.front();
    return true;
}

QString GetBookType(int32_t bookAccount)
{
    BookRow book;
    return QueryBookByAccount(bookAccount, book) ? book.BookType : QStringLiteral("-");
}

QString GetBookStatus(int32_t bookAccount)
{
    BookRow book;
    // The "-" stands only for a missing book or a failed load; an empty stored Status comes back
    // empty.
    return QueryBookByAccount(bookAccount, book) ? book.Status : QStringLiteral("-");
}

QString GetBookExposureMode(int32_t bookAccount)
{
    BookRow book;
    return QueryBookByAccount(bookAccount, book) ? book.ModeExposure : QStringLiteral("-");
}

QString GetProductNameByBook(int32_t bookAccount)
{
    ProductInfoTable products;
    const QString sql = QLatin1String("select * from product_info ") +
                        WhereEquals(QStringLiteral("BookAccount"), QString::number(bookAccount)) + QLatin1Char(';');
    if (!products.LoadSql(sql) || products.empty())
        return QStringLiteral("-");
    return products.front().ProductName;
}

bool QueryClientByName(const QString& clientName, ClientBasicInfoRow& out)
{
    // "-" is what the text lookups here return for no match, so such a result passed back in ends
    // without a query.
    if (clientName.isEmpty() || clientName == QLatin1String("-"))
        return false;
    ClientBasicInfoTable clients;
    if (!clients.Load(QStringLiteral("client_basic_info"), WhereEquals(QStringLiteral("ClientName"), clientName)) ||
        clients.empty())
        return false;
    out = clients.front();
    return true;
}

// -1 also covers a failed load, not just an unknown name.
int32_t GetClientAccountByName(const QString& clientName)
{
    ClientBasicInfoRow client;
    return QueryClientByName(clientName, client) ? client.ClientAccount : -1;
}

QString GetClientTextByName(const QString& clientName)
{
    ClientBasicInfoRow client;
    return QueryClientByName(clientName, client) ? client.CounterpartyID : QStringLiteral("-");
}

QString GetClientTextByAccount(int32_t clientAccount)
{
    ClientBasicInfoTable clients;
    if (!clients.Load(QStringLiteral("client_basic_info"),
                      WhereEquals(QStringLiteral("ClientAccount"), QString::number(clientAccount))) ||
        clients.empty())
        return QStringLiteral("-");
    return clients.front().ClientName;
}

QString GetMaxClientAccount()
{
    // max() over an empty table still yields one row, holding NULL.
    return FirstValueText(QStringLiteral("select max(ClientAccount) from client_basic_info"), QStringLiteral("0"));
}

int LoadInquiryInitiators(QStringList& initiators)
{
    // distinct works within this select only; a value already in the list is appended again.
    AppendColumn(QStringLiteral("select distinct Initiator from inquiry;"), 0, initiators);
    return initiators.size();
}

void LoadRiskFreeRateClasses(QStringList& classes)
{
    AppendColumn(QStringLiteral("select distinct ClassAbbr from risk_free_rate;"), 0, classes);
}

void LoadDataSources(QStringList& sources)
{
    // UNION also drops duplicates between the three tables, so a source used in two of them
    // appears once.
    AppendColumn(QStringLiteral("select distinct source from dividend_rate UNION select distinct source from "
                                "volatility_surface UNION select distinct source from risk_free_rate "),
                 0, sources);
}

bool ResponseRow::Update() const
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    // The stored type follows from `response`, not from the responsetype field, which stays as it
    // was: an empty response stores "待回应", any other text "已报价".
    const QString type = response.isEmpty() ? QStringLiteral("待回应") : QStringLiteral("已报价");
    // Shared by the update and the count below, so that both look at the same rows.
    const QString where = QLatin1String(" where inquiryNO = ") + SqlLiteral(InquiryNO) +
                          QLatin1String(" and counterparty = ") + SqlLiteral(CounterParty);
    const QString sql = QLatin1String("update response set responsetype =") + SqlLiteral(type) +
                        QLatin1String(", param = ") + SqlLiteral(param) + QLatin1String(", response = ") +
                        SqlLiteral(response) + QLatin1String(", notional = ") + SqlQuotedAmount(notional) +
                        QLatin1String(", responsetime = ") + SqlLiteral(responsetime) + where + QLatin1Char(';');
    if (!manager->Exec(sql))
        return false;
    QSqlQuery* shared = manager->GetQuery();
    if (shared && shared->numRowsAffected() > 0)
        return true;
    // Nothing changed: either no such row or the same values written again.
    return FirstValueText(QLatin1String("select count(*) from response") + where, QStringLiteral("0")).toInt() > 0;
}

// Values go in by position, so their order must match the table's columns: null first, then the
// six texts, then notional. Unlike Update, this stores the responsetype field as it stands.
QString ResponseRow::InsertSql() const
{
    QStringList values;
    for (const QString* text : {&InquiryNO, &CounterParty, &responsetime, &responsetype, &param, &response})
        values << SqlLiteral(*text);
    return QLatin1String("insert into response values(null,") + values.join(QLatin1Char(',')) +
           QLatin1Char(',') + SqlQuotedAmount(notional) + QLatin1String(")");
}
