/*
 * Checks the trade and funds reports, the stored structure descriptions and the structure
 * parameter names against a real database, on each backend the suite is instantiated for. The
 * tests fill the tables with plain SQL, call the report or record function and compare the rows it
 * gives. Report functions append to the caller's list and return its new size, or 0 on failure
 * with the list unchanged. Reads that fail are provoked by a bad column, a dropped table or an
 * injected failure, so that they can be told from reads that find nothing.
 */
#include "SqlFixture.h"

#include "app/OtcReports.h"
#include "app/RowTables.h"
#include "app/records/ReportRows.h"
#include "support/FailingReads.h"

#include <memory>
#include <string>

namespace {

class OtcReports : public SqlTest::Fixture
{
protected:
    // For statements without bound values. The ASSERT leaves only this helper, so the calling test
    // runs on after a failure, though it is marked as failed.
    void Exec(const QString& sql)
    {
        QSqlQuery query(manager.Connection());
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }

    // Trade T1: two terminations, a clearing row, confirmation and leg data.
    // Trade T2: a two-leg quantity text and nothing joined.
    void SeedTrades()
    {
        Run("insert into transaction_info (TradeID, Direction, LegNO, UndrlygAssetContract, ConfirmationDate, "
            "StartDate, ExpirationDate, SettlementDate, UndrlygAssetTradgPlc, NotinalPrincipleAmt, UndrlygAssetQty, "
            "PriceQuotation) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {"T1", "买", "1", "000300.SH", "20210601", "20210602", "20220602", "20220604", "SSE", 1e6, "1000",
             "份"});
        Run("insert into transaction_info (TradeID, UndrlygAssetQty) values ('T2', '100,200')");
        Run("insert into termination_info (TradeID, SettlementID, TerminationType, TerminationDate, "
            "TerminationPrice, TerminationQty, TerminationNotionalAmt, TerminationVolatility) values "
            "('T1', 'TS1', '部分', '20210701', '4.5', '300', 3e5, 0.21)");
        Run("insert into termination_info (TradeID, SettlementID, TerminationType, TerminationDate, "
            "TerminationPrice, TerminationQty, TerminationNotionalAmt, TerminationVolatility) values "
            "('T1', 'TS2', '部分', '20210801', '4.75', '200', 2e5, 0.22)");
        // The figures fit the two terminations above: 300 + 200 = 500 units terminated, which
        // leaves 500 of the 1,000 booked, after 2 terminations.
        Run("insert into otc_clear_detail (TradeID, Date, UndrlygAssetCurrentPrice, CurrentUndrlygAssetQty, "
            "CumTermUndrlygAssetQty, Delta, GammaCash, TerminationTimes) values ('T1', '20210801', 4.9, 500, 500, "
            "0.5, 123.25, 2)");
        // The doubled quote is SQL escaping, so the stored id is CP'01. The lone percent sign is a
        // value that has to come through the report as it is.
        Run("insert into transaction_asso_info (TradeID, CounterpartyID, ConfirmationID, PriceSymbol, BookID, "
            "Currency, SettlementCurrency, ExchangeRate, Trader) values ('T1', 'CP''01', 'CF-1', '%', 7, 'CNY', "
            "'CNY', 1, '张三')");
        Run("insert into option_structure (TradeID, UndrlygAssetInitialPrice, ExerciseDate, OptionDirection, "
            "OptionStructureType, ExercisePrice, OptionValuePerShare, Volatility) values ('T1', 4.8, '20220602', "
            "'看涨', '雪球', 5.0, 0.12, 0.18)");
    }
};

TEST_P(OtcReports, TradeReportGivesOneRowPerTermination)
{
    SeedTrades();
    std::vector<OTCTradeListRow> rows(1);  // rows already held stay and count
    // One row held before plus one for each of the two terminations of T1 gives 3. The order
    // clause is part of the text handed over, and the checks on rows[1] and rows[2] depend on it.
    EXPECT_EQ(QueryCounterpartyTradeReport(rows, "where A.TradeID = 'T1' order by B.TerminationDate"), 3);
    ASSERT_EQ(rows.size(), 3u);
    // The trade, its confirmation, its leg and its clearing figures repeat on both rows; only the
    // termination columns differ. Index 0 is the row held beforehand.
    for (int i : {1, 2}) {
        const OTCTradeListRow& r = rows[i];
        EXPECT_EQ(r.CounterpartyID, "CP'01");
        EXPECT_EQ(r.ConfirmationID, "CF-1");
        EXPECT_EQ(r.TradeID, "T1");
        EXPECT_EQ(r.Direction, "买");
        EXPECT_EQ(r.UndrlygAssetContract, "000300.SH");
        EXPECT_EQ(r.ExpirationDate, "20220602");
        EXPECT_EQ(r.ExerciseDate, "20220602");
        EXPECT_EQ(r.SettlementDate, "20220604");
        EXPECT_EQ(r.OptionStructureType, "雪球");
        EXPECT_EQ(r.UndrlygAssetTradgPlc, "SSE");
        EXPECT_DOUBLE_EQ(r.NotinalPrincipleAmt, 1e6);
        EXPECT_EQ(r.UndrlygAssetQty, 1000);
        EXPECT_EQ(r.PriceQuotation, "份");
        EXPECT_DOUBLE_EQ(r.UndrlygAssetInitialPrice, 4.8);
        EXPECT_EQ(r.PriceSymbol, "%");
        EXPECT_DOUBLE_EQ(r.TradeVolatility, 0.18);
        EXPECT_DOUBLE_EQ(r.ExercisePrice, 5.0);
        EXPECT_DOUBLE_EQ(r.UndrlygAssetCurrentPrice, 4.9);
        EXPECT_EQ(r.CumTermUndrlygAssetQty, 500);
        EXPECT_DOUBLE_EQ(r.Delta, 0.5);
        EXPECT_DOUBLE_EQ(r.GammaCash, 123.25);
        EXPECT_DOUBLE_EQ(r.TerminationTimes, 2);
        // Stored from the number 7 but held as text in the report row.
        EXPECT_EQ(r.BookID, "7");
        EXPECT_EQ(r.Trader, "张三");
    }
    EXPECT_EQ(rows[1].TerminationDate, "20210701");
    EXPECT_DOUBLE_EQ(rows[1].TerminationPrice, 4.5);
    EXPECT_EQ(rows[1].TerminationQty, 300);
    EXPECT_DOUBLE_EQ(rows[1].TerminationNotionalAmt, 3e5);
    EXPECT_DOUBLE_EQ(rows[1].TerminationVolatility, 0.21);
    EXPECT_EQ(rows[2].TerminationDate, "20210801");
    EXPECT_EQ(rows[2].TerminationQty, 200);
}

// The rest of 1,000,000 at 3,500 closed out: 285.7142857142857 units, read
// whole (as a count it read 285, and a fraction of a unit alone read 0).
TEST_P(OtcReports, TerminatedQuantitiesKeepTheirFraction)
{
    Run("insert into transaction_info (TradeID, UndrlygAssetQty) values ('T3', '285.7142857142857')");
    Run("insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationQty) values "
        "('T3', 'TS3', '20210701', '285.7142857142857')");
    std::vector<OTCTradeListRow> rows;
    EXPECT_EQ(QueryCounterpartyTradeReport(rows, "where A.TradeID = 'T3'"), 1);
    ASSERT_EQ(rows.size(), 1u);
    // The stored text has 16 digits, and DOUBLE_EQ allows a few units in the last place, so the
    // rounding of the text cannot fail the check while a cut to 285 would.
    EXPECT_DOUBLE_EQ(rows[0].TerminationQty, 1e6 / 3500);
}

// The trade has no row in the joined tables, yet it must still be listed. Their nulls become empty
// texts and zeros, so a reader of the row cannot tell a missing figure from a stored 0.
TEST_P(OtcReports, TradeWithoutJoinsGivesEmptyTextsAndZeros)
{
    SeedTrades();
    std::vector<OTCTradeListRow> rows;
    EXPECT_EQ(QueryCounterpartyTradeReport(rows, "where A.TradeID = 'T2'"), 1);
    ASSERT_EQ(rows.size(), 1u);
    const OTCTradeListRow& r = rows.front();
    EXPECT_EQ(r.TradeID, "T2");
    EXPECT_EQ(r.UndrlygAssetQty, 0);  // "100,200" is no number
    EXPECT_EQ(r.TerminationDate, "");
    EXPECT_EQ(r.CounterpartyID, "");
    EXPECT_EQ(r.TerminationQty, 0);
    EXPECT_DOUBLE_EQ(r.TerminationPrice, 0);
    EXPECT_DOUBLE_EQ(r.GammaCash, 0);
}

TEST_P(OtcReports, FailingReportLeavesTheListAndIsLogged)
{
    DbTest::LogCapture log;
    std::vector<OTCTradeListRow> trades(2);
    // A failed report returns 0 and not the size of the list, which stays at 2. A caller therefore
    // cannot take the return value as the list's size without checking for 0.
    EXPECT_EQ(QueryCounterpartyTradeReport(trades, "where no_such_column = 1"), 0);
    EXPECT_EQ(trades.size(), 2u);
    EXPECT_TRUE(log.Contains("sql error :SELECT D.CounterpartyID '交易对手方编号',"));
    // With one of its tables gone the funds statement fails whatever the date, which tests the
    // same rule for the second report.
    Exec("drop table book_clear");
    std::vector<ProductFundsRow> funds(1);
    EXPECT_EQ(QueryProductFundsReport(funds, "20210615"), 0);
    EXPECT_EQ(funds.size(), 1u);
}

TEST_P(OtcReports, FundsReportJoinsTheBooksFiguresOfTheDate)
{
    Run("insert into product_info values ('P1', '稳健一号', '运行', '私募', '20200101', '7')");
    Run("insert into product_info values ('P2', '没有清算', '运行', '私募', '20200101', '8')");
    Run("insert into book_clear values (7, '20210615', 1e7, 2500.5, -30.25)");
    Run("insert into book_clear values (7, '20210614', 1, 1, 1)");
    // Book 8 has figures for the 14th only, so product P2 drops out of the report for the 15th.
    // Book 7 has both dates and must give one row, not two.
    Run("insert into book_clear values (8, '20210614', 1, 1, 1)");
    Run("insert into fund_account_stock (TradeDate, Account, FundAvail, StockMarketValue) values ('20210615', 7, "
        "150000, 820000.75)");
    // Both account tables are matched by the book number 7 and both have a FundAvail column. The
    // 150,000 of the stock account has to arrive as CashAvail and the 60,000 of this one as
    // MarginAvail; different amounts show a mix-up.
    Run("insert into fund_account_fut_opt (Account, TradeDate, FundAvail, MarginOccupied) values (7, '20210615', "
        "60000, 40000)");
    std::vector<ProductFundsRow> rows;
    EXPECT_EQ(QueryProductFundsReport(rows, "20210615"), 1);
    ASSERT_EQ(rows.size(), 1u);
    const ProductFundsRow& r = rows.front();
    EXPECT_EQ(r.ProductName, "稳健一号");
    EXPECT_EQ(r.BookAccount, 7);
    EXPECT_DOUBLE_EQ(r.MarginAvail, 60000);
    EXPECT_DOUBLE_EQ(r.CashAvail, 150000);
    EXPECT_DOUBLE_EQ(r.StockMarketValue, 820000.75);
    EXPECT_DOUBLE_EQ(r.MarginOccupied, 40000);
    EXPECT_DOUBLE_EQ(r.CurrentNotinalPrincipleAmt, 1e7);
    EXPECT_DOUBLE_EQ(r.DeltaCash, 2500.5);
    EXPECT_DOUBLE_EQ(r.GammaCash, -30.25);

    // The date is a value, never part of the statement.
    rows.clear();
    // Pasted between quotes, this text would close the literal and add a condition that is true
    // for every row. Bound as a value it is merely a date that no row has, so the result is empty.
    EXPECT_EQ(QueryProductFundsReport(rows, "x' or '1'='1"), 0);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(Value("select count(*) from book_clear").toInt(), 3);
}

TEST_P(OtcReports, StructureInfoIsReplacedAndReadBack)
{
    StructureInfo info;
    info.name = "雪球 'A' %1";
    // The length is given because the bytes contain zeros: a constructor that looks for the
    // terminator would stop after the first four. The 11 bytes must come back whole from a binary
    // column.
    info.payoff_pic = QByteArray("\x89PNG\0\xff\x00 pic", 11);
    info.term = "1年";
    info.market = "震荡";
    info.risk = "敲入";
    info.risk_level = "R4";
    info.feature = "高票息";
    EXPECT_TRUE(SaveStructureInfo(info));
    info.feature = "新特点";
    // The second picture is longer and differs in every byte, so a save that kept the old one
    // would show up below. The name is the key, hence one row after two saves.
    info.payoff_pic = QByteArray(3000, '\x7f');
    EXPECT_TRUE(SaveStructureInfo(info));
    EXPECT_EQ(Value("select count(*) from structure_info").toInt(), 1);

    StructureInfo read;
    ASSERT_TRUE(LoadStructureInfo(info.name, read));
    EXPECT_EQ(read.name, info.name);
    EXPECT_EQ(read.payoff_pic, info.payoff_pic);
    EXPECT_EQ(read.term, "1年");
    EXPECT_EQ(read.risk_level, "R4");
    EXPECT_EQ(read.feature, "新特点");

    // Unknown or empty names leave the output as it was.
    StructureInfo untouched;
    untouched.name = "keep";
    EXPECT_FALSE(LoadStructureInfo("凤凰", untouched));
    EXPECT_FALSE(LoadStructureInfo("", untouched));
    EXPECT_EQ(untouched.name, "keep");
}

// A structure whose record cannot be read is told from one without a record.
TEST_P(OtcReports, AStructureRecordThatCannotBeReadIsToldFromNone)
{
    StructureInfo info;
    info.name = "雪球";
    info.term = "1年";
    ASSERT_TRUE(SaveStructureInfo(info));
    struct Case
    {
        const char* name;
        bool failing;
        // found is what the load returns and read is what it reports through its pointer. Only the
        // pair tells the three cases apart: found, no such record (false, true) and failed read
        // (false, false).
        bool found, read;
    };
    const Case cases[] = {
        {"雪球", false, true, true},
        {"凤凰", false, false, true},
        {"雪球", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.failing ? ", failing" : ""));
        // Made after the record was saved and destroyed at the end of the pass, so the failure
        // hits only the load of its own case.
        std::unique_ptr<TestDb::FailingReads> failing;
        if (c.failing)
            failing = std::make_unique<TestDb::FailingReads>(QStringList{"from structure_info"});
        StructureInfo out;
        out.term = "keep";
        // Starts as the opposite of the expected flag, so a load that never writes it fails the
        // check.
        bool read = !c.read;
        EXPECT_EQ(LoadStructureInfo(c.name, out, &read), c.found);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(out.term, c.found ? "1年" : "keep");
    }
}

// Saving a known name replaces its row. When the new row is refused, the old one has to be there
// still, so the replacement must take effect as a whole or not at all.
TEST_P(OtcReports, FailedStructureInsertKeepsThePreviousRow)
{
    DbTest::LogCapture log;
    StructureInfo info;
    info.name = "鲨鱼鳍";
    info.risk = "低";
    ASSERT_TRUE(SaveStructureInfo(info));
    // The two backends need different trigger syntax to refuse a row. The trigger looks at the
    // risk text only, so it blocks the second save and nothing else.
    Exec(GetParam() == TestDb::Backend::SQLite
             ? "CREATE TRIGGER refuse_boom BEFORE INSERT ON structure_info WHEN NEW.risk = 'boom' BEGIN SELECT "
               "RAISE(ABORT, 'refused'); END"
             : "CREATE TRIGGER refuse_boom BEFORE INSERT ON structure_info FOR EACH ROW BEGIN IF NEW.risk = "
               "'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    info.risk = "boom";
    EXPECT_FALSE(SaveStructureInfo(info));
    // The refusal must reach the log as well as the return value.
    EXPECT_TRUE(log.Contains("sql error : errcode = "));
    StructureInfo read;
    ASSERT_TRUE(LoadStructureInfo("鲨鱼鳍", read));
    EXPECT_EQ(read.risk, "低");
}

TEST_P(OtcReports, StructureParamsAppendTheirNames)
{
    Run("insert into structure_param_list_clean (Type, Param, NO) values ('雪球', '敲出价格', 2)");
    Run("insert into structure_param_list_clean (Type, Param, NO) values ('雪球', '敲入价格', 1)");
    Run("insert into structure_param_list_clean (Type, Param, NO) values ('凤凰', '票息', 1)");
    QStringList names{"earlier"};
    // The condition is handed over as SQL text, order included. The parameter with NO 1 was stored
    // second but must come first, behind the name already in the list.
    EXPECT_TRUE(LoadStructureParams("where Type = '雪球' order by NO", names));
    EXPECT_EQ(names, (QStringList{"earlier", "敲入价格", "敲出价格"}));
    // A failed read appends nothing and says so: no structure without parameters.
    EXPECT_FALSE(LoadStructureParams("where no_such_column = 1", names));
    EXPECT_EQ(names.size(), 3);
    {
        // The structure asked for does have a parameter, so a read that got through would add a
        // fourth name. Failed() being 1 proves the injected failure was really met.
        TestDb::FailingReads failing({"structure_param_list_clean"});
        EXPECT_FALSE(LoadStructureParams("where Type = '凤凰'", names));
        EXPECT_EQ(failing.Failed(), 1);
    }
    EXPECT_EQ(names.size(), 3);
}

// TEST_P bodies run only once their suite is instantiated with parameters, here the database
// backends.
VELK_SQL_BACKENDS(OtcReports);

} // namespace
