/*
 * Checks the functions that store and look up OTC trades, their structures, close-outs and
 * clearing rows, on each backend. Tests insert rows through the fixture's helpers, call one
 * function and read the table again or compare the result. Ids and texts with quotes, backslashes
 * and %1 markers run through many of them, because they must be kept as plain values. Other tests
 * pin down the arithmetic of what close-outs leave, the exact digits stored, the two conversions
 * of older data and the results for no row, a failed read or no database.
 */
#include "SqlFixture.h"

#include "app/OtcTradeSql.h"
#include "app/OtcReports.h"
#include "app/RowTables.h"
#include "app/records/ReportRows.h"
#include "support/FailingReads.h"

#include <cmath>
#include <utility>
#include <vector>

using SqlTest::TrickyTexts;

namespace {

// Helpers that insert just the columns a test needs; the others keep the database's defaults.
// Values are bound, so the helpers themselves cannot damage a text that holds a quote or a marker.
class OtcTradeSqlTest : public SqlTest::Fixture
{
protected:
    // Quantity and notional are variants so that a test can store a text for several legs, such as
    // "100,200", or a null.
    void AddTrade(const QString& id, const QString& operation, const QVariant& quantity, const QVariant& notional)
    {
        Run("insert into transaction_info (TradeID, OperationType, UndrlygAssetQty, NotinalPrincipleAmt) "
            "values (?, ?, ?, ?)",
            {id, operation, quantity, notional});
    }

    // The current notional comes before the terminated amount here, so mind the order when adding
    // a call. Amount and date have defaults for tests that do not look at them.
    void AddTermination(const QString& trade, const QString& settlement, const QVariant& quantity,
                        const QVariant& current, const QVariant& amount = 0.0, const QString& date = "20210101")
    {
        Run("insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationQty, "
            "CurrentNotionalAmt, TerminationNotionalAmt) values (?, ?, ?, ?, ?, ?)",
            {trade, settlement, date, quantity, current, amount});
    }

    // Every figure starts at 1, so an update that missed its column or its row leaves a visible 1
    // behind.
    void AddStructure(const QString& trade)
    {
        Run("insert into option_structure (TradeID, UndrlygAssetInitialPrice, ExercisePrice, InitialValue, "
            "OptionValuePerShare, Volatility) values (?, 1, 1, 1, 1, 1)",
            {trade});
    }

    // Null and empty text look the same after toString(), so a test that has to tell them apart
    // must ask isNull() on the value.
    QString TierValue(const QString& trade, const QString& name)
    {
        return Value("select ParamValue from option_structure_tier where TradeID = ? and ParamName = ?",
                     {trade, name})
            .toString();
    }
    // The clearing table of an earlier version, its quantities declared whole.
    void MakeWholeQuantityClearingTable()
    {
        if (GetParam() == TestDb::Backend::MariaDB) {
            Run("alter table otc_clear_detail modify CurrentUndrlygAssetQty BIGINT NULL, "
                "modify CumTermUndrlygAssetQty BIGINT NULL");
            return;
        }
        // SQLite changes no column's type: the table is made again as it was.
        Run("drop table otc_clear_detail");
        // Only the two quantity columns matter to the migration, but the remaining columns are
        // needed as well, since later statements and the trade report use this table.
        Run("CREATE TABLE otc_clear_detail (TradeID TEXT NOT NULL, Date TEXT NOT NULL, TradeState TEXT NOT NULL "
            "DEFAULT '', UndrlygAssetCurrentPrice REAL, CurrentNotinalPrincipleAmt REAL, CurrentUndrlygAssetQty "
            "INTEGER, CurrentValuePerShare REAL, Volatility REAL, CurrentValue REAL, PendingPL REAL, "
            "CumTerminationAmt REAL, CumTermUndrlygAssetQty INTEGER, RiskFreeReturnRate REAL, DiscountRate REAL, "
            "Delta REAL, DeltaCash REAL, Gamma REAL, GammaCash REAL, Vega REAL, Theta REAL, Rho REAL, "
            "TerminationValuePerShare REAL, TerminationAmt REAL, RealizedPL REAL, TerminationTimes INTEGER, "
            "PRIMARY KEY (TradeID, Date))");
    }
};

} // namespace

TEST_P(OtcTradeSqlTest, TierParametersKeepQuotesBackslashesAndMarkers)
{
    // The text is part of the trade id, the parameter name and the value at once, so it is tested
    // both in conditions and in stored data.
    for (const QString& text : TrickyTexts()) {
        const QString trade = "P1" + text;
        const QString name = "波动率" + text;
        InsertOptionStructureTier(trade, name, text);
        EXPECT_EQ(TierValue(trade, name), text) << text.toStdString();

        ReplaceStructureTierRow(trade, name, text + "2");
        // The key is the same as in the insert, so the replacement must leave one row with the new
        // value rather than add a second.
        EXPECT_EQ(Value("select count(*) from option_structure_tier where TradeID = ?", {trade}).toInt(), 1);
        EXPECT_EQ(TierValue(trade, name), text + "2");

        // 0 means success here; the same call returns -1 when there is no database.
        EXPECT_EQ(UpdateOptionStructureParam(trade, name, "new" + text), 0);
        EXPECT_EQ(TierValue(trade, name), "new" + text);
    }
    // Nothing else was touched by the markers or the backslashes.
    EXPECT_EQ(Value("select count(*) from option_structure_tier").toInt(), TrickyTexts().size());
}

TEST_P(OtcTradeSqlTest, TierQueryFindsTheStoredValuesAgain)
{
    for (const QString& text : TrickyTexts())
        InsertOptionStructureTier("P7" + text, "结构", text);
    InsertOptionStructureTier("P7O'Neil", "期限", "1Y");
    OptionStructureTierTable table;
    // The result is the size of the table, which grows from call to call: two rows for O'Neil,
    // then one more for the backslash trade makes 3.
    EXPECT_EQ(QueryOptionStructureTier(table, "P7O'Neil"), 2);
    EXPECT_EQ(QueryOptionStructureTier(table, "P7back\\slash"), 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2].TradeID, "P7back\\slash");
    EXPECT_EQ(table[2].ParamName, "结构");
    EXPECT_EQ(table[2].ParamValue, "back\\slash");
    // No row is stored under this id, so the size stays at 3. The marker is compared as plain
    // text.
    EXPECT_EQ(QueryOptionStructureTier(table, "P7%1"), 3);

    // A read that fails is no trade without rows: -1, the table as it was.
    TestDb::FailingReads failing({"from option_structure_tier"});
    EXPECT_EQ(QueryOptionStructureTier(table, "P7O'Neil"), -1);
    EXPECT_EQ(failing.Failed(), 1);
    EXPECT_EQ(table.size(), 3u);
}

TEST_P(OtcTradeSqlTest, TierInsertOfAnExistingKeyFailsAndReplaceKeepsOneRow)
{
    InsertOptionStructureTier("P1", "期限", "1Y");
    // The insert meets an existing key and must not overwrite: 1Y stays until the replace puts in
    // 3Y.
    InsertOptionStructureTier("P1", "期限", "2Y");
    EXPECT_EQ(TierValue("P1", "期限"), "1Y");
    ReplaceStructureTierRow("P1", "期限", "3Y");
    EXPECT_EQ(Value("select count(*) from option_structure_tier").toInt(), 1);
    EXPECT_EQ(TierValue("P1", "期限"), "3Y");
    InsertOptionStructureTier("P1", "备注", "");
    EXPECT_EQ(TierValue("P1", "备注"), "");
    // An empty value has to be stored as an empty text, which TierValue alone could not tell from
    // null.
    EXPECT_FALSE(Value("select ParamValue from option_structure_tier where ParamName = ?", {"备注"}).isNull());
}

TEST_P(OtcTradeSqlTest, StructureUpdatesKeepEveryDigitAndWriteNullForNoNumber)
{
    const QString trade = "P2'%1";
    AddStructure(trade);
    // The three figures go to initial price, initial value and value per share in that order. The
    // NaN in last place must become null in the database.
    ASSERT_TRUE(UpdateStructureInitialPriceExact(trade, 1234567.89, 0.123456789, NAN));
    QList<QVariantList> rows = Rows("select UndrlygAssetInitialPrice, InitialValue, OptionValuePerShare "
                                    "from option_structure where TradeID = ?",
                                    {trade});
    ASSERT_EQ(rows.size(), 1);
    // Compared exactly and not with a tolerance: a figure cut to six digits, such as 1,234,570,
    // must fail.
    EXPECT_EQ(rows[0][0].toDouble(), 1234567.89);
    EXPECT_EQ(rows[0][1].toDouble(), 0.123456789);
    EXPECT_TRUE(rows[0][2].isNull());

    // The volatility keeps its digits; the strike is the terms writer's and
    // stays as it was (its digits are that writer's case).
    Run("update option_structure set ExercisePrice = 5.336 where TradeID = ?", {trade});
    ASSERT_TRUE(UpdateOptionStructureVolatility(trade, 0.2512345));
    rows = Rows("select Volatility, ExercisePrice from option_structure where TradeID = ?", {trade});
    EXPECT_EQ(rows[0][0].toDouble(), 0.2512345);
    EXPECT_EQ(rows[0][1].toDouble(), 5.336);

    // No number clears the volatility to null instead of leaving the old one, and again leaves the
    // strike at 5.336.
    ASSERT_TRUE(UpdateOptionStructureVolatility(trade, NAN));
    rows = Rows("select Volatility, ExercisePrice from option_structure where TradeID = ?", {trade});
    EXPECT_TRUE(rows[0][0].isNull());
    EXPECT_EQ(rows[0][1].toDouble(), 5.336);
}

TEST_P(OtcTradeSqlTest, TransactionUpdatesStoreCodeDatesAndExactQuantity)
{
    for (const QString& text : TrickyTexts()) {
        const QString trade = "T" + text;
        AddTrade(trade, "SELF", "1", 12345678.0);
        // The notional is the terms writer's: the row keeps the booked one.
        ASSERT_TRUE(UpdateTransactionTerms(trade, 20210104, 20220104, text));
        const QList<QVariantList> rows = Rows("select StartDate, ExpirationDate, UndrlygAssetContract, "
                                              "NotinalPrincipleAmt from transaction_info where TradeID = ?",
                                              {trade});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), "20210104");
        EXPECT_EQ(rows[0][1].toString(), "20220104");
        EXPECT_EQ(rows[0][2].toString(), text);
        EXPECT_EQ(rows[0][3].toDouble(), 12345678.0);

        // A whole quantity is stored as "1000", without a decimal part. With no close-out the
        // remaining quantity must read the same as the booked one.
        ASSERT_TRUE(UpdateTradeUnderlyingQty(trade, 1000.0));
        EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = ?", {trade}).toString(),
                  "1000");
        EXPECT_EQ(GetRemainingQuantity(trade), "1000");
        // A quantity that is no whole number is stored exact (285.71 once read 285).
        ASSERT_TRUE(UpdateTradeUnderlyingQty(trade, 1000000 / 3500.0));
        EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = ?", {trade}).toString(),
                  "285.7142857142857");
        EXPECT_EQ(GetRemainingQuantity(trade), "285.7142857142857");
        ASSERT_TRUE(UpdateTradeUnderlyingQty(trade, 1000.0));
    }
    EXPECT_EQ(Value("select count(*) from transaction_info").toInt(), TrickyTexts().size());
}

TEST_P(OtcTradeSqlTest, TradeIdListsSplitSelfAndClientTrades)
{
    AddTrade("T1", "SELF", "1", 1.0);
    AddTrade("T2", "-", "1", 1.0);
    AddTrade("T3", "0", "1", 1.0);
    QStringList client{"kept"};
    // The list is extended and its size returned: "kept" plus T2 and T3 gives 3. Only the
    // operation SELF makes a trade one of the firm's own; "-" and "0" both count as client trades.
    EXPECT_EQ(ListClientTradeIds(client), 3);
    // Sorted first because the order of the ids is not part of what is checked. Capital letters
    // sort before small ones, so "kept" ends up last.
    client.sort();
    EXPECT_EQ(client, (QStringList{"T2", "T3", "kept"}));
    QStringList self;
    EXPECT_EQ(ListSelfTradeIds(self), 1);
    EXPECT_EQ(self, QStringList{"T1"});
}

TEST_P(OtcTradeSqlTest, HighestNumbersAreZeroWhenNothingIsStored)
{
    EXPECT_EQ(GetMaxTransactionTradeId(), "0");
    EXPECT_EQ(GetMaxStructureTradeId(), "0");
    EXPECT_EQ(GetMaxSettlementId(), "0");

    AddTrade("T202101040002", "SELF", "1", 1.0);
    AddTrade("T202101040011", "SELF", "1", 1.0);
    // As text X9 is greater than any id starting with T, so it would win if the prefix were not
    // checked. Q9 and X1 below do the same for the structure and settlement ids.
    AddTrade("X9", "SELF", "1", 1.0);
    AddStructure("P202101040003");
    // Higher than the id in option_structure above, so the expected structure maximum can come
    // only from looking at the tier table as well.
    InsertOptionStructureTier("P202101050001", "期限", "1Y");
    InsertOptionStructureTier("Q9", "期限", "1Y");
    AddTermination("T202101040002", "TS202101040001", "1", 1.0);
    AddTermination("T202101040002", "TS202101060002", "1", 1.0);
    AddTermination("T202101040002", "X1", "1", 1.0);

    EXPECT_EQ(GetMaxTransactionTradeId(), "T202101040011");
    EXPECT_EQ(GetMaxStructureTradeId(), "P202101050001");
    EXPECT_EQ(GetMaxSettlementId(), "TS202101060002");
}

// 1,000,000 less two close-outs of 100,000 each.
TEST_P(OtcTradeSqlTest, CurrentNotionalIsTheTradeLessEveryCloseOut)
{
    AddTrade("T1", "-", "100", 1000000.0);
    AddTrade("T2", "-", "100", 500000.0);
    AddTrade("T3'%1", "-", "100", QVariant());
    // Stored with the later settlement id first, so the result must not depend on the order of
    // insertion.
    AddTermination("T1", "TS202101040002", "10", 800000.0, 100000.0);
    AddTermination("T1", "TS202101040001", "10", 900000.0, 100000.0);

    EXPECT_EQ(GetCurrentNotional("T1"), "800000.00");
    EXPECT_EQ(GetCurrentNotional("T2"), "500000.00");
    // A trade without a notional gives the word null, a trade that does not exist gives an empty
    // text, so callers can tell the two apart.
    EXPECT_EQ(GetCurrentNotional("T3'%1"), "null");
    EXPECT_EQ(GetCurrentNotional("T9"), "");
}

namespace {
// Quantities are texts with one part per leg, separated by commas. The close-outs are applied in
// the order listed, and the expected text has the same form.
struct RemainingCase
{
    const char* name;
    QVariant stored;
    QStringList terminations;
    const char* expected;
};

// Legs are subtracted one by one: 100 - 10 - 5 = 85 and 200 - 20 - 5 = 175. A close-out with a
// different number of parts ends the sum, so what came before it counts (90,180) and what follows
// does not (100,200). A part that is no number counts as 0, hence 100 - 0 - 5 = 95. Results are
// written with up to 15 digits.
const RemainingCase kRemainingCases[] = {
    {"TwoTerminations", "100,200", {"10,20", "5,5"}, "85,175"},
    {"OnePartRowEndsTheSums", "100,200", {"10,20", "7"}, "90,180"},
    {"MismatchFirstCountsNothing", "100,200", {"7", "10,20"}, "100,200"},
    {"NoTermination", "100,200", {}, "100,200"},
    {"NotANumberCountsZero", "100", {"x", "5"}, "95"},
    {"PartsOfAUnitKeepTheirDigits", "285.7142857142857", {"100.5"}, "185.214285714286"},
    {"EmptyQuantity", "", {"10"}, ""},
    {"NullQuantity", QVariant(), {}, ""},
};
} // namespace

TEST_P(OtcTradeSqlTest, RemainingQuantityPerLeg)
{
    int n = 0;
    for (const RemainingCase& c : kRemainingCases) {
        // Only the first marker is filled, so the ids keep a quote and a literal %2, as in T0'%2.
        // Both have to survive the statements behind the lookup.
        const QString trade = QString("T%1'%2").arg(n++);
        AddTrade(trade, "-", c.stored, 1.0);
        int k = 0;
        for (const QString& q : c.terminations)
            AddTermination(trade, QString("TS%1_%2").arg(n).arg(k++), q, 1.0);
        EXPECT_EQ(GetRemainingQuantity(trade), c.expected) << c.name;
    }
    EXPECT_EQ(GetRemainingQuantity("T-not-stored"), "");
}

// What close-outs leave of a booked quantity. The rest closed as the window
// shows it (15 digits) or as a sum of binary fractions leaves the noise of
// the subtraction, which reads 0: it read 2.33e-10 and kept the trade live.
TEST(QuantityLeft, IsTheRestOrNothing)
{
    // Only noise is taken for zero. A real rest keeps its value, and closing 1,200 of 1,000 gives
    // -200 instead of being cut off at 0.
    const struct
    {
        const char* name;
        double booked;
        std::vector<double> closed;
        double left;
    } cases[] = {
        {"nothing_closed", 1000, {}, 1000},
        // 100,000 - 10,000 - 5,000.
        {"part_closed", 100000, {10000, 5000}, 85000},
        // 285.7142857142857 - 100.5 = 185.2142857142857, to 15 digits.
        {"parts_of_a_unit", 285.7142857142857, {100.5}, 185.214285714286},
        // 100,602.40963855424 less the rest shown, 100,602.409638554: 2.4e-10.
        {"the_rest_as_shown", 100602.40963855424, {100602.409638554}, 0},
        // 50,000 + 667,500 / 6.70 less 50,000 and that rest as shown.
        {"a_rest_after_a_new_price", 50000 + 667500 / 6.70, {50000, 99626.8656716418}, 0},
        // Closed beyond the booked quantity it says so.
        {"closed_past_it", 1000, {1200}, -200},
    };
    // Exact comparison is intended: a leftover of 2.4e-10 would pass a loose check, yet it is just
    // what must read as 0.
    for (const auto& c : cases)
        EXPECT_EQ(QuantityLeft(c.booked, c.closed), c.left) << c.name;
}

TEST_P(OtcTradeSqlTest, RemainingQuantityLogsAFailingStatement)
{
    AddTrade("T1", "-", "100", 1.0);
    // The trade itself can still be read, so the failure lies in the close-outs alone. The answer
    // must then be empty and not "100", which would claim that nothing had been closed.
    Run("drop table termination_info");
    // Starts after the setup, so the text searched below comes from the lookup only.
    DbTest::LogCapture log;
    EXPECT_EQ(GetRemainingQuantity("T1"), "");
    EXPECT_TRUE(log.Contains("sql error :Select TerminationQty from termination_info where TradeID = 'T1' errcode = "))
        << log.Text().toStdString();
}

TEST_P(OtcTradeSqlTest, TerminatedNotionalCountsUpToAndIncludingTheDate)
{
    AddTrade("T1'a", "-", "100", 1.0);
    AddTermination("T1'a", "TS1", "1", 0.0, 100.0, "20210101");
    AddTermination("T1'a", "TS2", "1", 0.0, 200.0, "20210201");
    AddTermination("T1'a", "TS3", "1", 0.0, 300.0, "20210301");
    AddTermination("T2", "TS4", "1", 0.0, 1000.0, "20210101");

    // The close-out of the date itself counts: 100 + 200 = 300. The one of March joins at its own
    // date to make 600, and the 1,000 of T2 never counts.
    EXPECT_DOUBLE_EQ(SumTerminatedNotional("T1'a", 20210201), 300.0);
    EXPECT_DOUBLE_EQ(SumTerminatedNotional("T1'a", 20210301), 600.0);
    // Before the first close-out there is nothing to add up, and the result is NaN rather than 0.
    // Callers have to check for it before calculating.
    EXPECT_TRUE(std::isnan(SumTerminatedNotional("T1'a", 20201231)));
    EXPECT_TRUE(std::isnan(SumTerminatedNotional("T9", 20991231)));
}

// Close-outs stored before the volatility was a fraction held 20.0 beside
// 0.2: they become fractions, and a second run changes nothing.
TEST_P(OtcTradeSqlTest, PercentCloseOutVolatilitiesBecomeFractions)
{
    AddTermination("T1", "TS1", "1", 0.0);
    AddTermination("T1", "TS2", "1", 0.0);
    AddTermination("T1", "TS3", "1", 0.0);
    Run("update termination_info set TerminationVolatility = 20.0 where SettlementID = 'TS1'");
    Run("update termination_info set TerminationVolatility = 0.2502 where SettlementID = 'TS2'");
    // A volatility of 2 is a possible fraction, 200 percent, and must stay, while 20 is taken as a
    // percentage and becomes 0.2.
    Run("update termination_info set TerminationVolatility = 2 where SettlementID = 'TS3'");
    // The conversion has to recognise what it already converted: dividing every value each time
    // would turn 0.2 into 0.002 in the second run.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(TerminationVolatilitiesAsFractions());
        // The first pair names its type so that the compiler can deduce the list; the others
        // follow it.
        for (const auto& [id, held] : {std::pair<const char*, double>{"TS1", 0.2}, {"TS2", 0.2502}, {"TS3", 2.0}})
            EXPECT_DOUBLE_EQ(Value("select TerminationVolatility from termination_info where SettlementID = ?", {id})
                                 .toDouble(),
                             held)
                << id << " run " << run;
    }
}

// A partial close-out takes a fraction of a unit, and the clearing row keeps
// it: in a database made from the schema, and in one of an earlier version
// (quantities declared whole) once the start has migrated it. 1,000,000 at
// 3,500 holds 285.7142857142857 units; close-outs of 0.2857142857142857
// (1,000 of notional) and 0.2857 leave 285.1428714285714 and have taken
// 0.5714142857142857 (each figure the double the database adds up, as here).
TEST_P(OtcTradeSqlTest, ClearingQuantitiesAccumulateTheirFractions)
{
    const struct
    {
        const char* name;
        bool earlierVersion;
    } cases[] = {{"schema", false}, {"earlierVersion", true}};
    const double booked = 1000000.0 / 3500;
    const double closeOuts[] = {1000.0 / 3500, 0.2857};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same database and the same trade id, so the rows of the first must go
        // before the second begins.
        Run("delete from otc_clear_detail");
        Run("delete from transaction_info");
        if (c.earlierVersion)
            MakeWholeQuantityClearingTable();
        // Must succeed on a table that already holds fractions, which covers the schema case and
        // the second run. In MariaDB's BIGINT columns the booked 285.71 would be rounded to 286
        // and the taken 0.2857 to 0.
        for (int run = 0; run < 2; ++run)
            ASSERT_TRUE(ClearingQuantitiesAsFractions()) << "run " << run;
        // 17 significant digits are enough to get the identical double back from text; fewer could
        // change its last bits.
        AddTrade("T1", "-", QString::number(booked, 'g', 17), 1000000.0);
        Run("insert into otc_clear_detail (TradeID, Date, CurrentUndrlygAssetQty, CumTermUndrlygAssetQty) "
            "values ('T1', '20240301', ?, 0)",
            {booked});
        // Repeats the database's additions and subtractions in the same order on the same doubles,
        // so the rounding is identical and the results can be compared exactly.
        double current = booked, taken = 0;
        for (const double quantity : closeOuts) {
            Run("update otc_clear_detail set CumTermUndrlygAssetQty = CumTermUndrlygAssetQty + ?, "
                "CurrentUndrlygAssetQty = CurrentUndrlygAssetQty - ? where TradeID = 'T1'",
                {quantity, quantity});
            taken += quantity;
            current -= quantity;
        }
        const QList<QVariantList> rows =
            Rows("select CumTermUndrlygAssetQty, CurrentUndrlygAssetQty from otc_clear_detail where TradeID = 'T1'");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toDouble(), taken) << "taken " << rows[0][0].toString().toStdString();
        EXPECT_EQ(rows[0][1].toDouble(), current) << "current " << rows[0][1].toString().toStdString();
        // The trade report reads them as they are.
        std::vector<OTCTradeListRow> report;
        // The list starts empty and the trade has no close-out rows, so the report gives the
        // single row checked here.
        ASSERT_EQ(QueryCounterpartyTradeReport(report, "where A.TradeID = 'T1'"), 1);
        EXPECT_DOUBLE_EQ(report[0].CumTermUndrlygAssetQty, taken);
        EXPECT_DOUBLE_EQ(report[0].CurrentUndrlygAssetQty, current);
    }
}

TEST_P(OtcTradeSqlTest, ClearingReadersTakeTheLatestDate)
{
    // Marked texts show that a lookup without a row leaves both outputs alone. Only the return
    // value tells the caller that there was no state.
    QString state = "untouched", date = "untouched";
    EXPECT_FALSE(GetLatestClearState("T1", state, date));
    EXPECT_EQ(state, "untouched");
    EXPECT_EQ(date, "untouched");
    EXPECT_EQ(GetOtcClearCurrentValue("T1"), 0.0);

    Run("insert into otc_clear_detail (TradeID, Date, TradeState, CurrentValue) values (?, ?, ?, ?)",
        {"T1", "20210104", "存续", 10.5});
    // The latest date is inserted second of three, so neither the first nor the last row inserted
    // is the right answer.
    Run("insert into otc_clear_detail (TradeID, Date, TradeState, CurrentValue) values (?, ?, ?, ?)",
        {"T1", "20210106", "到期", 12.25});
    Run("insert into otc_clear_detail (TradeID, Date, TradeState, CurrentValue) values (?, ?, ?, ?)",
        {"T1", "20210105", "存续", 11.0});
    EXPECT_TRUE(GetLatestClearState("T1", state, date));
    EXPECT_EQ(state, "到期");
    EXPECT_EQ(date, "20210106");
    EXPECT_DOUBLE_EQ(GetOtcClearCurrentValue("T1"), 12.25);
}

VELK_SQL_BACKENDS(OtcTradeSqlTest);

// A plain TEST without the fixture, as there is no backend to run it on.
TEST(OtcTradeSqlWithoutDatabase, ReadersGiveTheirEmptyResultsAndWritersFail)
{
    // With no database installed, readers return the results they give for nothing stored, such as
    // "0", an empty text or NaN, so these do not reveal the missing connection.
    InstallDatabase(nullptr);
    QStringList ids{"kept"};
    // The list is not cleared; the 1 is the entry it already held.
    EXPECT_EQ(ListClientTradeIds(ids), 1);
    EXPECT_EQ(GetMaxTransactionTradeId(), "0");
    EXPECT_EQ(GetMaxStructureTradeId(), "0");
    EXPECT_EQ(GetMaxSettlementId(), "0");
    EXPECT_EQ(GetCurrentNotional("T1"), "");
    EXPECT_EQ(GetRemainingQuantity("T1"), "");
    EXPECT_TRUE(std::isnan(SumTerminatedNotional("T1", 20210101)));
    EXPECT_EQ(GetOtcClearCurrentValue("T1"), 0.0);
    // The writers do report it: -1 here instead of the 0 of a successful update, and false from
    // the two below.
    EXPECT_EQ(UpdateOptionStructureParam("P1", "a", "b"), -1);
    EXPECT_FALSE(UpdateTradeUnderlyingQty("T1", 1.0));
    EXPECT_FALSE(UpdateTransactionTerms("T1", 1, 2, "c"));
}
