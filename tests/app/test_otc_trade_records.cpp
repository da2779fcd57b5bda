/*
 * Checks how the records of an OTC trade are turned into SQL text and read back. The
 * OtcTradeStatements tests need no database: they fill a row and compare the whole statement,
 * since the inserts name no columns and depend on the order of their values. The OtcTradeRecords
 * tests run such statements on each backend, read the rows by position and look at the message
 * boxes shown on success or on a repeated key. A NaN figure stands for no value throughout, and is
 * written as SQL null.
 */
#include "SqlFixture.h"

#include "app/records/OtcTradeRecords.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Marks a figure as absent. NaN is unequal even to itself, so a value read back is tested with
// std::isnan and never with EXPECT_EQ.
const double kNaN = std::nan("");

// The statement texts the other tables' readers and the stored logs rely on,
// for plain values; a quote is doubled once and "%1" in a value stays.
TEST(OtcTradeStatements, TransactionInfoInsertIsPositional)
{
    TransactionInfoRow row;
    row.TradeID = QStringLiteral("T2024%1");
    row.BookID = QStringLiteral("8");
    row.CounterpartyID = QStringLiteral("O'Neil");
    row.ClientAccount = -1;
    row.Direction = QStringLiteral("买");
    row.OperationType = QStringLiteral("-");
    row.LegNO = QStringLiteral("0");
    row.ConfirmationDate = row.StartDate = QStringLiteral("20240102");
    row.ExpirationDate = row.SettlementDate = QStringLiteral("20250102");
    row.InstrumentType = QStringLiteral("OPTION");
    row.UndrlygAssetNum = 1;
    row.UndrlygAssetContract = QStringLiteral("600000.SH");
    // The quantity is a variant, so it can be empty as well as a number. 1000.0 is written as
    // '1000' without decimals, unlike the notional below, which gets two.
    row.UndrlygAssetQty = QVariant(1000.0);
    row.NotinalPrincipleAmt = 1000000;
    row.SettlementDays = 0;
    // With no column list the 27 values must stand in the table's order; one left out or moved
    // would put the later ones into wrong columns. The trade id keeps its %1, O'Neil gets a
    // doubled quote, and the asset count is the one value written without quotes.
    EXPECT_EQ(row.InsertSql().toStdString(),
              "insert into transaction_info values('T2024%1','8','O''Neil','-1','','买','-','0','20240102',"
              "'20240102','20250102','20250102','OPTION',1,'600000.SH','','','','','','1000','1000000.00',"
              "'0','0','','0','')");
    // A default row: the empty variant is an empty quoted text.
    EXPECT_EQ(TransactionInfoRow().InsertSql().toStdString(),
              "insert into transaction_info values('','','','0','','','','','','','','','',0,'','','','','','',"
              "'','0.00','0','0','','0','')");
}

TEST(OtcTradeStatements, OptionStructureInsertAndUpdate)
{
    OptionStructureRow row;
    row.TradeID = QStringLiteral("P1");
    row.UndrlygAssetInitialPrice = 3;
    row.OptionStructureType = QStringLiteral("雪球");
    row.InitialValue = 1234.567;
    // Every figure exact, the premium too: one form on every path that
    // writes it (the pricing panel's save writes it exact).
    row.OptionValuePerShare = 0.0666;
    row.Volatility = 0.23075;
    // Twelve values in table order. Figures are written with the digits they need: 3 as '3',
    // 1234.567 and 0.0666 unrounded.
    EXPECT_EQ(row.InsertSql().toStdString(),
              "insert into option_structure values('P1','3','','','','雪球','','0','0','1234.567',"
              "'0.0666','0.23075')");
    // The update sets the eleven other columns and uses TradeID only to find the row, so a field
    // left at its default overwrites what was stored.
    EXPECT_EQ(row.UpdateSql().toStdString(),
              "update option_structure set UndrlygAssetInitialPrice='3',ExerciseDate='',ExerciseApproach='',"
              "OptionDirection='',OptionStructureType='雪球',Annualized='',ExercisePrice='0',"
              "NonAnnualOptionFee='0',InitialValue='1234.567',OptionValuePerShare='0.0666',"
              "Volatility='0.23075' where TradeID='P1';");

    // No premium and no volatility: null, not a quoted text.
    row.InitialValue = row.OptionValuePerShare = row.Volatility = kNaN;
    // null must stand without quotes, as 'null' would be a text. The '0' in front belongs to the
    // option fee, which is no NaN and so stays a figure.
    EXPECT_TRUE(row.InsertSql().endsWith(QStringLiteral("'0',null,null,null)"))) << row.InsertSql().toStdString();
    EXPECT_TRUE(row.UpdateSql().contains(QStringLiteral("InitialValue=null,OptionValuePerShare=null,Volatility=null")))
        << row.UpdateSql().toStdString();
}

TEST(OtcTradeStatements, AssoTupleKeepsMarkersInValues)
{
    TransactionAssoInfoRow row;
    row.TradeID = QStringLiteral("T1");
    // If the values were put in by chained arg() calls, a marker inside one value would be
    // replaced by a later value. The text has two markers in reverse order to catch that.
    row.ConfirmationID = QStringLiteral("%2 of %1");
    row.Currency = row.SettlementCurrency = QStringLiteral("Y");
    row.Channel = QStringLiteral("1");
    row.ExchangeRate = 1;
    EXPECT_EQ(row.InsertSql().toStdString(),
              "insert into transaction_asso_info values ('T1','','0.0000','','0','%2 of %1','0','','','Y','Y',"
              "'1','','','1','','')");
}

TEST(OtcTradeStatements, TerminationNullsAreWholeValues)
{
    TerminationInfoRow row;
    row.TradeID = QStringLiteral("T1");
    row.SettlementID = QStringLiteral("TS1");
    row.TerminationType = QStringLiteral("平仓");
    row.TerminationDate = row.SettleDate = QStringLiteral("20240301");
    // This field is text, so its null is spelled as a word, while the numeric fields use NaN. Only
    // a value that is exactly this word loses its quotes.
    row.TerminationPrice = QStringLiteral("null");       // the whole value: SQL null
    row.TerminationPL = kNaN;
    row.TerminationQty = QStringLiteral("100");
    row.TerminationNotionalAmt = 500;
    row.CurrentNotionalAmt = 999500;
    row.TerminationVolatility = 0.3;
    row.TerminationRatio = 1;
    row.Remark = QStringLiteral("it's 'null'");          // text inside a value stays
    // Price and profit come out as two bare nulls. The amounts get two decimals (500 becomes
    // '500.00'), the volatility keeps its own digits, and each quote in the remark is doubled.
    EXPECT_EQ(row.InsertSql().toStdString(),
              "insert into termination_info values ('T1','TS1','平仓','20240301',null,null,'100','500.00',"
              "'999500.00','0.3','0','20240301','1','','','','it''s ''null''')");
}

TEST(OtcTradeStatements, RevisionLeavesTheIdToTheDatabase)
{
    OtcRevisionRow row = OtcRevisionRow::ForTermination(QStringLiteral("TS202403010001"));
    // Fixes the time and the date of the row so that the whole statement can be compared. The
    // index is the column position: texts[0] is the id, which the insert writes as null whatever
    // it holds.
    row.texts[11] = QStringLiteral("2024-03-01 10:00:00");
    row.texts[12] = QStringLiteral("20240301");
    EXPECT_EQ(row.InsertSql().toStdString(),
              "insert into log_otc_revision values (null, 'A1007','termination_info','SettlementID',"
              "'TS202403010001','','','','BizID','','','2024-03-01 10:00:00','20240301')");
}

class OtcTradeRecords : public SqlTest::Fixture
{
};

TEST_P(OtcTradeRecords, RowsGoInAndComeBackByPosition)
{
    OptionStructureRow option;
    option.TradeID = QStringLiteral("T'1 %1");
    option.UndrlygAssetInitialPrice = 3.5;
    option.OptionStructureType = QStringLiteral("雪球");
    option.InitialValue = kNaN;
    option.OptionValuePerShare = kNaN;
    option.Volatility = 0.2;
    ASSERT_TRUE(InsertOptionStructureRow(option, nullptr));

    TransactionAssoInfoRow asso;
    asso.TradeID = option.TradeID;
    // MariaDB by default takes a backslash in a literal as an escape, SQLite does not. The text
    // has to come back the same from both.
    asso.ConfirmationID = QStringLiteral("back\\slash");
    asso.BookID = 8;
    asso.ExchangeRate = 6.5;
    asso.Sales = QStringLiteral("销售1");
    ASSERT_TRUE(InsertTransactionAssoInfoRow(asso, nullptr));

    OptionStructureTable options;
    ASSERT_TRUE(options.Query(QStringLiteral("select * from option_structure;")));
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].TradeID, option.TradeID);
    EXPECT_DOUBLE_EQ(options[0].UndrlygAssetInitialPrice, 3.5);
    EXPECT_EQ(options[0].OptionStructureType, QStringLiteral("雪球"));
    // The null written for NaN reads back as NaN and not as 0, so a missing premium stays distinct
    // from a free option.
    EXPECT_TRUE(std::isnan(options[0].InitialValue));
    EXPECT_DOUBLE_EQ(options[0].Volatility, 0.2);

    TransactionAssoInfoTable assos;
    ASSERT_TRUE(assos.Query(QStringLiteral("select * from transaction_asso_info;")));
    ASSERT_EQ(assos.size(), 1u);
    EXPECT_EQ(assos[0].ConfirmationID, QStringLiteral("back\\slash"));
    EXPECT_EQ(assos[0].ConfirmStatus, "0");
    EXPECT_EQ(assos[0].BookID, 8);
    EXPECT_DOUBLE_EQ(assos[0].ExchangeRate, 6.5);
    EXPECT_EQ(assos[0].Sales, QStringLiteral("销售1"));

    // The update overwrites every value column of the stored row.
    option.ExercisePrice = 4;
    option.Volatility = kNaN;
    // The table holds a single row, so the plain selects below need no condition. The volatility
    // goes from 0.2 to null, which shows that an update can also clear a figure.
    ASSERT_TRUE(manager.Exec(option.UpdateSql()));
    EXPECT_DOUBLE_EQ(Value("select ExercisePrice from option_structure").toDouble(), 4.0);
    EXPECT_TRUE(Value("select Volatility from option_structure").isNull());
}

TEST_P(OtcTradeRecords, QuietInsertOfARepeatedTradeNamesIt)
{
    OptionStructureRow option;
    option.TradeID = QStringLiteral("T9");
    ASSERT_TRUE(InsertOptionStructureRow(option, nullptr));
    ScriptedDialogs dialogs;
    // The answer must be scripted before the call that opens the box. The first insert ran without
    // a script, as a successful insert is expected to show nothing.
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(InsertOptionStructureRow(option, nullptr));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("插入失败，已存在重复的记录：T9"));
}

TEST_P(OtcTradeRecords, TerminationInsertTellsTheOutcome)
{
    TerminationInfoRow row;
    row.TradeID = QStringLiteral("T1");
    row.SettlementID = QStringLiteral("TS1");
    row.TerminationQty = QStringLiteral("100");
    row.TerminationNotionalAmt = kNaN;
    row.TerminationVolatility = 0.3;
    row.TerminationFee = 1234567.89;
    {
        // Each call gets its own script, so Seen() counts the boxes of that call alone. Here
        // success is announced too, unlike in the quiet insert.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        InsertTerminationInfoWithNotice(row, nullptr);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.Seen()[0].title, QString());
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("添加成功"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        // The same row again meets the key already stored; the box now carries an error title, and
        // the text starts by naming the duplicate.
        InsertTerminationInfoWithNotice(row, nullptr);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("插入数据库错误："));
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(QStringLiteral("已存在重复的记录：")));
    }
    EXPECT_TRUE(Value("select TerminationNotionalAmt from termination_info").isNull());
    // The fee to the cent: six significant digits once made it 1,234,570.
    EXPECT_EQ(Value("select TerminationFee from termination_info").toDouble(), 1234567.89);

    TerminationInfoList list;
    // Load returns the size of the list, not a success flag. The failing select further down
    // therefore returns 1 again, the row already held.
    EXPECT_EQ(list.Load(QStringLiteral("termination_info"), QStringLiteral("where TradeID='T1'")), 1);
    EXPECT_EQ(list[0]->TerminationQty, "100");
    EXPECT_DOUBLE_EQ(list[0]->TerminationVolatility, 0.3);
    // A failing select adds nothing.
    EXPECT_EQ(list.Load(QStringLiteral("termination_info"), QStringLiteral("where nosuch=1")), 1);

    TerminationInfoTable table;
    // The table's Load returns a bool instead, and an empty condition reads all rows.
    ASSERT_TRUE(table.Load(QStringLiteral("termination_info"), QString()));
    EXPECT_EQ(table.size(), 1u);
}

TEST_P(OtcTradeRecords, RevisionLinesGetTheirOwnIds)
{
    ASSERT_TRUE(manager.Exec(OtcRevisionRow::ForTermination(QStringLiteral("TS1")).InsertSql()));
    ASSERT_TRUE(manager.Exec(OtcRevisionRow::ForTermination(QStringLiteral("TS2")).InsertSql()));
    OtcRevisionTable table;
    // Sorted by the id the database gave, so that the line for TS2, inserted second, is at index
    // 1.
    ASSERT_TRUE(table.Query(QStringLiteral("select * from log_otc_revision order by Id;")));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_NE(table[0].texts[0], table[1].texts[0]);
    EXPECT_EQ(table[1].texts[4], "TS2");
    EXPECT_EQ(table[1].texts[1], "A1007");
    // The test never sets the date, so its eight characters show that the row fills it in by
    // itself.
    EXPECT_EQ(table[1].texts[12].size(), 8);
}

VELK_SQL_BACKENDS(OtcTradeRecords);

} // namespace
