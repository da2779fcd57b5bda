/*
 * Pins the exact SQL text that four insert builders produce for the fund and position day tables.
 * Each test fills a row, passes it with a table-name prefix, and compares the out string with a
 * literal, so column order, quoting and decimals are all fixed here. No database is opened. The
 * later tests cover prefixes that are refused and the values a fresh row starts with.
 */
#include "stores/FundPositionTables.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// toStdString gives UTF-8, so the Chinese text compares with the narrow literals and a failure
// prints readably.
std::string S(const QString& text) { return text.toStdString(); }
} // namespace

TEST(DayTableStatements, FundInserts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FundAccountStockRow stock;
    stock.TradeDate = QStringLiteral("0");
    stock.Account = 10001;
    stock.SecurityFundAccountCode = QStringLiteral("it's");
    stock.FundBalanceCurrent = 500000.126;
    // NaN stands for no value: it comes out as a bare null, whereas an amount left unset comes out
    // as '0.00'.
    stock.FrozenAmount = nan;
    stock.ActualInterest = -1.5;
    QString out;
    const QString built = InsertFundAccountStock(stock, out, QString());
    EXPECT_EQ(built, out);
    // Amounts are rounded to two decimals (500000.126 gives '500000.13') and the quote in it's is
    // doubled so it cannot end the literal.
    EXPECT_EQ(S(out),
              "insert into fund_account_stock values ('0','10001','it''s','500000.13',null,"
              "'0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00',"
              "'0.00','0.00','0.00','0.00','-1.50','RMB')");

    FundAccountFutOptRow futures;
    futures.Account = 10001;
    futures.TradeDate = QStringLiteral("0");
    futures.ClientEquity = 1234.5;
    futures.MarginOccupied = 2.0;
    futures.FundAvail = nan;
    futures.FrozenFund = 7.0;
    // The same out string is passed again; the comparison below holds only if the builder replaces
    // the earlier statement rather than appending to it.
    InsertFundAccountFutOpt(futures, out, QStringLiteral("hist_"));
    // Here the account comes before the date, and margin and client equity carry four decimals
    // where the other amounts carry two.
    EXPECT_EQ(S(out),
              "insert into hist_fund_account_fut_opt values ('10001','0',"
              "'0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00','0.00',"
              "'0.00','0.00','0.00','2.0000','0.00','0.00','0.00','0.00','0.00','0.00','1234.5000','0.00',"
              "null,'0.00','0.00','7.00','RMB')");
}

TEST(DayTableStatements, PositionInserts)
{
    PositionStockRow stock;
    stock.TradeDate = QStringLiteral("0");
    stock.Account = QStringLiteral("10001");
    stock.SecuCode = QStringLiteral("600000");
    stock.SecuName = QString::fromUtf8("浦发'银行");
    stock.Position = 300;
    stock.Available = 200;
    stock.FrozenQuantity = -1;
    stock.Cost = 10.556;
    QString out;
    InsertPositionStock(stock, out, QString());
    // Stock quantities are written whole, a negative one included, and the position statements end
    // in a semicolon, which the fund ones lack.
    EXPECT_EQ(S(out), "insert into position_stock values ('0','10001','','','','600000','" + std::string("浦发''银行")
                          + "','300','200','-1','0','10.56','0.00','0.00','0.00','0.00','0.00');");

    PositionFutOptRow futures;
    futures.TradeDate = QStringLiteral("0");
    futures.Account = QStringLiteral("10001");
    futures.SecuCode = QStringLiteral("IF2406");
    futures.Direction = QString::fromUtf8("卖");
    futures.Position = 10;
    futures.Margin = 1234.567;
    futures.OptionType = QStringLiteral("C");
    futures.Strike = 3.14159;
    futures.UndrlygCode = QStringLiteral("a'b");
    InsertPositionFutOpt(futures, out, QString());
    // Unlike the stock line, the quantity has two decimals ('10.00'); the 'S' is the row's default
    // hedge, never set above.
    EXPECT_EQ(S(out), "insert into position_fut_opt values ('0','10001','','','','IF2406','" + std::string("卖")
                          + "','S','10.00','0.00','0.00','1234.57','0.00','0.00','0.00','0.00','0.00','0.00',"
                            "'C','3.14','a''b','');");
}

TEST(DayTableStatements, PrefixMustNameAPlainTable)
{
    // The prefix becomes part of the table name, which cannot be quoted like a value; "1" fails
    // because the name would start with a digit.
    const QString prefixes[] = {QStringLiteral("x;drop table y;--"), QStringLiteral("a b"), QStringLiteral("1")};
    for (const QString& prefix : prefixes) {
        // Seeded with old text to prove that a refusal clears out, leaving no earlier statement to
        // be run by mistake.
        QString out = QStringLiteral("old");
        EXPECT_TRUE(InsertFundAccountStock(FundAccountStockRow(), out, prefix).isEmpty()) << S(prefix);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(InsertFundAccountFutOpt(FundAccountFutOptRow(), out, prefix).isEmpty());
        EXPECT_TRUE(InsertPositionStock(PositionStockRow(), out, prefix).isEmpty());
        EXPECT_TRUE(InsertPositionFutOpt(PositionFutOptRow(), out, prefix).isEmpty());
    }
}

TEST(DayTableStatements, RowDefaults)
{
    EXPECT_EQ(FundAccountStockRow().Currency, QStringLiteral("RMB"));
    EXPECT_EQ(FundAccountFutOptRow().Currency, QStringLiteral("RMB"));
    EXPECT_EQ(PositionFutOptRow().Hedge, QStringLiteral("S"));
    EXPECT_TRUE(PositionStockRow().SecuCode.isEmpty());
}
