// The pricing panel: its leg table, text import, adding and loading legs and
// pricing them into the Greeks table.

#include "tests/pricing_ui/Dc002Reference.h"
#include "tests/pricing_ui/PricingUiTestSupport.h"

#include "pricing/params/OptionStructure.h"
#include "foundation/AppStyle.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/TradeOTC.h"
#include "products/CloseOut.h"
#include "desk_risk/OtcTradeLoading.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "tests/pricing/PdeTestSupport.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/pricing_panel/DialogBookParam.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "pricing_ui/pricing_panel/ParamTable.h"
#include "pricing_ui/pricing_panel/StructurePricing.h"
#include "pricing_ui/pricing_panel/StructureSave.h"
#include "app/records/OtcTradeRecords.h"
#include "products/CloseOut.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "products/ProductHooks.h"
#include "pricing_ui/pricing_panel/StructureValidation.h"
#include "support/CutProxy.h"
#include "support/LayoutFit.h"
#include "support/OtherDesk.h"
#include "tests/ui/UiTestSupport.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableExport.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QStyleOptionViewItem>
#include <QValidator>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include <qwt_plot_curve.h>

using namespace pricinguitest;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

OptionStructure NewLeg(const char* structure)
{
    OptionStructure leg;
    EXPECT_TRUE(InitOptionStructure(U(structure), leg)) << structure;
    leg.SetParam(U("结构"), U(structure));
    return leg;
}

OptionStructure VanillaLeg(const char* side)
{
    OptionStructure leg = NewLeg("香草");
    leg.SetParam(U("交易"), U(side));
    leg.SetParam(U("起始日"), QStringLiteral("20240102"));
    leg.SetParam(U("到期日"), QStringLiteral("20250102"));
    leg.SetParam(U("价格模式"), U("数值"));
    leg.SetParam(U("期初价格"), QStringLiteral("100"));
    leg.SetParam(U("行权价"), QStringLiteral("100"));
    leg.SetParam(U("名义本金"), QStringLiteral("1000000"));
    return leg;
}

// The desk's open days from first to last as the application calendar for
// the life of the object (the fixture's weekday calendar ends with 2025; the
// house structure starts today).
class DemoCalendar
{
public:
    DemoCalendar(const QDate& first, const QDate& last) : before(GetCalendar()), calendar(0)
    {
        QByteArray text = "iTradeDay\n";
        for (QDate d = first; d <= last; d = d.addDays(1))
            if (DemoOpenDay(d))
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        const QString path = dir.filePath(QStringLiteral("days.csv"));
        QFile file(path);
        loaded = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        file.close();
        loaded = loaded && calendar.LoadCsv(path);
        InstallCalendar(&calendar);
    }
    ~DemoCalendar() { InstallCalendar(before); }
    bool ok() const { return loaded; }

private:
    Calendar* before;
    QTemporaryDir dir;
    Calendar calendar;
    bool loaded = false;
};

// The cells of a Greeks column (rows 0..8).
QStringList GreeksColumn(QTableWidget* greeks, int column)
{
    QStringList cells;
    for (int row = 0; row < 9; ++row)
        cells << Cell(greeks, row, column);
    return cells;
}

const QStringList kNineDashes = {"-", "-", "-", "-", "-", "-", "-", "-", "-"};

class PricingPanel : public LegDb
{
protected:
    void TearDown() override
    {
        panel.reset();
        ResetPanelRegistryForTests();
        LegDb::TearDown();
    }

    // A panel showing the legs (through their text form, as other windows hand them over).
    PanelPricing* Show(const std::vector<OptionStructure>& legs)
    {
        panel = std::make_unique<PanelPricing>();
        std::vector<QString> texts;
        for (const OptionStructure& leg : legs)
            texts.push_back(leg.ToText());
        panel->LoadLegsFromTexts(texts);
        return panel.get();
    }

    std::unique_ptr<PanelPricing> panel;
};

TEST_P(PricingPanel, TwoStructuresShareOneTableAndReadBackUnchanged)
{
    OptionStructure vanilla = NewLeg("香草");
    OptionStructure snowball = NewLeg("雪球");
    const QString dates = QStringLiteral("20240202_20240304_20240402_20240502");
    snowball.SetParam(U("敲出观察日"), dates);
    snowball.SetParam(U("名义本金"), QStringLiteral("12345678.5"));
    PanelPricing* p = Show({vanilla, snowball});
    QTableWidget* table = p->ParamTable();

    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), U("期权1"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), U("期权2"));
    EXPECT_EQ(Cell(table, 2, 0), U("结构"));
    const int rows = table->rowCount();
    const QStringList tail = {U("定价环境"), U("波动率"), U("分红率"), U("无风险利率"), U("年度计息天数"),
                              U("理论估值(%)")};
    for (int k = 0; k < tail.size(); ++k)
        EXPECT_EQ(Cell(table, rows - 6 + k, 0), tail[k]);

    // A parameter of the snowball only: disabled "-" for the vanilla leg.
    const int coupon = RowOf(table, U("敲出票息"));
    ASSERT_GE(coupon, 0);
    EXPECT_EQ(Cell(table, coupon, 1), QStringLiteral("-"));
    EXPECT_FALSE(table->item(coupon, 1)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(table->item(coupon, 2)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(table->item(coupon, 2)->background().color(), QColor(QStringLiteral("Plum")));
    // A property of the snowball: shown, grey, not editable.
    const int barrier = RowOf(table, U("敲出障碍价"));
    ASSERT_GE(barrier, 0);
    EXPECT_EQ(Cell(table, barrier, 2), snowball.GetParam(U("敲出障碍价")));
    EXPECT_FALSE(table->item(barrier, 2)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(table->item(barrier, 2)->background().color(), QColor(Qt::lightGray));

    EXPECT_EQ(Cell(table, RowOf(table, U("名义本金")), 2), QStringLiteral("12,345,678.5"));
    const int observed = RowOf(table, U("敲出观察日"));
    QLabel* label = table->cellWidget(observed, 2)->findChild<QLabel*>(QStringLiteral("ob"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), dates.left(18));

    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0].PricingNo(), vanilla.PricingNo());
    EXPECT_EQ(legs[1].GetParam(U("名义本金")), QStringLiteral("12345678.5"));
    EXPECT_EQ(legs[1].GetParam(U("敲出观察日")), dates);
    EXPECT_EQ(legs[1].GetParam(U("结构")), U("雪球"));
    EXPECT_EQ(legs[0].GetParam(U("敲出票息")), QStringLiteral("-"));
    // A property choice is locked but still read back.
    const int direction = RowOf(table, U("方向"));
    ASSERT_NE(table->cellWidget(direction, 1), nullptr);
    EXPECT_FALSE(table->cellWidget(direction, 1)->isEnabled());
    EXPECT_EQ(legs[0].GetParam(U("方向")), U("看涨"));
}

// A new leg starts today and, without a term of its own, matures a year later,
// so the first trial pricing has dates to work with.
TEST_P(PricingPanel, ANewLegStartsTodayWithAOneYearMaturity)
{
    ScriptedDialogs dialogs;
    PanelPricing p;
    p.StructureTypeCombo()->setCurrentText(U("雪球"));
    p.on_pushButton_add_clicked();
    std::vector<OptionStructure> legs;
    p.GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    const QDate today = QDate::fromString(QString::number(GetToday()), QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(legs[0].GetParam(U("起始日")), today.toString(QStringLiteral("yyyyMMdd")));
    const QString end = legs[0].GetParam(U("到期日"));
    const QString tenor = legs[0].GetParam(U("期限"));
    if (tenor == QStringLiteral("-"))
        EXPECT_EQ(end, today.addYears(1).toString(QStringLiteral("yyyyMMdd")));
    else
        EXPECT_EQ(end, DateAfterTenor(GetToday(), tenor, false)) << tenor.toStdString();
    EXPECT_GT(end, legs[0].GetParam(U("起始日")));
}

// Each structure the run database offers prices from its catalogue defaults:
// a new 香草 at 100 is the Black-Scholes call, a new 牛市价差 (90 / 110) the
// difference of two calls. The spread had no 参与率 to weigh its legs with
// (试算 and 保存 of a new one said "无法完成定价！"), nor a 方向: with a
// 参与率 alone it priced two puts.
TEST_P(PricingPanel, EveryOfferedStructurePricesFromItsDefaults)
{
    const struct
    {
        const char* structure;
        double low, high;  // the strikes of the calls bought and sold; 0: none sold
    } cases[] = {{"香草", 100, 0}, {"牛市价差", 90, 110}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.structure);
        OptionStructure leg = NewLeg(c.structure);
        for (const auto& [name, value] : {std::pair{"起始日", "20240102"}, {"到期日", "20250102"},
                                          {"价格模式", "数值"}, {"期初价格", "100"}})
            leg.SetParam(U(name), U(value));
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        PricingResult result;
        ASSERT_EQ(price_product(trade.values, trade.series, result, -1, -1, false), PricingOk);
        const double r = get_param(trade.values, ParamId::Rate);
        const double q = get_param(trade.values, ParamId::Dividend);
        const double sigma = get_param(trade.values, ParamId::Volatility);
        const double T = get_param(trade.values, ParamId::Maturity);
        const double bought = pdetest::BlackScholes{100, c.low, r, q, sigma, T}.Call();
        const double sold = c.high > 0 ? pdetest::BlackScholes{100, c.high, r, q, sigma, T}.Call() : 0.0;
        EXPECT_NEAR(result.price, bought - sold, 1e-6) << "r " << r << " q " << q << " sigma " << sigma << " T " << T;
    }
}

// A new leg's pricing number follows the numbers stored today, also those a
// booking wrote after this start had begun numbering (after a restart the
// count began again at 1 and repeated a booked trade's number).
TEST_P(PricingPanel, ANewLegNumberFollowsTheStoredNumbers)
{
    ScriptedDialogs dialogs;
    PanelPricing p;
    p.StructureTypeCombo()->setCurrentText(U("雪球"));
    p.on_pushButton_add_clicked();
    std::vector<OptionStructure> legs;
    p.GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    const QString today = QStringLiteral("P") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    ASSERT_TRUE(legs[0].PricingNo().startsWith(today)) << legs[0].PricingNo().toStdString();
    // Stored beyond every number this process has made so far.
    const int stored = legs[0].PricingNo().mid(today.size()).toInt() + 100;
    OptionStructure booked = NewLeg("雪球");
    booked.SetTradeNo(today + QStringLiteral("%1").arg(stored, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(booked.UpdateDb());

    p.on_pushButton_add_clicked();
    p.GetLegs(legs);
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[1].PricingNo(), today + QStringLiteral("%1").arg(stored + 1, 4, 10, QLatin1Char('0')));
}

// A new 香草 leg is in percent of its initial price (the catalogue's 价格模式
// 百分比): it starts at the underlying's spot, 6.63 for 600000.SH, not at the
// catalogue's 100, so that its 100 % strike is at the money. Without a price
// the catalogue's stays. (A leg in prices: ANewPriceLegStartsAtTheUnderlyingsSpot.)
TEST_P(PricingPanel, ANewPercentLegStartsAtTheUnderlyingsSpot)
{
    const INSTRUMENT pufa = 180000000000600000LL;
    {
        ScriptedDialogs dialogs;
        PanelPricing p;
        p.StructureTypeCombo()->setCurrentText(U("香草"));
        p.on_pushButton_add_clicked();
        std::vector<OptionStructure> legs;
        p.GetLegs(legs);
        ASSERT_EQ(legs.size(), 1u);
        EXPECT_EQ(legs[0].GetParam(U("期初价格")), QStringLiteral("100")) << "no price: the catalogue's";
    }
    TickStore ticks;
    ticks.Init({pufa});
    Tick tick = *ticks.Find(pufa);
    tick.Last = 6.63;
    ticks.Update(tick);
    TickStore* before = TickStore::Instance();
    TickStore::SetInstance(&ticks);
    ScriptedDialogs dialogs;
    PanelPricing p;
    p.StructureTypeCombo()->setCurrentText(U("香草"));
    p.on_pushButton_add_clicked();
    std::vector<OptionStructure> legs;
    p.GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("标的物")), QStringLiteral("600000.SH"));
    EXPECT_EQ(legs[0].GetParam(U("价格模式")), U("百分比"));
    EXPECT_EQ(legs[0].GetParam(U("期初价格")), QStringLiteral("6.63"));
    EXPECT_EQ(Cell(p.ParamTable(), RowOf(p.ParamTable(), U("期初价格")), 1), QStringLiteral("6.63"));
    TickStore::SetInstance(before);
}

// The price of 600000.SH (the catalogue's underlying) for the life of the object.
class PufaPrice
{
public:
    explicit PufaPrice(double last) : before(TickStore::Instance())
    {
        const INSTRUMENT pufa = 180000000000600000LL;
        ticks.Init({pufa});
        Tick tick = *ticks.Find(pufa);
        tick.Last = last;
        ticks.Update(tick);
        TickStore::SetInstance(&ticks);
    }
    ~PufaPrice() { TickStore::SetInstance(before); }

private:
    TickStore ticks;
    TickStore* before;
};

// A new leg in prices (a catalogue whose 价格模式 is 数值) starts at its
// underlying's price, 6.63, not at the catalogue's 100 (a 6.6 stock was priced
// and booked at 100); its levels, the catalogue's prices of an initial 100,
// become the same share of 6.63. Without a price nothing changes.
TEST_P(PricingPanel, ANewPriceLegStartsAtTheUnderlyingsSpot)
{
    const struct
    {
        const char* structure;
        std::vector<const char*> levels;
    } cases[] = {{"香草", {"行权价"}}, {"雪球", {"敲出障碍价", "敲入障碍价"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.structure);
        OptionStructure catalogue = NewLeg(c.structure);
        catalogue.SetParam(U("价格模式"), U("数值"));
        ASSERT_EQ(catalogue.GetParam(U("期初价格")), QStringLiteral("100"));
        OptionStructure unpriced = catalogue;
        StartAtSpot(unpriced);
        EXPECT_EQ(unpriced.ToText(), catalogue.ToText()) << "no price: the catalogue's";

        PufaPrice price(6.63);
        OptionStructure leg = catalogue;
        StartAtSpot(leg);
        EXPECT_EQ(leg.GetParam(U("期初价格")), QStringLiteral("6.63"));
        EXPECT_EQ(leg.GetParam(U("价格模式")), U("数值"));
        for (const char* name : c.levels) {
            const double level = catalogue.GetParam(U(name)).toDouble();
            EXPECT_NEAR(leg.GetParam(U(name)).toDouble(), level * 6.63 / 100, 1e-12) << name;
        }
    }
}

// A leg moved to another initial price: in prices, every price level it holds
// becomes the same share of the new price (a knock-out list level by level);
// in percent only the initial price changes. A leg without an initial price
// has no share to keep; a new price that is no number, or a level that is no
// list of numbers, leaves the leg as it was.
TEST_P(PricingPanel, APriceLegsLevelsMoveWithItsInitialPrice)
{
    const struct
    {
        const char* name;
        const char* structure;
        const char* mode;
        std::vector<std::pair<const char*, const char*>> held;  // besides 价格模式
        const char* to;
        bool moved;
        std::vector<std::pair<const char*, const char*>> after;
        QStringList levels;  // what the question names
    } cases[] = {
        {"a strike", "香草", "数值", {{"期初价格", "100"}, {"行权价", "103"}}, "6.64", true,
         {{"期初价格", "6.64"}, {"行权价", "6.8392"}}, {U("行权价")}},
        {"knock-out levels one by one", "雪球", "数值",
         {{"期初价格", "3,500"}, {"敲出障碍价", "3605_3570"}, {"敲入障碍价", "2625"}}, "7", true,
         {{"期初价格", "7"}, {"敲出障碍价", "7.21_7.14"}, {"敲入障碍价", "5.25"}, {"保底价", "0"}},
         {U("敲入障碍价"), U("敲出障碍价"), U("保底价"), U("看涨行权价")}},
        {"in percent", "香草", "百分比", {{"期初价格", "100"}, {"行权价", "103"}}, "6.64", true,
         {{"期初价格", "6.64"}, {"行权价", "103"}}, {}},
        {"no initial price", "香草", "数值", {{"期初价格", "-"}, {"行权价", "103"}}, "6.64", true,
         {{"期初价格", "6.64"}, {"行权价", "103"}}, {}},
        {"no new price", "香草", "数值", {{"期初价格", "100"}, {"行权价", "103"}}, "-", false,
         {{"期初价格", "100"}, {"行权价", "103"}}, {U("行权价")}},
        {"a level that is no number", "香草", "数值", {{"期初价格", "100"}, {"行权价", "abc"}}, "6.64", false,
         {{"期初价格", "100"}, {"行权价", "abc"}}, {U("行权价")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg = NewLeg(c.structure);
        leg.SetParam(U("价格模式"), U(c.mode));
        for (const auto& [name, value] : c.held)
            leg.SetParam(U(name), U(value));
        QStringList levels = MovedPriceLevels(leg);
        levels.sort();
        QStringList expected = c.levels;
        expected.sort();
        EXPECT_EQ(levels, expected);
        EXPECT_EQ(MoveToInitialPrice(leg, U(c.to)), c.moved);
        for (const auto& [name, value] : c.after)
            EXPECT_EQ(leg.GetParam(U(name)), U(value)) << name;
        EXPECT_EQ(leg.GetParam(U("价格模式")), U(c.mode));
    }
}

// The house desk's structure message gives a term, not dates ("期限,1Y"):
// the leg taken from it starts today and ends a term later, so that "试算"
// has dates to work with (they stayed at 2000-01-01 and the check refused).
TEST_P(PricingPanel, AStructureTextWithATermGetsItsDates)
{
    struct Today
    {
        Today() { SetToday(20260105); }
        ~Today() { SetToday(0); }
    } today;
    RegisterPricingUiPanels();
    auto* p = qobject_cast<PanelPricing*>(GetPanel(32));
    ASSERT_NE(p, nullptr);
    const struct
    {
        const char* term;
        const char* start;
        const char* end;
    } cases[] = {
        {"1Y", "20260105", "20270105"}, {"6M", "20260105", "20260705"}, {"3M", "20260105", "20260405"},
        {"2W", "20260105", "20260119"}, {"12个月", "20260105", "20270105"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        const QString text = U("结构,雪球\n标的物,000905.SH\n期限,") + U(c.term) +
                             U("\n价格模式,百分比\n期初价格,100\n敲出障碍价,103\n敲入障碍价,75");
        p->LoadLegsFromTexts({text, VanillaLeg("买").ToText()});
        std::vector<OptionStructure> legs;
        p->GetLegs(legs);
        ASSERT_EQ(legs.size(), 2u);
        EXPECT_EQ(legs[0].GetParam(U("起始日")), QLatin1String(c.start));
        EXPECT_EQ(legs[0].GetParam(U("到期日")), QLatin1String(c.end));
        EXPECT_EQ(legs[0].GetParam(U("标的物")), QStringLiteral("000905.SH"));
        // Dates given in the text stay as they are.
        EXPECT_EQ(legs[1].GetParam(U("起始日")), QStringLiteral("20240102"));
        EXPECT_EQ(legs[1].GetParam(U("到期日")), QStringLiteral("20250102"));
    }
    p->ImportStructureText(U("结构,雪球\n期限,6M"));
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("到期日")), QStringLiteral("20260705"));
}

// The demo desk's house structure message, taken as the chat's "提取结构"
// takes it, passes the checks of "试算": a term gives the dates and an
// observation frequency the knock-out dates (without one the check refused
// with "无敲出观察日").
TEST_P(PricingPanel, TheHouseStructureMessageCanBeTriedOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DeskDatabase desk;
    QString error;
    ASSERT_TRUE(desk.Open(dir.filePath(QStringLiteral("desk.db")), &error)) << error.toStdString();
    QString text;
    // The desk's own market parameters, as the table synchronisation brings them.
    QStringList curveRows;
    desk.WithDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT Message FROM chat WHERE Sender = ? AND Message LIKE ?"));
        query.addBindValue(U("Brennic估值"));
        query.addBindValue(U("结构,%"));
        if (query.exec() && query.next())
            text = query.value(0).toString();
        for (const char* table : {"volatility_surface", "dividend_rate", "risk_free_rate"}) {
            QSqlQuery rows(db);
            if (!rows.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))))
                continue;
            while (rows.next()) {
                QStringList values;
                for (int i = 0; i < rows.record().count(); ++i) {
                    const QVariant v = rows.value(i);
                    values << (v.type() == QVariant::Double || v.type() == QVariant::Int || v.type() == QVariant::LongLong
                                   ? v.toString()
                                   : SqlLiteral(v.toString()));
                }
                curveRows << QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QLatin1String(table), values.join(','));
            }
        }
    });
    desk.Close();
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(curveRows.isEmpty());
    // The structure starts today and lives a year: the desk's calendar over it.
    const QDate today = GetTodayDate();
    DemoCalendar calendar(today.addYears(-1), today.addYears(2));
    ASSERT_TRUE(calendar.ok());

    ScriptedDialogs dialogs;
    RegisterPricingUiPanels();
    auto* p = qobject_cast<PanelPricing*>(GetPanel(32));
    ASSERT_NE(p, nullptr);
    p->LoadLegsFromTexts({text});
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_TRUE(ValidateStructure(legs[0], error, false)) << error.toStdString() << "\n" << text.toStdString();
    EXPECT_NE(legs[0].GetParam(U("敲出观察日")), QStringLiteral("-"));
    // A notional of its own, so the trial pricing shows figures, not zeros;
    // struck at the index's level, not at 100 with the index near 5,600
    // (priced as knocked out at once).
    EXPECT_GT(legs[0].GetParam(U("名义本金")).toDouble(), 0);
    double level = 0;
    for (const DemoQuote& quote : DemoQuotes())
        if (QLatin1String(quote.code) == QLatin1String("000905.SH"))
            level = quote.preClose;
    ASSERT_GT(level, 1000);
    EXPECT_NEAR(legs[0].GetParam(U("期初价格")).toDouble(), level, 0.005) << text.toStdString();

    // Tried at once, before any parameter is applied: the message gives no
    // volatility, dividend or rate, so there is no price (it showed 115.48 %,
    // the full coupon of a path that never moves, with a delta of 0), and the
    // window says what is missing for which underlying and date.
    const int pricingDay = p->PricingDateEdit()->date().toString(QStringLiteral("yyyyMMdd")).toInt();
    QTableWidget* greeks = p->GreeksTable();
    QTableWidget* table = p->ParamTable();
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_try_calc_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("缺少定价参数："));
    for (const QString& line : {U("波动率:000905.SH,%1 缺失"), U("分红率:000905.SH,%1 缺失"),
                                U("无风险利率:000905.SH,%1 缺失")})
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(line.arg(pricingDay))) << dialogs.Seen()[0].text.toStdString();
    EXPECT_EQ(GreeksColumn(greeks, 1), kNineDashes);
    EXPECT_EQ(GreeksColumn(greeks, 2), kNineDashes);
    EXPECT_EQ(Cell(table, table->rowCount() - 1, 1), QStringLiteral("-"));

    // With the desk's parameters of a day that has them (its latest open day).
    for (const QString& row : curveRows)
        ASSERT_TRUE(db->Exec(row, &error)) << error.toStdString() << "\n" << row.toStdString();
    const QDate day = DemoLatestOpenDay(today);
    p->PricingDateEdit()->setDate(day);
    p->SourceCombo()->setCurrentText(U("Brennic估值"));
    p->on_pushButton_param_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u) << dialogs.Seen().back().text.toStdString();
    p->GetLegs(legs);
    ASSERT_GT(legs[0].GetParam(U("波动率")).toDouble(), 0) << legs[0].ToText().toStdString();

    // Notional 1,000,000, coupon 15 % a year for a year: a note worth more
    // than 80 % of its notional and less than 1 + coupon, with a delta.
    p->on_pushButton_try_calc_clicked();
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    const double value = Cell(greeks, 0, 1).remove(',').toDouble();
    EXPECT_GT(value, 0.8 * 1000000) << Cell(greeks, 0, 1).toStdString();
    EXPECT_LT(value, (1 + 0.15) * 1000000) << Cell(greeks, 0, 1).toStdString();
    const double delta = Cell(greeks, 1, 1).toDouble();
    RecordProperty("house_value", Cell(greeks, 0, 1).toStdString());
    RecordProperty("house_delta", Cell(greeks, 1, 1).toStdString());
    EXPECT_TRUE(std::isfinite(delta));
    EXPECT_GT(std::fabs(delta), 1e-4) << Cell(greeks, 1, 1).toStdString();
    EXPECT_NEAR(Cell(table, table->rowCount() - 1, 1).toDouble(), value / 10000, 0.01);

    // Its scenarios read the knock-in at 75 % of the initial price: at 70 %
    // the note has lost against 100 % (the levels were read as prices, every
    // level knocked out, and the PNL was 0.00 throughout).
    p->on_pushButton_scenario_clicked();
    QTableWidget* scenario = p->ScenarioTable();
    ASSERT_EQ(scenario->columnCount(), 7);
    EXPECT_EQ(scenario->horizontalHeaderItem(1)->text(), QStringLiteral("70%"));
    EXPECT_LT(Cell(scenario, 1, 1).remove(',').toDouble(), -100000) << Cell(scenario, 1, 1).toStdString();
    EXPECT_GT(Cell(scenario, 0, 6).remove(',').toDouble(), Cell(scenario, 0, 1).remove(',').toDouble());
    EXPECT_EQ(ColumnsCutShort(scenario), QStringList());

    // The leg's cells read whole: the pricing number in its editor (it showed
    // "02612140001", its head cut off) and every text no editor covers.
    p->resize(1600, 1000);
    p->show();
    QApplication::processEvents();
    auto* number = table->cellWidget(0, 1) ? table->cellWidget(0, 1)->findChild<QLineEdit*>() : nullptr;
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->text().startsWith('P')) << number->text().toStdString();
    EXPECT_GE(number->contentsRect().width(), number->fontMetrics().horizontalAdvance(number->text()))
        << number->text().toStdString();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->cellWidget(row, 1) || !table->item(row, 1))
            continue;
        const QString text = table->item(row, 1)->text();
        EXPECT_LE(table->fontMetrics().horizontalAdvance(text) + 6, table->columnWidth(1)) << text.toStdString();
    }
    p->hide();
}

// "试算" and "情景分析" price no leg whose volatility, dividend or rate is
// missing, not a number or (volatility) not above 0: its figures and the
// totals read "-", the other legs are priced, and one box names what is
// missing for which underlying and pricing date.
TEST_P(PricingPanel, NoPriceWithoutItsMarketInputs)
{
    const struct
    {
        const char* name;
        const char* param;
        const char* value;
        const char* line;
    } cases[] = {
        {"volatility missing", "波动率", "-", "波动率:600000.SH,20240102 缺失"},
        {"volatility no number", "波动率", "abc", "波动率:600000.SH,20240102 不是数字"},
        {"volatility 0", "波动率", "0", "波动率:600000.SH,20240102 须大于0"},
        {"volatility below 0", "波动率", "-0.2", "波动率:600000.SH,20240102 须大于0"},
        {"dividend missing", "分红率", "-", "分红率:600000.SH,20240102 缺失"},
        {"rate NaN", "无风险利率", "nan", "无风险利率:600000.SH,20240102 不是数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure bad = VanillaLeg("买");
        bad.SetParam(U("标的物"), QStringLiteral("600000.SH"));
        bad.SetParam(U(c.param), U(c.value));
        PanelPricing* p = Show({VanillaLeg("买"), bad});
        p->PricingDateEdit()->setDate(QDate(2024, 1, 2));

        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        p->on_pushButton_try_calc_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("缺少定价参数："));
        const QString told = dialogs.Seen()[0].text;
        EXPECT_TRUE(told.contains(U("期权2 ") + bad.PricingNo())) << told.toStdString();
        EXPECT_TRUE(told.contains(U(c.line))) << told.toStdString();
        EXPECT_FALSE(told.contains(U("期权1"))) << told.toStdString();

        QTableWidget* greeks = p->GreeksTable();
        // The priced leg: an at-the-money year call on a notional of a million.
        EXPECT_GT(Cell(greeks, 0, 1).remove(',').toDouble(), 50000);
        EXPECT_NE(Cell(greeks, 1, 1), QStringLiteral("-"));
        EXPECT_EQ(GreeksColumn(greeks, 2), kNineDashes);
        // A total without one of its legs is no total.
        const QStringList total = GreeksColumn(greeks, 3);
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(total[row], QStringLiteral("-")) << row;
        QTableWidget* table = p->ParamTable();
        EXPECT_NE(Cell(table, table->rowCount() - 1, 1), QStringLiteral("-"));
        EXPECT_EQ(Cell(table, table->rowCount() - 1, 2), QStringLiteral("-"));

        // The scenarios of the structure: no figure at any level, and the same box.
        dialogs.Button(QMessageBox::Ok);
        p->on_pushButton_scenario_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].text, told);
        QTableWidget* scenario = p->ScenarioTable();
        ASSERT_EQ(scenario->columnCount(), 7);
        for (int k = 1; k <= 6; ++k)
            for (int row = 0; row < 10; ++row)
                EXPECT_EQ(Cell(scenario, row, k), QStringLiteral("-")) << row << " " << k;
        // The payoff at maturity needs no market input: it is still drawn.
        EXPECT_EQ(p->Chart()->Curves().size(), 1u);
    }
}

// A new structure taken from the chat ("提取结构") or a QR code replaces every
// leg: the scenario table and the payoff curves of the legs before go with
// them (they stayed, an answer to a structure no longer shown).
TEST_P(PricingPanel, ANewStructureClearsTheScenarios)
{
    const struct
    {
        const char* name;
        std::function<void(PanelPricing*)> take;
    } roads[] = {
        {"chat", [](PanelPricing* p) { p->LoadLegsFromTexts({VanillaLeg("卖").ToText()}); }},
        {"QR code", [](PanelPricing* p) { p->ImportStructureText(VanillaLeg("卖").ToText()); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        PanelPricing* p = Show({VanillaLeg("买")});
        p->on_pushButton_scenario_clicked();
        ASSERT_EQ(p->ScenarioTable()->columnCount(), 7);
        ASSERT_EQ(p->Chart()->Curves().size(), 1u);
        road.take(p);
        EXPECT_EQ(p->ScenarioTable()->rowCount(), 0);
        EXPECT_EQ(p->ScenarioTable()->columnCount(), 1);
        EXPECT_EQ(p->ScenarioTable()->horizontalHeaderItem(0)->text(), U("计算项"));
        EXPECT_EQ(p->Chart()->Curves().size(), 0u);
        EXPECT_TRUE(p->CurveRegister().empty());
        // The next analysis starts the curves anew.
        p->on_pushButton_scenario_clicked();
        EXPECT_EQ(p->ScenarioTable()->columnCount(), 7);
        EXPECT_EQ(p->CurveRegister().count(QStringLiteral("PayOff_1")), 1u);
    }
}

// Every figure of "情景分析" reads whole: values of millions were cut to
// "1,…" in the default column width.
TEST_P(PricingPanel, ScenarioFiguresReadWhole)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("名义本金"), QStringLiteral("300000000"));
    PanelPricing* p = Show({leg});
    p->show();
    p->on_pushButton_scenario_clicked();
    QTableWidget* scenario = p->ScenarioTable();
    ASSERT_EQ(scenario->columnCount(), 7);
    // 120 % of an at-the-money call on 3,000,000 units: above 60,000,000.
    EXPECT_GT(Cell(scenario, 0, 6).remove(',').toDouble(), 6e7);
    EXPECT_EQ(ColumnsCutShort(scenario), QStringList());
    p->on_pushButton_try_calc_clicked();
    EXPECT_EQ(ColumnsCutShort(p->GreeksTable()), QStringList());
}

// The valuation button keeps its plum fill; its text must read on it.
TEST_P(PricingPanel, AskButtonTextReadsOnItsFill)
{
    PanelPricing p;
    QPushButton* ask = nullptr;
    for (QPushButton* button : p.findChildren<QPushButton*>())
        if (button->text() == U("先问问Brennic估值"))
            ask = button;
    ASSERT_NE(ask, nullptr);
    ask->ensurePolished();
    EXPECT_TRUE(ask->styleSheet().contains(QStringLiteral("background-color:Plum")));
    const QColor text = ask->palette().color(QPalette::ButtonText);
    EXPECT_GE(ContrastRatio(text, QColor(QStringLiteral("Plum"))), 4.5) << text.name().toStdString();
}

// "情景分析" without a leg says why nothing is drawn.
TEST_P(PricingPanel, ScenarioWithoutALegSaysWhy)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    PanelPricing p;
    p.on_pushButton_scenario_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("没有期权结构：请先添加或载入一个结构再做情景分析。"));
}

// The payoff curve of "情景分析" is drawn with finite points only, and the
// chart's axes take its range (a single NaN point held the y axis at the
// default 0-1000 while the payoff ran to millions). Its x axis runs over the
// table's levels, 70 % to 130 % of the initial price by default (it ran 80 %
// of the lowest to 120 % of the highest price level).
TEST_P(PricingPanel, ScenarioChartFitsThePayoff)
{
    OptionStructure snowball = NewLeg("雪球");
    snowball.SetParam(U("交易"), U("卖"));
    snowball.SetParam(U("标的物"), QStringLiteral("600000.SH"));
    snowball.SetParam(U("起始日"), QStringLiteral("20240102"));
    snowball.SetParam(U("到期日"), QStringLiteral("20250102"));
    snowball.SetParam(U("价格模式"), U("数值"));
    snowball.SetParam(U("期初价格"), QStringLiteral("6.60"));
    snowball.SetParam(U("名义本金"), QStringLiteral("3000000"));
    snowball.SetParam(U("敲出障碍价"), QStringLiteral("6.80"));
    snowball.SetParam(U("敲入障碍价"), QStringLiteral("4.95"));
    snowball.SetParam(U("敲出票息"), QStringLiteral("0.18"));
    // Observed within its term: the analysis checks the structure as 试算 does.
    snowball.SetParam(U("敲出观察日"), QStringLiteral("20240402_20240702_20241008_20250102"));
    // Initial price 100: 70..130; 6.60: 6.60 x 0.7 = 4.62 .. 6.60 x 1.3 = 8.58.
    const struct
    {
        const char* name;
        OptionStructure leg;
        double left, right;
    } cases[] = {{"vanilla", VanillaLeg("买"), 70, 130}, {"snowball", snowball, 4.62, 8.58}};
    for (const auto& [name, leg, left, right] : cases) {
        SCOPED_TRACE(name);
        ScriptedDialogs dialogs;
        PanelPricing* p = Show({leg});
        p->on_pushButton_scenario_clicked();
        EXPECT_EQ(dialogs.Seen().size(), 0u);
        ASSERT_EQ(p->Chart()->Curves().size(), 1u);
        const QwtPlotCurve* curve = p->Chart()->Curves().front();
        ASSERT_GT(curve->dataSize(), 0u);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            const QPointF point = curve->sample(i);
            ASSERT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y())) << "point " << i;
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        const QwtInterval y = p->Chart()->axisInterval(QwtPlot::yLeft);
        EXPECT_LE(y.minValue(), low) << "payoff " << low << " to " << high;
        EXPECT_GE(y.maxValue(), high) << "payoff " << low << " to " << high;
        EXPECT_GT(high - low, 1000);
        const QRectF box = curve->boundingRect();
        const double step = (right - left) / 2000;  // the upper end itself is not drawn
        EXPECT_NEAR(box.left(), left, 1e-9);
        EXPECT_NEAR(box.right(), right - step, 1e-9);
        const QwtInterval x = p->Chart()->axisInterval(QwtPlot::xBottom);
        EXPECT_LE(x.minValue(), left);
        EXPECT_GE(x.maxValue(), right - step);
    }
}

TEST_P(PricingPanel, AddingAndLoadingLegs)
{
    ScriptedDialogs dialogs;
    PanelPricing p;
    p.StructureTypeCombo()->setCurrentText(U("雪球"));
    p.on_pushButton_add_clicked();
    p.on_pushButton_add_clicked();
    EXPECT_EQ(p.ParamTable()->columnCount(), 3);
    EXPECT_EQ(Cell(p.ParamTable(), 2, 2), U("雪球"));
    EXPECT_EQ(p.SnowballCombo()->count(), 2);
    EXPECT_EQ(p.GreeksTable()->columnCount(), 4);
    EXPECT_EQ(p.GreeksTable()->horizontalHeaderItem(3)->text(), U("总计"));

    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    p.StructureTypeCombo()->setCurrentText(U("不存在"));
    p.on_pushButton_add_clicked();
    p.LoadTradeNo(QStringLiteral("P000000000001"));
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误:"));
    EXPECT_EQ(dialogs.Seen()[0].text, U("错误的期权类型:不存在"));
    EXPECT_EQ(dialogs.Seen()[1].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[1].text, U("不存在的结构：P000000000001"));
    EXPECT_EQ(p.ParamTable()->columnCount(), 3);

    // A stored leg joins the shown ones; the snowball list stays as it was.
    OptionStructure stored = NewLeg("雪球");
    stored.InsertDb();
    p.LoadTradeNo(stored.PricingNo());
    EXPECT_EQ(p.ParamTable()->columnCount(), 4);
    EXPECT_EQ(p.SnowballCombo()->count(), 2);

    p.CategoryCombo()->setCurrentIndex(4);
    EXPECT_GT(p.StructureTypeCombo()->count(), 0);
    EXPECT_NE(p.StructureTypeCombo()->findText(U("雪球")), -1);
    EXPECT_EQ(p.StructureTypeCombo()->findText(U("香草")), -1);
}

TEST_P(PricingPanel, BoughtAndSoldVanillaTotalZero)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        QFile grid(QStringLiteral("PDE_Greeks.csv"));
        ASSERT_TRUE(grid.open(QIODevice::WriteOnly));
        grid.write("old\n");
    }
    PanelPricing* p = Show({VanillaLeg("买"), VanillaLeg("卖")});
    p->on_pushButton_try_calc_clicked();
    EXPECT_FALSE(QFile::exists(QStringLiteral("PDE_Greeks.csv")));
    QDir::setCurrent(old);

    QTableWidget* greeks = p->GreeksTable();
    ASSERT_EQ(greeks->columnCount(), 4);
    const double value = Cell(greeks, 0, 1).remove(',').toDouble();
    EXPECT_GT(value, 50000);  // an at-the-money year call on a notional of a million
    EXPECT_EQ(Cell(greeks, 0, 2).remove(','), QString::number(-value, 'f', 4));
    EXPECT_EQ(Cell(greeks, 1, 3), QStringLiteral("-"));
    // The quantities read with separators, as the amounts beside them.
    const double deltaQuantity = Cell(greeks, 2, 1).remove(',').toDouble();
    ASSERT_GE(std::abs(deltaQuantity), 1000) << Cell(greeks, 2, 1).toStdString();
    EXPECT_EQ(Cell(greeks, 2, 1), FormatThousands(deltaQuantity, 4));
    for (int row = 0; row < 9; ++row) {
        if (row == 1)
            continue;
        EXPECT_EQ(Cell(greeks, row, 3).remove(',').remove('-').toDouble(), 0.0) << row;
    }
    QTableWidget* table = p->ParamTable();
    const double percent = Cell(table, table->rowCount() - 1, 1).toDouble();
    EXPECT_NEAR(percent, value * 100 / 1000000, 0.01);
}

// A year from 2026-12-14 on the demo calendar: 试算 prices the legs at their
// open days over the trade's year (a one-year leg lasts one year, a half-year
// leg half of it) and says so beside the figures, and the market look-up
// reads the curves at the same time. A refused 试算 takes the figure away with the
// prices.
TEST_P(PricingPanel, TheTermReadsWithItsBasisOnTheOpenDays)
{
    DemoCalendar calendar(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(calendar.ok());
    const int year = GetCalendar()->CountBetween(20261214, 20271214, 0);
    const int half = GetCalendar()->CountBetween(20261214, 20270614, 0);
    ASSERT_GT(year, 200);
    auto yearLeg = [](const char* end) {
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("起始日"), QStringLiteral("20261214"));
        leg.SetParam(U("到期日"), QString::fromLatin1(end));
        return leg;
    };
    PanelPricing* p = Show({yearLeg("20271214")});
    p->on_pushButton_try_calc_clicked();
    EXPECT_EQ(p->TermLabel()->text(), U("T=%1/%1年(交易日)").arg(year));
    EXPECT_TRUE(p->TermLabel()->isVisibleTo(p));

    p = Show({yearLeg("20271214"), yearLeg("20270614")});
    p->on_pushButton_try_calc_clicked();
    // Each leg on its own year: six months last half of theirs.
    EXPECT_EQ(p->TermLabel()->text(),
              U("期权1 T=%1/%1年(交易日)  期权2 T=%2/%3年(交易日)").arg(year).arg(half).arg(2 * half));
    // The terms stand on a line of their own under the row of the pricing
    // source: beside it, several legs' terms squeezed the source's name.
    p->resize(1200, 920);
    p->show();
    QApplication::processEvents();
    const int rowBottom = p->SourceCombo()->mapTo(p, QPoint(0, p->SourceCombo()->height())).y();
    EXPECT_GE(p->TermLabel()->mapTo(p, QPoint(0, 0)).y(), rowBottom);

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    p->PricingDateEdit()->setDate(QDate(2026, 12, 14));
    p->SourceCombo()->setCurrentText(U("无此来源"));
    p->on_pushButton_param_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const QStringList lines = dialogs.Seen()[0].text.split('\n');
    // The curves are read at the time the leg is priced at, on their tenors of
    // 252 days a year: the year's leg at 1Y, the half year's at 126 days (they
    // were read at the open days, a year's leg at 0.96 years beside its T = 1).
    EXPECT_TRUE(lines.contains(U("波动率:600000.SH,20261214,100%-252"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(U("波动率:600000.SH,20261214,100%-126"))) << lines.join('|').toStdString();

    p->ParamTable()->item(2, 2)->setText(U("不存在"));
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_try_calc_clicked();
    EXPECT_EQ(p->TermLabel()->text(), QString());
}

// An option-form snowball with a floor and a call (百分比 on 600000.SH at
// 6.63) handed 组合定价 -> 雪球专用计算器 -> 转定价 -> 组合定价 comes back
// with every term it was priced with, in its own units, and 试算 reads the
// same value both times. 转定价 once dropped 形式, 保底价, 看涨行权价 and
// 看涨参与率: the leg came back on the catalogue's defaults, priced as a note.
TEST_P(PricingPanel, AnOptionFormSnowballGoesToTheCalculatorAndBackAsItWas)
{
    DemoCalendar calendar(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(calendar.ok());
    QStringList dates;
    for (int m = 1; m <= 12; ++m)
        dates << QString::number(GetCalendar()->NextOrSameTradingDay(
            QDate(2026, 12, 14).addMonths(m).toString(QStringLiteral("yyyyMMdd")).toInt()));
    OptionStructure leg = NewLeg("雪球");
    const std::pair<const char*, QString> terms[] = {
        {"交易", U("买")}, {"标的物", "600000.SH"}, {"起始日", "20261214"}, {"到期日", dates.last()},
        {"价格模式", U("百分比")}, {"期初价格", "6.63"}, {"名义本金", "1000000"}, {"敲出障碍价", "103"},
        {"敲入障碍价", "75"}, {"敲出票息", "0.2"}, {"红利票息", "0.15"}, {"形式", U("期权")}, {"保底价", "80"},
        {"看涨行权价", "105"}, {"看涨参与率", "0.5"}, {"波动率", "0.2"}, {"无风险利率", "0.02"},
        {"分红率", "0"}, {"敲出观察日", dates.join('_')}};
    for (const auto& [name, value] : terms)
        leg.SetParam(U(name), value);
    PanelPricing* p = Show({leg});
    p->PricingDateEdit()->setDate(QDate(2026, 12, 14));
    p->on_pushButton_try_calc_clicked();
    const QString before = Cell(p->GreeksTable(), 0, 1).remove(',');
    ASSERT_NE(before, QStringLiteral("-"));
    ASSERT_NE(before.toDouble(), 0.0);

    RegisterPricingUiPanels();
    QString handedText;
    pdecalc::SetPricingHandOver([&handedText](const QString& text) { handedText = text; });
    std::vector<OptionStructure> shown;
    p->GetLegs(shown);
    ASSERT_EQ(shown.size(), 1u);
    // The demo's catalogue lists them, so the table keeps what the leg was given.
    for (const char* name : {"形式", "保底价", "看涨行权价", "看涨参与率", "红利票息"})
        for (const auto& [term, value] : terms)
            if (U(term) == U(name)) {
                EXPECT_EQ(shown[0].GetParam(U(name)), value) << name;
            }
    p->SnowballCombo()->addItem(shown[0].PricingNo());
    p->SnowballCombo()->setCurrentIndex(p->SnowballCombo()->count() - 1);
    p->on_pushButton_calculator_clicked();
    ScriptedDialogs dialogs;
    dialogs.Text(QStringLiteral("1000000"));
    DialogCalculatorPDE::Instance()->on_pushButton_pricing_clicked();
    pdecalc::SetPricingHandOver({});
    ASSERT_FALSE(handedText.isEmpty());

    PanelPricing handed;
    handed.ImportStructureText(handedText);
    std::vector<OptionStructure> back;
    handed.GetLegs(back);
    ASSERT_EQ(back.size(), 1u);
    for (const char* name : {"形式", "保底价", "看涨行权价", "看涨参与率", "红利票息", "价格模式", "期初价格",
                             "敲出障碍价", "敲入障碍价", "标的物"})
        EXPECT_EQ(back[0].GetParam(U(name)), shown[0].GetParam(U(name))) << name;
    handed.PricingDateEdit()->setDate(QDate(2026, 12, 14));
    handed.on_pushButton_try_calc_clicked();
    EXPECT_EQ(Cell(handed.GreeksTable(), 0, 1).remove(','), before);
}

// 雪球专用计算器 opens on the snowball 组合定价 shows. With none it says so
// and does not open (it opened on the former trade's number and terms);
// after 清空 and a new snowball it kept the form as it was (its list of
// snowballs still named the cleared one); a snowball handed over or loaded
// by number it did not open on at all.
TEST_P(PricingPanel, TheCalculatorOpensOnTheSnowballShown)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    if (DialogCalculatorPDE* before = DialogCalculatorPDE::Instance())
        before->hide();
    PanelPricing* p = Show({VanillaLeg("买")});
    p->on_pushButton_calculator_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("组合定价中没有雪球结构，计算器未载入任何期权"));
    DialogCalculatorPDE* calc = DialogCalculatorPDE::Instance();
    EXPECT_TRUE(!calc || !calc->isVisible());

    std::vector<OptionStructure> legs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        p->on_pushButton_clear_clicked();
        p->StructureTypeCombo()->setCurrentText(U("雪球"));
        p->on_pushButton_add_clicked();
        p->GetLegs(legs);
        ASSERT_EQ(legs.size(), 1u);
        if (calc)
            calc->lineEdit_structureNo->setText(QStringLiteral("-"));
        p->on_pushButton_calculator_clicked();
        calc = DialogCalculatorPDE::Instance();
        ASSERT_NE(calc, nullptr);
        EXPECT_TRUE(calc->isVisible());
        EXPECT_EQ(calc->lineEdit_structureNo->text(), legs[0].PricingNo());
    }

    // Handed over as a loaded trade is: not in the list of added snowballs.
    OptionStructure loaded = NewLeg("雪球");
    loaded.SetTradeNo(QStringLiteral("P202401020042"));
    p = Show({VanillaLeg("买"), loaded});
    calc->lineEdit_structureNo->setText(QStringLiteral("-"));
    p->on_pushButton_calculator_clicked();
    EXPECT_EQ(calc->lineEdit_structureNo->text(), QStringLiteral("P202401020042"));
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}

TEST_P(PricingPanel, UnknownStructurePricesNothing)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    OptionStructure bad = VanillaLeg("买");
    PanelPricing* p = Show({VanillaLeg("买"), bad});
    // A structure the catalogue does not know, typed into the table.
    p->ParamTable()->item(2, 2)->setText(U("不存在"));
    p->on_pushButton_try_calc_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("无效的结构类型"));
    EXPECT_EQ(Cell(p->GreeksTable(), 0, 1), QStringLiteral("-"));
}

TEST_P(PricingPanel, FailedLegCheckPricesNothing)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    OptionStructure late = VanillaLeg("买");
    late.SetParam(U("起始日"), QStringLiteral("20250102"));
    PanelPricing* p = Show({VanillaLeg("买"), late});
    p->on_pushButton_try_calc_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, late.PricingNo() + U("结构参数错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, U("起始日应小于到期日"));
    EXPECT_EQ(Cell(p->GreeksTable(), 0, 1), QStringLiteral("-"));
    QTableWidget* table = p->ParamTable();
    EXPECT_EQ(Cell(table, table->rowCount() - 1, 1), late.GetParam(U("理论估值(%)")));
}

TEST_P(PricingPanel, EditingTheEnvironmentGroupDropsTheSource)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("定价环境"), U("Brennic估值"));
    PanelPricing* p = Show({leg});
    QTableWidget* table = p->ParamTable();
    const int source = RowOf(table, U("定价环境"));
    const int volatility = RowOf(table, U("波动率"));
    const int strike = RowOf(table, U("行权价"));
    ASSERT_EQ(source, table->rowCount() - 6);

    // Written by the program: the source stays.
    table->item(volatility, 1)->setText(QStringLiteral("0.3"));
    EXPECT_EQ(Cell(table, source, 1), U("Brennic估值"));
    // By hand above the group: the source stays too.
    p->on_table_itemDoubleClicked(table->item(strike, 1));
    table->item(strike, 1)->setText(QStringLiteral("105"));
    EXPECT_EQ(Cell(table, source, 1), U("Brennic估值"));
    // By hand in the group: no longer the source's values.
    p->on_table_itemDoubleClicked(table->item(volatility, 1));
    table->item(volatility, 1)->setText(QStringLiteral("0.25"));
    EXPECT_EQ(Cell(table, source, 1), QStringLiteral("-"));
}

TEST_P(PricingPanel, MarketParametersFromTheSource)
{
    PanelPricing* p = Show({VanillaLeg("买"), VanillaLeg("卖")});
    p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
    p->SourceCombo()->setCurrentText(U("Brennic估值"));
    p->on_pushButton_param_clicked();
    QTableWidget* table = p->ParamTable();
    for (int column : {1, 2}) {
        EXPECT_EQ(Cell(table, RowOf(table, U("波动率")), column), QStringLiteral("0.25")) << column;
        EXPECT_EQ(Cell(table, RowOf(table, U("分红率")), column), QStringLiteral("0.02")) << column;
        EXPECT_EQ(Cell(table, RowOf(table, U("无风险利率")), column), QStringLiteral("0.025")) << column;
        EXPECT_EQ(Cell(table, RowOf(table, U("定价环境")), column), U("Brennic估值")) << column;
    }
}

// A surface and curves whose figures fall between their points (σ 0.25075 at
// the money, read off 0.25 at 90 % and 0.2515 at 110 %): the cells and the
// table's export show no binary noise, the rates to six significant digits,
// and the legs read back keep the looked-up figures exact.
TEST_P(PricingPanel, MarketParametersBetweenPointsShowWithoutNoise)
{
    const char* const rows[] = {
        "INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Mid', '', '1M', 90, 0.25)",
        "INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Mid', '', '1M', 110, 0.2515)",
        "INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Mid', '', '1Y', 90, 0.25)",
        "INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Mid', '', '1Y', 110, 0.2515)",
        "INSERT INTO dividend_rate VALUES ('600000.SH', 'Mid', '20240102', '1M', 0.0205)",
        "INSERT INTO dividend_rate VALUES ('600000.SH', 'Mid', '20240102', '1Y', 0.0205)",
        "INSERT INTO risk_free_rate VALUES ('GC', 'Mid', '20240102', '1M', 0.0245)",
        "INSERT INTO risk_free_rate VALUES ('GC', 'Mid', '20240102', '2Y', 0.0255)",
    };
    QString error;
    for (const char* row : rows)
        ASSERT_TRUE(db->Exec(QString::fromUtf8(row), &error)) << error.toStdString();

    RegisterPricingUiPanels();
    auto* p = qobject_cast<PanelPricing*>(GetPanel(32));
    ASSERT_NE(p, nullptr);
    OptionStructure leg = VanillaLeg("买");
    p->LoadLegsFromTexts({leg.ToText()});
    p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
    p->SourceCombo()->setCurrentText(QStringLiteral("Mid"));
    p->on_pushButton_param_clicked();
    QTableWidget* table = p->ParamTable();
    ASSERT_EQ(Cell(table, RowOf(table, U("定价环境")), 1), QStringLiteral("Mid"));
    EXPECT_EQ(Cell(table, RowOf(table, U("波动率")), 1), QStringLiteral("0.25075"));
    EXPECT_EQ(Cell(table, RowOf(table, U("分红率")), 1), QStringLiteral("0.0205"));
    const QString riskFree = Cell(table, RowOf(table, U("无风险利率")), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0\\.02[45][0-9]{0,4}$")).match(riskFree).hasMatch())
        << riskFree.toStdString();

    // Seventeen significant digits are the mark of binary noise.
    const QRegularExpression noise(QStringLiteral("[0-9]\\.?[0-9]{15,}"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("legs.csv"));
    ASSERT_TRUE(ExportTableToFile(table, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString exported = FromLocal8(file.readAll());
    EXPECT_FALSE(noise.match(exported).hasMatch()) << exported.toStdString();
    EXPECT_TRUE(exported.contains(U("波动率,0.25075"))) << exported.toStdString();
    EXPECT_TRUE(exported.contains(U("无风险利率,") + riskFree)) << exported.toStdString();

    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("波动率")), QStringLiteral("0.25075"));
    // The rate between its points is kept to its last digit, not as shown.
    const double readRate = legs[0].GetParam(U("无风险利率")).toDouble();
    EXPECT_GT(legs[0].GetParam(U("无风险利率")).size(), riskFree.size()) << legs[0].ToText().toStdString();
    EXPECT_NEAR(readRate, riskFree.toDouble(), 5e-7);
    // A rate typed over the shown one is taken as typed.
    table->item(RowOf(table, U("无风险利率")), 1)->setText(QStringLiteral("0.03"));
    p->GetLegs(legs);
    EXPECT_EQ(legs[0].GetParam(U("无风险利率")), QStringLiteral("0.03"));
}

// A leg's volatility is read at its strike in percent of the initial price: a 百分比
// leg's strike as it stands, a 数值 leg's divided by its 期初价格, so one vanilla on a
// 6.66 stock gets one volatility either way. A level beyond the surface's strikes takes
// the wing's volatility and is said, once for its leg.
TEST_P(PricingPanel, VolatilityAtTheLegsMoneynessInEitherPriceMode)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    auto leg = [](const char* mode, const char* strike) {
        OptionStructure l = VanillaLeg("买");
        l.SetParam(U("价格模式"), U(mode));
        l.SetParam(U("期初价格"), QStringLiteral("6.66"));
        l.SetParam(U("行权价"), QString::fromLatin1(strike));
        return l;
    };
    PanelPricing* p = Show({leg("数值", "6.66"), leg("百分比", "100"), leg("数值", "9.99")});
    p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
    p->SourceCombo()->setCurrentText(U("Brennic估值"));
    p->on_pushButton_param_clicked();
    QTableWidget* table = p->ParamTable();
    const int volatility = RowOf(table, U("波动率"));
    EXPECT_EQ(Cell(table, volatility, 1), QStringLiteral("0.25"));
    EXPECT_EQ(Cell(table, volatility, 2), QStringLiteral("0.25"));
    EXPECT_EQ(Cell(table, volatility, 3), QStringLiteral("0.28"));  // 150 %: the 120 % wing
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const QStringList lines = dialogs.Seen()[0].text.split('\n');
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("150.00%"))) << lines[0].toStdString();
}

TEST_P(PricingPanel, MissingMarketParametersChangeNothing)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    OptionStructure leg = VanillaLeg("买");
    PanelPricing* p = Show({leg, VanillaLeg("买")});
    p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
    p->SourceCombo()->setCurrentText(U("无此来源"));
    p->on_pushButton_param_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误："));
    const QStringList lines = dialogs.Seen()[0].text.split('\n');
    EXPECT_EQ(lines.value(0), U("未找到定价参数："));
    EXPECT_EQ(lines.filter(U("波动率:600000.SH,20240102,100%-")).size(), 2);
    EXPECT_EQ(lines.filter(U("分红率:600000.SH,20240102")).size(), 2);
    QTableWidget* table = p->ParamTable();
    EXPECT_EQ(Cell(table, RowOf(table, U("波动率")), 1), leg.GetParam(U("波动率")));
    EXPECT_NE(Cell(table, RowOf(table, U("定价环境")), 1), U("无此来源"));
}

// A curve table that cannot be read is not "未找到": 取参 says the read failed
// and, as for a missing parameter, changes nothing.
TEST_P(PricingPanel, AnUnreadCurveIsToldAsAFailedRead)
{
    OptionStructure leg = VanillaLeg("买");
    PanelPricing* p = Show({leg});
    p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
    p->SourceCombo()->setCurrentText(U("Brennic估值"));
    for (const char* table : {"from volatility_surface", "from dividend_rate", "from risk_free_rate"}) {
        SCOPED_TRACE(table);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        {
            TestDb::FailingReads away({QString::fromLatin1(table)});
            p->on_pushButton_param_clicked();
            EXPECT_GT(away.Failed(), 0);
        }
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("错误："));
        const QStringList lines = dialogs.Seen()[0].text.split('\n');
        EXPECT_EQ(lines, QStringList({U("定价参数读取失败："),
                                      QString::fromLatin1(table).endsWith("volatility_surface")
                                          ? U("波动率:600000.SH,20240102")
                                      : QString::fromLatin1(table).endsWith("dividend_rate")
                                          ? U("分红率:600000.SH,20240102")
                                          : U("无风险利率:20240102")}));
        QTableWidget* params = p->ParamTable();
        EXPECT_EQ(Cell(params, RowOf(params, U("波动率")), 1), leg.GetParam(U("波动率")));
        EXPECT_NE(Cell(params, RowOf(params, U("定价环境")), 1), U("Brennic估值"));
    }
}

// The "X" button of a leg column, as the table made it.
QPushButton* CellButton(QTableWidget* table, int row, int column)
{
    QWidget* cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}

TEST_P(PricingPanel, DroppingALegTakesItsCurvesAndItsGreeks)
{
    const OptionStructure first = VanillaLeg("买");
    const OptionStructure second = VanillaLeg("卖");
    PanelPricing* p = Show({first, second});
    p->on_pushButton_try_calc_clicked();
    p->Chart()->AddCurve("PayOff_1", Qt::black, Qt::SolidLine);
    p->Chart()->AddCurve("PayOff_2", Qt::black, Qt::SolidLine);
    p->Chart()->AddCurve("PayOff_0", Qt::black, Qt::SolidLine);
    p->CurveRegister()[QStringLiteral("PayOff_1")] = {second.PricingNo()};
    p->CurveRegister()[QStringLiteral("PayOff_2")] = {first.PricingNo(), second.PricingNo()};
    p->CurveRegister()[QStringLiteral("PayOff_0")] = {first.PricingNo()};

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No).Button(QMessageBox::Yes);
    QPushButton* drop = CellButton(p->ParamTable(), 0, 2);
    ASSERT_NE(drop, nullptr);
    drop->click();
    EXPECT_EQ(p->ParamTable()->columnCount(), 3);
    drop->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("是否删除当前列？"));
    EXPECT_EQ(p->ParamTable()->columnCount(), 2);
    EXPECT_EQ(p->CurveRegister().size(), 1u);
    EXPECT_EQ(p->CurveRegister().count(QStringLiteral("PayOff_0")), 1u);
    EXPECT_EQ(p->Chart()->Curves().size(), 1u);
    // The Greeks start over for the leg that is left: no stale total.
    ASSERT_EQ(p->GreeksTable()->columnCount(), 3);
    EXPECT_EQ(Cell(p->GreeksTable(), 0, 2), QStringLiteral("-"));
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].PricingNo(), first.PricingNo());
}

TEST_P(PricingPanel, ScheduleEditorWritesBackTheColumn)
{
    OptionStructure snowball = NewLeg("雪球");
    snowball.SetParam(U("起始日"), QStringLiteral("20240102"));
    snowball.SetParam(U("到期日"), QStringLiteral("20250102"));
    PanelPricing* p = Show({snowball});
    QTableWidget* table = p->ParamTable();
    const int observed = RowOf(table, U("敲出观察日"));
    QStringList months;
    for (int k = 1; k <= 12; ++k)
        months << QDate(2024, 1, 2).addMonths(k).toString(QStringLiteral("yyyyMMdd"));
    const QString dates = months.join('_');
    const QString kStepDown = QStringLiteral("100_99.6_99.2_98.8_98.4_98_97.6_97.2_96.8_96.4_96_95.6");

    ScriptedDialogs dialogs;
    dialogs.Then([](const Dialogs::Request&) {
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    dialogs.Then([&dates, &kStepDown](const Dialogs::Request& request) {
        EXPECT_NE(request.dialog, nullptr);
        WidgetObserveGlobal::ScheduleDates = dates;
        WidgetObserveGlobal::ScheduleKnockOut = kStepDown;
        WidgetObserveGlobal::ScheduleCoupon = QStringLiteral("0.15");
        WidgetObserveGlobal::ScheduleKnockIn = QStringLiteral("70");
        WidgetObserveGlobal::ScheduleSaved = true;
        Dialogs::Answer answer;
        answer.result = QDialog::Accepted;
        return answer;
    });
    QPushButton* star = CellButton(table, observed, 1);
    ASSERT_NE(star, nullptr);
    star->click();  // cancelled
    EXPECT_EQ(Cell(table, observed, 1), snowball.GetParam(U("敲出观察日")));
    star->click();
    EXPECT_EQ(Cell(table, observed, 1), dates);
    EXPECT_EQ(Cell(table, RowOf(table, U("敲出障碍价")), 1), kStepDown);
    // The saved step-down list keeps the leg's column to a sensible width (the
    // other legs stay in view) and reads whole in its tooltip at once.
    const int knockOut = RowOf(table, U("敲出障碍价"));
    EXPECT_LE(table->columnWidth(1), 300);
    EXPECT_LT(table->columnWidth(1), table->fontMetrics().horizontalAdvance(kStepDown));
    EXPECT_EQ(table->item(knockOut, 1)->toolTip(), kStepDown);
    EXPECT_EQ(table->cellWidget(knockOut, 1), nullptr);
    EXPECT_EQ(Cell(table, RowOf(table, U("敲出票息")), 1), QStringLiteral("0.15"));
    EXPECT_EQ(Cell(table, RowOf(table, U("敲入障碍价")), 1), QStringLiteral("70"));
    const QLabel* shown = table->cellWidget(observed, 1)->findChild<QLabel*>(QStringLiteral("ob"));
    EXPECT_EQ(shown->text(), dates.left(18));
    EXPECT_EQ(shown->toolTip(), dates);
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    EXPECT_EQ(legs.at(0).GetParam(U("敲出观察日")), dates);
}

// The scenario table's names read whole as soon as the table is laid out
// ("Gamma%1UDR金额" read "Gamma%1UD…" when no figure followed).
TEST_P(PricingPanel, ScenarioNamesReadWhole)
{
    PanelPricing* p = Show({NewLeg("香草")});
    p->PrepareScenarioTable(3);
    QTableWidget* table = p->ScenarioTable();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = Cell(table, row, 0);
        EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(name) + 6) << name.toStdString();
    }
}

TEST_P(PricingPanel, RegistryGivesTwoWindowsAndTheProductsHooks)
{
    RegisterPricingUiPanels();
    auto* first = qobject_cast<PanelPricing*>(GetPanel(32));
    auto* second = qobject_cast<PanelPricing*>(GetPanel(33));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(GetPanel(32), first);
    first->StructureTypeCombo()->setCurrentText(U("香草"));
    first->on_pushButton_add_clicked();
    EXPECT_EQ(first->ParamTable()->columnCount(), 2);
    EXPECT_LE(second->ParamTable()->columnCount(), 1);

    // The trade windows fill their own tables through the hook, with their own buttons.
    QTableWidget table;
    int xButtons = 0;
    ProductHooks::FillParamTable(&table, {NewLeg("香草")}, [&xButtons](QPushButton*) { ++xButtons; });
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(xButtons, 1);
    EXPECT_EQ(Cell(&table, 2, 1), U("香草"));
    ProductHooks::SetFillParamTable({});
    ProductHooks::SetPricingLoadTradeNo({});
}

VELK_PRICING_UI_BACKENDS(PricingPanel);

struct TextCase
{
    const char* name;
    const char* text;
    const char* param;
    const char* value;
};

class StructureText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(StructureText, LinesSetParameters)
{
    const TextCase& c = GetParam();
    const OptionStructure leg = ParseStructureText(U(c.text));
    EXPECT_EQ(leg.GetParam(U(c.param)), U(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StructureText,
    ::testing::Values(TextCase{"ClassicSnowball", "结构,经典雪球", "结构", "雪球"},
                      TextCase{"PlainStructure", "结构,雪球", "结构", "雪球"},
                      TextCase{"Coupon", "敲出,0.2", "敲出票息", "0.2"},
                      TextCase{"Dividend", "红利,0.1", "红利票息", "0.1"},
                      TextCase{"RiskFree", "无风险,0.03", "无风险利率", "0.03"},
                      TextCase{"Mode", "模式,百分比", "价格模式", "百分比"},
                      TextCase{"ThirdFieldIgnored", "行权价,100,7", "行权价", "100"},
                      TextCase{"LaterLineWins", "行权价,100\n行权价,90", "行权价", "90"},
                      TextCase{"SingleFieldSetsNothing", "行权价", "行权价", "-"},
                      TextCase{"GivenNumber", "定价编号,P202401020001", "定价编号", "P202401020001"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Whether a text gives the structure a value: the chat keeps only those.
TEST(StructureTextNames, OnlyACommaLineWithAValueNamesTheStructure)
{
    const std::pair<const char*, bool> cases[] = {
        {"结构,雪球\n标的物,000905.SH", true},
        {"标的物,000905.SH\n结构,经典雪球", true},
        {"结构:雪球\n标的物:000905.SH\n期限:1Y", false},  // colon lines are a valuation's form
        {"结构,\n标的物,000905.SH", false},
        {"结构", false},
        {"交易结构说明", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StructureTextNamesStructure(U(text)), expected) << text;
}

TEST(StructureTextNumbers, MissingNumberGetsANewOne)
{
    const OptionStructure first = ParseStructureText(QString());
    const OptionStructure second = ParseStructureText(QStringLiteral("x,1"));
    EXPECT_EQ(first.Params().size(), 1u);
    const QString number = first.GetParam(U("定价编号"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^P\\d{12}$")).match(number).hasMatch()) << number.toStdString();
    EXPECT_EQ(second.GetParam(U("定价编号")).mid(1).toLongLong(), number.mid(1).toLongLong() + 1);
    EXPECT_EQ(ParseStructureText(U("定价编号,P1")).PricingNo(), QStringLiteral("P1"));
}

TEST(ThousandsGrouping, IntegerPartOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1000000", "1,000,000"}, {"12345678.5", "12,345,678.5"}, {"-123456", "-123,456"},
        {"-123", "-123"},         {"999", "999"},                 {"0.123456", "0.123456"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(GroupThousands(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

} // namespace

namespace {

class PricingPanelSaving : public PricingPanel
{
protected:
    void TearDown() override
    {
        PricingHooks::SetShowQrText({});
        PricingHooks::SetInquireLeg({});
        PricingHooks::SetSendChatTexts({});
        PricingPanel::TearDown();
    }

    // A new window with one new 香草 leg added; its pricing number.
    QString AddVanilla()
    {
        panel = std::make_unique<PanelPricing>();
        panel->StructureTypeCombo()->setCurrentText(U("香草"));
        panel->on_pushButton_add_clicked();
        return FirstLeg().PricingNo();
    }
    OptionStructure FirstLeg() const
    {
        std::vector<OptionStructure> legs;
        panel->GetLegs(legs);
        return legs.empty() ? OptionStructure() : legs[0];
    }
    // Another desk's own leg stored under the number: two parameter rows.
    static bool StoreElsewhere(TestDb::OtherDesk& other, const QString& number)
    {
        return other.Run({U("insert into option_structure_tier values ('%1', '结构', '香草')").arg(number),
                          U("insert into option_structure_tier values ('%1', '行权价', '90')").arg(number)});
    }

    // The stored parameter value of a trade, "" when there is none.
    QString Stored(const QString& tradeNo, const QString& name)
    {
        OptionStructure leg;
        return LoadOptionStructure(tradeNo, leg) && leg.Params().count(name) ? leg.GetParam(name) : QString();
    }
};

TEST_P(PricingPanelSaving, SaveWritesTheStoredLegInOneTransaction)
{
    OptionStructure leg = VanillaLeg("买");
    leg.InsertDb();
    PanelPricing* p = Show({leg});
    QTableWidget* table = p->ParamTable();
    SetCellText(table, RowOf(table, U("行权价")), 1, QStringLiteral("105"));
    SetCellText(table, RowOf(table, U("期初价格")), 1, QStringLiteral("101"));

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("保存成功：") + leg.PricingNo());
    EXPECT_EQ(Stored(leg.PricingNo(), U("行权价")), QStringLiteral("105"));
    EXPECT_EQ(Stored(leg.PricingNo(), U("期初价格")), QStringLiteral("101"));

    // A trade update that fails takes the parameter updates back with it.
    ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("drop table transaction_info")));
    SetCellText(table, RowOf(table, U("行权价")), 1, QStringLiteral("110"));
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("更新‘期初价格’失败"));
    EXPECT_EQ(Stored(leg.PricingNo(), U("行权价")), QStringLiteral("105"));
}

TEST_P(PricingPanelSaving, SaveRefusesWhatCannotBeSaved)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    const OptionStructure fresh = VanillaLeg("买");
    PanelPricing* p = Show({fresh});
    p->on_pushButton_save_clicked();
    OptionStructure noUnderlying = fresh;
    noUnderlying.SetParam(U("标的物"), QStringLiteral("600001"));
    Show({noUnderlying})->on_pushButton_save_clicked();
    Show({fresh, VanillaLeg("卖")})->on_pushButton_save_clicked();
    panel = std::make_unique<PanelPricing>();
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, U("不存在的结构：") + fresh.PricingNo());
    EXPECT_EQ(dialogs.Seen()[1].title, U("结构参数错误："));
    EXPECT_EQ(dialogs.Seen()[1].text, fresh.PricingNo() + U("标的名称无后缀,请添加后缀"));
    EXPECT_EQ(dialogs.Seen()[2].text, U("请仅保留一个期权进行操作。"));
    EXPECT_EQ(dialogs.Seen()[3].text, U("无有效的期权结构供保存!"));
    EXPECT_EQ(Stored(fresh.PricingNo(), U("结构")), QString());
}

TEST_P(PricingPanelSaving, DraftOnceWithoutTheEnvironment)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("定价环境"), U("Brennic估值"));
    PanelPricing* p = Show({leg});
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    p->on_pushButton_save_draft_clicked();
    p->on_pushButton_save_draft_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("已保存！"));
    EXPECT_EQ(dialogs.Seen()[1].text, U("插入失败，已存在重复的记录：") + leg.PricingNo());
    EXPECT_EQ(Stored(leg.PricingNo(), U("行权价")), QStringLiteral("100"));
    EXPECT_EQ(Stored(leg.PricingNo(), U("定价环境")), QString());
}

TEST_P(PricingPanelSaving, LegsGoToTheQrInquiryAndChatWindows)
{
    OptionStructure snowball = NewLeg("雪球");
    PanelPricing* p = Show({snowball});
    // Without the windows nothing happens beyond a log line.
    p->on_pushButton_QR_clicked();
    p->on_pushButton_ask_clicked();

    QString qr;
    QString inquired;
    QString receiver;
    std::vector<QString> texts;
    PricingHooks::SetShowQrText([&qr](const QString& text) { qr = text; });
    PricingHooks::SetInquireLeg([&inquired](const OptionStructure& leg) { inquired = leg.PricingNo(); });
    PricingHooks::SetSendChatTexts([&](const QString& to, const std::vector<QString>& sent) {
        receiver = to;
        texts = sent;
    });
    p->on_pushButton_QR_clicked();
    p->on_pushButton_inquiry_clicked();
    const QStringList lines = qr.split('\n');
    const int structure = lines.indexOf(U("结构,雪球"));
    ASSERT_GE(structure, 0) << qr.toStdString();
    EXPECT_EQ(lines.value(structure + 1), U("类型,经典雪球"));
    EXPECT_TRUE(lines.contains(U("无风险,0.03")));
    EXPECT_TRUE(lines.contains(U("敲出,0.2")));
    EXPECT_TRUE(qr.endsWith('\n'));
    // The text goes back into a panel as the same leg.
    EXPECT_EQ(ParseStructureText(qr).GetParam(U("无风险利率")), QStringLiteral("0.03"));
    EXPECT_EQ(inquired, snowball.PricingNo());

    Show({snowball, VanillaLeg("买"), VanillaLeg("卖")})->on_pushButton_ask_clicked();
    EXPECT_EQ(receiver, U("Brennic估值"));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].contains(U("无风险利率,0.03\n")));
    EXPECT_TRUE(texts[1].contains(U("交易,买\n")));
    EXPECT_TRUE(texts[2].contains(U("交易,卖\n")));
}

VELK_PRICING_UI_BACKENDS(PricingPanelSaving);

} // namespace

namespace {

int CountRows(const char* table, const QString& tradeNo)
{
    QSqlQuery query(GetDatabase()->Connection());
    query.prepare(QStringLiteral("select count(*) from %1 where TradeID = ?").arg(QString::fromLatin1(table)));
    query.addBindValue(tradeNo);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Fills the booking dialog and saves it (or cancels it when tradeNo is empty).
Dialogs::Handler Book(const QString& tradeNo, const QString& premium, QStringList* titles = nullptr,
                      const QString& client = QString::fromUtf8("客户甲"))
{
    return [=](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return answer;
        if (titles)
            titles->append(dialog->windowTitle() + QLatin1Char('|') + dialog->BookCombo()->currentText() +
                           QLatin1Char('|') + dialog->TradeNoEdit()->text());
        if (tradeNo.isEmpty()) {
            dialog->on_pushButton_cancel_clicked();
        } else {
            if (dialog->TradeNoEdit()->isEnabled())
                dialog->TradeNoEdit()->setText(tradeNo);
            dialog->ClientCombo()->setCurrentText(client);
            dialog->PremiumEdit()->setText(premium);
            dialog->on_pushButton_save_clicked();
        }
        answer.result = DialogBookParam::Accepted ? QDialog::Accepted : QDialog::Rejected;
        return answer;
    };
}

TEST_P(PricingPanelSaving, SupplyHandsOneLegToTheTradeEntry)
{
    RegisterPricingUiPanels();
    const OptionStructure leg = VanillaLeg("买");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Show({leg, VanillaLeg("卖")})->on_pushButton_supply_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("请仅保留一个期权进行操作。"));

    Show({leg})->on_pushButton_supply_clicked();
    PanelInputTradeOptionOTC* entry = PanelInputTradeOptionOTC::Instance();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->HeldLeg().GetParam(U("行权价")), QStringLiteral("100"));
    EXPECT_EQ(Cell(entry->tableWidget_param, 2, 1), U("香草"));
    entry->hide();
    ProductHooks::SetFillParamTable({});
    ProductHooks::SetOpenObservationEditor({});
    ProductHooks::SetPricingLoadTradeNo({});
}

TEST_P(PricingPanelSaving, TradeBookingWritesTheTradeAndSignalsItsNumber)
{
    PanelPricing* p = Show({VanillaLeg("买"), VanillaLeg("卖")});
    QStringList signalled;
    QObject::connect(p, &PanelPricing::SigStructure,
                     [&signalled](QString no, QString structure, QString underlying, QString book) {
                         signalled << (no + '|' + structure + '|' + underlying + '|' + book);
                     });
    ScriptedDialogs dialogs;
    QStringList titles;
    dialogs.Then(Book(QStringLiteral("T202401029999"), QStringLiteral("25000"), &titles));
    dialogs.Button(QMessageBox::Ok);  // what it booked, said as a copy booking says it
    dialogs.Then(Book(QString(), QString(), &titles));  // the last leg: cancelled, no question
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].title, U("提示："));
    EXPECT_EQ(dialogs.Seen()[1].text, U("风险监控未启动，T202401029999已保存为客户交易"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles[0].startsWith(U("簿记参数-交易簿记-数值|8|T"))) << titles[0].toStdString();
    ASSERT_EQ(signalled.size(), 1);
    EXPECT_EQ(signalled[0], U("T202401029999|香草|600000.SH|8"));
    for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"})
        EXPECT_EQ(CountRows(table, QStringLiteral("T202401029999")), 1) << table;
    EXPECT_GT(CountRows("option_structure_tier", QStringLiteral("T202401029999")), 5);
    // The table keeps the legs as they were.
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    EXPECT_NE(legs[0].PricingNo(), QStringLiteral("T202401029999"));
}

// Books the legs shown in `p` as `number` with 权利金 300,000, no box left unanswered.
void BookAtPremium300000(PanelPricing* p, ScriptedDialogs& dialogs, const QString& number)
{
    dialogs.Then(Book(number, QStringLiteral("300000"))).Button(QMessageBox::Ok);  // what it booked
    p->on_pushButton_book_trade_clicked();
    ASSERT_EQ(dialogs.Pending(), 0);
}

// The stored figures of a booked trade's leg: InitialValue, OptionValuePerShare, ExercisePrice.
std::vector<double> BookedFigures(const QString& tradeNo)
{
    QSqlQuery query(GetDatabase()->Connection());
    query.prepare(QStringLiteral("select InitialValue, OptionValuePerShare, ExercisePrice from option_structure "
                                 "where TradeID = ?"));
    query.addBindValue(tradeNo);
    if (!query.exec() || !query.next())
        return {};
    return {query.value(0).toDouble(), query.value(1).toDouble(), query.value(2).toDouble()};
}

// A maturity the calendar closes (20250104, a Saturday, where a default a
// year on may fall) is asked about before the booking (it booked without a
// word): No books nothing, Yes books it.
TEST_P(PricingPanelSaving, AClosedMaturityIsAskedAboutBeforeBooking)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("到期日"), QStringLiteral("20250104"));
    const struct
    {
        const char* name;
        QMessageBox::StandardButton answer;
        int booked;
    } cases[] = {{"no", QMessageBox::No, 0}, {"yes", QMessageBox::Yes, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QStringLiteral("T20261216001%1").arg(c.booked);
        PanelPricing* p = Show({leg});
        ScriptedDialogs dialogs;
        dialogs.Button(c.answer);
        if (c.booked)
            dialogs.Then(Book(number, QStringLiteral("300000"))).Button(QMessageBox::Ok);
        p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen()[0].title, U("到期日"));
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(U("：20250104（下一交易日20250106）")))
            << dialogs.Seen()[0].text.toStdString();
        EXPECT_EQ(CountRows("transaction_info", number), c.booked);
    }
}

// A booked trade loaded into 组合定价 (加载 by its number) goes to a draft and
// to an inquiry under a number of its own: the draft failed as "插入失败，已
// 存在重复的记录" and the inquiry wrote into the booked trade's rows. Rows
// stored without their 定价编号 (the demo's trades) loaded as number "-": the
// inquiry and its structure went under "-" and 保存 found no such structure.
// The window keeps the trade's number, and the booked rows stay as booked.
TEST_P(PricingPanelSaving, ABookedTradesLegIsDraftedAndAskedAboutUnderANumberOfItsOwn)
{
    const struct
    {
        const char* name;
        const char* number;
        bool numberRowStored;
    } cases[] = {{"booked_here", "T202612160002", true}, {"stored_without_its_number", "T202612160003", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QString::fromLatin1(c.number);
        ScriptedDialogs dialogs;
        ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({VanillaLeg("买")}), dialogs, number));
        if (!c.numberRowStored) {
            QSqlQuery drop(GetDatabase()->Connection());
            drop.prepare(QStringLiteral("delete from option_structure_tier where TradeID = ? and ParamName = ?"));
            drop.addBindValue(number);
            drop.addBindValue(U("定价编号"));
            ASSERT_TRUE(drop.exec());
        }
        const int bookedRows = CountRows("option_structure_tier", number);
        OptionStructure stored;
        ASSERT_TRUE(LoadOptionStructure(number, stored));
        panel = std::make_unique<PanelPricing>();
        panel->LoadTradeNo(number);
        PanelPricing* p = panel.get();
        EXPECT_EQ(FirstLeg().PricingNo(), number);

        dialogs.Button(QMessageBox::Ok);
        p->on_pushButton_save_draft_clicked();
        ASSERT_EQ(dialogs.Pending(), 0);
        const QString said = dialogs.Seen().back().text;
        const QString prefix = number + U("为已簿记交易，草稿已保存为");
        ASSERT_TRUE(said.startsWith(prefix)) << said.toStdString();
        const QString drafted = said.mid(prefix.size());
        EXPECT_NE(drafted, number);
        EXPECT_EQ(Stored(drafted, U("行权价")), stored.GetParam(U("行权价")));

        QString asked;
        PricingHooks::SetInquireLeg([&asked](const OptionStructure& leg) { asked = leg.PricingNo(); });
        p->on_pushButton_inquiry_clicked();
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_NE(asked, number);
        EXPECT_NE(asked, drafted);
        EXPECT_NE(asked, QStringLiteral("-"));

        EXPECT_EQ(CountRows("option_structure_tier", number), bookedRows);
        EXPECT_EQ(CountRows("option_structure_tier", QStringLiteral("-")), 0);
        EXPECT_EQ(FirstLeg().PricingNo(), number);
    }
}

// A trade booked with 权利金 300,000 on 1,000,000 at 100 (10,000 units, 30 a
// unit, strike 100). 加载 + 保存 keeps the booked premium (it once wrote the
// model's value in its place, silently) and the strike the booking now writes
// too; a close-out of 10,000 units books from the booked premium, bought:
// 10,000 x (the option's price at the close-out - 30).
TEST_P(PricingPanelSaving, SaveKeepsTheBookedPremiumAndTheCloseOutBooksFromIt)
{
    const QString number = QStringLiteral("T202612160001");
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({VanillaLeg("买")}), dialogs, number));
    const std::vector<double> booked = {300000, 30, 100};
    EXPECT_EQ(BookedFigures(number), booked);

    OptionStructure stored;
    ASSERT_TRUE(LoadOptionStructure(number, stored));
    PanelPricing* p = Show({stored});
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[2].text, U("保存成功：") + number);
    EXPECT_EQ(BookedFigures(number), booked);

    CloseOutInput in;
    in.tradeId = number;
    in.date = QStringLiteral("20240301");
    in.type = U("平仓");
    in.price = QStringLiteral("100");
    in.volatility = QStringLiteral("0.25");
    in.amount = QStringLiteral("10000");
    in.remainingQuantity = QStringLiteral("10000");
    in.currentNotional = QStringLiteral("1000000");
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(in)) << dialogs.Seen().back().text.toStdString();
    double price = 0;
    OptionStructure saved;
    ASSERT_TRUE(LoadOptionStructure(number, saved));
    ASSERT_TRUE(PriceAtTermination(saved, 20240301, 100, 0.25, price));
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("select TerminationPL from termination_info where TradeID = '") + number +
                           QLatin1Char('\'')));
    ASSERT_TRUE(query.next());
    EXPECT_NEAR(query.value(0).toDouble(), 10000 * (price - 30), 0.01) << "price " << price;
}

// A booked vanilla (1,000,000 at 6.66, strike 6.66, 权利金 300,000) loaded and
// switched to 百分比 shows its strike as 100 (% of 6.66) and its premium as 30
// (% of 1,000,000); saved, its rows say so and option_structure keeps the
// strike as the price 6.66 (it stored 100, and 105 valued the trade struck at
// 100, and valued it at 0). 105 on the trade's start day then values a unit at
// the figure 组合定价 prices the leg at, the Black-Scholes value of the leg's
// inputs over the years the books count.
TEST_P(PricingPanelSaving, ALegSwitchedToPercentIsSavedAndValuedAsShown)
{
    const QString number = QStringLiteral("T202612160001");
    ScriptedDialogs dialogs;
    OptionStructure booked = VanillaLeg("卖");
    booked.SetParam(U("期初价格"), QStringLiteral("6.66"));
    booked.SetParam(U("行权价"), QStringLiteral("6.66"));
    ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({booked}), dialogs, number));

    OptionStructure stored;
    ASSERT_TRUE(LoadOptionStructure(number, stored));
    PanelPricing* p = Show({stored});
    QTableWidget* table = p->ParamTable();
    auto* mode = qobject_cast<QComboBox*>(table->cellWidget(RowOf(table, U("价格模式")), 1));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentText(U("百分比"));
    EXPECT_EQ(Cell(table, RowOf(table, U("行权价")), 1), QStringLiteral("100"));
    EXPECT_EQ(Cell(table, RowOf(table, U("权利金")), 1), QStringLiteral("30"));
    std::vector<OptionStructure> shown;
    p->GetLegs(shown);
    ASSERT_EQ(shown.size(), 1u);
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text.left(5), U("保存成功："));
    EXPECT_EQ(Stored(number, U("价格模式")), U("百分比"));
    EXPECT_EQ(Stored(number, U("行权价")), QStringLiteral("100"));
    EXPECT_EQ(Stored(number, U("权利金")), QStringLiteral("30"));
    const std::vector<double> figures = {300000, 300000 / (1000000 / 6.66), 6.66};
    const std::vector<double> bookedNow = BookedFigures(number);
    ASSERT_EQ(bookedNow.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(bookedNow[k], figures[k], 1e-9 * figures[k]) << k;

    // 组合定价's figure for the leg it shows, its levels read as prices as it prices them.
    OptionStructure inPrices = shown[0];
    ASSERT_TRUE(inPrices.Prepare(inPrices.GetParam(U("期初价格"))));
    Trade_OTC priced;
    StructureToTrade(inPrices, priced);
    PricingResult panelResult;
    ASSERT_EQ(price_product(priced.values, priced.series, panelResult, -1.0, -1.0, false), 0);
    // 105's: the stored trade as its manager loads it on its start day.
    std::vector<Trade_OTC> trades;
    ASSERT_TRUE(LoadOTCTrades(1, trades, 20240102));
    const auto held = std::find_if(trades.begin(), trades.end(),
                                   [&](const Trade_OTC& t) { return t.tradeNo == number.toStdString(); });
    ASSERT_NE(held, trades.end());
    PDE_Manager manager("percent leg", 20240102, 1);
    TradeEval_OTC* record = manager.AddTrade(*held);
    ASSERT_NE(record, nullptr);
    PricingResult desk;
    ASSERT_TRUE(manager.ReadTrade(*record, 6.66, desk));
    const double sigma = shown[0].GetParamDouble(U("波动率"));
    const double r = shown[0].GetParamDouble(U("无风险利率"));
    const double q = shown[0].GetParamDouble(U("分红率"));
    const pdetest::BlackScholes call{6.66, 6.66, r, q, sigma, record->yearsLeft};
    EXPECT_NEAR(desk.price, call.Call(), 1e-6)
        << "S 6.66 K 6.66 r " << r << " q " << q << " sigma " << sigma << " T " << record->yearsLeft;
    EXPECT_NEAR(desk.price, panelResult.price, 1e-9);
    EXPECT_GT(desk.price, 0.1);
}

// A booked bull spread on 1,000,000 at 8 (低行权价 7.2, 高行权价 8.8, no
// 行权价 row; ExercisePrice 7 as booked) loaded and switched to 百分比 shows
// its strikes as 90 and 110 (% of 8); saved, the rows hold them so, and
// ExercisePrice stays 7: a second writer of it once stored the absent
// 行权价 as null after the terms were written.
TEST_P(PricingPanelSaving, ASpreadSwitchedToPercentKeepsItsStrikesAndItsStoredStrike)
{
    const QString number = QStringLiteral("T202612160003");
    ScriptedDialogs dialogs;
    OptionStructure spread = NewLeg("牛市价差");
    for (const auto& [name, value] : {std::pair{"交易", "买"}, {"起始日", "20240102"}, {"到期日", "20250102"},
                                      {"价格模式", "数值"}, {"期初价格", "8"}, {"名义本金", "1000000"},
                                      {"低行权价", "7.2"}, {"高行权价", "8.8"}})
        spread.SetParam(U(name), U(value));
    ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({spread}), dialogs, number));
    ASSERT_TRUE(GetDatabase()->Exec(
        QStringLiteral("update option_structure set ExercisePrice = 7 where TradeID = '%1'").arg(number)));

    OptionStructure stored;
    ASSERT_TRUE(LoadOptionStructure(number, stored));
    ASSERT_FALSE(stored.HasValue(U("行权价")));
    PanelPricing* p = Show({stored});
    QTableWidget* table = p->ParamTable();
    auto* mode = qobject_cast<QComboBox*>(table->cellWidget(RowOf(table, U("价格模式")), 1));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentText(U("百分比"));
    EXPECT_EQ(Cell(table, RowOf(table, U("低行权价")), 1), QStringLiteral("90"));
    EXPECT_EQ(Cell(table, RowOf(table, U("高行权价")), 1), QStringLiteral("110"));
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text.left(5), U("保存成功：")) << dialogs.Seen().back().text.toStdString();
    EXPECT_EQ(Stored(number, U("价格模式")), U("百分比"));
    EXPECT_EQ(Stored(number, U("低行权价")), QStringLiteral("90"));
    EXPECT_EQ(Stored(number, U("高行权价")), QStringLiteral("110"));
    const std::vector<double> figures = BookedFigures(number);
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[2], 7.0);
}

// 保存 at a new initial price after a close-out counts what is left as 调整参数
// does: booked 1,000,000 at 100 (10,000 units), 2,000 units (200,000) closed,
// then saved at 125: 800,000 / 125 = 6,400 left, 2,000 + 6,400 = 8,400 booked
// (it stored 1,000,000 / 125 = 8,000: 6,000 left where 6,400 remain).
TEST_P(PricingPanelSaving, SaveAtANewInitialPriceLeavesTheNotionalLeftOverIt)
{
    const QString number = QStringLiteral("T202612160001");
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({VanillaLeg("买")}), dialogs, number));
    ASSERT_TRUE(GetDatabase()->Exec(
        QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationQty, "
                       "TerminationNotionalAmt, CurrentNotionalAmt) values ('%1', 'TS1', '20240301', '2000', 200000, "
                       "800000)")
            .arg(number)));
    ASSERT_EQ(GetRemainingQuantity(number), QStringLiteral("8000"));

    OptionStructure stored;
    ASSERT_TRUE(LoadOptionStructure(number, stored));
    PanelPricing* p = Show({stored});
    QTableWidget* table = p->ParamTable();
    SetCellText(table, RowOf(table, U("期初价格")), 1, QStringLiteral("125"));
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().back().text.left(5), U("保存成功："));
    EXPECT_EQ(GetRemainingQuantity(number), QStringLiteral("6400"));
}

// 保存 of a booked trade (权利金 300,000, 30 a unit, strike 100, then saved at
// strike 105) with the strike typed to 110, failing at each of its
// statements (an error; on MariaDB also the link dropped just before it):
// no stored row moves (the premium, the figure a unit and the strike of
// option_structure, the leg's 行权价), one box says it was not saved, and the
// next save is whole.
// It once read the booked row unchecked and, that read failing, wrote the
// model's premium in place of the booked one. Without a failure the strike is
// written and the booked premium kept.
TEST_P(PricingPanelSaving, ASaveFailingAtAnyStatementChangesNoStoredRow)
{
    const QString number = QStringLiteral("T202612160001");
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(BookAtPremium300000(Show({VanillaLeg("买")}), dialogs, number));
    // The stored leg shown with the strike typed; its save counted or failed alone.
    const auto typed = [&](const char* strike) {
        OptionStructure stored;
        EXPECT_TRUE(LoadOptionStructure(number, stored));
        PanelPricing* shown = Show({stored});
        QTableWidget* table = shown->ParamTable();
        SetCellText(table, RowOf(table, U("行权价")), 1, QString::fromLatin1(strike));
        dialogs.Button(QMessageBox::Ok);
        return shown;
    };
    const auto saveAtStrike = [&](const char* strike) {
        typed(strike)->on_pushButton_save_clicked();
        return dialogs.Seen().back();
    };
    int statements = 0;
    {
        PanelPricing* shown = typed("105");
        TestDb::FailingStatement counter;
        shown->on_pushButton_save_clicked();
        statements = counter.Count();
    }
    EXPECT_EQ(dialogs.Seen().back().text, U("保存成功：") + number);
    ASSERT_GT(statements, 3);
    const std::vector<double> atStrike105 = {300000, 30, 105};
    const std::vector<double> atStrike110 = {300000, 30, 110};
    ASSERT_EQ(BookedFigures(number), atStrike105);
    ASSERT_EQ(Stored(number, U("行权价")), QStringLiteral("105"));

    using Kind = TestDb::FailingStatement::Kind;
    std::vector<Kind> kinds{Kind::Error};
    if (GetParam() == TestDb::Backend::MariaDB)
        kinds.push_back(Kind::DropLink);
    for (const Kind kind : kinds) {
        for (int n = 1; n <= statements; ++n) {
            SCOPED_TRACE(std::to_string(n) + (kind == Kind::DropLink ? " (link dropped)" : " (error)"));
            PanelPricing* shown = typed("110");
            const size_t boxes = dialogs.Seen().size();
            {
                TestDb::FailingStatement fault(n, kind, GetDatabase());
                shown->on_pushButton_save_clicked();
                EXPECT_TRUE(fault.Failed());
            }
            ASSERT_EQ(dialogs.Seen().size(), boxes + 1);
            // The rows are read over a link that answers (as the desk's next
            // statement finds it, the layer opening it again).
            ASSERT_TRUE(PingDatabase());
            // A link dropped before a read or a lone write is opened again
            // and the save runs whole; one dropped inside its transaction
            // stores nothing.
            if (kind == Kind::DropLink && dialogs.Seen().back().text == U("保存成功：") + number) {
                EXPECT_EQ(Stored(number, U("行权价")), QStringLiteral("110")) << "said saved: stored whole";
                EXPECT_EQ(BookedFigures(number), atStrike110);
            } else {
                EXPECT_NE(dialogs.Seen().back().text, U("保存成功：") + number);
                EXPECT_EQ(BookedFigures(number), atStrike105);
                EXPECT_EQ(Stored(number, U("行权价")), QStringLiteral("105"));
            }
            // The link answers again: the next save is whole.
            EXPECT_EQ(saveAtStrike("105").text, U("保存成功：") + number);
            EXPECT_EQ(BookedFigures(number), atStrike105);
            EXPECT_EQ(Stored(number, U("行权价")), QStringLiteral("105"));
        }
    }
    EXPECT_EQ(saveAtStrike("110").text, U("保存成功：") + number);
    EXPECT_EQ(BookedFigures(number), atStrike110);
    EXPECT_EQ(Stored(number, U("行权价")), QStringLiteral("110"));
}

// What 保存 writes for the premium, case by case. T202612160001: booked
// 300,000 on 1,000,000 at 6.64 with 1.992 a unit (300,000 / 150,602.41 reads
// 1.9919999999999998: the stored figure stays to its last digit); it was
// saved as the model's 235,568.14 and 1.5641724712694 without a word. A
// booked trade stored without a premium takes the model's, and is told so.
TEST(SavedPremium, TheBookedPremiumStaysUnlessTheUserTypedAnother)
{
    const double quantity = 1e6 / 6.64;
    OptionStructureRow booked;
    booked.InitialValue = 300000;
    booked.OptionValuePerShare = 1.992;
    const struct
    {
        const char* name;
        const char* storedText;  // the stored 权利金, "" for none
        const char* legText;     // the leg's 权利金, "" for none
        const char* mode;
        bool hasRow;
        double initialValue;
        double perUnit;
        const char* told;
        double bookedValue = 300000;  // the row's InitialValue (NaN: none stored)
    } cases[] = {
        {"loaded_unchanged", "300000", "300000", "数值", true, 300000, 1.992, ""},
        {"read_back_with_decimals", "300000", "300000.00", "数值", true, 300000, 1.992, ""},
        {"leg_without_premium", "300000", "", "数值", true, 300000, 1.992, ""},
        {"typed_amount", "300000", "250000", "数值", true, 250000, 250000 / quantity, "权利金已由300000改为250000"},
        {"typed_percent", "300000", "25", "百分比", true, 250000, 250000 / quantity, "权利金已由300000改为250000"},
        {"never_booked", "", "250000", "数值", false, 250000, 250000 / quantity, ""},
        {"never_booked_no_premium", "", "", "数值", false, 235568.143263473, 235568.143263473 / quantity, ""},
        {"booked_without_premium", "", "", "数值", true, 235568.143263473, 235568.143263473 / quantity,
         "权利金按理论价格记为235568.14", std::nan("")},
        {"booked_without_premium_typed", "", "250000", "数值", true, 250000, 250000 / quantity, "", std::nan("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg;
        OptionStructure stored;
        leg.SetParam(U("价格模式"), U(c.mode));
        leg.SetParam(U("名义本金"), QStringLiteral("1000000"));
        if (*c.legText)
            leg.SetParam(U("权利金"), U(c.legText));
        if (*c.storedText)
            stored.SetParam(U("权利金"), U(c.storedText));
        booked.InitialValue = c.bookedValue;
        const SavedPremium saved =
            PremiumToSave(leg, stored, c.hasRow ? &booked : nullptr, quantity, 235568.143263473);
        EXPECT_EQ(saved.initialValue, c.initialValue);
        EXPECT_EQ(saved.perUnit, c.perUnit);
        EXPECT_EQ(PremiumChangeText(saved), U(c.told));
    }
}

TEST_P(PricingPanelSaving, CopyBookingKeepsTheNumberAndSaysTheHedgeDeskIsOff)
{
    const OptionStructure leg = VanillaLeg("买");
    PanelPricing* p = Show({leg, VanillaLeg("卖")});
    int emitted = 0;
    QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
    ScriptedDialogs dialogs;
    QStringList titles;
    dialogs.Then(Book(QString(), QString(), &titles))
        .Button(QMessageBox::Yes)
        .Then(Book(QStringLiteral("ignored"), QStringLiteral("0"), &titles))
        .Button(QMessageBox::Ok);
    p->on_pushButton_self_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("是否继续簿记剩下的期权？"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles[0].startsWith(U("簿记参数-复制簿记-数值|9|") + leg.PricingNo())) << titles[0].toStdString();
    std::vector<OptionStructure> legs;
    p->GetLegs(legs);
    EXPECT_EQ(dialogs.Seen()[3].text, U("对冲交易台未启动，") + legs[1].PricingNo() + U("已保存为自对冲"));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(CountRows("transaction_info", legs[1].PricingNo()), 1);
    EXPECT_EQ(CountRows("transaction_info", leg.PricingNo()), 0);
}

// 复制簿记 of a leg once more: the first copy went under the leg's pricing
// number, so the second is proposed a new one and books under it (it was
// proposed the booked number again: "插入失败，已存在重复的记录").
TEST_P(PricingPanelSaving, ASecondCopyBookingBooksANewNumber)
{
    PanelPricing* p = Show({VanillaLeg("买")});
    const QString first = FirstLeg().PricingNo();
    ScriptedDialogs dialogs;
    QStringList titles;
    dialogs.Then(Book(QStringLiteral("ignored"), QStringLiteral("0"), &titles))
        .Button(QMessageBox::Ok)
        .Then(Book(QStringLiteral("ignored"), QStringLiteral("0"), &titles))
        .Button(QMessageBox::Ok);
    p->on_pushButton_self_clicked();
    p->on_pushButton_self_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(titles.size(), 2);
    const QString second = titles[1].section(QLatin1Char('|'), 2);
    EXPECT_EQ(titles[0].section(QLatin1Char('|'), 2), first);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.isEmpty());
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[3].text, U("对冲交易台未启动，") + second + U("已保存为自对冲"));
    EXPECT_EQ(CountRows("transaction_info", first), 1);
    EXPECT_EQ(CountRows("transaction_info", second), 1);
}

// A 百分比 snowball on 600000.SH at 6.63 (knock-out 103, knock-in 75 of it)
// books by 交易簿记 and 复制簿记 as it prices: its levels are read as percents
// (75 % of 6.63 = 4.9725 is below 6.63); the check once compared 75 with 6.63
// and refused it. Stored in prices: 6.63 x 1.03 = 6.8289, 4.9725.
TEST_P(PricingPanelSaving, APercentSnowballOnALowPricedUnderlyingBooks)
{
    OptionStructure snowball = NewLeg("雪球");
    snowball.SetParam(U("交易"), U("卖"));
    snowball.SetParam(U("标的物"), QStringLiteral("600000.SH"));
    snowball.SetParam(U("起始日"), QStringLiteral("20240102"));
    snowball.SetParam(U("到期日"), QStringLiteral("20250102"));
    snowball.SetParam(U("价格模式"), U("百分比"));
    snowball.SetParam(U("期初价格"), QStringLiteral("6.63"));
    snowball.SetParam(U("名义本金"), QStringLiteral("1000000"));
    snowball.SetParam(U("敲出障碍价"), QStringLiteral("103"));
    snowball.SetParam(U("敲入障碍价"), QStringLiteral("75"));
    snowball.SetParam(U("敲出票息"), QStringLiteral("0.18"));
    snowball.SetParam(U("敲出观察日"), QStringLiteral("20240402_20240702_20241008_20250102"));
    const struct
    {
        bool copy;
        const char* tradeNo;
    } cases[] = {{false, "T202401029981"}, {true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        PanelPricing* p = Show({snowball});
        const QString number = c.copy ? FirstLeg().PricingNo() : QString::fromLatin1(c.tradeNo);
        ScriptedDialogs dialogs;
        dialogs.Then(Book(c.copy ? QStringLiteral("ignored") : number, QStringLiteral("1")));
        // The hedge desk or the risk monitor is off: what it booked is said.
        dialogs.Button(QMessageBox::Ok);
        c.copy ? p->on_pushButton_self_clicked() : p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_NE(dialogs.Seen()[0].title, U("结构参数错误："));
        EXPECT_NE(dialogs.Seen()[0].text, U("敲入价格应小于期初价格，请检查价格模式是不是百分比"));
        EXPECT_EQ(CountRows("transaction_info", number), 1) << number.toStdString();
        EXPECT_NEAR(Stored(number, U("敲入障碍价")).toDouble(), 4.9725, 1e-9);
    }
}

// A term running past the desk calendar's last day cannot be counted in open days:
// it was valued on a year of 252 with its days cut at the calendar's end. 交易簿记 and
// 复制簿记 refuse to book it naming that day, as 试算 does; a stored one is not valued by
// 105/107's manager (one system message says so, and no second one for the same trade)
// nor by the close-out.
TEST_P(PricingPanelSaving, ATermPastTheCalendarIsRefusedAndFlaggedNamingItsLastDay)
{
    const std::vector<int32_t> days = GetCalendar()->Days();
    ASSERT_FALSE(days.empty());
    const int last = days.back();
    const int end = QDate::fromString(QString::number(last), QStringLiteral("yyyyMMdd"))
                        .addDays(10)
                        .toString(QStringLiteral("yyyyMMdd"))
                        .toInt();
    const QString said =
        QStringLiteral("到期日%1晚于交易日历的最后一日%2，无法计算剩余交易日").arg(end).arg(last);
    OptionStructure vanilla = VanillaLeg("买");
    vanilla.SetParam(U("到期日"), QString::number(end));
    vanilla.SetParam(U("标的物"), QStringLiteral("600000.SH"));
    vanilla.SetParam(U("波动率"), QStringLiteral("0.2"));
    vanilla.SetParam(U("无风险利率"), QStringLiteral("0.02"));
    vanilla.SetParam(U("分红率"), QStringLiteral("0"));
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "复制簿记" : "交易簿记");
        PanelPricing* p = Show({vanilla});
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        copy ? p->on_pushButton_self_clicked() : p->on_pushButton_book_trade_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, said);
        EXPECT_EQ(CountRows("transaction_info", FirstLeg().PricingNo()), 0);
    }

    Trade_OTC trade;
    StructureToTrade(vanilla, trade);
    // A number of each run of the case: the desk is told once a process for each trade.
    static int runs = 0;
    trade.tradeNo = "T2024010200" + std::to_string(7000 + runs++);
    trade.book = 1;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t before = SysInfoLog::Count();
        PDE_Evaluator manager("none", {trade});
        // Held and counted, never valued (not on a year of 252 either).
        const TradeEval_OTC* held = manager.FindTrade(std::string(trade.tradeNo));
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->termPastCalendar);
        manager.CalcRiskSums();
        EXPECT_TRUE(std::isnan(held->risk.value)) << "not valued on a year of 252";
        AccountRiskNode* book = manager.FindAccount(1);
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->tradeCount, 1);
        EXPECT_EQ(book->unvaluedCount, 1);
        EXPECT_EQ(SysInfoLog::Count(), before + (pass == 0 ? 1 : 0)) << "said once";
    }
    const QString expected = U("成交") + QString::fromStdString(trade.tradeNo) + U("：") + said + U("，未估值");
    int told = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) { told += FromLocal8(info.Text) == expected ? 1 : 0; });
    EXPECT_EQ(told, 1) << expected.toStdString();
    double closeOut = 0;
    EXPECT_FALSE(PriceAtTermination(vanilla, 20240301, 100, 0.2, closeOut, nullptr));
}

// 期初价格 is a number field: "000300.SH" (a code pasted in the wrong row)
// is refused by its editor and never reaches the cell; a number does. And a
// loaded trade's booked 权利金 of 105,000 shows as stored (it showed "-").
TEST_P(PricingPanelSaving, NumberFieldsTakeNumbersAndAStoredPremiumShows)
{
    PanelPricing* p = Show({VanillaLeg("买")});
    QTableWidget* table = p->ParamTable();
    const int row = FindRowByText(table, 0, U("期初价格"));
    ASSERT_GE(row, 0);
    const QModelIndex index = table->model()->index(row, 1);
    QAbstractItemDelegate* delegate = table->itemDelegate(index);
    ASSERT_NE(delegate, nullptr);
    QStyleOptionViewItem option;
    for (const auto& [typed, kept] : {std::pair<const char*, const char*>{"000300.SH", "100"}, {"3500.5", "3500.5"}}) {
        SCOPED_TRACE(typed);
        std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), option, index));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit->validator(), nullptr);
        QString text = QString::fromLatin1(typed);
        int position = 0;
        EXPECT_EQ(edit->validator()->validate(text, position) == QValidator::Invalid, QByteArray(typed) != kept);
        edit->setText(QString::fromLatin1(typed));
        delegate->setModelData(edit, table->model(), index);
        EXPECT_EQ(Cell(table, row, 1), QString::fromLatin1(kept));
    }

    const QString number = QStringLiteral("T202401029980");
    PanelPricing* booking = Show({VanillaLeg("买")});
    ScriptedDialogs dialogs;
    dialogs.Then(Book(number, QStringLiteral("105000"))).Button(QMessageBox::Ok);  // what it booked
    booking->on_pushButton_book_trade_clicked();
    ASSERT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(CountRows("transaction_info", number), 1);
    PanelPricing* loaded = Show({});
    loaded->TradeNoEdit()->setText(number);
    loaded->on_pushButton_load_clicked();
    const int premium = FindRowByText(loaded->ParamTable(), 0, U("权利金"));
    ASSERT_GE(premium, 0);
    EXPECT_EQ(Cell(loaded->ParamTable(), premium, 1), QStringLiteral("105000"));
}

// A direction edited in 场外期权录入 reaches 105's trade read and
// 组合定价's load alike: a vanilla booked 买 by 交易簿记, turned to 卖 in the
// entry window, reads sold in both (the entry window wrote the deal row 105
// reads and left the parameter rows 组合定价 loads as they were).
TEST_P(PricingPanelSaving, ADirectionEditedInTheEntryWindowReachesEveryWindow)
{
    RegisterPricingUiPanels();
    const QString number = QStringLiteral("T202401029979");
    PanelPricing* p = Show({VanillaLeg("买")});
    ScriptedDialogs dialogs;
    dialogs.Then(Book(number, QStringLiteral("25000"))).Button(QMessageBox::Ok);  // what it booked
    p->on_pushButton_book_trade_clicked();
    ASSERT_EQ(CountRows("transaction_info", number), 1);

    PanelInputTradeOptionOTC* entry = PanelInputTradeOptionOTC::Instance();
    ASSERT_NE(entry, nullptr);
    entry->lineEdit_tradeId->setText(number);
    entry->on_pushButton_query_clicked();
    entry->comboBox_direction->setCurrentText(U("卖"));
    dialogs.Button(QMessageBox::Ok);
    entry->on_pushButton_confirm_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_FALSE(dialogs.Seen().empty());
    EXPECT_EQ(dialogs.Seen().back().text, number + U("期权结构已更新！"));

    std::vector<Trade_OTC> trades;
    ASSERT_TRUE(LoadOTCTrades(1, trades));
    int sides = 0;
    for (const Trade_OTC& trade : trades)
        if (QString::fromStdString(trade.tradeNo) == number) {
            ++sides;
            EXPECT_EQ(trade.direction, -1);
        }
    EXPECT_EQ(sides, 1);
    PanelPricing* loaded = Show({});
    loaded->TradeNoEdit()->setText(number);
    loaded->on_pushButton_load_clicked();
    std::vector<OptionStructure> legs;
    loaded->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("交易")), U("卖"));
    Trade_OTC trade;
    StructureToTrade(legs[0], trade);
    EXPECT_EQ(trade.direction, -1);
}

TEST_P(PricingPanelSaving, FailedCheckOrBookingEmitsNothing)
{
    OptionStructure late = VanillaLeg("买");
    late.SetParam(U("起始日"), QStringLiteral("20250102"));
    PanelPricing* p = Show({VanillaLeg("买"), late});
    int emitted = 0;
    QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_book_trade_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("结构参数错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, U("起始日应小于到期日"));

    // The association row cannot be written: the booking reports it and stops.
    ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("drop table transaction_asso_info")));
    p = Show({VanillaLeg("买"), VanillaLeg("卖")});
    QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
    // The row's own box, then which leg failed.
    dialogs.Then(Book(QStringLiteral("T202401029998"), QStringLiteral("1")))
        .Button(QMessageBox::Ok)
        .Button(QMessageBox::Ok);
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[3].title, U("错误："));
    EXPECT_TRUE(dialogs.Seen()[3].text.startsWith(U("T202401029998簿记失败：-"))) << dialogs.Seen()[3].text.toStdString();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(CountRows("transaction_info", QStringLiteral("T202401029998")), 0);
}

// A client's trade needs its counterparty: a booking whose 交易执行 is empty,
// or names no client, is refused with the reason and writes nothing (it once
// stored counterparty "-").
TEST_P(PricingPanelSaving, TradeBookingWithoutACounterpartyIsRefused)
{
    const struct
    {
        const char* client;
        const char* tradeNo;
        const char* told;
    } cases[] = {
        {"", "T202401029996", "交易对手方编号不可为空"},
        {"无此客户", "T202401029995", "未找到交易执行“无此客户”的交易对手方编号"},
    };
    // The form refuses such a client itself; the booking checks again what
    // the form hands over, so the second pass gets past the form's check.
    for (const bool pastTheForm : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tradeNo + std::string(pastTheForm ? " past the form" : " in the form"));
        PanelPricing* p = Show({VanillaLeg("买")});
        int emitted = 0;
        QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
        ScriptedDialogs dialogs;
        if (pastTheForm) {
            const Dialogs::Handler valid = Book(QString::fromLatin1(c.tradeNo), QStringLiteral("25000"));
            dialogs.Then([valid, client = U(c.client)](const Dialogs::Request& request) {
                const Dialogs::Answer answer = valid(request);
                EXPECT_TRUE(DialogBookParam::Accepted);
                DialogBookParam::Client = client;
                return answer;
            });
        } else {
            dialogs.Then(Book(QString::fromLatin1(c.tradeNo), QStringLiteral("25000"), nullptr, U(c.client)));
        }
        dialogs.Button(QMessageBox::Ok);
        p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.Seen()[1].title, U("错误：无效的交易对手"));
        EXPECT_EQ(dialogs.Seen()[1].text, U(c.told));
        EXPECT_EQ(emitted, 0);
        for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info", "option_structure_tier"})
            EXPECT_EQ(CountRows(table, QString::fromLatin1(c.tradeNo)), 0) << table;
    }
}

// Two users' books in one database: a booking into the other user's book,
// typed into the copy booking's book field or handed over by the trade
// booking's form, is refused with the book named and writes nothing; bound
// to the user, the same book books.
TEST_P(PricingPanelSaving, AnotherUsersBookIsRefusedWithTheBookNamed)
{
    for (const char* binding : {"('trader1', 8, 20240102)", "('trader2', 9, 20240102)"})
        ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("insert into account_user values %1").arg(QLatin1String(binding))));
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();
    const struct
    {
        bool copy;
        const char* tradeNo;
        const char* book;
    } cases[] = {{true, "", "9"}, {false, "T202401029994", "9"}, {false, "T202401029993", "20002"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.copy ? "copy booking" : "trade booking") + " into " + c.book);
        PanelPricing* p = Show({VanillaLeg("买")});
        const QString tradeNo = c.copy ? FirstLeg().PricingNo() : QString::fromLatin1(c.tradeNo);
        const QString book = QString::fromLatin1(c.book);
        int emitted = 0;
        QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
        ScriptedDialogs dialogs;
        const Dialogs::Handler save = Book(c.copy ? QStringLiteral("ignored") : tradeNo,
                                              c.copy ? QStringLiteral("0") : QStringLiteral("25000"));
        dialogs.Then([save, book, copy = c.copy](const Dialogs::Request& request) {
            auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
            if (dialog && copy)
                dialog->BookCombo()->setCurrentText(book);
            const Dialogs::Answer answer = save(request);
            if (!copy)
                DialogBookParam::BookAccount = book;
            return answer;
        });
        dialogs.Button(QMessageBox::Ok);
        c.copy ? p->on_pushButton_self_clicked() : p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[1].title, U("错误：无效的簿记帐户"));
        EXPECT_EQ(dialogs.Seen()[1].text, U("簿记账户%1不是当前用户trader1的账户，不能在其中簿记").arg(book));
        EXPECT_EQ(emitted, 0);
        for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"})
            EXPECT_EQ(CountRows(table, tradeNo), 0) << table;
    }

    // The copy book bound to the user books.
    ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("insert into account_user values ('trader1', 9, 20240102)")));
    store.LoadUserAccountIds();
    PanelPricing* p = Show({VanillaLeg("买")});
    const QString number = FirstLeg().PricingNo();
    ScriptedDialogs dialogs;
    const Dialogs::Handler save = Book(QStringLiteral("ignored"), QStringLiteral("0"));
    dialogs.Then([save](const Dialogs::Request& request) {
        if (auto* dialog = qobject_cast<DialogBookParam*>(request.dialog))
            dialog->BookCombo()->setCurrentText(QStringLiteral("9"));
        return save(request);
    });
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_self_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(CountRows("transaction_info", number), 1);
}

// Two workstations are handed the same trade number and the other one books
// it first: the booking here takes the next number and is stored, where it
// once failed on the duplicate. A number the user typed is the user's: taken,
// it is refused and nothing of the booking stays.
TEST_P(PricingPanelSaving, ANumberAnotherDeskBookedMeanwhileGivesWayToTheNext)
{
    TestDb::OtherDesk other;
    ASSERT_TRUE(other.ok());
    PanelPricing* p = Show({VanillaLeg("买")});
    QStringList signalled;
    QObject::connect(p, &PanelPricing::SigStructure,
                     [&signalled](QString no, QString, QString, QString) { signalled << no; });
    QString handed;
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return answer;
        handed = dialog->TradeNoEdit()->text();
        EXPECT_TRUE(other.Book(handed));
        dialog->ClientCombo()->setCurrentText(U("客户甲"));
        dialog->PremiumEdit()->setText(QStringLiteral("25000"));
        dialog->on_pushButton_save_clicked();
        answer.result = dialog->result();
        return answer;
    });
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);  // the number taken, then what it booked
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(signalled.size(), 1);
    const QString booked = signalled[0];
    EXPECT_TRUE(booked.startsWith(QLatin1Char('T')) && booked > handed) << booked.toStdString();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("成交编号%1已被占用，已簿记为%2").arg(handed, booked));
    EXPECT_EQ(dialogs.Seen()[2].text, U("风险监控未启动，") + booked + U("已保存为客户交易"));
    for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"}) {
        EXPECT_EQ(CountRows(table, handed), 1) << table;
        EXPECT_EQ(CountRows(table, booked), 1) << table;
    }
    EXPECT_EQ(Stored(booked, U("权利金")), QStringLiteral("25000"));
    EXPECT_EQ(Stored(handed, U("权利金")), QString()) << "the other desk's trade keeps its own rows";

    const QString typed = QStringLiteral("T202401020001");
    ASSERT_TRUE(other.Book(typed));
    p = Show({VanillaLeg("买")});
    QObject::connect(p, &PanelPricing::SigStructure,
                     [&signalled](QString no, QString, QString, QString) { signalled << no; });
    ScriptedDialogs refused;
    refused.Then(Book(typed, QStringLiteral("25000"))).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(refused.Pending(), 0);
    ASSERT_EQ(refused.Seen().size(), 3u);
    EXPECT_EQ(refused.Seen()[1].text, U("插入失败，已存在重复的记录：") + typed);
    EXPECT_EQ(refused.Seen()[2].text, typed + U("簿记失败：-2"));
    EXPECT_EQ(signalled.size(), 1);
    EXPECT_EQ(CountRows("option_structure_tier", typed), 0);
}

// A new leg's pricing number that another desk stored meanwhile (its own
// leg's parameters) is that desk's: 保存 no longer writes over them, a draft
// goes under the next pricing number and says so, and the leg this window
// stored is saved under its number again.
TEST_P(PricingPanelSaving, ANewLegsNumberAnotherDeskStoredMeanwhileIsNotSavedOver)
{
    // The new leg runs a year from today: a calendar that holds its term.
    DemoCalendar demo(QDate(2024, 1, 1), QDate(2029, 12, 31));
    ASSERT_TRUE(demo.ok());
    TestDb::OtherDesk other;
    ASSERT_TRUE(other.ok());
    const QString handed = AddVanilla();
    ASSERT_TRUE(StoreElsewhere(other, handed));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    panel->on_pushButton_save_draft_clicked();
    const OptionStructure drafted = FirstLeg();
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("不存在的结构：") + handed);
    EXPECT_EQ(dialogs.Seen()[1].text, U("定价编号%1已被占用，已保存为%2").arg(handed, drafted.PricingNo()));
    EXPECT_EQ(dialogs.Seen()[2].text, U("已保存！"));
    EXPECT_NE(drafted.PricingNo(), handed);
    EXPECT_EQ(drafted.GetParam(U("定价编号")), drafted.PricingNo());
    EXPECT_EQ(Stored(drafted.PricingNo(), U("行权价")), drafted.GetParam(U("行权价")));
    EXPECT_EQ(CountRows("option_structure_tier", handed), 2);
    EXPECT_EQ(Stored(handed, U("行权价")), QStringLiteral("90")) << "the other desk's leg keeps its parameters";

    // Stored by this window: saved over.
    QTableWidget* table = panel->ParamTable();
    SetCellText(table, RowOf(table, U("行权价")), 1, QStringLiteral("105"));
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[3].text, U("保存成功：") + drafted.PricingNo());
    EXPECT_EQ(Stored(drafted.PricingNo(), U("行权价")), QStringLiteral("105"));
}

// A draft's refusal that is no taken number (a trigger's) keeps the number
// and is told with the database's reason, never as a duplicate: on SQLite
// every constraint failure shares the duplicate's code.
TEST_P(PricingPanelSaving, ADraftRefusedForAnotherReasonKeepsItsNumberAndSaysWhy)
{
    const QString handed = AddVanilla();
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", "option_structure_tier", &error)) << error.toStdString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_draft_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("refused by the test")))
        << dialogs.Seen()[0].text.toStdString();
    EXPECT_EQ(FirstLeg().PricingNo(), handed);
    EXPECT_EQ(CountRows("option_structure_tier", handed), 0);
}

// A save or a draft whose transaction cannot begin writes nothing and shows
// the one begin box (SQLite refuses a begin inside an open transaction).
TEST_P(PricingPanelSaving, ABeginThatFailsShowsTheOneBox)
{
    if (GetParam() != TestDb::Backend::SQLite)
        GTEST_SKIP() << "MariaDB commits an open transaction at a begin";
    OptionStructure stored = VanillaLeg("买");
    stored.InsertDb();
    const OptionStructure draft = VanillaLeg("卖");
    const struct
    {
        const char* name;
        OptionStructure leg;
        void (PanelPricing::*click)();
    } cases[] = {
        {"save", stored, &PanelPricing::on_pushButton_save_clicked},
        {"draft", draft, &PanelPricing::on_pushButton_save_draft_clicked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelPricing* p = Show({c.leg});
        ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("begin")));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        (p->*c.click)();
        ASSERT_TRUE(GetDatabase()->Exec(QStringLiteral("rollback")));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
        EXPECT_TRUE(dialogs.Seen()[0].text.endsWith(QStringLiteral("\nbegin"))) << dialogs.Seen()[0].text.toStdString();
    }
    EXPECT_EQ(CountRows("option_structure_tier", draft.PricingNo()), 0);
}

// The copy booking of such a leg replaced the other desk's parameter rows
// and booked the trade over them: it goes under the next pricing number.
TEST_P(PricingPanelSaving, ANewLegsNumberAnotherDeskStoredMeanwhileIsNotCopyBookedOver)
{
    // The new leg runs a year from today: a calendar that holds its term.
    DemoCalendar demo(QDate(2024, 1, 1), QDate(2029, 12, 31));
    ASSERT_TRUE(demo.ok());
    TestDb::OtherDesk other;
    ASSERT_TRUE(other.ok());
    const QString handed = AddVanilla();
    ASSERT_TRUE(StoreElsewhere(other, handed));
    // A new 香草 leg is in percent: the copy booking asks for its initial price.
    const Dialogs::Handler book = Book(QStringLiteral("ignored"), QStringLiteral("0"));
    ScriptedDialogs dialogs;
    dialogs
        .Then([&book](const Dialogs::Request& request) {
            if (auto* dialog = qobject_cast<DialogBookParam*>(request.dialog))
                dialog->InitialPriceEdit()->setText(QStringLiteral("10"));
            return book(request);
        })
        .Button(QMessageBox::Ok)
        .Button(QMessageBox::Ok);
    panel->on_pushButton_self_clicked();
    const QString copied = FirstLeg().PricingNo();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("定价编号%1已被占用，已簿记为%2").arg(handed, copied));
    EXPECT_EQ(dialogs.Seen()[2].text, U("对冲交易台未启动，") + copied + U("已保存为自对冲"));
    EXPECT_EQ(CountRows("option_structure_tier", handed), 2);
    EXPECT_EQ(Stored(handed, U("行权价")), QStringLiteral("90"));
    EXPECT_EQ(CountRows("transaction_info", handed), 0);
    EXPECT_EQ(CountRows("transaction_info", copied), 1);
}

// A booking stores the premium and notional as typed: six significant digits
// once turned 1,234,567.89 into 1,234,570. A percent premium becomes that
// percent of the notional to the cent, and the percent levels prices.
TEST_P(PricingPanelSaving, BookingStoresPremiumAndNotionalWhole)
{
    const struct
    {
        const char* mode;
        const char* tradeNo;
        const char* premium;
        const char* storedPremium;
        const char* storedStrike;
    } cases[] = {
        {"数值", "T202401029993", "1234567.89", "1234567.89", "100"},
        {"百分比", "T202401029992", "1.5", "185185.17", "4199.49999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tradeNo);
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U(c.mode));
        if (QByteArray(c.mode) == "百分比")
            leg.SetParam(U("行权价"), QStringLiteral("105"));
        PanelPricing* p = Show({leg});
        ScriptedDialogs dialogs;
        const QString tradeNo = QString::fromLatin1(c.tradeNo);
        dialogs.Then([&](const Dialogs::Request& request) {
            Dialogs::Answer answer;
            auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return answer;
            dialog->TradeNoEdit()->setText(tradeNo);
            dialog->ClientCombo()->setCurrentText(U("客户甲"));
            dialog->NotionalEdit()->setText(QStringLiteral("12345678"));
            dialog->InitialPriceEdit()->setText(QStringLiteral("3999.5238"));
            dialog->PremiumEdit()->setText(QString::fromLatin1(c.premium));
            dialog->on_pushButton_save_clicked();
            answer.result = dialog->result();
            return answer;
        });
        dialogs.Button(QMessageBox::Ok);
        p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(Stored(tradeNo, U("权利金")), QString::fromLatin1(c.storedPremium));
        EXPECT_EQ(Stored(tradeNo, U("名义本金")), QStringLiteral("12345678"));
        EXPECT_EQ(Stored(tradeNo, U("行权价")), QString::fromLatin1(c.storedStrike));
        QSqlQuery query(GetDatabase()->Connection());
        query.prepare(QStringLiteral("select NotinalPrincipleAmt from transaction_info where TradeID = ?"));
        query.addBindValue(tradeNo);
        ASSERT_TRUE(query.exec() && query.next());
        EXPECT_EQ(query.value(0).toDouble(), 12345678.0);
    }
}

// A percent premium with no notional to take it of is refused with the trade
// named, and nothing is written; it was once booked as the raw percent.
TEST_P(PricingPanelSaving, APercentPremiumWithoutAnAmountIsRefused)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("价格模式"), U("百分比"));
    leg.SetParam(U("名义本金"), QStringLiteral("-"));
    PanelPricing* p = Show({leg});
    int emitted = 0;
    QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
    const QString tradeNo = QStringLiteral("T202401029991");
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return answer;
        dialog->TradeNoEdit()->setText(tradeNo);
        dialog->ClientCombo()->setCurrentText(U("客户甲"));
        dialog->NotionalEdit()->setText(QString());
        dialog->InitialPriceEdit()->setText(QStringLiteral("4000"));
        dialog->PremiumEdit()->setText(QStringLiteral("1.5"));
        dialog->on_pushButton_save_clicked();
        answer.result = dialog->result();
        return answer;
    });
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.Seen()[1].text.startsWith(tradeNo + U("的权利金或价格水平无法换算为金额")))
        << dialogs.Seen()[1].text.toStdString();
    EXPECT_EQ(emitted, 0);
    for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info", "option_structure_tier"})
        EXPECT_EQ(CountRows(table, tradeNo), 0) << table;
}

// A percent leg's booking form says its premium is a percent of the notional
// and starts at the leg's initial price; an amount typed there (above 100 %)
// is refused and the form stays open, so nothing is booked as a percent of it.
TEST_P(PricingPanelSaving, APercentBookingRefusesAPremiumAmount)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("价格模式"), U("百分比"));
    leg.SetParam(U("期初价格"), QStringLiteral("6.66"));
    leg.SetParam(U("名义本金"), QStringLiteral("12345678"));
    PanelPricing* p = Show({leg});
    const QString tradeNo = QStringLiteral("T202401029989");
    const Dialogs::Handler book = Book(tradeNo, QStringLiteral("1234567.89"));
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request& request) {
        if (auto* dialog = qobject_cast<DialogBookParam*>(request.dialog)) {
            EXPECT_EQ(dialog->PremiumUnitLabel()->text(), U("% 名义本金"));
            EXPECT_EQ(dialog->InitialPriceEdit()->text(), QStringLiteral("6.66"));
        }
        return book(request);
    });
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_FALSE(DialogBookParam::Accepted);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("权利金按名义本金的百分比填写，不可超过100%！"));
    for (const char* table : {"transaction_info", "option_structure"})
        EXPECT_EQ(CountRows(table, tradeNo), 0) << table;
}

// A refused counterparty leaves the booking form open with what was typed:
// the user names the client and saves again, and the leg is booked once.
TEST_P(PricingPanelSaving, ARefusedCounterpartyKeepsTheBookingFormOpen)
{
    PanelPricing* p = Show({VanillaLeg("买")});
    int emitted = 0;
    QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
    const QString tradeNo = QStringLiteral("T202401029994");
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        auto* dialog = qobject_cast<DialogBookParam*>(request.dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return answer;
        dialog->TradeNoEdit()->setText(tradeNo);
        dialog->ClientCombo()->setCurrentText(QString());
        dialog->NotionalEdit()->setText(QStringLiteral("300000"));
        dialog->PremiumEdit()->setText(QStringLiteral("25000"));
        dialog->on_pushButton_save_clicked();
        EXPECT_FALSE(DialogBookParam::Accepted);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->TradeNoEdit()->text(), tradeNo);
        EXPECT_EQ(dialog->NotionalEdit()->text(), QStringLiteral("300000"));
        EXPECT_EQ(dialog->PremiumEdit()->text(), QStringLiteral("25000"));

        dialog->ClientCombo()->setCurrentText(U("客户甲"));
        dialog->on_pushButton_save_clicked();
        EXPECT_TRUE(DialogBookParam::Accepted);
        answer.result = dialog->result();
        return answer;
    });
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);  // the refusal, then what it booked
    p->on_pushButton_book_trade_clicked();
    EXPECT_EQ(dialogs.Pending(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[1].title, U("错误：无效的交易对手"));
    EXPECT_EQ(dialogs.Seen()[1].text, U("交易对手方编号不可为空"));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(CountRows("transaction_info", tradeNo), 1);
    EXPECT_EQ(Stored(tradeNo, U("权利金")), QStringLiteral("25000"));
}

// A draft that cannot be written says why, and nothing of it stays: on a
// read-only database every parameter row is refused.
TEST_P(PricingPanelSaving, ADraftOnAReadOnlyDatabaseSaysItFailed)
{
    const OptionStructure leg = VanillaLeg("买");
    PanelPricing* p = Show({leg});
    QString error;
    ASSERT_TRUE(TestDb::MakeReadOnly(db->manager(), &error)) << error.toStdString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    p->on_pushButton_save_draft_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
    EXPECT_FALSE(dialogs.Seen()[0].text.contains(U("重复"))) << dialogs.Seen()[0].text.toStdString();
    ASSERT_TRUE(db->manager().Reopen());
    EXPECT_EQ(CountRows("option_structure_tier", leg.PricingNo()), 0);
}

// The commit of a save, a draft or a booking whose reply is lost: the window
// says the outcome is unknown (a warning, never "saved" and never "failed"),
// and the server, which had committed, holds the rows once.
TEST_P(PricingPanelSaving, ALostCommitReplyIsToldAsUnknown)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();

    OptionStructure stored = VanillaLeg("买");
    stored.InsertDb();
    const OptionStructure draft = VanillaLeg("卖");
    int emitted = 0;
    const struct
    {
        const char* name;
        std::function<void(ScriptedDialogs&)> run;
        QString number;
        std::function<bool()> check;  // what the server committed
    } cases[] = {
        {"save",
         [&](ScriptedDialogs& dialogs) {
             dialogs.Button(QMessageBox::Ok);
             PanelPricing* p = Show({stored});
             SetCellText(p->ParamTable(), RowOf(p->ParamTable(), U("行权价")), 1, QStringLiteral("105"));
             p->on_pushButton_save_clicked();
         },
         stored.PricingNo(), [&] { return Stored(stored.PricingNo(), U("行权价")) == QStringLiteral("105"); }},
        {"draft",
         [&](ScriptedDialogs& dialogs) {
             dialogs.Button(QMessageBox::Ok);
             Show({draft})->on_pushButton_save_draft_clicked();
         },
         draft.PricingNo(),
         [&] { return Stored(draft.PricingNo(), U("结构")) == U("香草"); }},
        {"booking",
         [&](ScriptedDialogs& dialogs) {
             PanelPricing* p = Show({VanillaLeg("买")});
             QObject::connect(p, &PanelPricing::SigStructure, [&emitted] { ++emitted; });
             dialogs.Then(Book(QStringLiteral("T202401029997"), QStringLiteral("25000"))).Button(QMessageBox::Ok);
             p->on_pushButton_book_trade_clicked();
         },
         QStringLiteral("T202401029997"),
         [&] {
             return CountRows("transaction_info", QStringLiteral("T202401029997")) == 1 &&
                    CountRows("transaction_asso_info", QStringLiteral("T202401029997")) == 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
        ScriptedDialogs dialogs;
        c.run(dialogs);
        EXPECT_EQ(dialogs.Pending(), 0);
        EXPECT_TRUE(proxy.CutDone());
        ASSERT_FALSE(dialogs.Seen().empty());
        const Dialogs::Request& box = dialogs.Seen().back();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, U("结果未知"));
        EXPECT_EQ(box.text, OutcomeUnknownText() + QLatin1Char('\n') + c.number);
        ASSERT_TRUE(db->manager().Reopen());
        EXPECT_TRUE(c.check());
    }
    EXPECT_EQ(emitted, 0) << "a booking of unknown outcome is not reported as a trade";
}

TEST_P(PricingPanelSaving, BookingDialogRefusesBadPrices)
{
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("价格模式"), U("百分比"));
    leg.SetParam(U("形式"), U("票据"));
    leg.SetParam(U("期初价格"), QStringLiteral("-"));  // none to start the field from
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    DialogBookParam dialog(leg, 1);
    EXPECT_EQ(dialog.windowTitle(), U("簿记参数-交易簿记-百分比"));
    EXPECT_FALSE(dialog.PremiumEdit()->isEnabled());
    EXPECT_EQ(dialog.PremiumEdit()->text(), QStringLiteral("-"));
    EXPECT_TRUE(dialog.TradeNoEdit()->text().startsWith('T'));
    dialog.on_pushButton_save_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("必须输入有效的期初价格！"));
    EXPECT_FALSE(DialogBookParam::Accepted);
    dialog.InitialPriceEdit()->setText(QStringLiteral("10.5"));
    dialog.ClientCombo()->setCurrentText(U("客户甲"));
    dialog.on_pushButton_save_clicked();
    EXPECT_TRUE(DialogBookParam::Accepted);
    EXPECT_EQ(DialogBookParam::Premium, 0.0);
    EXPECT_EQ(DialogBookParam::InitialPrice, QStringLiteral("10.5"));
}

} // namespace

namespace {

// The snowball of the cases below: bought 2026-12-15 for a year on 100, knock-out 103
// and coupon 0.2 observed on the open day on or after each month's 15th from the
// third, knock-in 75, bonus coupon 0.2, volatility 0.18075, rate 0.025. *terms gets
// the same terms in open days from the start, for the Monte Carlo (its year left
// to the case).
OptionStructure MonthlySnowball(const Calendar* calendar, int start, int end, SnowballMcTerms* terms)
{
    QStringList observations;
    SnowballMcTerms mc;
    mc.initialPrice = 100;
    for (int m = 3; m <= 12; ++m) {
        const int date = m == 12 ? end
                                 : calendar->NextOrSameTradingDay(
                                       QDate(2026, 12, 15).addMonths(m).toString(QStringLiteral("yyyyMMdd")).toInt());
        observations << QString::number(date);
        mc.observationDays.push_back(calendar->CountBetween(start, date, 0));
        mc.knockOutLevels.push_back(103);
        mc.coupons.push_back(0.2);
        mc.knockInLevels.push_back(75);
    }
    mc.bonusCoupon = 0.2;
    mc.maturityDay = calendar->CountBetween(start, end, 0);
    if (terms)
        *terms = mc;
    OptionStructure leg = NewLeg("雪球");
    const std::pair<const char*, QString> params[] = {
        {"交易", U("买")}, {"起始日", QString::number(start)}, {"到期日", QString::number(end)},
        {"价格模式", U("数值")}, {"期初价格", "100"}, {"名义本金", "1000000"}, {"波动率", "0.18075"},
        {"无风险利率", "0.025"}, {"分红率", "0"}, {"敲出障碍价", "103"}, {"敲入障碍价", "75"},
        {"敲出票息", "0.2"}, {"红利票息", "0.2"}, {"敲出观察日", observations.join('_')}};
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), value);
    return leg;
}

} // namespace

// One snowball (S 100, sigma 18.075 %, r 2.5 %, coupon 20 %, knock-out 103
// monthly from the third month, knock-in 75, a year from 2026-12-15 on the
// demo calendar) read in 组合定价 and in the snowball calculator handed over
// from it. Both count the year in the desk calendar's open days (the year
// after the start), both price at the start with the start's close as the
// initial price, and both show the point delta: the change of the value per
// unit of underlying for a change of one in its price. The Monte Carlo takes
// the same start (its close known) and a +-1 % bump on common random numbers;
// each delta lies within three of its standard errors plus 0.0015, the
// secant's curvature over the bump (0.0013 on fine grids). Each value (per 100
// of notional) lies within three standard errors plus its grid's and its
// display's allowance. The calculator on its old grid of 200 price steps read
// 0.0272 against 0.0204.
TEST_P(PricingPanel, OneSnowballHasOneYearInBothWindowsAndTheMonteCarlosDelta)
{
    DemoCalendar demo(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(demo.ok());
    const Calendar* calendar = GetCalendar();
    const int start = 20261215;
    const int end = calendar->NextOrSameTradingDay(20271215);
    const int year = calendar->CountBetween(start, calendar->PrevOrSameTradingDay(20271215), 0);
    ASSERT_GT(year, 200);
    ASSERT_NE(year, 252);  // the demo year is shorter: a 252 basis would show
    SnowballMcTerms terms;
    const OptionStructure leg = MonthlySnowball(calendar, start, end, &terms);
    terms.daysPerYear = year;

    ScriptedDialogs dialogs;
    PanelPricing* p = Show({leg});
    p->on_pushButton_try_calc_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(p->TermLabel()->text(), U("T=%1/%2年(交易日)").arg(terms.maturityDay).arg(year));
    const QString panelDelta = Cell(p->GreeksTable(), 1, 1);
    QTableWidget* table = p->ParamTable();
    const QString panelValue = Cell(table, table->rowCount() - 1, 1);  // 理论估值(%)

    // The calculator writes its grid file into the working folder.
    const UiTest::ScopedWorkingDir work;
    DialogCalculatorPDE* calc = DialogCalculatorPDE::GetOrCreate();
    std::vector<OptionStructure> shown;
    p->GetLegs(shown);
    ASSERT_EQ(shown.size(), 1u);
    // What the form held before (its defaults' bonus coupon, another snowball's
    // floor, an option form) is not the leg's: the leg leaves these out.
    calc->lineEdit_dividendCoupon->setText(QStringLiteral("16"));
    calc->lineEdit_floor->setText(QStringLiteral("60"));
    calc->comboBox_type->setCurrentIndex(1);
    calc->LoadStructure(shown.front());
    EXPECT_EQ(calc->lineEdit_yearDays->text(), QString::number(year));
    // The calculator as the desk opens it on the leg: its own defaults for
    // the grid (price steps up to twice the spot, a step a day), the look-up
    // at the start, neither knocked in. The window is kept between uses, so
    // the look-up a case before typed is typed over.
    calc->lineEdit_lookupDate->setText(QString::number(start));
    calc->checkBox_knockedIn->setChecked(false);
    calc->on_pushButton_price_clicked();
    calc->on_pushButton_calc_greeks_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    const QString calcValue = calc->lineEdit_gPrice->text();
    const QString calcDelta = calc->lineEdit_gDelta->text();
    const double calcYears = calc->lineEdit_days->text().toDouble() / calc->lineEdit_yearDays->text().toDouble();
    calc->hide();

    // 105/107's manager and the close-out on the start day, before its close
    // (the start's close is the initial price), at the same spot: the same time
    // (it counted one open day more on 252) and the same grid.
    Trade_OTC trade;
    StructureToTrade(shown.front(), trade);
    const double panelYears = get_param(trade.values, ParamId::Maturity);
    EXPECT_DOUBLE_EQ(panelYears, static_cast<double>(terms.maturityDay) / year);
    EXPECT_DOUBLE_EQ(calcYears, panelYears);
    trade.book = 1;
    MoveClockTo(start, 10 * 3600 * 1000);
    PricingResult managed;
    double managerYears = 0;
    {
        PDE_Evaluator manager("none", {trade});
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        const TradeEval_OTC* record = manager.FindTrade(std::string(trade.tradeNo));
        ASSERT_NE(record, nullptr);
        managerYears = record->yearsLeft;
        EXPECT_EQ(record->daysLeft, terms.maturityDay);
        ASSERT_TRUE(manager.ReadResults(trade.tradeNo, managed, 100, record->yearsLeft, false));
    }
    SetToday(0);
    EXPECT_DOUBLE_EQ(managerYears, panelYears);
    double closeOut = 0;
    ASSERT_TRUE(PriceAtTermination(shown.front(), start, 100, 0.18075, closeOut, nullptr));
    const QString managerValue = QString::number(managed.price, 'f', 6);
    const QString managerDelta = QString::number(managed.delta, 'f', 6);
    // The close-out reads the same grid as 组合定价 (within its display of
    // two decimals).
    EXPECT_NEAR(closeOut, panelValue.toDouble(), 0.005);

    // Both backends price the same terms: one simulation serves them.
    static const SnowballMcResult mc = [&terms] {
        SnowballMcState state;
        state.spot = 100;
        state.closeKnown = true;
        SnowballMcMarket market;
        market.rate = 0.025;
        market.volatility = 0.18075;
        SnowballMcSettings settings;
        settings.paths = 6400000;
        settings.bump = 0.01;
        return snowball_monte_carlo_live(terms, state, market, settings);
    }();
    ASSERT_TRUE(std::isfinite(mc.delta));
    const double tolerance = 3 * mc.deltaError + 0.0015;
    const struct
    {
        const char* window;
        QString delta;
        QString value;  // per 100 of notional
        double allowance;  // of the value: the grid's and the display's
    } windows[] = {{"组合定价", panelDelta, panelValue, 0.01},
                   {"雪球专用计算器", calcDelta, calcValue, 0.01},
                   {"105/107", managerDelta, managerValue, 0.01}};
    for (const auto& w : windows) {
        bool ok = false;
        const double delta = w.delta.toDouble(&ok);
        EXPECT_TRUE(ok && std::fabs(delta - mc.delta) <= tolerance)
            << w.window << " delta " << w.delta.toStdString() << ", Monte Carlo " << mc.delta << " +- "
            << mc.deltaError << " (tolerance " << tolerance << "), year " << year << " days";
        const double value = w.value.toDouble(&ok);
        const double valueTolerance = 3 * mc.valueError + w.allowance;
        EXPECT_TRUE(ok && std::fabs(value - mc.value) <= valueTolerance)
            << w.window << " value " << w.value.toStdString() << ", Monte Carlo " << mc.value << " +- "
            << mc.valueError << " (tolerance " << valueTolerance << ")";
    }
    EXPECT_NEAR(closeOut, mc.value, 3 * mc.valueError + 0.01) << "平仓";
}

namespace {

// The snowball read on a day after its start with that day's close still ahead:
// the first simulated close is today's, a whole day (one open day of the trade's
// year) away; every close at or below the knock-in level knocks in, an
// observation's close at or above its knock-out level pays the coupon accrued
// from the start (and the principal) then; at maturity a knocked-in note pays
// the close, another the bonus coupon. Delta by a +-1 % bump on common random
// numbers; antithetic pairs, a fixed seed.
struct AheadRead
{
    double value = 0, valueError = 0, delta = 0, deltaError = 0;
};

AheadRead SnowballWithTodaysCloseAhead(const SnowballMcTerms& terms, int today, double spot, double rate,
                                       double volatility, int pairs)
{
    const double dt = 1.0 / terms.daysPerYear;
    const int closes = terms.maturityDay - today + 1;  // today's .. maturity's
    const double drift = (rate - 0.5 * volatility * volatility) * dt;
    const double step = volatility * std::sqrt(dt);
    const double h = 0.01 * spot;
    const double starts[3] = {spot - h, spot, spot + h};
    std::vector<int> observationAt(static_cast<size_t>(terms.maturityDay) + 1, -1);
    for (size_t k = 0; k < terms.observationDays.size(); ++k)
        observationAt[static_cast<size_t>(terms.observationDays[k])] = static_cast<int>(k);
    const double S0 = terms.initialPrice;
    const double knockIn = terms.knockInLevels.front();  // one level for the whole term here
    auto payoff = [&](const std::vector<double>& logs, double start) {
        bool knockedIn = false;
        for (int i = 0; i < closes; ++i) {
            const int day = today + i;
            const double close = start * std::exp(logs[static_cast<size_t>(i)]);
            const double discount = std::exp(-rate * (i + 1) * dt);
            const int k = observationAt[static_cast<size_t>(day)];
            if (k >= 0 && close >= terms.knockOutLevels[static_cast<size_t>(k)])
                return (1 + terms.coupons[static_cast<size_t>(k)] * day * dt) * S0 * discount;
            knockedIn = knockedIn || close <= knockIn;
            if (day == terms.maturityDay)
                return (knockedIn ? close : (1 + terms.bonusCoupon * day * dt) * S0) * discount;
        }
        return 0.0;
    };
    std::mt19937_64 generator(20261222);
    std::normal_distribution<double> normal;
    std::vector<double> up(static_cast<size_t>(closes)), down(static_cast<size_t>(closes));
    double sumValue = 0, sumValue2 = 0, sumDelta = 0, sumDelta2 = 0;
    for (int p = 0; p < pairs; ++p) {
        double a = 0, b = 0;
        for (int i = 0; i < closes; ++i) {
            const double z = normal(generator);
            a += drift + step * z;
            b += drift - step * z;
            up[static_cast<size_t>(i)] = a;
            down[static_cast<size_t>(i)] = b;
        }
        double value = 0, delta = 0;
        for (const std::vector<double>* logs : {&up, &down}) {
            value += 0.5 * payoff(*logs, starts[1]);
            delta += 0.5 * (payoff(*logs, starts[2]) - payoff(*logs, starts[0])) / (2 * h);
        }
        sumValue += value;
        sumValue2 += value * value;
        sumDelta += delta;
        sumDelta2 += delta * delta;
    }
    AheadRead r;
    r.value = sumValue / pairs;
    r.valueError = std::sqrt((sumValue2 / pairs - r.value * r.value) / (pairs - 1));
    r.delta = sumDelta / pairs;
    r.deltaError = std::sqrt((sumDelta2 / pairs - r.delta * r.delta) / (pairs - 1));
    return r;
}

} // namespace

// The same snowball on the sixth open day after its start, at 10:00 (before the
// close), at S/S0 = 1.0012: 105/107's manager, the close-out of that day and the
// calculator looked up on that day each read it with the day's close still
// ahead, the remaining life counting today (one open day more than after the
// close). The manager and the close-out solve one factory grid: they agree to
// rounding (read a day short, the close-out gave 106.013 against 105.975). The
// calculator's grid is its own: within its error. Each lies within
// three standard errors of the Monte Carlo above (plus the grid's allowance and
// the secant's curvature for the delta).
TEST_P(PricingPanel, OneSnowballOnALaterDayReadsTodaysCloseAheadInEveryWindow)
{
    DemoCalendar demo(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(demo.ok());
    const Calendar* calendar = GetCalendar();
    const int start = 20261215;
    const int end = calendar->NextOrSameTradingDay(20271215);
    const int year = calendar->CountBetween(start, calendar->PrevOrSameTradingDay(20271215), 0);
    const int today = calendar->Offset(start, 6);
    ASSERT_GT(today, start);
    SnowballMcTerms terms;
    const OptionStructure leg = MonthlySnowball(calendar, start, end, &terms);
    terms.daysPerYear = year;
    const int day = calendar->CountBetween(start, today, 0);
    ASSERT_EQ(day, 6);
    const double spot = 100.12;
    MoveClockTo(today, 10 * 3600 * 1000);

    // 105/107's manager: not knocked in, no close of today known.
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.book = 1;
    PricingResult managed;
    int managerDays = 0;
    {
        TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return std::nan(""); });
        PDE_Evaluator manager("none", {trade});
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        const TradeEval_OTC* record = manager.FindTrade(std::string(trade.tradeNo));
        ASSERT_NE(record, nullptr);
        managerDays = record->daysLeft;
        ASSERT_TRUE(manager.ReadResults(trade.tradeNo, managed, spot, record->yearsLeft, false));
        TodaysFixing::SetCloseSource(nullptr);
    }
    EXPECT_EQ(managerDays, terms.maturityDay - day + 1) << "today's close still ahead";

    // The close-out of that day at that spot.
    double closeOut = 0;
    ASSERT_TRUE(PriceAtTermination(leg, today, spot, 0.18075, closeOut, nullptr));

    // The calculator opened on the leg and looked up on that day at that spot.
    ScriptedDialogs dialogs;
    const UiTest::ScopedWorkingDir work;  // the calculator writes its grid file here
    DialogCalculatorPDE* calc = DialogCalculatorPDE::GetOrCreate();
    calc->LoadStructure(leg);
    calc->on_pushButton_price_clicked();
    calc->lineEdit_lookupDate->setText(QString::number(today));
    calc->lineEdit_lookupS->setText(QString::number(spot));
    calc->checkBox_knockedIn->setChecked(false);
    calc->on_pushButton_calc_greeks_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    const double calcValue = calc->lineEdit_gPrice->text().toDouble();
    const double calcDelta = calc->lineEdit_gDelta->text().toDouble();
    calc->hide();
    SetToday(0);

    EXPECT_NEAR(closeOut, managed.price, 1e-9) << "the close-out and the manager on one grid";
    // Two grids: under 2,000,000 pairs of the Monte Carlo below (105.993 +- 0.006) the
    // factory's read 105.975 and the calculator's 105.989. Read a day short (today's
    // close taken) the calculator gave 106.028 and delta -0.0122.
    EXPECT_NEAR(calcValue, managed.price, 0.02) << "the calculator's grid and the factory's";
    EXPECT_NEAR(calcDelta, managed.delta, 0.0015) << "the calculator's grid and the factory's";

    const AheadRead mc = SnowballWithTodaysCloseAhead(terms, day, spot, 0.025, 0.18075, 200000);
    const struct
    {
        const char* window;
        double value, delta;
        bool hasDelta;
    } windows[] = {{"105/107", managed.price, managed.delta, true},
                   {"平仓", closeOut, 0, false},
                   {"雪球专用计算器", calcValue, calcDelta, true}};
    for (const auto& w : windows) {
        EXPECT_NEAR(w.value, mc.value, 3 * mc.valueError + 0.01)
            << w.window << " value, Monte Carlo " << mc.value << " +- " << mc.valueError;
        if (w.hasDelta) {
            EXPECT_NEAR(w.delta, mc.delta, 3 * mc.deltaError + 0.0015)
                << w.window << " delta, Monte Carlo " << mc.delta << " +- " << mc.deltaError;
        }
    }
}

// The snowball above on its sixth open day after its start at 15:30, past the
// session: its close is not stored yet, so the day still counts in 105/107's manager,
// the close-out and the calculator alike (maturity day - 6 + 1 open days); once the
// close is stored each reads one open day fewer, and the close-out values it at the
// manager's read to rounding.
TEST_P(PricingPanel, TheDayIsDoneInEveryWindowOnceItsCloseIsStored)
{
    DemoCalendar demo(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(demo.ok());
    const Calendar* calendar = GetCalendar();
    const int start = 20261215;
    const int end = calendar->NextOrSameTradingDay(20271215);
    const int today = calendar->Offset(start, 6);
    const int termDays = calendar->CountBetween(start, end, 0);
    const OptionStructure leg = MonthlySnowball(calendar, start, end, nullptr);
    const double spot = 100.12;
    MoveClockTo(today, (15 * 60 + 30) * 60 * 1000);
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.book = 1;
    ScriptedDialogs dialogs;
    DialogCalculatorPDE* calc = DialogCalculatorPDE::GetOrCreate();
    calc->LoadStructure(leg);
    calc->lineEdit_lookupDate->setText(QString::number(today));
    const double calcYear = calc->lineEdit_yearDays->text().toDouble();
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "the close stored" : "past 15:00, the close not stored yet");
        TodaysFixing::ForgetReadCloses();
        TodaysFixing::SetCloseSource([stored, today, spot](std::int64_t, std::int32_t date) {
            return stored && date == today ? spot : std::nan("");
        });
        const int days = termDays - 6 + (stored ? 0 : 1);
        PricingResult managed;
        {
            PDE_Evaluator manager("none", {trade});
            manager.StartEvaluation();
            manager.WaitForEvaluation();
            const TradeEval_OTC* record = manager.FindTrade(std::string(trade.tradeNo));
            ASSERT_NE(record, nullptr);
            EXPECT_DOUBLE_EQ(record->yearsLeft, TradeYears(trade, days)) << "105/107";
            ASSERT_TRUE(manager.ReadResults(trade.tradeNo, managed, spot, record->yearsLeft, false));
        }
        double closeOut = 0;
        ASSERT_TRUE(PriceAtTermination(leg, today, spot, 0.18075, closeOut, nullptr));
        EXPECT_NEAR(closeOut, managed.price, 1e-9) << "the close-out";
        EXPECT_NEAR(calc->LookupYears() * calcYear, days, 1e-9) << "the calculator";
    }
    TodaysFixing::SetCloseSource(nullptr);
    calc->hide();
    SetToday(0);
    EXPECT_TRUE(dialogs.Seen().empty());
}

// The demo's client snowball DC002 (20001, 买, 000300.SH, 8,000,000 at 3500, as
// db/demo_desk_risk.sql writes its leg: no 红利票息, so the knock-out coupon is paid at
// maturity) on its schedule of the demo day 2026-12-14, in the books' valuation
// (105/107's manager) at 3,511.78 with the day's close to come at 10:00 and from the
// stored close at 15:30: each within two standard errors of the repository's Monte
// Carlo on the trade's own year (Dc002Reference.h, tools/mc_references).
TEST_P(PricingPanel, TheClientSnowballDc002ReadsItsMonteCarloBeforeAndAfterTheClose)
{
    DemoCalendar demo(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(demo.ok());
    OptionStructure leg = NewLeg("雪球");
    const std::pair<const char*, QString> params[] = {
        {"交易", U("买")}, {"起始日", QString::number(dc002::kStart)}, {"到期日", QString::number(dc002::kMaturity)},
        {"价格模式", U("数值")}, {"期初价格", "3500"}, {"名义本金", "8000000"}, {"波动率", "0.182"},
        {"无风险利率", "0.025"}, {"分红率", "0"}, {"敲出障碍价", "3605.00"}, {"敲入障碍价", "2625.00"},
        {"敲出票息", "0.18"}, {"敲出观察日", QString::fromLatin1(dc002::kObservations)}};
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), value);
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.book = 20001;
    ASSERT_EQ(trade.direction, 1);
    EXPECT_DOUBLE_EQ(TradeYearDays(trade), dc002::kYear) << "the reference is on the trade's own year";
    const struct
    {
        const char* name;
        int msOfDay;
        bool stored;
        double value, error;
    } cases[] = {
        {"the close to come", 10 * 3600 * 1000, false, dc002::kValueCloseToCome, dc002::kValueCloseToComeError},
        {"from the stored close", (15 * 60 + 30) * 60 * 1000, true, dc002::kValueCloseKnown,
         dc002::kValueCloseKnownError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveClockTo(dc002::kToday, c.msOfDay);
        TodaysFixing::ForgetReadCloses();
        TodaysFixing::SetCloseSource([c](std::int64_t, std::int32_t date) {
            return c.stored && date == dc002::kToday ? dc002::kSpot : std::nan("");
        });
        PDE_Evaluator manager("none", {trade});
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        const TradeEval_OTC* record = manager.FindTrade(std::string(trade.tradeNo));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->closeApplied, c.stored);
        PricingResult r;
        ASSERT_TRUE(manager.ReadResults(trade.tradeNo, r, dc002::kSpot, record->yearsLeft, false));
        EXPECT_NEAR(r.price / 3500, c.value, 2 * c.error)
            << "Monte Carlo " << c.value << " +- " << c.error << " x S0";
    }
    TodaysFixing::SetCloseSource(nullptr);
    SetToday(0);
}

// One vanilla call (S = K = 100, sigma 20 %, r 2.5 %, no dividend, a year from
// 2026-12-15 to 2027-12-15 on the demo calendar) read at its start in 组合定价,
// in 105/107's manager before the start's close, and in the close-out: one
// year, T = 1 (its own open days a year), and Black-Scholes at T = 1 in each:
// d1 = (0.025 + 0.02) / 0.2 = 0.225, value 100 N(0.225) - 100 e^-0.025
// N(0.025) = 9.1636, delta N(0.225) = 0.5890. The manager counted 244 open
// days over 252 and the close-out 243 over 252 (9.0165).
TEST_P(PricingPanel, OneVanillaReadsOneValueInEveryWindow)
{
    DemoCalendar demo(QDate(2026, 1, 1), QDate(2028, 12, 31));
    ASSERT_TRUE(demo.ok());
    const int start = 20261215, end = 20271215;
    ASSERT_TRUE(GetCalendar()->IsTradingDay(start) && GetCalendar()->IsTradingDay(end));
    OptionStructure leg = VanillaLeg("买");
    leg.SetParam(U("起始日"), QString::number(start));
    leg.SetParam(U("到期日"), QString::number(end));
    leg.SetParam(U("波动率"), QStringLiteral("0.2"));
    leg.SetParam(U("无风险利率"), QStringLiteral("0.025"));
    leg.SetParam(U("分红率"), QStringLiteral("0"));
    auto N = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    const double bsValue = 100 * N(0.225) - 100 * std::exp(-0.025) * N(0.025);
    const double bsDelta = N(0.225);

    ScriptedDialogs dialogs;
    PanelPricing* p = Show({leg});
    p->on_pushButton_try_calc_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    QTableWidget* table = p->ParamTable();
    const double panelValue = Cell(table, table->rowCount() - 1, 1).toDouble();  // 理论估值(%)
    const double panelDelta = Cell(p->GreeksTable(), 1, 1).toDouble();
    EXPECT_NEAR(panelValue, bsValue, 0.005);  // shown to two decimals
    EXPECT_NEAR(panelDelta, bsDelta, 0.0001);

    std::vector<OptionStructure> shown;
    p->GetLegs(shown);
    ASSERT_EQ(shown.size(), 1u);
    Trade_OTC trade;
    StructureToTrade(shown.front(), trade);
    EXPECT_DOUBLE_EQ(get_param(trade.values, ParamId::Maturity), 1.0);
    trade.book = 1;
    MoveClockTo(start, 10 * 3600 * 1000);
    TickStore ticks;
    ticks.Init({trade.underlying});
    Tick tick;
    tick.Instrument = trade.underlying;
    tick.Last = 100;
    ticks.Update(tick);
    TickStore* before = TickStore::Instance();
    TickStore::SetInstance(&ticks);
    double managerYears = 0, managerValue = 0, managerDelta = 0;
    {
        PDE_Evaluator manager("none", {trade});
        manager.CalcRiskSums();
        const TradeEval_OTC* record = manager.FindTrade(std::string(trade.tradeNo));
        ASSERT_NE(record, nullptr);
        managerYears = record->yearsLeft;
        managerValue = record->risk.value / record->quantity;
        managerDelta = record->risk.delta;
    }
    TickStore::SetInstance(before);
    SetToday(0);
    EXPECT_DOUBLE_EQ(managerYears, 1.0);
    EXPECT_NEAR(managerValue, bsValue, 1e-6);
    EXPECT_NEAR(managerDelta, bsDelta, 1e-6);

    double closeOut = 0;
    ASSERT_TRUE(PriceAtTermination(shown.front(), start, 100, 0.2, closeOut, nullptr));
    EXPECT_NEAR(closeOut, bsValue, 1e-6);
}

// A leg's 期初价格 follows a changed 标的物: the new underlying's price,
// after asking when the leg holds a price that is not the new one's (No
// keeps it); an underlying without a price changes nothing. A leg in prices
// takes its strike along to the same share of the new price (its 100 beside
// 3,512 would be a strike of another market); a leg in percent keeps it.
TEST_P(PricingPanel, TheInitialPriceFollowsAChangedUnderlying)
{
    const INSTRUMENT pufa = 180000000000600000LL;
    TickStore ticks;
    ticks.Init({pufa});
    Tick tick = *ticks.Find(pufa);
    tick.Last = 6.64;
    ticks.Update(tick);
    TickStore* before = TickStore::Instance();
    TickStore::SetInstance(&ticks);

    const QString moved = U("\n行权价将随之按同一比例调整（×6.64/3512）。");
    const struct
    {
        const char* name;
        const char* mode;
        const char* from;        // the leg's underlying before
        const char* to;          // typed into 标的物
        QMessageBox::StandardButton answer;  // NoButton: no question
        const char* price;       // 期初价格 after
        double strike;           // 行权价 after
    } cases[] = {
        {"asked, yes", "数值", "000300.SH", "600000.SH", QMessageBox::Yes, "6.64", 100 * 6.64 / 3512},
        {"asked, no", "数值", "000300.SH", "600000.SH", QMessageBox::No, "3512", 100},
        {"in percent, yes", "百分比", "000300.SH", "600000.SH", QMessageBox::Yes, "6.64", 100},
        {"no price for the new one", "数值", "600000.SH", "000300.SH", QMessageBox::NoButton, "3512", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U(c.mode));
        leg.SetParam(U("标的物"), QString::fromLatin1(c.from));
        leg.SetParam(U("期初价格"), QStringLiteral("3512"));
        PanelPricing* p = Show({leg});
        QTableWidget* table = p->ParamTable();
        QTableWidgetItem* underlying = table->item(RowOf(table, U("标的物")), 1);
        ASSERT_NE(underlying, nullptr);
        ScriptedDialogs dialogs;
        if (c.answer != QMessageBox::NoButton)
            dialogs.Button(c.answer);
        p->on_table_itemDoubleClicked(underlying);
        underlying->setText(QString::fromLatin1(c.to));
        EXPECT_EQ(Cell(table, RowOf(table, U("期初价格")), 1), QString::fromLatin1(c.price));
        EXPECT_EQ(dialogs.Seen().size(), c.answer != QMessageBox::NoButton ? 1u : 0u);
        if (!dialogs.Seen().empty()) {
            EXPECT_EQ(dialogs.Seen()[0].text,
                      U("标的物已改为600000.SH，期初价格3512不是它的价格。\n改用600000.SH的价格6.64？") +
                          (U(c.mode) == U("数值") ? moved : QString()));
        }
        std::vector<OptionStructure> legs;
        p->GetLegs(legs);
        ASSERT_EQ(legs.size(), 1u);
        EXPECT_EQ(legs[0].GetParam(U("期初价格")), QString::fromLatin1(c.price));
        EXPECT_NEAR(legs[0].GetParam(U("行权价")).toDouble(), c.strike, 1e-12) << legs[0].GetParam(U("行权价")).toStdString();
    }
    TickStore::SetInstance(before);
}

// 应用定价参数 looks the parameters up for the leg's 标的物; an initial price
// that is plainly another underlying's (3,512 beside 600000.SH at 6.64) is
// carried beside them only when the user keeps it. A price near the
// underlying's (6.5, an earlier day's) is not asked about. The question names
// the leg; a leg in prices takes its strike to the same share of the new
// price, so that it stays at the money (its 100 beside 6.64 would look the
// volatility up at 1,506 %), and the question says so.
TEST_P(PricingPanel, ApplyingPricingParametersAsksAboutAnotherUnderlyingsPrice)
{
    PufaPrice price(6.64);
    const struct
    {
        const char* name;
        const char* mode;
        const char* held;
        QMessageBox::StandardButton answer;  // NoButton: no question
        const char* after;
        const char* strike;  // 行权价 after
    } cases[] = {
        {"asked, yes", "百分比", "3512", QMessageBox::Yes, "6.64", "100"},
        {"asked, no", "百分比", "3512", QMessageBox::No, "3512", "100"},
        {"a hundred, yes", "百分比", "100", QMessageBox::Yes, "6.64", "100"},
        {"near its own", "百分比", "6.5", QMessageBox::NoButton, "6.5", "100"},
        {"in prices, yes", "数值", "100", QMessageBox::Yes, "6.64", "6.64"},
        {"in prices, no", "数值", "100", QMessageBox::No, "100", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U(c.mode));
        leg.SetParam(U("期初价格"), QString::fromLatin1(c.held));
        PanelPricing* p = Show({leg});
        p->PricingDateEdit()->setDate(QDate(2024, 1, 2));
        p->SourceCombo()->setCurrentText(U("Brennic估值"));
        std::vector<OptionStructure> shown;
        p->GetLegs(shown);
        ASSERT_EQ(shown.size(), 1u);
        ScriptedDialogs dialogs;
        if (c.answer != QMessageBox::NoButton)
            dialogs.Button(c.answer);
        p->on_pushButton_param_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        ASSERT_EQ(dialogs.Seen().size(), c.answer != QMessageBox::NoButton ? 1u : 0u);
        if (!dialogs.Seen().empty()) {
            const QString moved = U(c.mode) == U("数值") ? U("\n行权价将随之按同一比例调整（×6.64/%1）。").arg(c.held)
                                                         : QString();
            EXPECT_EQ(dialogs.Seen()[0].text,
                      U("%1：期初价格%2不是标的物600000.SH的价格（6.64）。\n改用600000.SH的价格6.64？")
                              .arg(shown[0].PricingNo(), c.held) +
                          moved);
        }
        QTableWidget* table = p->ParamTable();
        EXPECT_EQ(Cell(table, RowOf(table, U("期初价格")), 1), QString::fromLatin1(c.after));
        EXPECT_EQ(Cell(table, RowOf(table, U("行权价")), 1), QString::fromLatin1(c.strike));
        EXPECT_EQ(Cell(table, RowOf(table, U("波动率")), 1), QStringLiteral("0.25"));
        EXPECT_EQ(Cell(table, RowOf(table, U("定价环境")), 1), U("Brennic估值"));
    }
}

// 交易簿记 checks the initial price it books against the leg's underlying, by
// the rule 应用定价参数 asks by: one plainly another's (100 beside 6.64, in
// percent or in prices) is booked only when the user keeps it; Yes books the
// underlying's price, Cancel leaves the form open and books nothing. The
// dialog of a leg in prices shows no initial price: the question names the
// leg, both prices and the strike that Yes takes along (a strike of 100 on a
// 6.64 stock was booked).
TEST_P(PricingPanelSaving, TradeBookingAsksAboutAnotherUnderlyingsPrice)
{
    PufaPrice price(6.64);
    const struct
    {
        const char* name;
        const char* mode;
        const char* held;
        QMessageBox::StandardButton answer;  // NoButton: no question
        const char* booked;                  // null: nothing booked
        const char* strike;                  // the booked 行权价
    } cases[] = {
        {"percent, yes", "百分比", "100", QMessageBox::Yes, "6.64", "6.64"},
        {"percent, no", "百分比", "100", QMessageBox::No, "100", "100"},
        {"percent, cancel", "百分比", "100", QMessageBox::Cancel, nullptr, nullptr},
        {"prices, yes", "数值", "100", QMessageBox::Yes, "6.64", "6.64"},
        {"prices, no", "数值", "100", QMessageBox::No, "100", "100"},
        {"percent, its own", "百分比", "6.6", QMessageBox::NoButton, "6.6", "6.6"},
    };
    int number = 9990;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U(c.mode));
        leg.SetParam(U("期初价格"), QString::fromLatin1(c.held));
        PanelPricing* p = Show({leg});
        std::vector<OptionStructure> shown;
        p->GetLegs(shown);
        ASSERT_EQ(shown.size(), 1u);
        const QString tradeNo = QStringLiteral("T20240102%1").arg(number++);
        ScriptedDialogs dialogs;
        dialogs.Then(Book(tradeNo, QStringLiteral("2")));
        if (c.answer != QMessageBox::NoButton)
            dialogs.Button(c.answer);
        if (c.booked)
            dialogs.Button(QMessageBox::Ok);  // what it booked
        p->on_pushButton_book_trade_clicked();
        EXPECT_EQ(dialogs.Pending(), 0);
        const int question = c.answer != QMessageBox::NoButton ? 1 : 0;
        ASSERT_GE(dialogs.Seen().size(), 1u + question);
        if (question) {
            const QString moved = U(c.mode) == U("数值") ? U("\n行权价将随之按同一比例调整（×6.64/100）。") : QString();
            EXPECT_EQ(dialogs.Seen()[1].text,
                      U("%1：期初价格%2不是标的物600000.SH的价格（6.64）。\n改用600000.SH的价格6.64？")
                              .arg(shown[0].PricingNo(), c.held) +
                          moved);
        }
        EXPECT_EQ(CountRows("transaction_info", tradeNo), c.booked ? 1 : 0);
        if (c.booked) {
            EXPECT_EQ(Stored(tradeNo, U("期初价格")), QString::fromLatin1(c.booked));
            EXPECT_EQ(Stored(tradeNo, U("行权价")), QString::fromLatin1(c.strike));
        }
    }
}
