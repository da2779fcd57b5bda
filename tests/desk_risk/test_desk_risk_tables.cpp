/*
 * Checks the texts, colours and column layouts of the desk's four tables: desk totals, books,
 * hedge lines and option legs. Formatters and colour rules are called directly with values on and
 * around their limits. For the tables, a builder makes one, WithRow adds a row of "-", a Fill
 * function writes the standing columns, and for lines and legs a Refresh function writes the
 * valued ones; Cell and Back then read the result. A "-" can therefore mean an unknown figure or a
 * cell not written yet. Cells are addressed by column number throughout, and prices come from the
 * fixture's tick store.
 */
#include "DeskFixture.h"

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/ValuationRows.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "stores/HedgeInstrumentMap.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QHeaderView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

using namespace DeskRisk;
using TradingTest::kIndex;
using TradingTest::kStock;

namespace {

// Stands for an unknown figure in the inputs. NaN is unequal to itself, so the tests compare the
// text or colour it gives, or ask std::isnan, and never compare the number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// A missing item gives an invalid QColor. An item whose background was never set gives the colour
// of Qt's default brush, black and not white, so a check for an unpainted cell should say which
// colour it must not have.
QColor Back(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->background().color() : QColor();
}

// --- Colours of exposure and exposure ratio -------------------------------------------------

struct ColourCase
{
    // Becomes the last part of the test's name through the lambda of the instantiation, so it must
    // be unique and made of letters, digits and underscores.
    const char* name;
    double value;
    QColor exposure;  // invalid: not checked
    // An invalid colour skips this check too, as it does for the exposure.
    QColor ratio;
};
// GoogleTest finds this overload through the namespace of ColourCase, so it must stay beside the
// struct; without it a failing case is printed as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name << " " << c.value;
}

// Sends one number through both colour functions, so that a case can pin the exposure colour, the
// ratio colour or both.
class ExposureColours : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(ExposureColours, ByThreshold)
{
    const ColourCase& c = GetParam();
    if (c.exposure.isValid()) {
        EXPECT_EQ(DeskRisk::ExposureColour(c.value), c.exposure);
    }
    if (c.ratio.isValid()) {
        EXPECT_EQ(DeskRisk::ExposureRatioColour(c.value), c.ratio);
    }
}

const QColor kRed(Qt::red), kYellow(Qt::yellow), kGreen(Qt::green), kWhite(Qt::white);
// The colour of the mildly negative band in both scales: -500000 as an exposure, -0.07 as a ratio.
const QColor kSteel(80, 150, 200);

INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureColours,
    ::testing::Values(ColourCase{"short_half_million", -500000, kSteel, kGreen},
                      ColourCase{"short_two_million", -2000000, kGreen, kGreen},
                      ColourCase{"small_long", 150000, kWhite, kRed},
                      ColourCase{"long", 300000, kYellow, kRed},
                      ColourCase{"just_above_a_million", 1000001, kRed, kRed},
                      ColourCase{"a_million", 1000000, kYellow, kRed},
                      ColourCase{"minus_a_million", -1000000, kSteel, kGreen},
                      ColourCase{"not_a_number", kNaN, kWhite, kWhite},
                      ColourCase{"ratio_on_the_upper_mark", 0.1, QColor(), kYellow},
                      ColourCase{"ratio_above_the_upper_mark", 0.1000001, QColor(), kRed},
                      ColourCase{"ratio_of_five_percent", 0.05, QColor(), kWhite},
                      ColourCase{"ratio_slightly_short", -0.07, QColor(), kSteel},
                      ColourCase{"ratio_on_the_lower_mark", -0.1, QColor(), kSteel},
                      ColourCase{"ratio_below_the_lower_mark", -0.1000001, QColor(), kGreen}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// --- Cell texts ------------------------------------------------------------------------------

struct TextCase
{
    const char* name;
    // Holds the formatter's result, computed while the table of cases is built; the loop after it
    // does nothing but compare.
    QString text;
    QString expected;
};

TEST(DeskRiskTexts, Formats)
{
    using namespace DeskRisk;
    // WholeUnitText drops the fraction first: -5.9 gives -5, and 17060.9 becomes 17060, then
    // 1.71万. For 1e300 the expected text is the largest signed 64-bit integer,
    // 9223372036854775807, divided by 100,000,000, so a huge value must be capped and not
    // overflow. AmountText changes unit at 10,000 and at 100,000,000 by size without sign:
    // -1234567 gives -123.46万. Codes outside the known ones fall back to a default text:
    // HedgeModeText(3) and HedgeModeText(-1) read like kind 0, and NaN reads like 1 for exercise
    // style and call or put.
    const TextCase cases[] = {
        {"count", IntText(-42), "-42"},
        {"count with separators", IntThousandsText(-1234567), "-1,234,567"},
        {"fixed with separators", FixedThousandsText(-1234567.891, 0), "-1,234,568"},
        {"fixed one decimal", FixedThousandsText(1234.5, 1), "1,234.5"},
        {"fixed of NaN", FixedThousandsText(kNaN, 0), "-"},
        {"whole units truncated", WholeUnitText(17060.9), "1.71万"},
        {"negative whole units", WholeUnitText(-17060.9), "-1.71万"},
        {"negative small whole", WholeUnitText(-5.9), "-5"},
        {"whole units of NaN", WholeUnitText(kNaN), "-"},
        {"huge whole units", WholeUnitText(1e300), "92233720368.5亿"},
        {"six digits", SignificantText(1234567.0), "1.23457e+06"},
        {"six digits of NaN", SignificantText(kNaN), "-"},
        {"stock price", PriceText(10.5, 2), "10.50"},
        {"price without decimals", PriceText(10.5, -1), "10.500000"},
        {"no price", PriceText(kNaN, 2), "-"},
        {"rise", MoveText(0.0125), "1.25%"},
        {"fall", MoveText(-0.01), "-1.00%"},
        {"share", ShareText(0.05), "5.00%"},
        {"share rounded", ShareText(0.2345), "23.45%"},
        {"holding", HoldingCellText("600000", 1000, 25000, 0.2345),
         QStringLiteral("代码:600000\n数量:1000\n市值:2.50万\n占比:23.45%")},
        // One format per unit, two decimals whatever the size, so that a
        // column's figures read alike: 100万 beside 800万, not "100.00万" beside "800.0万".
        {"amount 100万", AmountText(1000000), "100.00万"},
        {"amount 800万", AmountText(8000000), "800.00万"},
        {"amount below 1万", AmountText(6670), "6670.00元"},
        {"amount 1万", AmountText(10000), "1.00万"},
        {"amount 1亿", AmountText(100000000), "1.00亿"},
        {"amount negative", AmountText(-1234567), "-123.46万"},
        {"amount negative sliver", AmountText(-0.001), "0.00元"},
        {"amount of NaN", AmountText(kNaN), "-"},
        // Totals that leave lines of unknown exposure out say how many.
        {"total all known", ExposureTotalText(1903000, 0), "190.30万"},
        {"total one unknown", ExposureTotalText(1903000, 1), "190.30万 (1条未知)"},
        {"total none known", ExposureTotalText(kNaN, 2), "2条未知"},
        {"line valued", LineExposureText(-500000, 0), "-50.00万"},
        {"line partly valued", LineExposureText(kNaN, 1), "- (1笔未估值)"},
        {"european", ExerciseStyleText(0), "欧式"},
        {"american", ExerciseStyleText(1), "美式"},
        {"style unknown", ExerciseStyleText(kNaN), "美式"},
        {"call", CallPutText(0), "认购"},
        {"put", CallPutText(1), "认沽"},
        {"kind unknown", CallPutText(kNaN), "认沽"},
        {"index first", HedgeModeText(0), "股指优先"},
        {"basket first", HedgeModeText(1), "篮子优先"},
        {"etf only", HedgeModeText(2), "仅ETF"},
        {"kind 3", HedgeModeText(3), "股指优先"},
        {"kind -1", HedgeModeText(-1), "股指优先"},
    };
    // The texts are compared as UTF-8 std::string so that GoogleTest prints them readably. EXPECT
    // lets the remaining cases run after a failure, and the name tells which one failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.text.toStdString(), c.expected.toStdString()) << c.name;
    EXPECT_EQ(DeskRisk::MoveColour(0.01), kRed);
    // No move at all takes the colour of a fall; red needs a move above zero.
    EXPECT_EQ(DeskRisk::MoveColour(0), QColor(0, 160, 96));
    EXPECT_EQ(DeskRisk::MoveColour(-0.01), QColor(0, 160, 96));
}

struct LegRuleCase
{
    const char* name;
    // NaN stands for a knock-in level or last price that is not there, 0 for a missing initial
    // price.
    double knockIn, last, initial;
    int daysLeft;
    // Expected answers of KnockInReached and NearExpiryMove, named after the colours a leg's row
    // takes when the rule holds.
    bool green, magenta;
};

TEST(DeskRiskTexts, LegRowRules)
{
    // A knock-in counts from the level downwards: 95 on a level of 95 is reached, 95.01 is not.
    // The expiry rule needs a move of more than 10% either way and at most 5 days left: 112 on 100
    // is 12%, which holds at 5 days and not at 6. Exactly 10% must not count, and this depends on
    // the arithmetic: in doubles 110 / 100 - 1 comes out slightly above 0.1, while (110 - 100) /
    // 100 does not.
    const LegRuleCase cases[] = {
        {"knock-in level reached", 95, 95, 100, 30, true, false},
        {"above the knock-in level", 95, 95.01, 100, 30, false, false},
        {"no knock-in level", kNaN, 95, 100, 30, false, false},
        {"no last price", 95, kNaN, 100, 2, false, false},
        {"moved 12% with 5 days", kNaN, 112, 100, 5, false, true},
        {"moved 12% with 6 days", kNaN, 112, 100, 6, false, false},
        {"fell 12% with 1 day", kNaN, 88, 100, 1, false, true},
        {"moved exactly 10%", kNaN, 110, 100, 1, false, false},
        {"no initial price", kNaN, 112, 0, 1, false, false},
    };
    for (const LegRuleCase& c : cases) {
        // Both rules are asked in each case, so a case made for one also proves that the other
        // stays silent.
        EXPECT_EQ(DeskRisk::KnockInReached(c.knockIn, c.last), c.green) << c.name;
        EXPECT_EQ(DeskRisk::NearExpiryMove(c.last, c.initial, c.daysLeft), c.magenta) << c.name;
    }
}

// --- The four tables and their fillers -------------------------------------------------------

class DeskRiskTableTest : public ::testing::Test
{
protected:
    // Runs before each test body, since several of them put ticks into desk.ticks and look them up
    // again.
    void SetUp() override { desk.UseTickStore(); }

    // A row of "-" in a new table of the builder's.
    template <class Table>
    std::unique_ptr<Table> WithRow(Table* table)
    {
        // Ownership is taken before the row is inserted, so the table is freed whatever happens
        // next. Table keeps the type the builder returns, QTableWidget or ITableWidget, for the
        // fillers called later.
        std::unique_ptr<Table> owned(table);
        InsertTableRow(owned.get(), 0, Qt::AlignRight);
        return owned;
    }

    // As a fixture member it outlives the tables and hedge lines that a test body makes as locals,
    // some of which keep pointers from its tick store.
    DeskTest::Desk desk;
};

TEST_F(DeskRiskTableTest, BuildersGiveTheColumnSets)
{
    std::unique_ptr<QTableWidget> deskTable(CreateDeskTable());
    std::unique_ptr<ITableWidget> books(CreateBookTable());
    std::unique_ptr<ITableWidget> lines(CreateUnderlierTable());
    std::unique_ptr<QTableWidget> legs(CreateLegTable());
    // These counts fix the numbering the other tests rely on: a column put in or taken out shifts
    // the numbers after it, in the fillers as well as here. The last header of each table is
    // checked below at its count less one.
    EXPECT_EQ(deskTable->columnCount(), 9);
    EXPECT_EQ(books->columnCount(), 17);
    EXPECT_EQ(lines->columnCount(), 38);
    EXPECT_EQ(legs->columnCount(), 34);
    EXPECT_EQ(deskTable->horizontalHeaderItem(8)->text(), QStringLiteral("合计敞口"));
    EXPECT_EQ(deskTable->columnWidth(8), 120);
    EXPECT_EQ(books->horizontalHeaderItem(3)->text(), QStringLiteral("簿记\n类型"));
    EXPECT_EQ(books->horizontalHeaderItem(16)->text(), QStringLiteral("敞口模式"));
    EXPECT_EQ(lines->horizontalHeaderItem(21)->text(), QStringLiteral("Gamma\n%1UDR数量"));
    EXPECT_EQ(lines->horizontalHeaderItem(37)->text(), QStringLiteral("对冲\n比例"));
    // The hedge P&L is before fees while the fund's 今日盈亏 is after them: its header says so.
    EXPECT_EQ(lines->horizontalHeaderItem(27)->text(), QStringLiteral("场内盈亏\n(未扣费)"));
    EXPECT_TRUE(lines->horizontalHeaderItem(27)->toolTip().contains(QStringLiteral("未扣手续费")));
    EXPECT_EQ(legs->horizontalHeaderItem(33)->text(), QStringLiteral("操作"));
    EXPECT_EQ(legs->columnWidth(1), 100);

    // Gives the hidden columns in ascending order, so comparing with a list fails both for a
    // column that should be hidden and for one that should not.
    auto hidden = [](QTableWidget* table) {
        std::vector<int> out;
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->isColumnHidden(c))
                out.push_back(c);
        return out;
    };
    // Hidden columns keep their numbers: the book table shows 14 of its 17 columns, yet the
    // exposure mode stays at 16.
    EXPECT_EQ(hidden(books.get()), (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(hidden(lines.get()), (std::vector<int>{0, 1, 32, 33, 34}));
    EXPECT_EQ(hidden(legs.get()), (std::vector<int>{0}));
    // The casts give the list a single pointer type, without which the loop's braces would not
    // compile.
    for (QTableWidget* table : {static_cast<QTableWidget*>(books.get()), static_cast<QTableWidget*>(lines.get()),
                                legs.get()}) {
        // Rows are written by number. With sorting on, Qt may move a row as soon as a cell of the
        // sorted column is set, and the next cells would land in another row.
        EXPECT_FALSE(table->isSortingEnabled());
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    }
    EXPECT_TRUE(books->RowMap().empty());
}

TEST_F(DeskRiskTableTest, DeskAndBookRowsFromSummaries)
{
    HedgeSummary sum;
    sum.AccountCount = 2;
    sum.LineCount = 3;
    sum.TradeCount = 5;
    sum.Notional = 25000000;
    sum.BuyAmount = 150000;
    sum.SellAmount = 5000;
    sum.TradedQuantity = -12345;
    sum.MarketValue = 1234567;
    // Sells less buys: 5000 - 150000 = -145000, so money paid out is negative.
    sum.CashFlow = -145000;
    // With no line counted as unknown, a NaN total reads a plain "-", without a count beside it.
    sum.Exposure = kNaN;
    auto deskTable = WithRow(CreateDeskTable());
    FillDeskRow(deskTable.get(), 0, sum);
    const QStringList deskTexts = {"2", "3", "5", "2500.00万", "15.00万", "5000.00元", "-12,345.00", "-14.50万", "-"};
    for (int c = 0; c < deskTexts.size(); ++c)
        EXPECT_EQ(Cell(deskTable.get(), 0, c), deskTexts[c]) << c;

    auto books = WithRow(CreateBookTable());
    FillBookRow(books.get(), 0, sum);
    // Starts at column 4, hence the c - 4 below: the exposure is the fifth text and belongs in
    // column 8.
    const QStringList bookTexts = {"3", "5", "2500.00万", "123.46万", "-", "15.00万", "5000.00元", "-12,345.00", "-14.50万"};
    for (int c = 4; c <= 12; ++c)
        EXPECT_EQ(Cell(books.get(), 0, c), bookTexts[c - 4]) << c;
    // The panel's own columns and the hidden ones are not written.
    for (int c : {0, 1, 2, 3, 13, 14, 15, 16})
        EXPECT_EQ(Cell(books.get(), 0, c), "-") << c;

    // A total over the known lines only says how many it leaves out.
    sum.Exposure = 1903000;
    // The same rows are filled a second time, so this also checks that a filler replaces what an
    // earlier call left in the cell.
    sum.UnknownExposureLines = 1;
    FillDeskRow(deskTable.get(), 0, sum);
    FillBookRow(books.get(), 0, sum);
    EXPECT_EQ(Cell(deskTable.get(), 0, 8), QStringLiteral("190.30万 (1条未知)"));
    EXPECT_EQ(Cell(books.get(), 0, 8), QStringLiteral("190.30万 (1条未知)"));
    // So does the book's market value (a line not yet priced read as 0.00元).
    sum.MarketValue = 0;
    // The market value has a count of its own, apart from that of the exposure: either figure can
    // be incomplete while the other is whole.
    sum.UnknownValueLines = 1;
    FillBookRow(books.get(), 0, sum);
    EXPECT_EQ(Cell(books.get(), 0, 7), QStringLiteral("0.00元 (1条未知)"));
}

// Shares, fund units and contracts do not add up: where the fills were in
// several instruments the rows show no quantity, only the amounts.
TEST_F(DeskRiskTableTest, TradedQuantityOnlyOfOneInstrument)
{
    HedgeSummary sum;
    sum.TradedQuantity = 99500;  // 100,000 ETF units bought, 500 shares sold
    // The marker alone decides: the quantity stays at 99500 but must not be shown until a single
    // instrument is named again further down.
    sum.TradedInstrument = HedgeLineValues::kSeveralInstruments;
    sum.CashFlow = -250000;
    auto deskTable = WithRow(CreateDeskTable());
    auto books = WithRow(CreateBookTable());
    FillDeskRow(deskTable.get(), 0, sum);
    FillBookRow(books.get(), 0, sum);
    EXPECT_EQ(Cell(deskTable.get(), 0, 6), "-");
    EXPECT_EQ(Cell(books.get(), 0, 11), "-");
    EXPECT_EQ(Cell(deskTable.get(), 0, 7), AmountText(sum.CashFlow));
    EXPECT_EQ(Cell(books.get(), 0, 12), AmountText(sum.CashFlow));
    sum.TradedInstrument = kStock;
    FillDeskRow(deskTable.get(), 0, sum);
    FillBookRow(books.get(), 0, sum);
    EXPECT_EQ(Cell(deskTable.get(), 0, 6), "99,500.00");
    EXPECT_EQ(Cell(books.get(), 0, 11), "99,500.00");

    AccountHedgeEntry entry;
    AccountInstrumentHedge line;
    line.Underlying = kStock;
    // The line keeps a pointer to the entry and does not own it, so entry is declared first and
    // lives longer.
    line.Entry = &entry;
    line.TradedQuantity = -500;
    line.TradedInstrument = HedgeLineValues::kSeveralInstruments;
    line.CashFlow = 12345.6;
    auto lines = WithRow(CreateUnderlierTable());
    FillUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 25), "-");
    EXPECT_EQ(Cell(lines.get(), 0, 26), FixedThousandsText(line.CashFlow, 0));
    line.TradedInstrument = kStock;
    FillUnderlierRow(lines.get(), 0, line);
    // A line shows its quantity without decimals, where the desk and book rows show two, as in
    // 99,500.00.
    EXPECT_EQ(Cell(lines.get(), 0, 25), "-500");
    // So do the line's own hedge fills when it hedged with a future and then
    // with an ETF: contracts and shares are no one count.
    line.HedgeTradedQuantity = -3 + 104000;
    // Each line of the tooltip follows its own instrument: the hedge quantity turns to "-" while
    // the account's -500 stays. With one instrument again the sum reads -3 + 104000 = 103,997.
    line.HedgeTradedInstrument = HedgeLineValues::kSeveralInstruments;
    FillUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(lines->item(0, 25)->toolTip(), QStringLiteral("对冲成交量：-\n账户成交量：-500"));
    line.HedgeTradedInstrument = kStock;
    FillUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(lines->item(0, 25)->toolTip(), QStringLiteral("对冲成交量：103,997\n账户成交量：-500"));

    // The quantities of fills combine by instrument.
    EXPECT_EQ(CombineTradedInstrument(0, kStock), kStock);
    // 0 means no fills yet and leaves the other side as it is. Two different instruments give the
    // marker, and the marker stays whatever is added, so a sum that was mixed once cannot turn
    // into a single instrument again.
    EXPECT_EQ(CombineTradedInstrument(kStock, kStock), kStock);
    EXPECT_EQ(CombineTradedInstrument(kStock, 0), kStock);
    EXPECT_EQ(CombineTradedInstrument(kStock, kIndex), HedgeLineValues::kSeveralInstruments);
    EXPECT_EQ(CombineTradedInstrument(HedgeLineValues::kSeveralInstruments, kStock),
              HedgeLineValues::kSeveralInstruments);
}

// Quantities in the hedge instrument's units are often contracts: a whole
// number hides most of them (2.83 read "3", 0.105 read "0"). The hedge lines
// of 105 and 107 and the rows of 134 show them to one decimal, as the legs
// do; a sliver below zero reads 0.0, never "-0.0".
TEST_F(DeskRiskTableTest, QuantitiesInContractsReadToOneDecimal)
{
    const struct
    {
        const char* name;
        double delta, gamma, units;
        // One expected text per input, used for the hedge line, the leg and both kinds of
        // valuation row, so the four places cannot drift apart in their format.
        const char *deltaText, *gammaText, *unitsText;
    } cases[] = {
        {"contracts", 2.83, 0.105, -1.39, "2.8", "0.1", "-1.4"},
        {"short contracts", -1.39, -0.04, 0.04, "-1.4", "0.0", "0.0"},
        {"below zero", -0.04, -0.049, -0.04, "0.0", "0.0", "0.0"},
        {"shares", 107185.04, 2508.36, 107185.04, "107,185.0", "2,508.4", "107,185.0"},
        {"unknown", kNaN, kNaN, kNaN, "-", "-", "-"},
    };
    for (const auto& c : cases) {
        AccountInstrumentHedge line;
        line.Underlying = kStock;
        line.DeltaQuantity = c.delta;
        line.GammaQuantity = c.gamma;
        line.DeltaUnits = c.units;
        auto lines = WithRow(CreateUnderlierTable());
        FillUnderlierRow(lines.get(), 0, line);
        // Both calls are needed: the fill writes columns 19 and 20, while the gamma in 21 is
        // written by the refresh.
        RefreshUnderlierRow(lines.get(), 0, line);
        EXPECT_EQ(Cell(lines.get(), 0, 20).toStdString(), c.deltaText) << c.name;
        EXPECT_EQ(Cell(lines.get(), 0, 21).toStdString(), c.gammaText) << c.name;
        EXPECT_EQ(Cell(lines.get(), 0, 19).toStdString(), c.unitsText) << c.name;

        Trade_OTC leg;
        leg.underlying = kStock;
        TradeEval_OTC trade(leg);
        // A leg whose value is NaN counts as not valued and shows "-" in all its risk cells, so
        // some number must stand here for the quantities to appear.
        trade.risk.value = 1;
        trade.risk.deltaQuantity = c.delta;
        trade.risk.gammaQuantity = c.gamma;
        auto legs = WithRow(CreateLegTable());
        RefreshLegRow(legs.get(), 0, trade, nullptr);
        EXPECT_EQ(Cell(legs.get(), 0, 25).toStdString(), c.deltaText) << c.name;
        EXPECT_EQ(Cell(legs.get(), 0, 27).toStdString(), c.gammaText) << c.name;

        // 134: the underlying's sums and the trade's own.
        UnderlierRiskNode node;
        node.underlying = kStock;
        node.tradeCount = 1;
        node.risk[RiskDeltaQuantity] = c.delta;
        node.risk[RiskGammaQuantity] = c.gamma;
        const QStringList underlier = Valuation::UnderlierRowTexts(node, nullptr);
        // The delta sits at 17 in the underlying's row and at 16 in the trade's, while the gamma
        // is at 19 in both.
        EXPECT_EQ(underlier[17].toStdString(), c.deltaText) << c.name;
        EXPECT_EQ(underlier[19].toStdString(), c.gammaText) << c.name;
        const QStringList traded = Valuation::TradeRowTexts(trade);
        EXPECT_EQ(traded[16].toStdString(), c.deltaText) << c.name;
        EXPECT_EQ(traded[19].toStdString(), c.gammaText) << c.name;
    }
}

TEST_F(DeskRiskTableTest, UnderlierRowOfALine)
{
    AccountHedgeEntry entry;
    // In this mode the hedge kind set below is not shown: column 29 stays "-" until the mode
    // becomes EM_AccountValue near the end of the test.
    entry.Mode = EM_ByUnderlying;
    AccountInstrumentHedge line;
    line.Account = 21;
    line.Underlying = kStock;
    line.Entry = &entry;
    line.TradeCount = 2;
    line.Notional = 2000000;
    line.ClearingValue = 30000;
    line.HedgeKind = 1;
    line.Exposure = -500000;
    // The ratio in column 17 is the exposure over this figure: -500000 / 4000000 = -12.50%, beyond
    // the -10% mark and therefore green.
    line.DeltaCash = 4000000;
    line.DeltaUnits = 1234.56;
    line.DeltaQuantity = -5000.4;
    line.MarketValue = 100000;
    line.WorkingAmountShown = -20000;
    line.TradedQuantity = -1200;
    line.CashFlow = 12345.6;
    line.HedgeTradedQuantity = -1000;  // the rest the trader's
    line.HedgeCashFlow = 10288;
    line.HedgePL = kNaN;  // no previous close
    line.TotalPL = kNaN;
    line.Move = kNaN;

    auto lines = WithRow(CreateUnderlierTable());
    FillUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(lines->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Cell(lines.get(), 0, 2), "21");
    EXPECT_EQ(Cell(lines.get(), 0, 3), "-");  // no book table to ask
    EXPECT_EQ(Cell(lines.get(), 0, 4), "600000.SH");
    // Without a hedge instrument the line's own code, in the default colour.
    EXPECT_EQ(Cell(lines.get(), 0, 18), "600000.SH");
    EXPECT_EQ(Cell(lines.get(), 0, 9), "2");
    EXPECT_EQ(Cell(lines.get(), 0, 10), "200.00万");
    EXPECT_EQ(Cell(lines.get(), 0, 11), "3.00万");
    EXPECT_EQ(Cell(lines.get(), 0, 29), "-");  // not an account-value book
    EXPECT_EQ(Cell(lines.get(), 0, 16), "-50.00万");
    EXPECT_EQ(Back(lines.get(), 0, 16), kSteel);
    EXPECT_EQ(Cell(lines.get(), 0, 17), "-12.50%");
    EXPECT_EQ(Back(lines.get(), 0, 17), kGreen);
    EXPECT_EQ(Cell(lines.get(), 0, 19), "1,234.6");
    EXPECT_EQ(Cell(lines.get(), 0, 20), "-5,000.4");
    EXPECT_EQ(Cell(lines.get(), 0, 15), "-2.00万");
    EXPECT_EQ(Cell(lines.get(), 0, 25), "-1,200");
    EXPECT_EQ(Cell(lines.get(), 0, 26), "12,346");
    // The line's own hedge fills beside the account's.
    EXPECT_EQ(lines->item(0, 25)->toolTip(), QStringLiteral("对冲成交量：-1,000\n账户成交量：-1,200"));
    EXPECT_EQ(lines->item(0, 26)->toolTip(), QStringLiteral("对冲成交额：10,288\n账户成交额：12,346"));
    EXPECT_EQ(Cell(lines.get(), 0, 27), "-");
    EXPECT_EQ(Cell(lines.get(), 0, 28), "-");
    // Refresh columns stay until a refresh.
    for (int c : {6, 7, 8, 12, 13, 21, 22, 23, 24})
        EXPECT_EQ(Cell(lines.get(), 0, c), "-") << c;

    // A refresh without a move keeps the move cell; valued at the stock's
    // tick of 10.50 (high 10.8, low 10.2 on a close of 10: 6 %), it shows that
    // price beside the figures valued at it.
    Tick tick;
    tick.Instrument = kStock;
    tick.Last = 10.5;
    tick.PreClose = 10;
    tick.High = 10.8;
    tick.Low = 10.2;
    desk.ticks->Update(tick);
    line.UnderlyingTick = desk.ticks->Find(kStock);
    // A copy of the price used for the valuation. The refresh shows this and the amplitude below
    // it, not the tick behind UnderlyingTick, so price and risk figures in one row belong
    // together.
    line.ValuedLast = tick.Last;
    line.ValuedAmplitude = tick.GetAmplitude();
    line.OptionValue = -17060.9;
    // Agrees with the clearing value less the option value: 30000 - (-17060.9) = 47060.9. It is
    // entered by hand, as the line is not valued in this test.
    line.OptionPL = 47060.9;
    line.GammaQuantity = 1500.2;
    RefreshUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 6), "10.50");
    EXPECT_EQ(Cell(lines.get(), 0, 7), "-");
    EXPECT_EQ(Cell(lines.get(), 0, 8), "6.00%");
    EXPECT_EQ(Cell(lines.get(), 0, 12), "-1.71万");
    EXPECT_EQ(Cell(lines.get(), 0, 13), "4.71万");
    EXPECT_EQ(Cell(lines.get(), 0, 21), "1,500.2");
    // A later tick the line was not valued at (monitoring off) moves nothing:
    // not the price beside its figures either.
    tick.Last = 10.65;
    tick.High = 11.2;
    desk.ticks->Update(tick);
    RefreshUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 6), "10.50");
    EXPECT_EQ(Cell(lines.get(), 0, 8), "6.00%");
    // The latest value reads as an amount with its digits, as the notional
    // does: -10,460,000 is -1046.00万, not -0.10亿.
    line.OptionValue = -10460000;
    RefreshUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 12), QStringLiteral("-1046.00万"));
    line.OptionValue = 123456789;
    RefreshUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 12), QStringLiteral("1.23亿"));
    // Puts the first value back, so that the steps below go on from the row as it was.
    line.OptionValue = -17060.9;
    RefreshUnderlierRow(lines.get(), 0, line);
    // Some of its trades not valued: the exposure is unknown, and says why.
    {
        // Works on a copy, so the original line keeps its known exposure and can restore the row
        // afterwards.
        AccountInstrumentHedge partly(line);
        partly.UnvaluedTrades = 1;
        partly.Exposure = kNaN;
        partly.DeltaUnits = kNaN;
        FillUnderlierExposure(lines.get(), 0, partly);
        EXPECT_EQ(Cell(lines.get(), 0, 16), QStringLiteral("- (1笔未估值)"));
        EXPECT_EQ(Back(lines.get(), 0, 16), QColor(Qt::white));
        FillUnderlierExposure(lines.get(), 0, line);
    }
    // Without a hedge instrument column 18 shows the line's own code, whose text colour a refresh
    // must leave alone even when the move turns red.
    const QColor before = lines->item(0, 18)->foreground().color();
    line.Move = 0.0125;
    RefreshUnderlierRow(lines.get(), 0, line);
    EXPECT_EQ(Cell(lines.get(), 0, 7), "1.25%");
    EXPECT_EQ(lines->item(0, 7)->foreground().color(), kRed);
    EXPECT_EQ(lines->item(0, 18)->foreground().color(), before);

    // An account-value book shows its hedge kind; a hedge instrument without
    // data is red, with data black.
    entry.Mode = EM_AccountValue;
    // The line borrows this link through HedgeRef. The link has no tick at first, which makes the
    // hedge code red at the first refresh.
    HedgeLink link;
    link.Underlying = kStock;
    link.Hedge = kIndex;
    line.HedgeRef = &link;
    // A new row, so that no text or colour of the steps above can pass for a result of this part.
    auto second = WithRow(CreateUnderlierTable());
    FillUnderlierRow(second.get(), 0, line);
    EXPECT_EQ(Cell(second.get(), 0, 29), "篮子优先");
    EXPECT_EQ(Cell(second.get(), 0, 18), "000300.SH");
    RefreshUnderlierRow(second.get(), 0, line);
    EXPECT_EQ(second->item(0, 18)->foreground().color(), kRed);
    Tick index;
    index.Instrument = kIndex;
    index.Last = 3500;
    desk.ticks->Update(index);
    // The tick must be stored before it is looked up, and the link must hold it before the refresh
    // that turns the code black.
    link.HedgeTick = desk.ticks->Find(kIndex);
    RefreshUnderlierRow(second.get(), 0, line);
    EXPECT_EQ(second->item(0, 18)->foreground().color(), QColor(Qt::black));
}

TEST_F(DeskRiskTableTest, LegRowsAndTheirColours)
{
    Trade_OTC trade;
    trade.tradeNo = "L1";
    trade.startDate = 20240102;
    trade.endDate = 20240702;
    trade.daysLeft = 5;
    trade.direction = 1;
    trade.underlying = kStock;
    trade.notional = 1234567;
    trade.initialPrice = 100;
    set_param(trade.values, ParamId::Structure, 1);  // vanilla
    // Column 11 shows this value to six significant digits: 101.23456 becomes 101.235.
    set_param(trade.values, ParamId::Spot, 101.23456);
    set_param(trade.values, ParamId::Exercise, 0);
    set_param(trade.values, ParamId::OptionType, 1);
    set_param(trade.values, ParamId::Strike, 100);
    set_param(trade.values, ParamId::Volatility, 0.2);
    set_param(trade.values, ParamId::KnockInLevel, 85);
    // The level is given both as a single value and as a series; column 15 is expected to show 85.
    trade.series[ParamId::KnockInLevel] = {85, 86};
    TradeEval_OTC leg(trade);
    leg.risk.value = 12345.67;
    leg.risk.delta = 0.51234;
    leg.risk.deltaQuantity = 6172.8;
    leg.risk.vega = 2222.4;

    auto legs = WithRow(CreateLegTable());
    FillLegRow(legs.get(), 0, leg);
    EXPECT_EQ(legs->item(0, 0)->checkState(), Qt::Unchecked);
    // Pairs of column and text. Column 24 belongs to the risk figures and is still "-" after the
    // fill, although the leg already has a value; the refresh writes it.
    const std::pair<int, QString> filled[] = {
        {1, "L1"}, {2, "未敲入"}, {3, "香草"}, {4, "600000.SH"}, {6, "20240102"}, {7, "20240702"}, {8, "5"},
        {9, "1,234,567"}, {10, "买"}, {11, "101.235"}, {12, "欧式"}, {13, "认沽"}, {14, "-"}, {15, "85"},
        {16, "-"}, {17, "-"}, {22, "100"}, {23, "0.200"}, {24, "-"}, {33, "-"}};
    for (const auto& cell : filled)
        EXPECT_EQ(Cell(legs.get(), 0, cell.first), cell.second) << cell.first;

    // Not vanilla, and a type the catalogue lacks.
    for (double type : {11.0, 999.0}) {
        TradeEval_OTC other(trade);
        set_param(other.values, ParamId::Structure, type);
        other.knockedIn = true;
        other.direction = -1;
        auto table = WithRow(CreateLegTable());
        FillLegRow(table.get(), 0, other);
        EXPECT_EQ(Cell(table.get(), 0, 2), "已敲入");
        EXPECT_EQ(Cell(table.get(), 0, 10), "卖");
        // The trade still carries its exercise and option kind, but these two columns are filled
        // for a vanilla structure and stay "-" for both types here.
        EXPECT_EQ(Cell(table.get(), 0, 12), "-") << type;
        EXPECT_EQ(Cell(table.get(), 0, 13), "-") << type;
        // The 100 does no more than tell the two types of this loop apart: 11 has a name in the
        // catalogue, 999 has none.
        if (type > 100)
            EXPECT_EQ(Cell(table.get(), 0, 3), "-");
        else
            EXPECT_NE(Cell(table.get(), 0, 3), "-");
    }

    // Risk columns; 112 is 12 % from 100 with 5 days left: magenta.
    Tick tick;
    tick.Instrument = kStock;
    tick.Last = 112;
    desk.ticks->Update(tick);
    // At 112 the knock-in level of 85 is not reached, so magenta is the one colour rule that
    // applies.
    RefreshLegRow(legs.get(), 0, leg, desk.ticks->Find(kStock));
    EXPECT_EQ(Cell(legs.get(), 0, 24), "12,345.7");
    EXPECT_EQ(Cell(legs.get(), 0, 26), "0.5123");
    EXPECT_EQ(Cell(legs.get(), 0, 25), "6,172.8");
    EXPECT_EQ(Cell(legs.get(), 0, 30), "2,222");
    // This figure was never set on the leg. On a valued leg it reads as a zero, not as the "-" of
    // an unknown.
    EXPECT_EQ(Cell(legs.get(), 0, 32), "0.0");
    for (int c : {1, 24, 33})
        EXPECT_EQ(Back(legs.get(), 0, c), QColor(Qt::magenta)) << c;

    // Six days left: no colour; the knock-in level at the last price: green.
    leg.daysLeft = 6;
    // Needs a table of its own: the first one is magenta by now, and a refresh does not clear a
    // colour.
    auto calm = WithRow(CreateLegTable());
    FillLegRow(calm.get(), 0, leg);
    RefreshLegRow(calm.get(), 0, leg, desk.ticks->Find(kStock));
    EXPECT_NE(Back(calm.get(), 0, 1), QColor(Qt::magenta));
    EXPECT_NE(Back(calm.get(), 0, 1), kGreen);
    // 85 is 15% below the initial price, but with 6 days left the expiry rule stays silent, so the
    // green comes from the knock-in level alone.
    tick.Last = 85;
    desk.ticks->Update(tick);
    RefreshLegRow(calm.get(), 0, leg, desk.ticks->Find(kStock));
    EXPECT_EQ(Back(calm.get(), 0, 1), kGreen);
    // No rule takes a colour back.
    tick.Last = 90;
    desk.ticks->Update(tick);
    RefreshLegRow(calm.get(), 0, leg, desk.ticks->Find(kStock));
    EXPECT_EQ(Back(calm.get(), 0, 1), kGreen);

    // A leg not valued (yet, or its pricing failed) shows "-" in every risk
    // cell, also over the figures of an earlier valuation.
    TradeEval_OTC unvalued(trade);
    // NaN is the value a leg starts with, and it is what marks the leg as not valued.
    EXPECT_TRUE(std::isnan(unvalued.risk.value));
    for (int round = 0; round < 2; ++round) {
        // The first round must wipe the figures the valued leg left in this row. The second has a
        // delta of 0.5 but still no value, and must show "-" in columns 24 to 32 all the same.
        RefreshLegRow(calm.get(), 0, unvalued, desk.ticks->Find(kStock));
        for (int c = 24; c <= 32; ++c)
            EXPECT_EQ(Cell(calm.get(), 0, c), "-") << c;
        unvalued.risk.delta = 0.5;  // Greeks of a failed pricing mean nothing either
    }
}

} // namespace
