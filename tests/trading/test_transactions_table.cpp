/*
 * Runs the transactions table functions against an installed database, on SQLite and on MariaDB,
 * with the dialogs they raise answered from a script. SampleRow builds a row with known fields,
 * the tests send it through save, query and delete, and Values flattens what comes back so that
 * whole rows compare at once. The insert text test needs no database and compares the SQL string
 * alone.
 */
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "trading/TransactionsTable.h"

#include <gtest/gtest.h>

using TestDb::Backend;

namespace {

// Rows made here differ in TransNo alone, so the table accepting both T1'x and T2 shows that a
// different TransNo is enough to make a record distinct.
TransactionsRow SampleRow(const QString& transNo)
{
    TransactionsRow row;
    row.TradeDate = "20260105";
    row.FundAccountCode = "10001";
    row.SecuCode = "600000.SH";
    row.Action = "买";
    row.Property = "-";
    row.Hedge = "-";
    row.DealVolume = 1500;
    row.DealPrice = "10.25";
    row.OrderNo = "20000001";
    row.TransNo = transNo;
    row.TransTime = "09:31:02.125";
    row.Reserved1 = "-";
    row.GroupNo = "-1";
    row.StrategyNo = "0";
    row.Reserved2 = "-";
    row.Reserved3 = "-";
    return row;
}

// Keeps the order in which the insert statement writes its values; DealVolume becomes text so that
// it fits the list.
QStringList Values(const TransactionsRow& r)
{
    return {r.TradeDate, r.FundAccountCode, r.SecuCode, r.Action, r.Property, r.Hedge,
            QString::number(r.DealVolume), r.DealPrice, r.OrderNo, r.TransNo, r.TransTime, r.Reserved1,
            r.GroupNo, r.StrategyNo, r.Reserved2, r.Reserved3};
}

class Transactions : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QString(VELK_TEST_DATA_DIR), QStringList());
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }
    std::unique_ptr<TestDb::InstalledDb> db;
};

TEST_P(Transactions, InsertQueryDuplicateDelete)
{
    ScriptedDialogs dialogs;
    // One Ok for each of the three saves below: two that succeed and the repeat that is refused.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);

    // A quote inside a value goes in as data, not as SQL.
    const TransactionsRow first = SampleRow("T1'x");
    ASSERT_TRUE(SaveTransactionsRow(first, nullptr));
    EXPECT_EQ(dialogs.Seen().back().text, "添加成功");
    ASSERT_TRUE(SaveTransactionsRow(SampleRow("T2"), nullptr));

    EXPECT_FALSE(SaveTransactionsRow(first, nullptr));
    const Dialogs::Request& duplicate = dialogs.Seen().back();
    EXPECT_EQ(duplicate.title, "插入数据库错误：");
    EXPECT_TRUE(duplicate.text.startsWith("已存在重复的记录：")) << duplicate.text.toStdString();
    EXPECT_TRUE(duplicate.text.endsWith(TransactionsInsertSql(first)));

    std::vector<TransactionsRow> rows;
    // This condition is raw SQL, so the quote is doubled by hand; DeleteTransactions below takes
    // the plain value T1'x.
    ASSERT_TRUE(QueryTransactions(TransactionsSelectSql(" where TransNo='T1''x'"), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Values(rows[0]), Values(first));
    EXPECT_EQ(rows[0].DealVolume, 1500);

    // Four empty conditions are refused instead of matching every row, and T2 is still there at
    // the end.
    EXPECT_FALSE(DeleteTransactions(QString(), QString(), QString(), QString()));
    ASSERT_TRUE(DeleteTransactions("20260105", "10001", "买", "T1'x"));
    rows.clear();
    ASSERT_TRUE(QueryTransactions(TransactionsSelectSql(QString()), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].TransNo, "T2");
}

TEST_P(Transactions, FailedSelectReportsTheError)
{
    std::vector<TransactionsRow> rows;
    QString code, text;
    EXPECT_FALSE(QueryTransactions("select * from transactions where nosuchcolumn = 1;", rows, &code, &text));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(rows.empty());
}

TEST(TransactionsSql, InsertTextKeepsColumnOrderAndWholeVolume)
{
    TransactionsRow row = SampleRow("T9");
    // The statement names no columns, so the values must stand in the table's own order.
    EXPECT_EQ(TransactionsInsertSql(row),
              "insert into transactions values('20260105','10001','600000.SH','买','-','-','1500','10.25',"
              "'20000001','T9','09:31:02.125','-','-1','0','-','-');");
}

INSTANTIATE_TEST_SUITE_P(Backends, Transactions, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

} // namespace
