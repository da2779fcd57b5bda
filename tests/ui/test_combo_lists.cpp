/*
 * Checks the combo box factories and QMatchComboBox against literal lists. A ListCase pairs a
 * factory with the texts and the editable flag it must give, and one parameterised test runs over
 * that table, so a changed list needs its row changed here too. The QMatchComboBox tests build the
 * box directly and question its completer by setting a prefix and collecting the rows that match.
 * Both kinds of result become string lists, so order is compared together with content.
 */
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
QStringList Items(const QComboBox& box)
{
    // Blank entries are kept as empty strings, so a missing or misplaced blank fails the
    // comparison as well.
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

bool AnyItemData(const QComboBox& box)
{
    // itemData reads Qt::UserRole by default, and an invalid QVariant means that nothing was
    // stored for the entry.
    for (int i = 0; i < box.count(); ++i)
        if (box.itemData(i).isValid())
            return true;
    return false;
}

QStringList Completions(QCompleter* completer, const QString& typed)
{
    // The prefix has to be set before the rows are walked, because it decides which rows exist.
    // setCurrentRow returns false past the last match, which ends the loop, and with no match the
    // list stays empty.
    completer->setCompletionPrefix(typed);
    QStringList found;
    for (int i = 0; completer->setCurrentRow(i); ++i)
        found << completer->currentCompletion();
    return found;
}
} // namespace

struct ListCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of ASCII
    // letters, digits or underscores.
    const char* name;
    // A std::function, so that the table can hold plain factory functions next to lambdas that
    // bind an argument, as the two Direction cases do.
    std::function<QComboBox*()> make;
    QStringList items;
    bool editable;
};

class FixedCombo : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(FixedCombo, ItemsInOrderWithoutData)
{
    std::unique_ptr<QComboBox> box(GetParam().make());
    EXPECT_EQ(Items(*box), GetParam().items);
    // Qt selects the first entry added to an empty box, so index 0 is expected wherever there are
    // items, and -1 for the "Empty" case.
    EXPECT_EQ(box->currentIndex(), box->count() ? 0 : -1);
    EXPECT_FALSE(AnyItemData(*box));
    // Without a parent the caller owns the box, which is why the unique_ptr above may delete it.
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(box->isEditable(), GetParam().editable);
}

#define S(x) QStringLiteral(x)
INSTANTIATE_TEST_SUITE_P(
    Lists, FixedCombo,
    ::testing::Values(
        ListCase{"Empty", CreateEmptyComboBox, {}, false},
        ListCase{"AccountState", CreateAccountStateCombo, {S(""), S("冻结"), S("停用"), S("正常")}, false},
        ListCase{"BusinessDay", CreateBusinessDayCombo, {S("上一营业日"), S("下一营业日"), S("经调整的下一营业日")}, false},
        ListCase{"Trader", CreateTraderCombo, {S("trader1"), S("admin"), S("trader2")}, false},
        ListCase{"DirectionPlain", [] { return CreateDirectionCombo(false); }, {S("买"), S("卖")}, false},
        ListCase{"DirectionBlank", [] { return CreateDirectionCombo(true); }, {S(""), S("买"), S("卖")}, false},
        ListCase{"ExerciseStyle", CreateExerciseStyleCombo, {S("-"), S("欧式"), S("美式"), S("亚式")}, false},
        ListCase{"TradeState", CreateTradeStateCombo, {S("-"), S("确认交易"), S("已平仓")}, false},
        ListCase{"Sales", CreateSalesCombo, {S("销售1"), S("销售2"), S("销售3")}, false},
        ListCase{"OpenClose", CreateOpenCloseCombo, {S("全部"), S("开"), S("平")}, false},
        ListCase{"CloseType", CreateCloseTypeCombo, {S("平仓"), S("强平"), S("行权"), S("到期"), S("赎回")}, false},
        ListCase{"UpDown", CreateUpDownCombo, {S("-"), S("涨"), S("跌")}, false},
        ListCase{"ContactType", CreateContactTypeCombo, {S("电话"), S("邮箱"), S("QQ"), S("微信")}, false},
        ListCase{"YesNo", CreateYesNoCombo, {S("是"), S("否")}, false},
        ListCase{"TradingVenue",
                 CreateTradingVenueCombo,
                 {S("上海证券交易所"), S("深圳证券交易所"), S("新三板"), S("上海期货交易所"), S("大连商品交易所"),
                  S("郑州商品期货交易所"), S("中国金融期货交易所"), S("外汇交易中心"), S("其他（注明具体场所）")},
                 true},
        ListCase{"OtcVenue", CreateOtcVenueCombo, {S("柜台市场"), S("报价系统"), S("银行间市场"), S("其他交易场所")}, true},
        ListCase{"Venue",
                 CreateVenueCombo,
                 {S("上海证券交易所"), S("深圳证券交易所"), S("新三板"), S("上海期货交易所"), S("大连商品交易所"),
                  S("郑州商品期货交易所"), S("中国金融期货交易所"), S("外汇交易中心"), S("上海黄金交易所"),
                  S("香港联合交易所"), S("境外交易所"), S("其他（注明具体场所）")},
                 true},
        ListCase{"Exchange",
                 CreateExchangeCombo,
                 {S("上海期货交易所"), S("郑州商品交易所"), S("大连商品交易所"), S("中国金融期货交易所"),
                  S("上海国际能源交易中心"), S("上海证券交易所"), S("深圳证券交易所"),
                  S("中国外汇交易中心暨全国银行间同业拆借中心"), S("上海黄金交易所"), S("芝加哥商品交易所"),
                  S("芝加哥期货交易所"), S("纽约商业交易所"), S("纽约金属交易所"), S("欧洲期货交易所"),
                  S("国际证券交易所"), S("印度国家证券交易所"), S("纽约证券交易所"), S("洲际交易所"),
                  S("俄罗斯RTS交易集团"), S("巴西交易所"), S("芝加哥期权交易所"), S("韩国证券期货交易所"), S("纳斯达克"),
                  S("孟买证券交易所"), S("约翰内斯堡证券交易所"), S("日本交易所"), S("香港期货交易所"),
                  S("伦敦金属交易所"), S("新加坡交易所"), S("其它")},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });
#undef S

TEST(FixedCombo, EachCallMakesANewBox)
{
    // Both boxes are alive at once, so different addresses prove different objects; a box freed
    // first could have its address used again.
    std::unique_ptr<QComboBox> a(CreateYesNoCombo()), b(CreateYesNoCombo());
    EXPECT_NE(a.get(), b.get());
}

TEST(QMatchComboBox, CompletesAnywhereInTheText)
{
    QMatchComboBox box({QStringLiteral("510050.SH"), QStringLiteral("510300.SH"), QStringLiteral("000300.SH")});
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.styleSheet(), QStringLiteral("QComboBox{combobox-popup: 1;}"));
    EXPECT_EQ(box.currentIndex(), 0);
    ASSERT_NE(box.completer(), nullptr);
    EXPECT_EQ(box.completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(Completions(box.completer(), QStringLiteral("510")),
              (QStringList{QStringLiteral("510050.SH"), QStringLiteral("510300.SH")}));
    // "300" starts at offset 3 in both matches, so a completer that matched from the start would
    // find neither. "510050.SH" does not contain it.
    EXPECT_EQ(Completions(box.completer(), QStringLiteral("300")),
              (QStringList{QStringLiteral("510300.SH"), QStringLiteral("000300.SH")}));
}

TEST(QMatchComboBox, SetItemsReplacesItemsAndCompleter)
{
    QMatchComboBox box({QStringLiteral("甲"), QStringLiteral("乙")});
    box.SetItems({QStringLiteral("华泰证券"), QStringLiteral("中信证券")});
    EXPECT_EQ(Items(box), (QStringList{QStringLiteral("华泰证券"), QStringLiteral("中信证券")}));
    // The completer is fetched from the box again after SetItems, so the checks hold whether it
    // was replaced or refilled. "甲" must find nothing, or old items would still be offered.
    EXPECT_EQ(Completions(box.completer(), QStringLiteral("证券")).size(), 2);
    EXPECT_TRUE(Completions(box.completer(), QStringLiteral("甲")).isEmpty());
}

TEST(QMatchComboBox, SetItemsOnAnEmptyBoxKeepsWhatWasAdded)
{
    // The braces matter: with round brackets this line would declare a function instead of a box.
    QMatchComboBox box{QStringList()};
    EXPECT_TRUE(box.isEditable());
    box.addItem(QStringLiteral("手工"));
    // Unlike the box above, this one began with no items, so the entry added by hand stays and the
    // new one follows it.
    box.SetItems({QStringLiteral("新")});
    EXPECT_EQ(Items(box), (QStringList{QStringLiteral("手工"), QStringLiteral("新")}));
    EXPECT_EQ(box.completer()->filterMode(), Qt::MatchContains);
}
