/*
 * Checks the functions that copy curve points to another source or another date, on three tables
 * with different column layouts. A list of descriptors holds each table's layout and copy
 * functions, so that one test body can loop over all three; rows are inserted raw, copied, and
 * read back. The rule under test is that a copy adds missing points and leaves stored ones alone.
 * It answers 0 when the selection held points, even if nothing was written, and -1 when the
 * selection is empty, fails, or has no database. Further tests cover the surface key, NULL values,
 * refused inserts and the insert of a single point.
 */
#include "SqlFixture.h"

#include "app/CurveCopies.h"
#include "app/records/CurvePoints.h"
#include "foundation/SqlText.h"

#include <functional>

namespace {

// One curve table as the copies see it: the column holding the source, the
// one holding the date, and how to make a row of it.
struct CurveTable
{
    // Put into the statements as text, since a table name cannot be bound to a placeholder.
    const char* name;
    // Must equal the real column count: it sets the number of placeholders in Insert, columns - 1
    // is the index of the value, and 7 tells the surface from the two rate tables.
    int columns;
    int sourceColumn;
    // Zero-based position in a "select *" row, so it depends on the column order of the table, as
    // does durationColumn.
    int dateColumn;
    int durationColumn;
    // Takes a whole where clause and the target source.
    std::function<int(const QString&, const QString&)> toSource;
    // Takes the date to copy from and the date to copy to, as numbers such as 20210615, although
    // the tables are queried with the date as text.
    std::function<int(int32_t, int32_t)> toDate;
    // code, source, date, duration, value (rate or volatility)
    std::function<QVariantList(const QString&, const QString&, const QString&, const QString&, double)> row;
};

const std::vector<CurveTable>& Tables()
{
    // Built on the first call and shared by all tests. The lambdas leave out the optional failure
    // counter that the copy functions can take; a default argument is not part of a function's
    // type, so the bare functions would not fit the two-argument members.
    static const std::vector<CurveTable> tables = {
        {"dividend_rate", 5, 1, 2, 3, [](const QString& w, const QString& t) { return CopyDividendRatesToSource(w, t); }, [](int32_t f, int32_t t) { return CopyDividendRatesToDate(f, t); },
         [](const QString& code, const QString& source, const QString& date, const QString& duration, double v) {
             return QVariantList{code, source, date, duration, v};
         }},
        {"risk_free_rate", 5, 1, 2, 3, [](const QString& w, const QString& t) { return CopyRiskFreeRatesToSource(w, t); }, [](int32_t f, int32_t t) { return CopyRiskFreeRatesToDate(f, t); },
         [](const QString& code, const QString& source, const QString& date, const QString& duration, double v) {
             return QVariantList{code, source, date, duration, v};
         }},
        {"volatility_surface", 7, 2, 1, 4, [](const QString& w, const QString& t) { return CopyVolSurfaceToSource(w, t); }, [](int32_t f, int32_t t) { return CopyVolSurfaceToDate(f, t); },
         [](const QString& code, const QString& source, const QString& date, const QString& duration, double v) {
             // Here the date comes before the source, and two more columns are filled with fixed
             // values. Points made this way therefore differ only in code, source, date, duration
             // and value, as in the rate tables.
             return QVariantList{code, date, source, "base", duration, 100.0, v};
         }},
    };
    return tables;
}

class CurveCopies : public SqlTest::Fixture
{
protected:
    // The row needs one value per column, in table order. For five columns the statement ends in
    // "values (?,?,?,?,?)".
    void Insert(const CurveTable& table, const QVariantList& row)
    {
        QStringList marks;
        for (int i = 0; i < table.columns; ++i)
            marks << "?";
        Run(QString("insert into %1 values (%2)").arg(table.name, marks.join(',')), row);
    }

    // Every row as texts, sorted, so that backends compare alike.
    QStringList Contents(const CurveTable& table)
    {
        QStringList out;
        for (const QVariantList& row : Rows(QString("select * from %1").arg(table.name))) {
            QStringList texts;
            // NULL gets a word of its own; toString() would make it look the same as an empty
            // text.
            for (const QVariant& v : row)
                texts << (v.isNull() ? QString("NULL") : v.toString());
            out << texts.join('|');
        }
        // The select has no order by, so two reads of the same rows may differ in order.
        out.sort();
        return out;
    }

    // Returns the clause including the word where, so a caller can append further conditions or
    // pass it on as it is.
    QString Where(const CurveTable&, const QString& source)
    {
        return "where Source = " + SqlLiteral(source);
    }

    // Statements the prepared-statement protocol does not take (triggers).
    void Exec(const QString& sql)
    {
        QSqlQuery query(manager.Connection());
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }
};

TEST_P(CurveCopies, ToAnotherSourceCopiesEveryPointOnce)
{
    // A code and a target source that break statements built without quoting.
    const QString code = "O'Neil %1";
    for (const CurveTable& table : Tables()) {
        SCOPED_TRACE(table.name);
        for (const QString& target : SqlTest::TrickyTexts()) {
            SCOPED_TRACE(target.toStdString());
            // The targets share one database within a test, so the rows of the previous target
            // must go before the total of five can hold.
            Run(QString("delete from %1").arg(table.name));
            Insert(table, table.row(code, "Wind", "20210615", "1M", 0.02));
            Insert(table, table.row(code, "Wind", "20210615", "1Y", 0.03));
            // Lies outside the selection and must not be copied: three rows inserted plus two
            // copies make the five expected below.
            Insert(table, table.row(code, "Other", "20210615", "1Y", 0.09));

            EXPECT_EQ(table.toSource(Where(table, "Wind"), target), 0);
            const QStringList after = Contents(table);
            ASSERT_EQ(after.size(), 5);
            QStringList copied;
            for (const QVariantList& row : Rows(QString("select * from %1 where Source = ?").arg(table.name),
                                                {target})) {
                EXPECT_EQ(row.at(0).toString(), code);
                EXPECT_EQ(row.at(table.dateColumn).toString(), "20210615");
                // The value goes through a double and back to text, so the comparison does not
                // depend on how a backend writes 0.02.
                copied << row.at(table.durationColumn).toString() + "=" +
                              QString::number(row.at(table.columns - 1).toDouble());
            }
            copied.sort();
            EXPECT_EQ(copied, (QStringList{"1M=0.02", "1Y=0.03"}));
        }
    }
}

TEST_P(CurveCopies, NeverOverwritesAndCountsTheSelection)
{
    for (const CurveTable& table : Tables()) {
        SCOPED_TRACE(table.name);
        Insert(table, table.row("000300", "Wind", "20210615", "1M", 0.02));
        Insert(table, table.row("000300", "Wind", "20210615", "1Y", 0.03));
        Insert(table, table.row("000300", "Mine", "20210615", "1M", 0.05));
        Insert(table, table.row("000300", "Wind", "20210616", "1Y", 0.07));
        // The state that the following calls must leave untouched, whether they answer 0 or -1.
        const QStringList before = Contents(table);

        // To itself: every key exists.
        EXPECT_EQ(table.toSource(Where(table, "Wind"), "Wind"), 0);
        EXPECT_EQ(Contents(table), before);

        // A selection without points: -1 and nothing written.
        EXPECT_EQ(table.toSource(Where(table, "Nobody"), "Mine"), -1);
        EXPECT_EQ(table.toDate(20200101, 20210617), -1);
        EXPECT_EQ(Contents(table), before);

        // A failing selection reads as an empty one.
        EXPECT_EQ(table.toSource("where no_such_column = 1", "Mine"), -1);

        // 20210615 -> 20210616, every source: Wind 1Y exists there and keeps
        // 0.07; Wind 1M and Mine 1M arrive.
        EXPECT_EQ(table.toDate(20210615, 20210616), 0);
        const QList<QVariantList> moved =
            Rows(QString("select * from %1 where Date = '20210616'").arg(table.name));
        EXPECT_EQ(moved.size(), 3);
        // The value column is called Volatility in the seven-column table and InterestRate in the
        // other two.
        const QVariant kept =
            Value(QString("select %1 from %2 where Date = '20210616' and Source = 'Wind' and Duration = '1Y'")
                      .arg(table.columns == 7 ? "Volatility" : "InterestRate", table.name));
        EXPECT_DOUBLE_EQ(kept.toDouble(), 0.07);

        // Mine already has 1M at 0.05: only 1Y arrives, 1M keeps its value.
        EXPECT_EQ(table.toSource(Where(table, "Wind") + " and Date = '20210615'", "Mine"), 0);
        EXPECT_EQ(Rows(QString("select * from %1 where Source = 'Mine' and Date = '20210615'").arg(table.name))
                      .size(),
                  2);
        const QVariant mine =
            Value(QString("select %1 from %2 where Source = 'Mine' and Date = '20210615' and Duration = '1M'")
                      .arg(table.columns == 7 ? "Volatility" : "InterestRate", table.name));
        EXPECT_DOUBLE_EQ(mine.toDouble(), 0.05);
    }
}

TEST_P(CurveCopies, TwoRowsOfOneTargetKeepTheFirst)
{
    for (const CurveTable& table : Tables()) {
        SCOPED_TRACE(table.name);
        Insert(table, table.row("000905", "A", "20210615", "3M", 0.01));
        Insert(table, table.row("000905", "B", "20210615", "3M", 0.02));
        // Both rows become the same point once their source is C. The order by makes A come first,
        // so 0.01 is written and B's 0.02 then finds the point taken; without it the database
        // would decide which value wins.
        EXPECT_EQ(table.toSource("where Source in ('A', 'B') order by Source", "C"), 0);
        const QList<QVariantList> rows =
            Rows(QString("select * from %1 where Source = 'C'").arg(table.name));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_DOUBLE_EQ(rows.first().at(table.columns - 1).toDouble(), 0.01);
    }
}

TEST_P(CurveCopies, SurfacePointKeyLeavesOutScenarioAndVolatility)
{
    // The two points differ in UndrlygPrice, which belongs to the key, so they count as separate
    // points at the target too.
    Run("insert into volatility_surface values ('000300', '20210615', 'Wind', 'base', '1M', 95, 0.2)");
    Run("insert into volatility_surface values ('000300', '20210615', 'Wind', 'base', '1M', 105, 0.22)");
    // At the target: the 95 point differs only in the fourth column and the
    // volatility, so it counts as existing.
    Run("insert into volatility_surface values ('000300', '20210615', 'Mine', 'stress', '1M', 95, 0.4)");
    // Of the two selected points only the one at 105 arrives, with its own scenario. The one at 95
    // is skipped, and the stored row keeps both "stress" and 0.4.
    EXPECT_EQ(CopyVolSurfaceToSource("where Source = 'Wind'", "Mine"), 0);
    const QList<QVariantList> rows =
        Rows("select Scenario, UndrlygPrice, Volatility from volatility_surface where Source = 'Mine' "
             "order by UndrlygPrice");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].at(0).toString(), "stress");
    EXPECT_DOUBLE_EQ(rows[0].at(2).toDouble(), 0.4);
    EXPECT_EQ(rows[1].at(0).toString(), "base");
    EXPECT_DOUBLE_EQ(rows[1].at(1).toDouble(), 105);
    EXPECT_DOUBLE_EQ(rows[1].at(2).toDouble(), 0.22);
}

TEST_P(CurveCopies, MissingValuesStayMissing)
{
    // A point without a rate or a volatility is copied as such, not refused
    // by a strict server and not turned into 0.
    Run("insert into dividend_rate (UndrlygSecuCode, Source, Date, Duration) values ('000300', 'A', '20210615', "
        "'1M')");
    // Scenario is left out here as well as Volatility, so the copy has to cope with two missing
    // columns.
    Run("insert into volatility_surface (UndrlygSecuCode, Date, Source, Duration, UndrlygPrice) values "
        "('000300', '20210615', 'A', '1M', 100)");
    EXPECT_EQ(CopyDividendRatesToSource("where Source = 'A'", "B"), 0);
    EXPECT_EQ(CopyVolSurfaceToSource("where Source = 'A'", "B"), 0);
    const QList<QVariantList> rates = Rows("select InterestRate from dividend_rate where Source = 'B'");
    ASSERT_EQ(rates.size(), 1);
    EXPECT_TRUE(rates.first().first().isNull());
    const QList<QVariantList> vols = Rows("select Volatility from volatility_surface where Source = 'B'");
    ASSERT_EQ(vols.size(), 1);
    EXPECT_TRUE(vols.first().first().isNull());
}

TEST_P(CurveCopies, FailedInsertIsLoggedAndSkipped)
{
    // Has to exist before the copy runs in order to catch the message checked at the end.
    DbTest::LogCapture log;
    // The target refuses one point of three: the other two arrive and the
    // copy still answers 0.
    Exec(GetParam() == TestDb::Backend::SQLite
             ? "CREATE TRIGGER refuse_2y BEFORE INSERT ON dividend_rate WHEN NEW.Source = 'T' AND "
               "NEW.Duration = '2Y' BEGIN SELECT RAISE(ABORT, 'refused'); END"
             : "CREATE TRIGGER refuse_2y BEFORE INSERT ON dividend_rate FOR EACH ROW BEGIN IF NEW.Source = 'T' "
               "AND NEW.Duration = '2Y' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    // The 2Y point can be stored under S because the trigger looks only at rows whose source is T.
    for (const char* duration : {"1M", "2Y", "3Y"})
        Run("insert into dividend_rate values ('000300', 'S', '20210615', ?, 0.02)", {duration});
    // Starts at a value no count can have, so the 1 below must have been written by the copy.
    int failed = -1;
    EXPECT_EQ(CopyDividendRatesToSource("where Source = 'S'", "T", &failed), 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(Value("select count(*) from dividend_rate where Source = 'T'").toInt(), 2);
    // Again: the two copied points exist and are no failure; the refused one still is.
    EXPECT_EQ(CopyDividendRatesToSource("where Source = 'S'", "T", &failed), 0);
    // Still 1 and not 2: the counter is set anew by each call and does not add up across calls.
    EXPECT_EQ(failed, 1);
    // The logged statement has the values filled in, so the refused point can be identified from
    // the log alone.
    EXPECT_TRUE(log.Contains("sql error :insert into dividend_rate values('000300','T','20210615','2Y','0.02')"));
}

TEST_P(CurveCopies, InsertIfAbsentKeepsTheStoredPoint)
{
    DividendRatePoint point;
    point.UndrlygSecuCode = "000300";
    point.Source = "A";
    point.Date = "20210615";
    point.Duration = "1M";
    // The record holds the rate as text, while the stored value is read back as a number.
    point.InterestRate = "0.02";
    EXPECT_TRUE(point.InsertIfAbsent());
    EXPECT_FALSE(point.InsertIfAbsent());
    // A new rate does not make a new point: the key is unchanged, so the call answers false and
    // the stored 0.02 stays.
    point.InterestRate = "0.5";
    EXPECT_FALSE(point.InsertIfAbsent());
    EXPECT_DOUBLE_EQ(Value("select InterestRate from dividend_rate").toDouble(), 0.02);
}

TEST(CurveCopiesNoDatabase, ReturnMinusOne)
{
    // The copy functions take no connection as an argument; they use the installed database, so
    // installing a null one is how the test takes it away.
    InstallDatabase(nullptr);
    EXPECT_EQ(CopyDividendRatesToSource("", "A"), -1);
    EXPECT_EQ(CopyRiskFreeRatesToDate(20210615, 20210616), -1);
    EXPECT_EQ(CopyVolSurfaceToSource("", "A"), -1);
    VolSurfacePoint point;
    // False also stands for "no database", so it tells a caller only that nothing was inserted,
    // not that the point already exists.
    EXPECT_FALSE(point.InsertIfAbsent());
}

VELK_SQL_BACKENDS(CurveCopies);

} // namespace
