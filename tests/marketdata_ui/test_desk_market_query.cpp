/*
 * Checks DeskMarketQuery::Parse from both sides: statements made by the data market's own builders
 * must parse, and hand-written variations must be refused. Each test walks a table of cases,
 * passing Parse the requested table and the SQL text, then reads ok, error, sql and values from
 * the result. No database is opened, so only the parsing is tested, not what a statement returns.
 */
#include "marketdata_ui/data_market/DataMarketQueries.h"
#include "tools/desk_server/DeskMarketQuery.h"

#include <gtest/gtest.h>

namespace {

// Every statement the data market builds is accepted, and the server's own
// copy carries the values only as bound parameters.
TEST(DeskMarketQuery, AcceptsEveryStatementTheMarketSends)
{
    // The quote, parenthesis and comment dashes would end a badly quoted literal early. The cases
    // expect this exact text back as a value, so the quoting done by a builder and its undoing in
    // Parse must agree.
    const QString tricky = "O'Neil') or 1=1 --";
    // Expected values stand in placeholder order, repeats included: a group search on
    // volatility_surface gives code and source twice, then both dates, six in all. With an empty
    // code and source on daily_quote only the two dates remain. Download drops the blanks around "
    // x ", and for daily_quote it leaves the source out, giving three values.
    const struct
    {
        const char* name;
        QString table;
        QString sql;
        QVariantList values;
    } cases[] = {
        {"list vol", "volatility_surface", CodeListSql("volatility_surface"), {}},
        {"list rates", "risk_free_rate", CodeListSql("risk_free_rate"), {}},
        {"producers", "table_producer", ProducerListSql(), {}},
        {"description", "dividend_rate", DescriptionSql("dividend_rate", tricky), {tricky, tricky}},
        {"description rates", "risk_free_rate", DescriptionSql("risk_free_rate", "S"), {"S", "S"}},
        {"ticked all", "dividend_rate", TickedStatisticsSql("dividend_rate", {"a"}, true), {}},
        {"ticked two", "volatility_surface", TickedStatisticsSql("volatility_surface", {"a", tricky}, false),
         {"a", tricky}},
        {"ticked classes", "risk_free_rate", TickedStatisticsSql("risk_free_rate", {"GC"}, false), {"GC"}},
        {"group vol", "volatility_surface",
         GroupSearchSql("volatility_surface", "000905.SH", tricky, "20240101", "20240131"),
         {"000905.SH", tricky, "000905.SH", tricky, "20240101", "20240131"}},
        {"group rates", "risk_free_rate", GroupSearchSql("risk_free_rate", "GC", "S", "20240101", "20240131"),
         {"GC", "S", "GC", "S", "20240101", "20240131"}},
        {"group quotes empty code", "daily_quote", GroupSearchSql("daily_quote", "", "", "20240101", "20240131"),
         {"20240101", "20240131"}},
        {"download", "dividend_rate", DownloadSql("dividend_rate", " x ", " y ", "20240101", "20240131"),
         {"x", "y", "20240101", "20240131"}},
        {"download quotes", "daily_quote", DownloadSql("daily_quote", "000905.SH", "ignored", "20240101", "20240131"),
         {"000905.SH", "20240101", "20240131"}},
    };
    for (const auto& c : cases) {
        const DeskMarketQuery q = DeskMarketQuery::Parse(c.table, c.sql);
        EXPECT_TRUE(q.ok) << c.name << ": " << q.error.toStdString() << "\n" << c.sql.toStdString();
        EXPECT_EQ(q.values, c.values) << c.name;
        EXPECT_FALSE(q.sql.contains("O'Neil")) << c.name;
        // Binding is by position, so a count that differs from the values would shift or lose a
        // parameter; none of the test values contains a question mark itself.
        EXPECT_EQ(q.sql.count('?'), c.values.size()) << c.name;
    }
}

TEST(DeskMarketQuery, RefusesOtherTextTablesAndColumns)
{
    // Several cases stay close to an accepted statement and differ in one respect, such as the
    // column name, a missing quote or a second statement. The daily_quote case pairs a builder's
    // own text with a different requested table, so the two must match.
    const struct
    {
        const char* name;
        QString table;
        QString sql;
    } cases[] = {
        {"other table", "account_user_login", "select * from account_user_login"},
        {"statement names another table than the request", "dividend_rate", "select * from account_user_login"},
        {"table not of this shape", "daily_quote", CodeListSql("volatility_surface")},
        {"unknown column", "dividend_rate", "select * from dividend_rate  where password='x'"},
        {"stacked statement", "dividend_rate", "select * from dividend_rate  where Source='a'; drop table x"},
        {"unquoted value", "dividend_rate", "select * from dividend_rate  where Source=1 or 1=1"},
        {"or", "dividend_rate", "select * from dividend_rate  where Source='a' or Date='b'"},
        {"subquery", "risk_free_rate", "select * from risk_free_rate  where ClassAbbr in (select 1)"},
        {"free text", "dividend_rate", "delete from dividend_rate"},
    };
    for (const auto& c : cases) {
        const DeskMarketQuery q = DeskMarketQuery::Parse(c.table, c.sql);
        EXPECT_FALSE(q.ok) << c.name;
        // A refusal must also carry a reason.
        EXPECT_FALSE(q.error.isEmpty()) << c.name;
    }
}

} // namespace
