#include "tests/products/ProductTestSupport.h"

#include "app/OtcTradeSql.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/TradeInitialPrice.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "net/ClientFacade.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/OptionStructure.h"
#include "products/CloseOut.h"
#include "products/CloseOutSigns.h"
#include "products/PanelTradeOTC_Simple.h"
#include "products/ProductPanels.h"
#include "products/TradeListQuery.h"
#include "stores/BusinessNumbers.h"
#include "support/OtherDesk.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "tests/pricing/PdeTestSupport.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>
#include <tuple>
#include <utility>

namespace {

CloseOutInput Input(const char* amount, bool byQuantity = true)
{
    CloseOutInput in;
    in.tradeId = QStringLiteral("T1");
    in.date = QStringLiteral("20240301");
    in.type = QStringLiteral("平仓");
    in.price = QStringLiteral("11");
    in.volatility = QStringLiteral("0.3");
    in.amount = QString::fromUtf8(amount);
    in.byQuantity = byQuantity;
    in.remainingQuantity = QStringLiteral("100000");
    in.currentNotional = QStringLiteral("1000000.00");
    return in;
}

TEST(CloseOutChecks, FirstFailingCheckNamesIt)
{
    const struct
    {
        const char* name;
        CloseOutInput in;
        const char* warning;
    } cases[] = {
        {"no_price", [] { auto i = Input("10"); i.price = QStringLiteral("  "); return i; }(), "请填写'终止标的价格'"},
        {"no_volatility", [] { auto i = Input("10"); i.volatility.clear(); return i; }(), "请填写'终止波动率'"},
        {"no_quantity", Input(" "), "请填写'终止名义数量'"},
        {"no_principal", Input("", false), "请填写'终止名义本金'"},
        {"fractional_quantity", Input("100.5"), "'终止名义数量'须为整数"},
        {"quantity_text", Input("abc"), "'终止名义数量'须为整数"},
        {"too_many", Input("100001"), "'终止名义数量'不可大于存续名义数量:100000"},
        {"too_much", Input("1000000.01", false), "'终止名义本金'不可大于存续名义本金:1000000.00"},
        {"all_of_it", Input("100000"), ""},
        {"exponent_form", Input("1e5"), ""},
        {"all_principal", Input("1000000", false), ""},
        {"principal_fraction", Input("0.5", false), ""},
        // Text that is no number once read as 0, and the close-out was valued
        // at the leg's own spot or at a volatility of 0.
        {"price_decimal_comma", [] { auto i = Input("10"); i.price = QStringLiteral("6,7"); return i; }(),
         "'终止标的价格'须为大于0的数字：6,7"},
        {"price_with_unit", [] { auto i = Input("10"); i.price = QStringLiteral("6.7元"); return i; }(),
         "'终止标的价格'须为大于0的数字：6.7元"},
        {"price_text", [] { auto i = Input("10"); i.price = QStringLiteral("abc"); return i; }(),
         "'终止标的价格'须为大于0的数字：abc"},
        {"price_zero", [] { auto i = Input("10"); i.price = QStringLiteral("0"); return i; }(),
         "'终止标的价格'须为大于0的数字：0"},
        {"volatility_text", [] { auto i = Input("10"); i.volatility = QStringLiteral("abc"); return i; }(),
         "'终止波动率'须为小数（如0.25）或百分数（如25%），不超过200%：abc"},
        {"volatility_comma", [] { auto i = Input("10"); i.volatility = QStringLiteral("0,3"); return i; }(),
         "'终止波动率'须为小数（如0.25）或百分数（如25%），不超过200%：0,3"},
        // A percent typed without its sign would be stored as 20.0 beside trades' 0.2502.
        {"volatility_percent_without_sign", [] { auto i = Input("10"); i.volatility = QStringLiteral("20"); return i; }(),
         "'终止波动率'须为小数（如0.25）或百分数（如25%），不超过200%：20"},
        {"volatility_percent", [] { auto i = Input("10"); i.volatility = QStringLiteral("20%"); return i; }(), ""},
        {"principal_text", Input("abc", false), "'终止名义本金'须为大于0的数字：abc"},
        // The rest of 1,000,000 at 3,500 is 285.7142857142857 units: a close-out
        // by quantity takes it whole (it was refused as no whole number).
        {"the_fractional_rest", [] { auto i = Input("285.7142857142857"); i.remainingQuantity = QStringLiteral("285.7142857142857"); return i; }(), ""},
        {"a_fraction_short_of_the_rest", [] { auto i = Input("285.7"); i.remainingQuantity = QStringLiteral("285.7142857142857"); return i; }(), "'终止名义数量'须为整数"},
        // The rest as stored has more digits than the rest shown: it was
        // refused as more than the rest.
        {"the_stored_rest_past_the_shown", [] { auto i = Input("100602.40963855424"); i.remainingQuantity = QStringLiteral("100602.409638554"); return i; }(), ""},
        // Under half a cent over the notional left is the notional left.
        {"the_principal_left_within_a_cent", Input("1000000.004", false), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCloseOutInput(c.in), QString::fromUtf8(c.warning)) << c.name;

    CloseOutInput unknown = Input("1");
    unknown.remainingQuantity.clear();
    EXPECT_EQ(CheckCloseOutInput(unknown), QStringLiteral("'终止名义数量'不可大于存续名义数量:"));
}

TEST(CloseOutChecks, AQuantityIsWholeOrTheWholeRest)
{
    const struct
    {
        const char* typed;
        const char* rest;
        const char* stored;
    } cases[] = {
        {"100", "285.7142857142857", "100"},
        {"285.7142857142857", "285.7142857142857", "285.7142857142857"},
        {"0.7142857142857", "0.7142857142857", "0.7142857142857"},
        {"0.5", "285.7142857142857", ""},
        {"abc", "285.7142857142857", ""},
        {"0.5", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloseQuantityText(QString::fromLatin1(c.typed), QString::fromLatin1(c.rest)),
                  QString::fromLatin1(c.stored))
            << c.typed << " of " << c.rest;
}

// What a close-out stores of its amount. The whole rest, typed as stored or as
// shown, by quantity or by principal, closes the notional left and leaves 0:
// the shown rest 99,626.8656716418 (667,500 / 6.70) at 6.70 is
// 667,499.99999999999 of notional, which left 1e-10 (and 2,500 when the rest
// was short of the notional left over the price).
TEST(CloseOutChecks, TheWholeRestClosesTheNotionalLeftExactly)
{
    const auto in = [](const char* amount, bool byQuantity, const char* rest, const char* current) {
        CloseOutInput i = Input(amount, byQuantity);
        i.remainingQuantity = QString::fromLatin1(rest);
        i.currentNotional = QString::fromLatin1(current);
        return i;
    };
    const struct
    {
        const char* name;
        CloseOutInput in;
        double price;
        double multiplier;
        const char* quantity;
        double notional;
        double left;
    } cases[] = {
        // 15,000 x 10 = 150,000; 1,000,000 - 150,000 = 850,000.
        {"part_by_quantity", in("15000", true, "100000", "1000000.00"), 10, 1, "15000", 150000, 850000},
        // 335,000 / 6.7 = 50,000; 667,500 - 335,000 = 332,500.
        {"part_by_principal", in("335000", false, "149626.865671642", "667500.00"), 6.7, 1, "50000", 335000, 332500},
        {"rest_as_shown", in("99626.8656716418", true, "99626.8656716418", "667500.00"), 6.7, 1, "99626.8656716418",
         667500, 0},
        // 100,602.40963855424 x 8.3 = 835,000: typed with more digits than shown.
        {"rest_as_stored", in("100602.40963855424", true, "100602.409638554", "835000.00"), 8.3, 1,
         "100602.409638554", 835000, 0},
        {"rest_by_principal", in("667500", false, "99626.8656716418", "667500.00"), 6.7, 1, "99626.8656716418",
         667500, 0},
        // 2 contracts x 4,000 x 300 = 2,400,000; 3,000,000 - 2,400,000 = 600,000.
        {"contracts", in("2", true, "2.5", "3000000.00"), 4000, 300, "2", 2400000, 600000},
        // A rest of two legs or none read is no one number: 670,000 / 6.7 = 100,000 units.
        {"rest_of_two_legs_by_principal", in("670000", false, "50000,50000", "670000.00"), 6.7, 1, "100000", 670000,
         0},
        {"rest_unread_by_principal", in("670000", false, "", "670000.00"), 6.7, 1, "100000", 670000, 0},
    };
    for (const auto& c : cases) {
        const CloseOutAmounts out = CloseOutAmountsOf(c.in, c.price, c.multiplier);
        EXPECT_EQ(out.quantity, QString::fromLatin1(c.quantity)) << c.name;
        EXPECT_EQ(out.notional, c.notional) << c.name;
        EXPECT_EQ(out.left, c.left) << c.name;
    }
}

TEST(CloseOutChecks, WholeQuantityIsStoredAsAnInteger)
{
    EXPECT_EQ(WholeQuantityText(QStringLiteral("1e5")), "100000");
    EXPECT_EQ(WholeQuantityText(QStringLiteral(" 300 ")), "300");
    EXPECT_EQ(WholeQuantityText(QStringLiteral("100.0")), "100");
    EXPECT_EQ(WholeQuantityText(QStringLiteral("100.5")), "");
    EXPECT_EQ(WholeQuantityText(QStringLiteral("inf")), "");
}

class CloseOut : public producttest::TradeDb
{
protected:
    // T4: T1's leg sold (交易 卖), its premium 10.00 a unit; the close of
    // 20240702 is 12.
    void SoldTwinClosingAt12()
    {
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier select 'T4', ParamName, ParamValue "
                                            "from option_structure_tier where TradeID = 'T1' and ParamName <> '交易'")));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('T4', '交易', '卖')")));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure values ('T4','10.0000','','','','香草',"
                                            "'','0.0000','0.0000','50000.00','0.50',0.2500)")));
        TodaysFixing::SetCloseSource(
            [](std::int64_t, std::int32_t date) { return date == 20240702 ? 12.0 : std::nan(""); });
    }
};

TEST_P(CloseOut, PartOfATradeIsRecordedWithItsRevisionLine)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(Input("1000")));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("添加成功"));
    const QStringList rows = db->Rows(QStringLiteral(
        "select TradeID, TerminationType, TerminationDate, TerminationPrice, TerminationQty, TerminationNotionalAmt, "
        "CurrentNotionalAmt, TerminationVolatility, SettleDate, TerminationRatio from termination_info"));
    EXPECT_EQ(rows, QStringList{QStringLiteral("T1|平仓|20240301|11|1000|10000|990000|0.3|20240301|1")});
    const QStringList revision =
        db->Rows(QStringLiteral("select r.RevisionCode, r.TableName, r.KeyColumn, r.BizKey from log_otc_revision r "
                                "join termination_info t on t.SettlementID = r.KeyValue"));
    EXPECT_EQ(revision, QStringList{QStringLiteral("A1007|termination_info|SettlementID|BizID")});
    // What is outstanding now.
    EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), "99000");
}

// One unit for a volatility in the database: the fraction every trade
// stores, whether typed as a fraction or as a percent.
TEST_P(CloseOut, TheVolatilityIsStoredAsAFraction)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"0.2502", "0.2502"}, {"25.02%", "0.2502"}, {" 20% ", "0.2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from termination_info")));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.volatility = QString::fromUtf8(c.typed);
        ASSERT_TRUE(CloseOutBookedTrade(in));
        EXPECT_EQ(db->Rows(QStringLiteral("select TerminationVolatility from termination_info")),
                  QStringList{QString::fromUtf8(c.stored)});
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("添加成功"));
    }
}

// A text spot or volatility is refused with the field named, and nothing is
// stored: it once gave a profit from the leg's own spot.
TEST_P(CloseOut, ATextSpotOrVolatilityIsRefused)
{
    const struct
    {
        const char* price;
        const char* volatility;
        const char* field;
    } cases[] = {{"6,7", "0.3", "'终止标的价格'"}, {"6.7元", "0.3", "'终止标的价格'"}, {"11", "abc", "'终止波动率'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.price = QString::fromUtf8(c.price);
        in.volatility = QString::fromUtf8(c.volatility);
        EXPECT_FALSE(CloseOutBookedTrade(in));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("警告"));
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(QString::fromUtf8(c.field)))
            << dialogs.Seen()[0].text.toStdString();

        OptionStructure leg;
        ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
        in.remainingQuantity = in.currentNotional = QString();
        dialogs.Button(QMessageBox::Ok);
        EXPECT_FALSE(CloseOutFromEntry(in, leg, QStringLiteral("10")));
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_TRUE(dialogs.Seen()[1].text.startsWith(QString::fromUtf8(c.field)));
    }
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
}

// A principal closes its exact quantity (100,005 at 10 is 10,000.5 units):
// closing the whole principal leaves no part of a unit behind.
TEST_P(CloseOut, APrincipalClosesItsExactQuantity)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    CloseOutInput in = Input("100005", false);
    ASSERT_TRUE(CloseOutBookedTrade(in));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty, TerminationNotionalAmt from termination_info")),
              QStringList{QStringLiteral("10000.5|100005")});
}

// 了结损益 counts the closed part as the books count the trade's value: bought
// (T1, 买) it gains what the value rose above the premium paid, sold (T4, 卖,
// booked alike) what it fell below the premium received. On the maturity date,
// its close stored, the call struck at 10 on a spot of 12 is worth its intrinsic
// 2.00 a share against a premium of 0.50: 1000 x (2 - 0.5) = 1,500.00 for the
// buyer, -1,500.00 for the seller (it was -1,500.00 for both).
// 调整参数 on a partly closed trade, then the rest closed: one remaining
// quantity everywhere, the notional left over the new price, and nothing live
// after. T1 booked on 1,000,000: at 10, 15,000 units closed (150,000) and a
// new price of 12.5 leave 850,000 / 12.5 = 68,000 (it left 1,000,000 / 12.5 -
// 15,000 = 65,000); at 6.65, 50,000 units closed (332,500) and 6.70 leave
// 667,500 / 6.70 = 99,626.8656716418 (it left 99,253.73, and closing those
// left 2,500 of notional live).
TEST_P(CloseOut, AfterANewInitialPriceTheRestIsOneFigureAndClosesToNothing)
{
    const struct
    {
        const char* name;
        const char* bookedPrice;
        const char* bookedQuantity;
        const char* closed;
        double newPrice;
        const char* left;
        const char* notionalLeft;
    } cases[] = {
        {"at_12.5", "10", "100000", "15000", 12.5, "68000", "850000.00"},
        {"at_6.70", "6.65", "150375.93984962405", "50000", 6.70, "99626.8656716418", "667500.00"},
    };
    SetClock clock(20240311, 10 * 3600 * 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from termination_info")));
        ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '%1' where TradeID = 'T1' "
                                            "and ParamName = '期初价格'")
                                 .arg(QString::fromLatin1(c.bookedPrice))));
        ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set UndrlygAssetQty = '%1' where TradeID = 'T1'")
                                 .arg(QString::fromLatin1(c.bookedQuantity))));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput part = Input(c.closed);
        part.remainingQuantity = GetRemainingQuantity(QStringLiteral("T1"));
        part.currentNotional = GetCurrentNotional(QStringLiteral("T1"));
        ASSERT_TRUE(CloseOutBookedTrade(part));

        ASSERT_TRUE(StoreNewInitialPrice(QStringLiteral("T1"), c.newPrice, 0));
        EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), QString::fromLatin1(c.left));
        EXPECT_EQ(GetCurrentNotional(QStringLiteral("T1")), QString::fromLatin1(c.notionalLeft));
        // The risk windows' load counts the same figure.
        std::vector<Trade_OTC> trades;
        ASSERT_TRUE(LoadOTCTrades(1, trades));
        const auto held = std::find_if(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "T1"; });
        ASSERT_NE(held, trades.end());
        EXPECT_EQ(StoredNumberText(WithoutRoundingNoise(held->quantity)), QString::fromLatin1(c.left));

        // The rest as the window shows it closes everything.
        CloseOutInput rest = Input(c.left);
        rest.remainingQuantity = GetRemainingQuantity(QStringLiteral("T1"));
        rest.currentNotional = GetCurrentNotional(QStringLiteral("T1"));
        dialogs.Button(QMessageBox::Ok);
        ASSERT_TRUE(CloseOutBookedTrade(rest));
        EXPECT_EQ(db->Rows(QStringLiteral("select TerminationNotionalAmt, CurrentNotionalAmt from termination_info "
                                          "where TerminationQty = '%1'")
                               .arg(QString::fromLatin1(c.left))),
                  QStringList{QStringLiteral("%1|0").arg(QString::number(QString::fromLatin1(c.notionalLeft).toDouble(), 'f', 0))});
        EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), QStringLiteral("0"));
        EXPECT_EQ(GetCurrentNotional(QStringLiteral("T1")), QStringLiteral("0.00"));
        // Closed out in full it leaves the risk windows.
        trades.clear();
        ASSERT_TRUE(LoadOTCTrades(1, trades));
        EXPECT_TRUE(std::none_of(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "T1"; }));
        // The list reads it ended (its clearing row said 存续) on the day of its last close-out.
        const std::vector<TradeListRow> listed = QueryTradeList(QString(), QStringLiteral("T1"), QString());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].cells[8], QStringLiteral("终止"));
        EXPECT_EQ(listed[0].cells[12], QStringLiteral("20240301"));
        EXPECT_EQ(listed[0].cells[16], QStringLiteral("0.00"));
        for (const TerminationListRow& closed : QueryTerminationList(QStringLiteral("T1")))
            EXPECT_EQ(closed.cells[1], QStringLiteral("终止"));
    }
}

// The close-out counts the rest from the rows as it stores, whatever its
// window read before. T1 (1,000,000 at 10, 100,000 units) has 15,000 units
// (150,000) closed at 10; then either its notional is saved as 1,200,000 at
// 10 and the window opened (1,050,000 and 105,000 units left: it read the
// last close-out's 850,000), or the window read 85,000 units and 850,000 and
// then the initial price became 12.5 (850,000 / 12.5 = 68,000 units left: it
// closed 85,000 and left -17,000). The whole rest the window shows closes to
// nothing; a quantity above the rest is refused with the current one, and
// the rest as it now reads closes to nothing.
TEST_P(CloseOut, TheRestIsCountedFromTheRowsAsItStores)
{
    const struct
    {
        const char* name;
        bool newNotional;  // else a new initial price after the window read
        bool byQuantity;
        const char* refusal;  // empty: the window's rest is stored
        const char* rest;     // the rest as the rows read, typed after a refusal
        double closedNotional;  // every close-out's notional, summed
    } cases[] = {
        {"new_notional_by_principal", true, false, "", "", 1200000},
        {"new_notional_by_quantity", true, true, "", "", 1200000},
        {"new_price_by_principal", false, false, "", "", 1000000},
        {"new_price_by_quantity", false, true, "'终止名义数量'不可大于存续名义数量:68000", "68000", 1000000},
    };
    SetClock clock(20240311, 10 * 3600 * 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from termination_info")));
        ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '10' where TradeID = 'T1' "
                                            "and ParamName = '期初价格'")));
        ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '1000000' where "
                                            "TradeID = 'T1' and ParamName = '名义本金'")));
        ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set UndrlygAssetQty = '100000', "
                                            "NotinalPrincipleAmt = 1000000 where TradeID = 'T1'")));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        ASSERT_TRUE(CloseOutBookedTrade(Input("15000")));
        if (c.newNotional) {
            // As 组合定价's 保存 stores a new notional: 15,000 + 1,050,000 / 10 units booked.
            ASSERT_TRUE(db->Exec(QStringLiteral("update transaction_info set UndrlygAssetQty = '120000', "
                                                "NotinalPrincipleAmt = 1200000 where TradeID = 'T1'")));
            ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '1200000' where "
                                                "TradeID = 'T1' and ParamName = '名义本金'")));
        }
        CloseOutInput window = Input("");
        window.byQuantity = c.byQuantity;
        window.remainingQuantity = GetRemainingQuantity(QStringLiteral("T1"));
        window.currentNotional = GetCurrentNotional(QStringLiteral("T1"));
        window.amount = c.byQuantity ? window.remainingQuantity : window.currentNotional;
        if (!c.newNotional) {
            ASSERT_TRUE(StoreNewInitialPrice(QStringLiteral("T1"), 12.5, 0));
        }
        dialogs.Button(QMessageBox::Ok);
        const bool stored = CloseOutBookedTrade(window);
        EXPECT_EQ(stored, QString::fromUtf8(c.refusal).isEmpty());
        if (!stored) {
            ASSERT_FALSE(dialogs.Seen().empty());
            EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8(c.refusal));
            dialogs.Button(QMessageBox::Ok);
            CloseOutInput rest = window;
            rest.amount = QString::fromLatin1(c.rest);
            EXPECT_TRUE(CloseOutBookedTrade(rest));
        }
        EXPECT_EQ(GetRemainingQuantity(QStringLiteral("T1")), QStringLiteral("0"));
        EXPECT_EQ(GetCurrentNotional(QStringLiteral("T1")), QStringLiteral("0.00"));
        const QStringList sums = db->Rows(QStringLiteral(
            "select sum(TerminationNotionalAmt), min(CurrentNotionalAmt) from termination_info where TradeID = 'T1'"));
        ASSERT_EQ(sums.size(), 1);
        EXPECT_DOUBLE_EQ(sums[0].section(QLatin1Char('|'), 0, 0).toDouble(), c.closedNotional) << sums[0].toStdString();
        EXPECT_EQ(sums[0].section(QLatin1Char('|'), 1, 1).toDouble(), 0.0) << sums[0].toStdString();
    }
}

// The close-out values with the desk's market inputs: the rate and dividend
// of the user's "trade.vol" curves that day (2.5 % and 1 %, where T1's leg
// stores 3 % and 0) and, as the window's default, the desk's volatility to its
// last digit (0.23030, where a screen shows 0.230). T1 with those inputs
// stored in its leg and no curves books the same 了结损益 to the cent; with
// its own it books about 18 apart (1,000 x (0.013 of rho - 0.031 of dividend)).
TEST_P(CloseOut, TheCloseOutValuesWithTheDesksMarketInputs)
{
    SetClock clock(20240311, 10 * 3600 * 1000);
    const QString source = QStringLiteral("Brennic估值");
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into user_config values (%1, 'trade.vol', %2)")
                             .arg(SqlLiteral(CurrentUserName()), SqlLiteral(source))));
    const auto curves = [&] {
        for (const char* tenor : {"1M", "1Y"}) {
            const QString t = QString::fromLatin1(tenor);
            EXPECT_TRUE(db->Exec(QStringLiteral("insert into risk_free_rate values ('GC', %1, '20240311', '%2', 0.025)")
                                     .arg(SqlLiteral(source), t)));
            EXPECT_TRUE(db->Exec(
                QStringLiteral("insert into dividend_rate values ('600000.SH', %1, '20240311', '%2', 0.01)")
                    .arg(SqlLiteral(source), t)));
            for (int strike : {90, 100, 110})
                EXPECT_TRUE(db->Exec(QStringLiteral("insert into volatility_surface values ('600000.SH', '20240311', "
                                                    "%1, '中性', '%2', %3, 0.2303)")
                                         .arg(SqlLiteral(source), t)
                                         .arg(strike)));
        }
    };
    const auto closeOut = [&](const QString& volatility) {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.date = QStringLiteral("20240311");
        in.volatility = volatility;
        EXPECT_TRUE(CloseOutBookedTrade(in));
        const QStringList pl = db->Rows(QStringLiteral("select TerminationPL from termination_info where "
                                                       "SettlementID = (select max(SettlementID) from termination_info)"));
        return pl.isEmpty() ? std::nan("") : pl.front().toDouble();
    };
    curves();
    const double volatility = DeskVolatility(QStringLiteral("T1"), 20240311);
    EXPECT_EQ(volatility, 0.2303);
    const double desk = closeOut(StoredNumberText(volatility));

    for (const char* table : {"risk_free_rate", "dividend_rate", "volatility_surface"})
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from ") + QLatin1String(table)));
    const double own = closeOut(QStringLiteral("0.2303"));
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '0.025' where TradeID = 'T1' "
                                        "and ParamName = '无风险利率'")));
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '0.01' where TradeID = 'T1' "
                                        "and ParamName = '分红率'")));
    const double stored = closeOut(QStringLiteral("0.2303"));
    EXPECT_NEAR(desk, stored, 0.005);
    EXPECT_GT(std::fabs(desk - own), 10.0) << desk << " " << own;
}

// On its start day (20240102) the whole rest of T1 (100,000 units of a call
// struck at 10, premium 0.50 a unit) closed out at 10 with the window's default
// volatility books 105's count to the yuan: 100,000 x (105's value a unit -
// 0.50), 105's value read as its manager reads the trade that day (the
// "trade.vol" curves at its whole term: 0.23030 at the money of a skewed
// surface, 2.5 % and 1 %), which is Black and Scholes at those inputs.
TEST_P(CloseOut, TheWholeRestOnTheStartDayBooks105sCountToTheYuan)
{
    SetClock clock(20240102, 10 * 3600 * 1000);
    const QString source = QStringLiteral("Brennic估值");
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into user_config values (%1, 'trade.vol', %2)")
                             .arg(SqlLiteral(CurrentUserName()), SqlLiteral(source))));
    for (const char* tenor : {"1M", "6M", "1Y"}) {
        const QString t = QString::fromLatin1(tenor);
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into risk_free_rate values ('GC', %1, '20240102', '%2', 0.025)")
                                 .arg(SqlLiteral(source), t)));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into dividend_rate values ('600000.SH', %1, '20240102', '%2', 0.01)")
                                 .arg(SqlLiteral(source), t)));
        for (const auto& [strike, volatility] : {std::pair<int, double>{90, 0.25}, {100, 0.2303}, {110, 0.21}})
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into volatility_surface values ('600000.SH', '20240102', "
                                                "%1, '中性', '%2', %3, %4)")
                                     .arg(SqlLiteral(source), t)
                                     .arg(strike)
                                     .arg(volatility)));
    }
    // 105: the trade as its manager loads it that day, on the curves' inputs.
    std::vector<Trade_OTC> trades;
    ASSERT_TRUE(LoadOTCTrades(1, trades, 20240102));
    const auto t1 = std::find_if(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "T1"; });
    ASSERT_NE(t1, trades.end());
    PDE_Manager manager(source.toStdString(), 20240102, 1);
    TradeEval_OTC* record = manager.AddTrade(*t1);
    ASSERT_NE(record, nullptr);
    LoadMarketParams(*record, source.toStdString(), 20240102, std::nan(""));
    PricingResult read;
    ASSERT_TRUE(manager.ReadTrade(*record, 10, read));
    const double count = 100000 * (read.price - 0.5);
    const pdetest::BlackScholes call{10, 10, 0.025, 0.01, 0.2303, record->yearsLeft};
    EXPECT_NEAR(read.price, call.Call(), 1e-6);

    const double volatility = DeskVolatility(QStringLiteral("T1"), 20240102);
    EXPECT_NEAR(volatility, 0.2303, 1e-12);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    CloseOutInput in = Input("100000");
    in.date = QStringLiteral("20240102");
    in.price = QStringLiteral("10");
    in.volatility = StoredNumberText(volatility);
    ASSERT_TRUE(CloseOutBookedTrade(in));
    const QStringList rows =
        db->Rows(QStringLiteral("select TerminationPL, CurrentNotionalAmt from termination_info where TradeID = 'T1'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NEAR(rows[0].section(QLatin1Char('|'), 0, 0).toDouble(), count, 0.5) << rows[0].toStdString();
    EXPECT_EQ(rows[0].section(QLatin1Char('|'), 1, 1).toDouble(), 0.0);
}

TEST_P(CloseOut, BoughtAndSoldCountTheirValueAsTheBooksDo)
{
    ASSERT_NO_FATAL_FAILURE(SoldTwinClosingAt12());
    const struct
    {
        const char* trade;
        double pl;
    } cases[] = {{"T1", 1500.00}, {"T4", -1500.00}};
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.tradeId = QString::fromLatin1(c.trade);
        in.date = QStringLiteral("20240702");
        in.price = QStringLiteral("12");
        ASSERT_TRUE(CloseOutBookedTrade(in)) << c.trade;
        const double pl = db->Rows(QStringLiteral("select TerminationPL from termination_info where TradeID = '%1'")
                                       .arg(in.tradeId))
                              .value(0)
                              .toDouble();
        EXPECT_NEAR(pl, c.pl, 0.005) << c.trade;
    }
    TodaysFixing::SetCloseSource({});
    TodaysFixing::ForgetReadCloses();
}

// A stored 了结损益 read against the same close-out counted now on the leg's
// own rate and dividend and on the desk's curves: either count, the leg's
// count with the other sign, or neither. Margin of a closed value of 11,500:
// 2 % is 230, and a cent.
TEST(CloseOutSigns, AStoredFigureIsReadAgainstItsCount)
{
    using CloseOutSigns::StoredSign;
    EXPECT_DOUBLE_EQ(CloseOutSigns::Margin(-11500), 230.01);
    const struct
    {
        const char* name;
        double stored;
        double legCount;
        double deskCount;
        double margin;
        StoredSign sign;
    } cases[] = {
        {"the_count", 1500, 1500, 1500, 230.01, StoredSign::TradesSide},
        {"the_count_on_other_inputs", 1650, 1500, 1500, 230.01, StoredSign::TradesSide},
        {"the_sellers_sign", -1500, 1500, 1500, 230.01, StoredSign::SellersSide},
        {"a_loss_with_the_sellers_sign", 980, -1000, -1000, 230.01, StoredSign::SellersSide},
        {"the_sellers_sign_on_other_inputs", -1350, 1500, 1500, 230.01, StoredSign::SellersSide},
        {"neither", 7, 1500, 1500, 230.01, StoredSign::Unsure},
        {"past_the_margin", -1800, 1500, 1500, 230.01, StoredSign::Unsure},
        // Within the margin of 0 the sign cannot be told: 1,000 units of a
        // premium 100 worth 101 count +1,000, margin 2,020.01.
        {"a_gain_within_the_margin", -1000, 1000, 1000, 2020.01, StoredSign::Unsure},
        {"near_nothing", 0.5, -0.3, -0.3, 1, StoredSign::Unsure},
        {"within_a_cent", 0.004, -0.003, -0.003, 1, StoredSign::TradesSide},
        {"exact_without_margin", 1500, 1500, 1500, 0, StoredSign::TradesSide},
        {"unknown_figure", std::nan(""), 1500, 1500, 230.01, StoredSign::Unsure},
        {"no_count", 1500, std::nan(""), 1500, 230.01, StoredSign::Unsure},
        {"no_desk_count", 1500, 1500, std::nan(""), 230.01, StoredSign::Unsure},
        // A bought call S = K = 10, sigma 0.25, T 1, premium 1.09392 a unit,
        // 1,000 units: Black and Scholes at the leg's 3 % and 0 gives 1.13485
        // (+40.93), at the curves' 2.5 % and 1 % 1.05299 (-40.93); margin
        // 2 % of 1,134.85 and a cent.
        {"the_legs_count_beside_other_curves", 40.93, 40.93, -40.93, 22.71, StoredSign::TradesSide},
        {"the_curves_count_is_the_legs_other_sign", -40.93, 40.93, -40.93, 22.71, StoredSign::Unsure},
        {"the_sellers_sign_on_the_legs_inputs", -40.93, 40.93, 10, 22.71, StoredSign::SellersSide},
        {"the_curves_count_with_the_other_sign", 40.93, -10, -40.93, 22.71, StoredSign::Unsure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloseOutSigns::ReadStoredSign(c.stored, c.legCount, c.deskCount, c.margin), c.sign) << c.name;
}

// T1 made a one-year call closed out on its start day, 20240102, at 10 with
// sigma 0.25, 1,000 units of a premium of 1.09392 a unit; the desk's
// "trade.vol" curves read 2.5 % and 1 % where the leg stores 3 % and 0. The
// leg's count is +40.93, the curves' -40.93 (the table above): +40.93 was
// counted on the trade's side and stays as stored, unlisted; -40.93 is the
// seller's sign on the leg's inputs and the trade's side on the curves', so
// it is listed and stays as stored.
TEST_P(CloseOut, TheCarryOverCountsWithTheInputsARowWasWrittenWith)
{
    SetClock clock(20240102, 10 * 3600 * 1000);
    const QString source = QStringLiteral("Brennic估值");
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into user_config values (%1, 'trade.vol', %2)")
                             .arg(SqlLiteral(CurrentUserName()), SqlLiteral(source))));
    for (const char* tenor : {"1M", "1Y"}) {
        const QString t = QString::fromLatin1(tenor);
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into risk_free_rate values ('GC', %1, '20240102', '%2', 0.025)")
                                 .arg(SqlLiteral(source), t)));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into dividend_rate values ('600000.SH', %1, '20240102', '%2', 0.01)")
                                 .arg(SqlLiteral(source), t)));
    }
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = '20250102' where TradeID = "
                                        "'T1' and ParamName = '到期日'")));
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure set OptionValuePerShare = 1.09392 where TradeID = "
                                        "'T1'")));
    for (const auto& [id, pl] : {std::pair<const char*, const char*>{"TS_LEG", "40.93"}, {"TS_BOTH", "-40.93"}})
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into termination_info values ('T1', '%1', '平仓', '20240102', "
                                            "'10', %2, '1000', 10000, 990000, 0.25, 0, '20240102', 1, '', '', '', "
                                            "'')")
                                 .arg(QLatin1String(id), QLatin1String(pl))));

    const CloseOutSigns::Outcome outcome = CloseOutSigns::CarryOver();
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.carried.isEmpty()) << outcome.carried.join(QLatin1Char('\n')).toStdString();
    // Listed with the curves' count (about -40.93, the books' own day count).
    ASSERT_EQ(outcome.unsure.size(), 1);
    EXPECT_TRUE(outcome.unsure[0].startsWith(QStringLiteral("TS_BOTH（T1）：-40.93（现按交易方向计为-40.9")))
        << outcome.unsure[0].toStdString();
    EXPECT_EQ(db->Rows(QStringLiteral("select SettlementID, TerminationPL from termination_info order by "
                                      "SettlementID")),
              (QStringList{QStringLiteral("TS_BOTH|-40.93"), QStringLiteral("TS_LEG|40.93")}));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision where RevisionCode = 'C1007' and "
                                      "KeyValue <> ''")),
              QStringList{QStringLiteral("0")});
}

// T1 (买) and T4 (卖), 1,000 units of a 10.00 premium, closed out on 20240702
// at 12: T1 counts +1,500.00, T4 -1,500.00 (the BoughtAndSold case above).
// Beside them, rows as an earlier rule stored them: T1's with the seller's
// sign (-1,500.00) is turned once, with a revision line; a T1 figure that is
// neither count (7) and a T4 figure the rule never changed stay as stored.
TEST_P(CloseOut, BoughtTradesRowsStoredWithTheSellersSignAreCarriedOverOnce)
{
    ASSERT_NO_FATAL_FAILURE(SoldTwinClosingAt12());
    for (const char* trade : {"T1", "T4"}) {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.tradeId = QString::fromLatin1(trade);
        in.date = QStringLiteral("20240702");
        in.price = QStringLiteral("12");
        ASSERT_TRUE(CloseOutBookedTrade(in)) << trade;
    }
    const auto storedLike = [this](const char* trade, const char* id, const char* pl) {
        return db->Exec(QStringLiteral("insert into termination_info select TradeID, '%2', TerminationType, "
                                       "TerminationDate, TerminationPrice, %3, TerminationQty, TerminationNotionalAmt, "
                                       "CurrentNotionalAmt, TerminationVolatility, TerminationFee, SettleDate, "
                                       "TerminationRatio, PaymentDirection, Operator, Reviewer, Remark from "
                                       "termination_info where TradeID = '%1' and SettlementID like 'TS2%'")
                            .arg(QLatin1String(trade), QLatin1String(id), QLatin1String(pl)));
    };
    ASSERT_TRUE(storedLike("T1", "TS_OLD", "-1500"));
    ASSERT_TRUE(storedLike("T1", "TS_ODD", "7"));
    ASSERT_TRUE(storedLike("T4", "TS_SOLD", "1500"));
    ASSERT_TRUE(storedLike("T1", "TS_NULL", "null"));
    const auto plOf = [this](const QString& where) {
        return db->Rows(QStringLiteral("select TerminationPL from termination_info where ") + where).value(0).toDouble();
    };
    const QString ours = QStringLiteral("SettlementID like 'TS2%' and TradeID = ");

    {
        // A statement that fails stops it unmarked and changes nothing.
        TestDb::FailingReads away({QStringLiteral("from option_structure where")});
        const CloseOutSigns::Outcome failed = CloseOutSigns::CarryOver();
        EXPECT_FALSE(failed.done);
        EXPECT_GE(away.Failed(), 1);
        ScriptedDialogs nothingSaid;
        CloseOutSigns::Tell(failed);
        EXPECT_TRUE(nothingSaid.Seen().empty());
    }
    EXPECT_EQ(plOf(QStringLiteral("SettlementID = 'TS_OLD'")), -1500.0);
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision where RevisionCode = 'C1007'")),
              QStringList{QStringLiteral("0")});

    const CloseOutSigns::Outcome outcome = CloseOutSigns::CarryOver();
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.ranBefore);
    EXPECT_EQ(outcome.carried, QStringList{QStringLiteral("TS_OLD（T1）：-1,500.00 → 1,500.00")});
    EXPECT_EQ(outcome.unsure, QStringList{QStringLiteral("TS_ODD（T1）：7.00（现按交易方向计为1,500.00）")});
    EXPECT_NEAR(plOf(QStringLiteral("SettlementID = 'TS_OLD'")), 1500.0, 0.005);
    EXPECT_EQ(plOf(QStringLiteral("SettlementID = 'TS_ODD'")), 7.0);
    EXPECT_EQ(plOf(QStringLiteral("SettlementID = 'TS_SOLD'")), 1500.0);
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationPL is null from termination_info where SettlementID = "
                                      "'TS_NULL'")),
              QStringList{QStringLiteral("1")});
    EXPECT_NEAR(plOf(ours + QStringLiteral("'T1'")), 1500.0, 0.005);
    EXPECT_NEAR(plOf(ours + QStringLiteral("'T4'")), -1500.0, 0.005);
    EXPECT_EQ(db->Rows(QStringLiteral("select TableName, KeyColumn, KeyValue, ColumnName, OldValue, NewValue, BizKey, "
                                      "BizValue, Remark from log_otc_revision where RevisionCode = 'C1007' and "
                                      "KeyValue <> '' order by Id")),
              QStringList{QStringLiteral("termination_info|SettlementID|TS_OLD|TerminationPL|-1500|1500|TradeID|T1|"
                                         "了结损益按交易方向改号")});
    EXPECT_EQ(db->Rows(QStringLiteral("select ColumnName, Remark from log_otc_revision where RevisionCode = 'C1007' "
                                      "and KeyValue = ''")),
              QStringList{QStringLiteral("TerminationPL|了结损益按交易方向结转完成：改号1笔，未能判定1笔")});
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutSigns::Tell(outcome);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text,
                  QStringLiteral("以下买入交易的了结损益原按卖方计，已改按交易方向计：\n"
                                 "TS_OLD（T1）：-1,500.00 → 1,500.00\n\n"
                                 "以下了结损益无法判定是否按卖方计，保持原值，请核对：\n"
                                 "TS_ODD（T1）：7.00（现按交易方向计为1,500.00）"));
    }

    // Once: a row stored since is the new rule's, whatever its figure.
    ASSERT_TRUE(storedLike("T1", "TS_LATE", "-1500"));
    const CloseOutSigns::Outcome again = CloseOutSigns::CarryOver();
    EXPECT_TRUE(again.ranBefore);
    EXPECT_TRUE(again.carried.isEmpty());
    EXPECT_EQ(plOf(QStringLiteral("SettlementID = 'TS_LATE'")), -1500.0);
    {
        ScriptedDialogs dialogs;
        CloseOutSigns::Tell(again);
        EXPECT_TRUE(dialogs.Seen().empty());
    }
    TodaysFixing::SetCloseSource({});
    TodaysFixing::ForgetReadCloses();
}

TEST_P(CloseOut, RefusalsWriteNothing)
{
    const struct
    {
        const char* name;
        const char* trade;
        const char* date;
        const char* text;
        const char* failing = nullptr;  // a read made to fail
    } cases[] = {
        {"no_structure", "T2", "20240301", "T2无结构，请检查"},
        {"after_maturity", "T1", "20240703", "'终止日期'不可大于结构中的到期日:20240702"},
        // Saved by hand in the entry window: a stored leg row, no parameter rows.
        {"no_parameters", "T3", "20240301", "T3无期权参数，不能在此了结，请在“场外期权交易信息”窗口中了结"},
        // Rows that cannot be read are not rows that are not there.
        {"parameters_unread", "T1", "20240301", "T1期权参数读取失败，未了结", "from option_structure_tier"},
    };
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure values ('T3','10.0000','','','','香草','',"
                                        "'0.0000','0.0000','50000.00','0.50',0.2500)")));
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("10");
        in.tradeId = QString::fromLatin1(c.trade);
        in.date = QString::fromLatin1(c.date);
        std::unique_ptr<TestDb::FailingReads> failing;
        if (c.failing)
            failing = std::make_unique<TestDb::FailingReads>(QStringList{QString::fromLatin1(c.failing)});
        EXPECT_FALSE(CloseOutBookedTrade(in)) << c.name;
        failing.reset();
        ASSERT_EQ(dialogs.Seen().size(), 1u) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误")) << c.name;
        EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision")), QStringList{"0"});
}

// A close-out whose leg has no usable volatility (typed), dividend or rate
// (stored) has no value: it is still recorded, with its profit unknown (null,
// it read 0.00 as if the trade had closed flat), and a box names what is
// missing for which underlying and date.
TEST_P(CloseOut, WithoutItsMarketInputsTheProfitIsUnknownAndToldWhy)
{
    const struct
    {
        const char* name;
        const char* dropRow;     // a stored parameter taken away, or null
        const char* volatility;  // as typed
        const char* line;
    } cases[] = {
        {"dividend not stored", "分红率", "0.3", "分红率:600000.SH,20240301 缺失"},
        {"rate not stored", "无风险利率", "0.3", "无风险利率:600000.SH,20240301 缺失"},
        {"volatility typed 0", nullptr, "0", "波动率:600000.SH,20240301 须大于0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from termination_info")));
        if (c.dropRow) {
            ASSERT_TRUE(db->Exec(QStringLiteral("delete from option_structure_tier where TradeID = 'T1' and "
                                                "ParamName = '%1'")
                                     .arg(QString::fromUtf8(c.dropRow))));
        }
        CloseOutInput in = Input("1000");
        in.volatility = QString::fromUtf8(c.volatility);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        ASSERT_TRUE(CloseOutBookedTrade(in));
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("缺少定价参数："));
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(QString::fromUtf8(c.line))) << dialogs.Seen()[0].text.toStdString();
        EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
        EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty, TerminationPL from termination_info")),
                  QStringList{QStringLiteral("1000|NULL")});

        // The entry window's close-out of the same leg says the same.
        OptionStructure leg;
        ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
        CloseOutInput entry = Input("100");
        entry.volatility = QString::fromUtf8(c.volatility);
        entry.remainingQuantity = entry.currentNotional = QString();
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        ASSERT_TRUE(CloseOutFromEntry(entry, leg, QStringLiteral("10")));
        ASSERT_EQ(dialogs.Seen().size(), 4u);
        EXPECT_TRUE(dialogs.Seen()[2].text.contains(QString::fromUtf8(c.line))) << dialogs.Seen()[2].text.toStdString();
        EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty, TerminationPL from termination_info "
                                          "where TerminationQty = '100'")),
                  QStringList{QStringLiteral("100|NULL")});
        if (c.dropRow) {
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('T1', '%1', '0.03')")
                                     .arg(QString::fromUtf8(c.dropRow))));
        }
    }
}

// A close-out whose read of the trade's option_structure row fails records
// nothing, from the list as from the entry window: its profit would be
// valued without the booked premium (the entry window's stored unknown).
TEST_P(CloseOut, AFailedReadOfTheStructureRecordsNothing)
{
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    CloseOutInput entry = Input("100");
    entry.remainingQuantity = entry.currentNotional = QString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    {
        TestDb::FailingReads away({QStringLiteral("from option_structure where")});
        EXPECT_FALSE(CloseOutBookedTrade(Input("1000")));
        EXPECT_FALSE(CloseOutFromEntry(entry, leg, QStringLiteral("10")));
        EXPECT_GE(away.Failed(), 2);
    }
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("T1结构读取失败，未了结"));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("T1结构读取失败，未了结"));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty from termination_info")), QStringList());
}

// Only a valued close-out stores a profit. A structure no pricer knows, or a
// trade without its option_structure row, stores it unknown (null, it was
// stored 0 as if the trade had closed flat) and says why; a stored null reads
// back as unknown, not 0.
TEST_P(CloseOut, AProfitThatCannotBeComputedIsStoredUnknown)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("update option_structure_tier set ParamValue = 'no such structure' "
                                        "where TradeID = 'T1' and ParamName = '%1'")
                             .arg(QStringLiteral("结构"))));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(Input("1000")));
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("缺少定价参数："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("了结损益未计算：\n无法对结构进行定价"));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationPL from termination_info")), QStringList{"NULL"});
    TerminationInfoTable stored;
    stored.Query(QStringLiteral("select * from termination_info;"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(std::isnan(stored.front().TerminationPL));

    // The entry window's close-out of a trade without its option_structure row.
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    ASSERT_TRUE(db->Exec(QStringLiteral("delete from option_structure where TradeID = 'T1'")));
    CloseOutInput entry = Input("100");
    entry.remainingQuantity = entry.currentNotional = QString();
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutFromEntry(entry, leg, QStringLiteral("10")));
    ASSERT_EQ(dialogs.Seen().size(), 4u);
    EXPECT_EQ(dialogs.Seen()[2].text, QStringLiteral("了结损益未计算：\nT1无期权结构记录"));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationPL from termination_info where TerminationQty = '100'")),
              QStringList{"NULL"});
}

// A close-out that was not stored leaves no revision line behind. The
// close-outs stay readable (the rest is counted from them) but take no row.
TEST_P(CloseOut, NoRevisionLineWithoutItsRow)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("alter table termination_info rename to termination_kept")));
    ASSERT_TRUE(db->Exec(QStringLiteral("create view termination_info as select * from termination_kept union all "
                                        "select * from termination_kept")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    CloseOutInput in = Input("10");
    EXPECT_FALSE(CloseOutBookedTrade(in));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("未能正确插入数据库"));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision")), QStringList{"0"});
}

// Two desks close out at once and are handed the same settlement number:
// the other desk's row is written but not yet committed when the close-out
// here writes. It waits for it, is refused as a duplicate once it is
// committed, and goes under the next number with its revision line, saying
// so: both close-outs are stored (the second save once failed).
TEST_P(CloseOut, TwoDesksClosingOutAtOnceAreBothStored)
{
    // The number this desk hands out next is the one after this.
    const QString before = NewSettlementNo();
    const QString raced = FormatDayNumber(QStringLiteral("TS"), before.mid(2, 8).toInt(), before.mid(10).toLongLong() + 1);
    TestDb::OtherDeskWriting other(
        {QStringLiteral("insert into termination_info (TradeID, SettlementID) values ('T1', '%1')").arg(raced)});
    ASSERT_TRUE(other.Held());

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(Input("1000")));
    EXPECT_TRUE(other.Committed());
    const QStringList stored = db->Rows(QStringLiteral("select SettlementID, TerminationQty from termination_info "
                                                       "order by SettlementID"));
    ASSERT_EQ(stored.size(), 2) << stored.join(' ').toStdString();
    EXPECT_EQ(stored[0], raced + QStringLiteral("|NULL"));
    const QString taken = stored[1].section('|', 0, 0);
    EXPECT_EQ(stored[1], taken + QStringLiteral("|1000"));
    EXPECT_NE(taken, raced);
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("结算编号%1已被占用，已保存为%2").arg(raced, taken));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
    EXPECT_EQ(db->Rows(QStringLiteral("select KeyValue from log_otc_revision")), QStringList{taken});
}

// A refusal that is no taken number (here a trigger's) takes one number and
// is told as what it is: on SQLite every constraint failure has one code, and
// such a refusal once burnt five numbers and read as a duplicate.
TEST_P(CloseOut, ARefusalThatIsNoTakenNumberTakesOneNumber)
{
    ASSERT_TRUE(db->Exec(GetParam() == TestDb::Backend::SQLite
                             ? QStringLiteral("create trigger refuse_close before insert on termination_info begin "
                                              "select raise(abort, 'refused'); end")
                             : QStringLiteral("create trigger refuse_close before insert on termination_info for each "
                                              "row signal sqlstate '45000' set message_text = 'refused'")));
    const QString before = NewSettlementNo();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(CloseOutBookedTrade(Input("1000")));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("未能正确插入数据库"));
    EXPECT_EQ(NewSettlementNo().mid(10).toLongLong(), before.mid(10).toLongLong() + 2);
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
}

// A revision line that cannot be written takes its close-out back with it.
TEST_P(CloseOut, NoCloseOutWithoutItsRevisionLine)
{
    ASSERT_TRUE(db->Exec(QStringLiteral("drop table log_otc_revision")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(CloseOutBookedTrade(Input("10")));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("未能正确插入数据库"));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});
}

TEST_P(CloseOut, FromTheEntryWindowUsesTheHeldLegAndTheFormPrice)
{
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    CloseOutInput in = Input("100");
    in.remainingQuantity = in.currentNotional = QString();  // read from the database
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutFromEntry(in, leg, QStringLiteral("5")));
    EXPECT_EQ(db->Rows(QStringLiteral("select TerminationQty, TerminationNotionalAmt, CurrentNotionalAmt "
                                      "from termination_info")),
              QStringList{QStringLiteral("100|500|999500")});

    // More than is outstanding is refused before anything is written.
    dialogs.Button(QMessageBox::Ok);
    in.amount = QStringLiteral("99901");
    EXPECT_FALSE(CloseOutFromEntry(in, leg, QStringLiteral("5")));
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("警告"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("'终止名义数量'不可大于存续名义数量:99900"));
}

// The entry window's 了结 after the maturity (20240702) is refused as the
// close-out window refuses it, nothing written (it stored 了结损益 NULL); an
// empty trade number is refused in both (it read every trade's rows).
TEST_P(CloseOut, TheEntryWindowRefusesADateAfterTheMaturityAndNoTradeNumber)
{
    OptionStructure leg;
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("T1"), leg));
    ScriptedDialogs dialogs;
    CloseOutInput late = Input("100");
    late.date = QStringLiteral("20240703");
    dialogs.Button(QMessageBox::Ok);
    EXPECT_FALSE(CloseOutFromEntry(late, leg, QStringLiteral("10")));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("'终止日期'不可大于结构中的到期日:20240702"));

    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"0"});

    // T1's close-out is no one else's.
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(Input("100")));
    CloseOutInput none = Input("100");
    none.tradeId = QStringLiteral(" ");
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    EXPECT_FALSE(CloseOutFromEntry(none, leg, QStringLiteral("10")));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未指定交易编号"));
    EXPECT_FALSE(CloseOutBookedTrade(none));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未指定交易编号"));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info")), QStringList{"1"});
    EXPECT_TRUE(QueryTerminationList(QString()).empty());
    EXPECT_EQ(QueryTerminationList(QStringLiteral("T1")).size(), 1u);
}

// A 6.66 stock: the premium is 0.666 a share, and a close-out of a million
// shares multiplies every digit of it (two decimals were 4,000 off). On the
// maturity date the option is worth its intrinsic value, so the profit is
// 1,000,000 x (0.666 - (7.38719462 - 6.66)), where 0.67 gave 4,000 more.
TEST_P(CloseOut, ALowPricedBookingKeepsItsPerSharePremiumWholeToTheCloseOut)
{
    OptionStructure leg;
    leg.SetPricingNo(QStringLiteral("L6"));
    for (const auto& [name, value] :
         {std::pair<const char*, const char*>{"结构", "香草"}, {"交易", "卖"}, {"标的物", "600000.SH"},
          {"期初价格", "6.66"}, {"名义本金", "6660000"}, {"起始日", "20240102"}, {"到期日", "20240702"},
          {"行权价", "6.66"}, {"方向", "看涨"}, {"行权方式", "欧式"}, {"无风险利率", "0.03"}, {"分红率", "0"},
          {"权利金", "666000"}, {"波动率", "0.23075"}})
        leg.SetParam(QString::fromUtf8(name), QString::fromUtf8(value));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_EQ(leg.BookTrade(2, 8, QStringLiteral("客户甲")), 0);
    EXPECT_EQ(db->Rows(QStringLiteral("select UndrlygAssetInitialPrice, InitialValue, OptionValuePerShare, "
                                      "Volatility from option_structure where TradeID = 'L6'")),
              QStringList{QStringLiteral("6.66|666000|0.666|0.23075")});

    CloseOutInput in = Input("1000000");
    std::tie(in.tradeId, in.date, in.price, in.remainingQuantity, in.currentNotional) =
        std::make_tuple(QStringLiteral("L6"), QStringLiteral("20240702"), QStringLiteral("7.38719462"),
                        QStringLiteral("1000000"), QStringLiteral("6660000.00"));
    // Its last close in, the day is done, as the books count it.
    TodaysFixing::SetCloseSource(
        [](std::int64_t, std::int32_t date) { return date == 20240702 ? 7.38719462 : std::nan(""); });
    ASSERT_TRUE(CloseOutBookedTrade(in));
    TodaysFixing::SetCloseSource({});
    TodaysFixing::ForgetReadCloses();
    const double pl =
        db->Rows(QStringLiteral("select TerminationPL from termination_info where TradeID = 'L6'")).value(0).toDouble();
    // To the yuan: the maturity-day price keeps a residual time value far below it.
    EXPECT_NEAR(pl, -61194.62, 0.5);
}

// An open 场外交易列表 shows a close-out stored elsewhere (the close-out
// window) at once: the list as 刷新 shows it and the trade's close-outs.
TEST_P(CloseOut, AnOpenTradeListShowsTheCloseOutAtOnce)
{
    RegisterProductPanels();
    auto* list = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(list, nullptr);
    const auto rows = [list] {
        QStringList texts;
        for (int r = 0; r < list->tableWidget_trade->rowCount(); ++r)
            for (int c = 0; c < list->tableWidget_trade->columnCount(); ++c)
                if (const QTableWidgetItem* item = list->tableWidget_trade->item(r, c))
                    texts << item->text();
        return texts;
    };
    int shown = -1;
    for (int r = 0; r < list->tableWidget_trade->rowCount(); ++r)
        if (list->tableWidget_trade->item(r, 6) && list->tableWidget_trade->item(r, 6)->text() == "T1")
            shown = r;
    ASSERT_GE(shown, 0);
    list->tableWidget_trade->setCurrentCell(shown, 6);
    list->on_pushButton_structure_clicked();
    const int closeOutsBefore = list->tableWidget_termination->rowCount();

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    ASSERT_TRUE(CloseOutBookedTrade(Input("1000")));
    EXPECT_EQ(list->tableWidget_termination->rowCount(), closeOutsBefore + 1);
    const QStringList heard = rows();
    list->on_pushButton_query_clicked();
    EXPECT_EQ(heard, rows()) << "the list waited for 刷新";
    ResetPanelRegistryForTests();
}

VELK_PRODUCT_BACKENDS(CloseOut);

// Trades whose observations the stored closes decided, closed out as the books
// value them that day: 1,000,000 at 100 (10,000 units) from 20240102 to
// 20240702, 130 open days of the weekday calendar, a year of 260.
class CloseOutObserved : public producttest::TradeDb
{
protected:
    // S1: a snowball with a knock-in the system recorded at a close of 74 on
    // 20240306, a close since corrected to 80 (the barrier 75 never reached).
    void S1WithAKnockInCorrectedSince()
    {
        Book("S1",
             {{"结构", "雪球"}, {"敲入障碍价", "75"}, {"敲出票息", "0.15"}, {"已经敲入", "否"}, {"敲出障碍价", "105"},
              {"敲出观察日", "20240305_20240502_20240603_20240702"}},
             "雪球", "100");
        ASSERT_TRUE(db->Exec(QStringLiteral(
            "insert into observation_state (tradeid, date, ObservationType, KnockedOut, KnockedIn, Status, Operator, "
            "ClosePrice) values ('S1', '20240306', '敲入', '否', '是', '收盘敲入', '系统', 74)")));
        UseCloses({{20240304, 100}, {20240305, 101}, {20240306, 80}, {20240307, 80}, {20240308, 85}});
    }
    void TearDown() override
    {
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
        producttest::TradeDb::TearDown();
    }
    // The stored closes of the underlying by date, none read before.
    static void UseCloses(std::map<int, double> closes)
    {
        TodaysFixing::SetCloseSource([closes = std::move(closes)](std::int64_t, std::int32_t date) {
            const auto it = closes.find(date);
            return it == closes.end() ? std::nan("") : it->second;
        });
        TodaysFixing::ForgetReadCloses();
    }
    void Book(const char* trade, const std::vector<std::pair<const char*, const char*>>& terms,
              const char* structure, const char* premiumPerUnit)
    {
        const std::vector<std::pair<const char*, const char*>> common{
            {"交易", "买"},         {"名义本金", "1000000"},  {"期初价格", "100"},
            {"起始日", "20240102"}, {"到期日", "20240702"},   {"标的物", "600000.SH"},
            {"波动率", "0.2"},      {"无风险利率", "0.03"},   {"分红率", "0"}};
        for (const auto& list : {common, terms})
            for (const auto& [name, value] : list)
                ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('%1', '%2', '%3')")
                                         .arg(QString::fromLatin1(trade), QString::fromUtf8(name),
                                              QString::fromUtf8(value))));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                            "values ('%1', '8', '买', '-')")
                                 .arg(QString::fromLatin1(trade))));
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure values ('%1','100.0000','','','','%2','',"
                                            "'0.0000','0.0000','0.00','%3',0.2000)")
                                 .arg(QString::fromLatin1(trade), QString::fromUtf8(structure),
                                      QString::fromLatin1(premiumPerUnit))));
    }
    // Closes 1,000 units of the trade on 20240311 at a spot of 95 and 20 %; its 了结损益.
    double CloseOutAt95(const char* trade)
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in;
        in.tradeId = QString::fromLatin1(trade);
        in.date = QStringLiteral("20240311");
        in.type = QStringLiteral("平仓");
        in.price = QStringLiteral("95");
        in.volatility = QStringLiteral("0.2");
        in.amount = QStringLiteral("1000");
        in.remainingQuantity = QStringLiteral("10000");
        in.currentNotional = QStringLiteral("1000000");
        EXPECT_TRUE(CloseOutBookedTrade(in)) << trade;
        EXPECT_EQ(dialogs.Seen().size(), 1u) << trade << ": " << dialogs.Seen().back().text.toStdString();
        const QStringList pl = db->Rows(
            QStringLiteral("select TerminationPL from termination_info where TradeID = '%1'").arg(in.tradeId));
        EXPECT_EQ(pl.size(), 1) << trade;
        return pl.value(0).toDouble();
    }
};

// One history of closes: 104 on 20240305 knocks the snowball S2 out (103, its first
// observation), 74 on 20240306 knocks the snowball S1 (knock-out 105, never reached)
// and the knock-in barrier K1 (a call struck at 100, in at 90 from above) in. On the
// morning of 20240311, the spot at 95, the close-out values each as the books do:
// S2 its payment, 100 x (1 + 15 % x 45 / 260) = 102.5961538 a unit (45 open days
// to its observation); K1 the call by Black and Scholes over 82 open days left of
// 260; S1 on its knocked-in grid, as the desk's manager reads it. They were valued
// live: S2 as a snowball still running, S1 never knocked in, K1 a barrier.
TEST_P(CloseOutObserved, ATradeKnockedInOrOutAtAStoredCloseIsClosedOutAtTheValueTheBooksShow)
{
    const std::vector<std::pair<const char*, const char*>> snowball{
        {"结构", "雪球"}, {"敲入障碍价", "75"}, {"敲出票息", "0.15"}, {"已经敲入", "否"},
        {"敲出观察日", "20240305_20240502_20240603_20240702"}};
    auto s1 = snowball;
    s1.push_back({"敲出障碍价", "105"});
    auto s2 = snowball;
    s2.push_back({"敲出障碍价", "103"});
    Book("S1", s1, "雪球", "100");
    Book("S2", s2, "雪球", "100");
    Book("K1",
         {{"结构", "敲入"}, {"方向", "看涨"}, {"行权价", "100"}, {"敲入障碍价", "90"}, {"到期未敲入补偿", "0"},
          {"敲入方向", "向下"}},
         "敲入", "1.5");
    UseCloses({{20240304, 100}, {20240305, 104}, {20240306, 74}, {20240307, 80},
               {20240308, 85}});
    SetClock clock(20240311, 10 * 3600 * 1000);

    // By hand: the knock-out's payment.
    EXPECT_NEAR(CloseOutAt95("S2"), 1000 * (100 * (1 + 0.15 * 45 / 260) - 100), 0.005);
    // Black and Scholes: the knocked-in barrier is the call.
    const pdetest::BlackScholes call{95, 100, 0.03, 0, 0.2, 82.0 / 260};
    EXPECT_NEAR(CloseOutAt95("K1"), 1000 * (call.Call() - 1.5), 0.005);

    // The snowball knocked in: the value the desk's manager reads for it at 95.
    std::vector<Trade_OTC> trades;
    ASSERT_TRUE(LoadOTCTrades(1, trades));
    const auto s1Loaded =
        std::find_if(trades.begin(), trades.end(), [](const Trade_OTC& t) { return t.tradeNo == "S1"; });
    ASSERT_NE(s1Loaded, trades.end());
    PDE_Manager manager("src", 20240311, 2);
    TradeEval_OTC* record = manager.AddTrade(*s1Loaded);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->knockedIn);
    manager.EvaluateTrade("S1");
    PricingResult knockedIn, live;
    ASSERT_TRUE(manager.ReadResults("S1", knockedIn, 95, record->yearsLeft, true));
    ASSERT_TRUE(manager.ReadResults("S1", live, 95, record->yearsLeft, false));
    // The state matters: many points a unit between the two.
    EXPECT_GT(live.price - knockedIn.price, 1.0);
    // Independently, a Monte Carlo of the snowball knocked in, 49 open days in, its
    // observations on days 45, 87, 109 and 130 of a year of 260, today's close to come.
    SnowballMcTerms terms;
    terms.initialPrice = 100;
    terms.observationDays = {45, 87, 109, 130};
    terms.knockOutLevels = {105, 105, 105, 105};
    terms.coupons = {0.15, 0.15, 0.15, 0.15};
    terms.knockInLevels = {75, 75, 75, 75};
    terms.maturityDay = 130;
    terms.daysPerYear = 260;
    SnowballMcSettings settings;
    settings.paths = 200000;
    settings.bump = 0;
    const SnowballMcResult mc = snowball_monte_carlo_live(terms, {49, 95, false, true}, {0.03, 0, 0.2}, settings);
    EXPECT_NEAR(knockedIn.price, mc.value, 3 * mc.valueError + 0.05) << "Monte Carlo error " << mc.valueError;
    EXPECT_NEAR(CloseOutAt95("S1"), 1000 * (knockedIn.price - 100), 0.01);
}

// Closes that cannot be read say nothing of a knock-in: the close-out is
// refused and says why, nothing written (it was stored with its profit
// unknown for good), never valued as a trade never knocked in. Readable
// again, it closes out.
TEST_P(CloseOutObserved, ClosesThatCannotBeReadRefuseTheCloseOut)
{
    Book("S1",
         {{"结构", "雪球"}, {"敲入障碍价", "75"}, {"敲出票息", "0.15"}, {"已经敲入", "否"}, {"敲出障碍价", "105"},
          {"敲出观察日", "20240305_20240502_20240603_20240702"}},
         "雪球", "100");
    SetClock clock(20240311, 10 * 3600 * 1000);
    TodaysFixing::ForgetReadCloses();
    ASSERT_TRUE(db->Exec(QStringLiteral("drop table daily_quote")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    CloseOutInput in = Input("1000");
    in.tradeId = QStringLiteral("S1");
    in.date = QStringLiteral("20240311");
    in.price = QStringLiteral("95");
    in.volatility = QStringLiteral("0.2");
    EXPECT_FALSE(CloseOutBookedTrade(in));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("S1未了结，未写入：交易方向或敲入敲出状态未能读取"));
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info where TradeID = 'S1'")),
              QStringList{"0"});
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from log_otc_revision")), QStringList{"0"});
}

// A trade the desk's observation row of the day before marks knocked out
// (105/107/134 leave it out that day) is ended by booking its termination:
// where the stored closes knocked it out (104 on 20240305 against 103) it is
// closed out at its knock-out's payment, 100 x (1 + 15 % x 45 / 260) a unit,
// as the books value it on the other days; where they did not (105 never
// reached) the payment is not known, and the close-out is refused, says why,
// and writes nothing. Both were refused; before that both were valued live.
TEST_P(CloseOutObserved, ATradeAnObservationRowKnocksOutIsClosedOutAtItsPayment)
{
    const struct
    {
        const char* trade;
        const char* knockOut;
        double pl;  // NaN: refused
    } cases[] = {{"S2", "103", 1000 * (100 * (1 + 0.15 * 45 / 260) - 100)},  // 2,596.15
                 {"S1", "105", std::nan("")}};
    UseCloses({{20240304, 100}, {20240305, 104}, {20240306, 98}, {20240307, 97},
               {20240308, 96}});
    SetClock clock(20240311, 10 * 3600 * 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trade);
        const QString trade = QString::fromLatin1(c.trade);
        Book(c.trade,
             {{"结构", "雪球"}, {"敲入障碍价", "75"}, {"敲出票息", "0.15"}, {"已经敲入", "否"},
              {"敲出障碍价", c.knockOut}, {"敲出观察日", "20240305_20240502_20240603_20240702"}},
             "雪球", "100");
        // The desk's row of the day before (Friday 8 March) marks it 已敲出.
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into observation_state (tradeid, date, KnockedOut) "
                                            "values ('%1', '20240308', '是')")
                                 .arg(trade)));
        std::vector<Trade_OTC> loaded;
        ASSERT_TRUE(LoadOTCTrades(1, loaded));
        EXPECT_TRUE(std::none_of(loaded.begin(), loaded.end(),
                                 [&](const Trade_OTC& t) { return t.tradeNo == c.trade; }))
            << "the risk windows leave it out that day";
        if (!std::isnan(c.pl)) {
            EXPECT_NEAR(CloseOutAt95(c.trade), c.pl, 0.005);
            continue;
        }
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        CloseOutInput in = Input("1000");
        in.tradeId = trade;
        in.date = QStringLiteral("20240311");
        in.price = QStringLiteral("95");
        in.volatility = QStringLiteral("0.2");
        EXPECT_FALSE(CloseOutBookedTrade(in));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text,
                  trade + QStringLiteral("未了结，未写入：观察记录已标记敲出，但已存收盘价未触发敲出，敲出应付金额"
                                         "无法确定；请先核对日行情中该交易标的的收盘价"));
        EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from termination_info where TradeID = '%1'").arg(trade)),
                  QStringList{"0"});
    }
}

// A knock-in the system recorded at a close of 74 on 20240306, a close since
// corrected to 80 (the barrier 75 never reached): the close-out's read marks the
// row undone and says so on screen before its own box (it told only the log).
TEST_P(CloseOutObserved, AKnockInTheCloseOutUndoesIsSaidOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(S1WithAKnockInCorrectedSince());
    SetClock clock(20240311, 10 * 3600 * 1000);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    CloseOutInput in = Input("1000");
    in.tradeId = QStringLiteral("S1");
    in.date = QStringLiteral("20240311");
    in.price = QStringLiteral("95");
    in.volatility = QStringLiteral("0.2");
    in.remainingQuantity = QStringLiteral("10000");
    in.currentNotional = QStringLiteral("1000000");
    EXPECT_TRUE(CloseOutBookedTrade(in));
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("成交S1：20240306的收盘价由74更正为80，该日的敲入已撤销"));
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("添加成功"));
    EXPECT_EQ(db->Rows(QStringLiteral("select Status from observation_state where tradeid = 'S1'")),
              QStringList{QStringLiteral("敲入撤销")});
}

// The window's default volatility is only read: opening the close-out window
// on S1 (the knock-in above, its close since corrected) neither marks the
// row undone nor raises a box; the close-out itself does both.
TEST_P(CloseOutObserved, TheDesksVolatilityIsOnlyRead)
{
    ASSERT_NO_FATAL_FAILURE(S1WithAKnockInCorrectedSince());
    ASSERT_TRUE(db->Exec(QStringLiteral("insert into user_config values (%1, 'trade.vol', 'Brennic估值')")
                             .arg(SqlLiteral(CurrentUserName()))));
    SetClock clock(20240311, 10 * 3600 * 1000);
    ScriptedDialogs dialogs;
    DeskVolatility(QStringLiteral("S1"), 20240311);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(db->Rows(QStringLiteral("select Status from observation_state where tradeid = 'S1'")),
              QStringList{QStringLiteral("收盘敲入")});
}

VELK_PRODUCT_BACKENDS(CloseOutObserved);

} // namespace
