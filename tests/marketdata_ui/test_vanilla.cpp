/*
 * Covers the vanilla valuation window from its text helpers up to the panel. The plain tests check
 * the query text, leverage, column decimals and volatility problems without a database. The
 * Vanilla tests store rows with Insert, set the date range, query the panel and read the table
 * cells. A table column is the stored column's index plus one, because column 0 holds the row
 * number: volatilities stand in 4 to 8 and option values in 9 to 28.
 */
#include "EditorTestSupport.h"

#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/editors/PanelVanilla.h"
#include "marketdata_ui/editors/VanillaEvaluation.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include "support/LayoutFit.h"
#include "tools/desk_server/DeskDemoMarket.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

using MarketDataTest::EditorDbTest;

namespace {

// The code is trimmed at both ends, an empty one drops its condition, and a quote inside it is
// doubled. The %1 must come through as typed: filling placeholders one after another would put a
// date in its place.
TEST(VanillaStatements, CodeAndDatesGoInAsText)
{
    EXPECT_EQ(VanillaQuerySql(" 510050.SH ", "20240101", "20240131"),
              "select * from vanilla_evaluation  where SecuCode='510050.SH' and Date between '20240101' and "
              "'20240131';");
    EXPECT_EQ(VanillaQuerySql("", "20240101", "20240131"),
              "select * from vanilla_evaluation  where Date between '20240101' and '20240131';");
    EXPECT_EQ(VanillaQuerySql(QString::fromUtf8("5'0 %1中"), "20240101", "20240131"),
              QString::fromUtf8("select * from vanilla_evaluation  where SecuCode='5''0 %1中' and Date between "
                                "'20240101' and '20240131';"));
}

// 100 / 4 gives 25.00 and 100 / 3.1234 gives 32.02. Zero has no reciprocal and stays, as does text
// that is not a number.
TEST(VanillaLeverage, HundredOverTheValueWithTwoDecimals)
{
    const struct
    {
        const char* value;
        const char* shown;
    } cases[] = {{"4", "25.00"}, {"3.1234", "32.02"}, {"-", "-"}, {"0", "0"}, {"", ""}, {"abc", "abc"}};
    for (const auto& c : cases)
        EXPECT_EQ(LeverageText(c.value), c.shown) << c.value;
}

// The number with the most decimals sets the width for its column: 3.1234 turns 4 into 4.0000, and
// 1e-3 needs three, so -0.05 becomes -0.050. A dash or an empty text passes through and does not
// count.
TEST(VanillaColumns, EveryNumberOfAColumnWithTheColumnsDecimals)
{
    const struct
    {
        QStringList texts;
        QStringList shown;
    } cases[] = {
        {{"0.2", "0.21"}, {"0.20", "0.21"}},
        {{"4", "3.1234", "-", ""}, {"4.0000", "3.1234", "-", ""}},
        {{"0", "25.00"}, {"0.00", "25.00"}},
        {{"5", "12"}, {"5", "12"}},
        // Past six decimals the noise of a value's binary form is no decimal
        // of its own, and six is the most a column gets.
        {{"0.21000000000000002", "0.2"}, {"0.21", "0.20"}},
        {{"0.123456789", "1"}, {"0.123457", "1.000000"}},
        {{"-0.05", "1e-3"}, {"-0.050", "0.001"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithColumnDecimals(c.texts), c.shown) << c.texts.join(' ').toStdString();
}

class Vanilla : public EditorDbTest
{
protected:
    // Builds the 29 values in table order: date, code and name, five volatilities, twenty option
    // values, the time. The volatility goes in unquoted, so the text null stores an SQL null. The
    // first option value is the given call, the second 0 and the others 5.
    void Insert(const QString& date, const QString& code, double call, const QString& volatility = "0.2")
    {
        QStringList values{"'" + date + "'", "'" + code + "'", "'名称'"};
        for (int i = 0; i < 5; ++i)
            values << volatility;
        for (int i = 0; i < 20; ++i)
            values << QString::number(i == 0 ? call : i == 1 ? 0 : 5);
        values << "'2024-01-05 15:00:00'";
        ASSERT_TRUE(Exec("insert into vanilla_evaluation values (" + values.join(',') + ")"));
    }
};

TEST_P(Vanilla, QueryShowsTheRangeAndTheToggleNeverCompoundsRounding)
{
    Insert("20240105", "510050.SH", 3.1234);
    Insert("20240105", "000905.SH", 4);
    // Lies outside the January range, so the query below must leave it out.
    Insert("20240201", "510050.SH", 4);
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("基于历史波动率的香草期权理论估值"));
    auto* table = panel->Table();
    EXPECT_EQ(table->columnCount(), 30);

    panel->findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 1, 1));
    panel->findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 1, 31));
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "1");
    EXPECT_EQ(table->item(1, 1)->text(), "20240105");
    EXPECT_EQ(table->item(0, 29)->text(), "-");  // the time is not shown
    // The query has no order by, so the row is found by its code instead of by position.
    int row = table->item(0, 2)->text() == "510050.SH" ? 0 : 1;
    EXPECT_EQ(table->item(row, 9)->text(), "3.1234");
    EXPECT_EQ(table->item(row, 4)->text(), "0.2");

    auto* show = panel->findChild<QComboBox*>();
    show->setCurrentIndex(1);
    EXPECT_EQ(table->item(row, 9)->text(), "32.02");
    EXPECT_EQ(table->item(row, 10)->text(), "0");    // zero stays
    EXPECT_EQ(table->item(row, 4)->text(), "0.2");   // volatility never changes
    // The value must come from the stored number: turning the shown 32.02 back would give 100 /
    // 32.02, about 3.12, and not 3.1234.
    show->setCurrentIndex(0);
    EXPECT_EQ(table->item(row, 9)->text(), "3.1234");

    // A query while the multiples are chosen shows multiples at once.
    show->setCurrentIndex(1);
    panel->findChild<QLineEdit*>("codeEdit")->setText("000905.SH");
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 9)->text(), "25.00");

    // The start now lies after the end, still 31 January, so nothing matches. A read that succeeds
    // with no rows empties the list.
    panel->findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 2, 1));
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_P(Vanilla, ColumnsLineUpTheirDecimalsAndFitTheirCaptions)
{
    Insert("20240105", "510050.SH", 3.1234, "0.2");
    Insert("20240105", "000905.SH", 4, "0.21");
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(panel, nullptr);
    auto* table = panel->Table();
    panel->findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 1, 1));
    panel->findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 1, 31));
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(table->rowCount(), 2);
    // With exactly two rows, 1 - etf is the index of the other one.
    const int etf = table->item(0, 2)->text() == "510050.SH" ? 0 : 1;
    EXPECT_EQ(table->item(etf, 4)->text(), "0.20");
    EXPECT_EQ(table->item(1 - etf, 4)->text(), "0.21");
    EXPECT_EQ(table->item(1 - etf, 9)->text(), "4.0000");
    EXPECT_EQ(table->item(etf, 9)->text(), "3.1234");
    // The row-number column holds its check box and "序号" on one line beside it.
    const int checkBox = 3 + 14 + 4;
    EXPECT_GE(table->columnWidth(0),
              checkBox + QFontMetrics(QFont(QStringLiteral("宋体"), 9)).horizontalAdvance(QStringLiteral("序号")));
    // An empty list means that no column cuts its text short.
    EXPECT_EQ(ColumnsCutShort(table), QStringList());
}

// A valuation made without a usable historical volatility (none, or 0 after
// days of unchanged closes) is no price: its four option values show "-", in
// both views, and the window names the volatility, underlying, date and term.
TEST_P(Vanilla, NoValueWithoutAUsableVolatility)
{
    // Both faulty rows store real option values, so a dash in their cells can come only from the
    // volatility.
    Insert("20240105", "510050.SH", 3.1234, "0.2");
    Insert("20240105", "000905.SH", 4, "0");
    Insert("20240105", "600000.SH", 4, "null");
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(panel, nullptr);
    auto* table = panel->Table();
    panel->findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 1, 1));
    panel->findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 1, 31));
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(table->rowCount(), 3);
    auto rowOf = [table](const char* code) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 2)->text() == QLatin1String(code))
                return row;
        return -1;
    };
    // Both views are walked because each fills the option cells in its own way, and the dash must
    // hold in either.
    for (auto* show : {"估值(%)", "杠杆倍数"}) {
        SCOPED_TRACE(show);
        panel->findChild<QComboBox*>()->setCurrentText(QString::fromUtf8(show));
        EXPECT_EQ(table->item(rowOf("510050.SH"), 9)->text().isEmpty(), false);
        EXPECT_NE(table->item(rowOf("510050.SH"), 9)->text(), "-");
        for (const char* code : {"000905.SH", "600000.SH"})
            for (int c = 9; c <= 28; ++c)
                EXPECT_EQ(table->item(rowOf(code), c)->text(), "-") << code << " " << c;
    }
    QLabel* missing = panel->MissingLabel();
    // isHidden reads the label's own state, whether or not the panel itself is on screen.
    EXPECT_FALSE(missing->isHidden());
    const QString told = missing->text();
    // Each faulty row has the same volatility in its five terms, so each term is named: 0 as not
    // above zero, null as missing.
    for (const char* term : {"1M", "2M", "3M", "6M", "1Y"}) {
        EXPECT_TRUE(told.contains(QString::fromUtf8("波动率:000905.SH,20240105,%1 须大于0").arg(term))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8("波动率:600000.SH,20240105,%1 缺失").arg(term))) << told.toStdString();
    }
    EXPECT_FALSE(told.contains("510050.SH"));

    // A query of the good row alone says nothing.
    panel->findChild<QLineEdit*>("codeEdit")->setText("510050.SH");
    panel->on_pushButton_query_clicked();
    EXPECT_TRUE(missing->isHidden());
}

// The terms are months of a natural year (the desk server values 1Y at
// T = 1) where the pricing windows count open days over 252: the window says
// which, beside the figures.
TEST_P(Vanilla, TheTermsShowTheirBasis)
{
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(panel, nullptr);
    QLabel* basis = panel->findChild<QLabel*>(QStringLiteral("termBasisLabel"));
    ASSERT_NE(basis, nullptr);
    EXPECT_TRUE(basis->isVisibleTo(panel));
    EXPECT_EQ(basis->text(), QString::fromUtf8("期限按自然日计：1M至6M即T=月数/12年，1Y即T=1.0000年(自然日)"));
    // Ties the label's wording to the terms the desk server's demo market uses: 1M is 1 / 12 and
    // 1Y is 12 / 12 = 1.
    const int months[5] = {1, 2, 3, 6, 12};
    for (int t = 0; t < 5; ++t)
        EXPECT_DOUBLE_EQ(kDemoVanillaTerms[t], months[t] / 12.0) << t;
}

TEST(VanillaVolatility, TermsWithoutAUsableVolatility)
{
    VanillaEvaluationRow row;
    // The five texts after the name are the volatilities, term 0 to 4. The first is usable; an
    // empty text and a dash both count as missing, abc is no number and -0.1 is not positive.
    row.texts = QStringList{"20240105", "000905.SH", "名称", "0.2", "", "-", "abc", "-0.1"};
    // The twenty option values and the time, which complete the 29 texts of a row.
    for (int i = 0; i < 21; ++i)
        row.texts << "5";
    const std::vector<VanillaTermProblem> problems = VanillaVolatilityProblems(row);
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].term, 1);
    EXPECT_EQ(problems[0].fault, MarketInputFault::Missing);
    EXPECT_EQ(problems[1].fault, MarketInputFault::Missing);
    EXPECT_EQ(problems[2].fault, MarketInputFault::NotANumber);
    EXPECT_EQ(problems[3].term, 4);
    EXPECT_EQ(problems[3].fault, MarketInputFault::NotPositive);
    // The four option values of a term: calls at 100 % and 110 %, puts at 100 % and 90 %.
    EXPECT_EQ(VanillaOptionPositions(1), (std::vector<int>{9, 14, 19, 24}));
    EXPECT_EQ(VanillaProblemLines(row).value(3), QString::fromUtf8("波动率:000905.SH,20240105,1Y 须大于0"));
}

VELK_MARKETDATA_BACKENDS(Vanilla);

} // namespace
