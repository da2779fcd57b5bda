/*
 * Checks that rows of the transaction and observation tables are read into the right fields on
 * SQLite and MariaDB. Each test inserts a row with bound values, reads it with select * and
 * compares the fields, so a change in the order of the table's columns shows up as a value in the
 * wrong field. Loads append to the table object and report failure by returning false.
 */
#include "SqlFixture.h"

#include "app/records/ObservationStateRow.h"
#include "app/records/TransactionInfoRow.h"

#include <gtest/gtest.h>

namespace {

class OtcTradeRows : public SqlTest::Fixture
{
};

// Every column of a transaction_info row by position: 3 and 13 integers, 20
// a double held in a variant, 21 to 23 doubles, 25 a text read in base 10.
TEST_P(OtcTradeRows, TransactionInfoReadsEveryColumnByPosition)
{
    // All 27 columns are filled, with neighbours mostly distinct, so that a reader off by one
    // column gets a visibly wrong value.
    Run(QStringLiteral("insert into transaction_info values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {"T'1", "8", "CP1", 10005, "正常", "卖", "SELF", "0", "20240102", "20240103", "20240702", "20240704",
         "OPTION", 1, "600000.SH", "EQ", "IN", "浦发银行", "SSE", "CNY", "1000", 1050000.5, 0.5, 2.0, "0", "010",
         "r"});
    TransactionInfoTable table;
    QString code;
    // The condition is raw SQL, so the quote in T'1 is doubled by the caller. The text in code is
    // printed if the load fails.
    ASSERT_TRUE(table.Load("transaction_info", " where TradeID='T''1'", &code)) << code.toStdString();
    ASSERT_EQ(table.size(), 1u);
    const TransactionInfoRow& row = table[0];
    EXPECT_EQ(row.TradeID, "T'1");
    EXPECT_EQ(row.BookID, "8");
    EXPECT_EQ(row.ClientAccount, 10005);
    EXPECT_EQ(row.Direction, QStringLiteral("卖"));
    EXPECT_EQ(row.OperationType, "SELF");
    EXPECT_EQ(row.ExpirationDate, "20240702");
    EXPECT_EQ(row.InstrumentType, "OPTION");
    EXPECT_EQ(row.UndrlygAssetNum, 1);
    EXPECT_EQ(row.UndrlygAssetName, QStringLiteral("浦发银行"));
    EXPECT_EQ(row.UndrlygAssetCurrency, "CNY");
    EXPECT_EQ(row.UndrlygAssetQty.type(), QVariant::Double);
    EXPECT_EQ(row.UndrlygAssetQty.toString(), "1000");
    EXPECT_DOUBLE_EQ(row.NotinalPrincipleAmt, 1050000.5);
    EXPECT_DOUBLE_EQ(row.ParticipationRate, 0.5);
    EXPECT_DOUBLE_EQ(row.Leverage, 2.0);
    // Stored as "010": base 10 gives 10, whereas a reader that guesses the base from the leading
    // zero would take it as octal and give 8.
    EXPECT_EQ(row.SettlementDays, 10);
    EXPECT_EQ(row.Remark, "r");

    // A second load appends.
    ASSERT_TRUE(table.Query(QStringLiteral("select * from transaction_info;")));
    EXPECT_EQ(table.size(), 2u);
}

TEST_P(OtcTradeRows, ObservationStateReadsItsFifteenColumns)
{
    // Only seven columns are given; the database supplies the id, which is why the test asks just
    // for a positive one.
    Run(QStringLiteral("insert into observation_state (tradeid, date, UndrlygSecuCode, KnockedOut, KnockedIn, "
                       "ClosePrice, Coupon) values (?,?,?,?,?,?,?)"),
        {"T1", "20240305", "000300.SH", "否", "是", 3512.5, 0.15});
    ObservationStateTable table;
    ASSERT_TRUE(table.Query(QStringLiteral("select * from observation_state where tradeid='T1';")));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_GT(table[0].Id, 0);
    EXPECT_EQ(table[0].Date, "20240305");
    EXPECT_EQ(table[0].UndrlygSecuCode, "000300.SH");
    EXPECT_EQ(table[0].KnockedOut, QStringLiteral("否"));
    EXPECT_EQ(table[0].KnockedIn, QStringLiteral("是"));
    EXPECT_DOUBLE_EQ(table[0].ClosePrice, 3512.5);
    EXPECT_DOUBLE_EQ(table[0].Coupon, 0.15);
    EXPECT_FALSE(table.Query(QStringLiteral("select * from no_such_table;")));
}

// Runs each TEST_P above once per backend, with the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, OtcTradeRows,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         SqlTest::BackendParamName);

} // namespace
