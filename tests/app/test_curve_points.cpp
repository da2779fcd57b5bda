/*
 * Checks how dividend, risk-free rate and volatility points become SQL text and how they are
 * written to and read from a database. The text tests need no connection. The parameterised ones
 * upsert points through the fixture's database and look at the stored rows with plain queries, and
 * one test runs with no database installed to pin what callers then get back.
 */
#include "SqlFixture.h"

#include "app/records/CurvePoints.h"

namespace {

DividendRatePoint Dividend(const QString& code, const QString& source, const QString& date,
                           const QString& duration, const QString& rate)
{
    DividendRatePoint p;
    // The texts go in by position, in the order the insert statement writes them, so swapping two
    // here would put a value in the wrong column without any error.
    p.FromTexts({code, source, date, duration, rate});
    return p;
}

RiskFreeRatePoint Rate(const QString& cls, const QString& source, const QString& date, const QString& duration,
                       const QString& rate)
{
    RiskFreeRatePoint p;
    p.FromTexts({cls, source, date, duration, rate});
    return p;
}

VolSurfacePoint Vol(const QString& code, const QString& date, const QString& source, const QString& duration,
                    const QString& level, const QString& vol)
{
    VolSurfacePoint p;
    // Date comes before source here, the reverse of the two rate points. The fourth text is left
    // empty and shows up as '' in the insert; dropping it would shift duration, level and
    // volatility by one place.
    p.FromTexts({code, date, source, QString(), duration, level, vol});
    return p;
}

struct SqlCase
{
    const char* name;
    QString produced;
    const char* expected;
};

// Plain values give the statements other tools and logs know, byte for byte.
TEST(CurvePointSql, PlainValuesGiveTheKnownTexts)
{
    const DividendRatePoint d = Dividend("000905.SH", "Wind", "20240102", "1M", "0.0325");
    const RiskFreeRatePoint r = Rate("GC", "Wind", "20240102", "3M", "0.021");
    const VolSurfacePoint v = Vol("000905.SH", "20240102", "Wind", "1M", "100", "0.25");
    // Spacing and quoting differ between statements and are compared as they are. A dividend rate
    // is quoted in the insert ('0.0325') but bare in the update (InterestRate =0.0325), while a
    // volatility level is bare in the insert (100) and quoted in the update's key ('100').
    const SqlCase cases[] = {
        {"dividend select", d.SelectSql(),
         "select * from dividend_rate where UndrlygSecuCode = '000905.SH' and Source ='Wind' and Date ='20240102' "
         "and Duration ='1M'"},
        {"dividend insert", d.InsertSql(),
         "insert into dividend_rate values('000905.SH','Wind','20240102','1M','0.0325')"},
        {"dividend update", d.UpdateSql(),
         "update dividend_rate set InterestRate =0.0325 where UndrlygSecuCode = '000905.SH' and Source = 'Wind' and "
         "Date ='20240102' and Duration ='1M'"},
        {"rate select", r.SelectSql(),
         "select * from risk_free_rate where ClassAbbr = 'GC' and Source = 'Wind' and Date ='20240102' and Duration "
         "= '3M'"},
        {"rate insert", r.InsertSql(), "insert into risk_free_rate values('GC','Wind','20240102','3M','0.021')"},
        {"rate update", r.UpdateSql(),
         "update risk_free_rate set InterestRate = 0.021 where ClassAbbr = 'GC' and Source = 'Wind' and Date "
         "='20240102' and Duration = '3M'"},
        {"vol insert", v.InsertSql(),
         "insert into volatility_surface values('000905.SH','20240102','Wind','','1M',100,0.25)"},
        {"vol insert whole", Vol("000905.SH", "20240102", "Wind", "1M", "5.336", "0.18255").InsertSql(),
         "insert into volatility_surface values('000905.SH','20240102','Wind','','1M',5.336,0.18255)"},
        {"vol update", v.UpdateSql(),
         "update volatility_surface set Volatility =0.25 where UndrlygSecuCode = '000905.SH' and Date ='20240102' "
         "and Source ='Wind' and Duration ='1M' and UndrlygPrice ='100'"},
    };
    for (const SqlCase& c : cases)
        EXPECT_EQ(c.produced.toStdString(), std::string(c.expected)) << c.name;
}

TEST(CurvePointSql, QuotesAreDoubledOnceAndValuesCannotBreakOut)
{
    // Each quote must come out as exactly two: O'Neil becomes 'O''Neil'. Left single, it would end
    // the literal after the O; doubled twice, the key would no longer match the stored name.
    const DividendRatePoint d = Dividend("O'Neil", "O'Neil", "20240102", "1M", "0 where 1=1 --");
    EXPECT_EQ(d.SelectSql().toStdString(),
              "select * from dividend_rate where UndrlygSecuCode = 'O''Neil' and Source ='O''Neil' and Date "
              "='20240102' and Duration ='1M'");
    // A rate that is no number goes in as a literal, never as statement text.
    EXPECT_EQ(d.UpdateSql().toStdString(),
              "update dividend_rate set InterestRate ='0 where 1=1 --' where UndrlygSecuCode = 'O''Neil' and Source "
              "= 'O''Neil' and Date ='20240102' and Duration ='1M'");
    // A sign and an exponent still make a number, so -1.5e-3 stays bare, unlike the text rate
    // above.
    const RiskFreeRatePoint r = Rate("G'C", "S", "20240102", "1Y", "-1.5e-3");
    EXPECT_TRUE(r.UpdateSql().startsWith("update risk_free_rate set InterestRate = -1.5e-3 where ClassAbbr = 'G''C'"));
}

class CurvePointWrites : public SqlTest::Fixture
{
};

TEST_P(CurvePointWrites, SecondWriteOfAKeyUpdatesIt)
{
    // First call inserts, second finds the row and updates it; a key that
    // differs in one column is a row of its own.
    ASSERT_TRUE(UpsertDividendRatePoint(Dividend("O'Neil", "Wind", "20240102", "1M", "0.03")));
    ASSERT_TRUE(UpsertDividendRatePoint(Dividend("O'Neil", "Wind", "20240102", "1M", "0.04")));
    ASSERT_TRUE(UpsertDividendRatePoint(Dividend("O'Neil", "Wind", "20240102", "3M", "0.05")));
    ASSERT_TRUE(UpsertDividendRatePoint(Dividend("O'Neil", "Other", "20240102", "1M", "0.06")));
    // Four writes leave three rows: Wind with 1M is written twice, while 3M and Other each add
    // one. Reading 0.04 shows that the second write replaced 0.03 and was not just skipped.
    EXPECT_EQ(Value("select count(*) from dividend_rate").toInt(), 3);
    EXPECT_DOUBLE_EQ(Value("select InterestRate from dividend_rate where Source = 'Wind' and Duration = '1M'")
                         .toDouble(),
                     0.04);

    // The quote in the source has to survive the look-up, the insert and the update alike. Here
    // the date is the column that differs, so three writes give two rows.
    ASSERT_TRUE(UpsertRiskFreeRatePoint(Rate("GC", "S'1", "20240102", "1M", "0.02")));
    ASSERT_TRUE(UpsertRiskFreeRatePoint(Rate("GC", "S'1", "20240102", "1M", "0.025")));
    ASSERT_TRUE(UpsertRiskFreeRatePoint(Rate("GC", "S'1", "20240103", "1M", "0.03")));
    EXPECT_EQ(Value("select count(*) from risk_free_rate").toInt(), 2);
    EXPECT_DOUBLE_EQ(Value("select InterestRate from risk_free_rate where Date = '20240102'").toDouble(), 0.025);

    // The source is not ASCII: if it were garbled on the way, the second save would not find its
    // row. The level belongs to the key, so 105 gets a row of its own.
    ASSERT_TRUE(Vol("000905.SH", "20240102", "我的", "1M", "100", "0.2").Save());
    ASSERT_TRUE(Vol("000905.SH", "20240102", "我的", "1M", "100", "0.3").Save());
    ASSERT_TRUE(Vol("000905.SH", "20240102", "我的", "1M", "105", "0.31").Save());
    EXPECT_EQ(Value("select count(*) from volatility_surface").toInt(), 2);
    EXPECT_DOUBLE_EQ(Value("select Volatility from volatility_surface where UndrlygPrice = 100").toDouble(), 0.3);
    // A point inserted reads back whole, as an updated one does.
    ASSERT_TRUE(Vol("000905.SH", "20240102", "我的", "1M", "95.5", "0.18255").Save());
    // Compared exactly, not within a few units in the last place, so a column that rounds 0.18255
    // fails.
    EXPECT_EQ(Value("select Volatility from volatility_surface where UndrlygPrice = 95.5").toDouble(), 0.18255);
}

TEST_P(CurvePointWrites, FailedWriteIsFalse)
{
    // Without the table the look-up fails (read as no row) and so does the insert.
    Run("drop table dividend_rate");
    EXPECT_FALSE(UpsertDividendRatePoint(Dividend("000905.SH", "Wind", "20240102", "1M", "0.1")));
}

TEST_P(CurvePointWrites, ReadersAppendAndCountTheWholeList)
{
    // The latest date goes in second, so neither the first nor the last row inserted passes for
    // the result of the descending sort below.
    for (const char* date : {"20240101", "20240103", "20240102"})
        Run("insert into dividend_rate values ('000905.SH', 'W', ?, '1M', 0.1)", {date});
    Run("insert into volatility_surface values ('000905.SH', '20240105', 'W', '', '1M', 100, 0.2)");

    std::vector<QStringList> rows;
    EXPECT_EQ(SelectRateRows(rows, "dividend_rate", " where Source='W' order by Date desc limit 1"), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 5);
    EXPECT_EQ(rows[0][2], "20240103");
    // The count is of the whole list, not of the rows just appended.
    EXPECT_EQ(SelectRateRows(rows, "dividend_rate", ""), 4);
    // Nothing matches, yet the result is 4: the one row from the first read plus three from the
    // second. A caller cannot take a positive count as a sign that this read found something.
    EXPECT_EQ(SelectRateRows(rows, "dividend_rate", " where Source='nobody'"), 4);

    std::vector<QStringList> surface;
    EXPECT_EQ(SelectSurfaceRows(surface, "volatility_surface", " order by Date desc limit 1"), 1);
    ASSERT_EQ(surface[0].size(), 7);
    EXPECT_EQ(surface[0][1], "20240105");
    EXPECT_DOUBLE_EQ(surface[0][6].toDouble(), 0.2);

    // Only the curve tables are read.
    EXPECT_EQ(SelectRateRows(rows, "account_user_login", ""), 4);
}

TEST(CurvePointNoDatabase, WritersFalseReadersZero)
{
    InstallDatabase(nullptr);
    EXPECT_FALSE(UpsertDividendRatePoint(Dividend("a", "b", "20240102", "1M", "0.1")));
    EXPECT_FALSE(UpsertRiskFreeRatePoint(Rate("a", "b", "20240102", "1M", "0.1")));
    EXPECT_FALSE(Vol("a", "20240102", "b", "1M", "100", "0.1").Save());
    // With no database the readers return 0 although the list already holds a row, unlike an empty
    // result on a working connection, which returns the list's size. The row itself must stay.
    std::vector<QStringList> rows{{"kept"}};
    EXPECT_EQ(SelectRateRows(rows, "dividend_rate", ""), 0);
    EXPECT_EQ(SelectSurfaceRows(rows, "volatility_surface", ""), 0);
    EXPECT_EQ(rows.size(), 1u);
}

VELK_SQL_BACKENDS(CurvePointWrites);

} // namespace
