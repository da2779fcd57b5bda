/*
 * Pins what the trading combo boxes list and how a choice maps to a number. The item order is part
 * of the contract, since an index is used directly as an order field's value. The account box is
 * handed no store and takes it from AccountManager::Instance(), so a test that wants entries
 * builds the manager before the box.
 */
#include "DeskFixture.h"

#include "trading/TradingCombos.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

#include "ui/widgets/QMatchComboBox.h"

#include <gtest/gtest.h>

using namespace DeskTest;

namespace {

QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST(TradingCombos, AccountBoxListsTradeAccountsOnly)
{
    AccountManager accounts{QString(), false};
    // The ids sit on both sides of the limit: 10000 is left out, 10001 is the first one listed and
    // becomes the current account.
    for (int32_t id : {9999, 10000, 10001, 20000})
        accounts.LocalAccounts().AddFund(MakeFund(id, AT_Stock, 1.0));
    ComboBox_Account box;
    EXPECT_EQ(Items(box), QStringList({"10001", "20000"}));
    EXPECT_EQ(box.CurrentAccount(), 10001);
}

TEST(TradingCombos, AccountBoxWithoutStoreIsEmpty)
{
    ASSERT_EQ(AccountManager::Instance(), nullptr);
    ComboBox_Account box;
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.CurrentAccount(), 0);
}

TEST(TradingCombos, ItemIndexIsTheOrderFieldValue)
{
    ComboBox_Action action(0);
    ComboBox_Property property(0);
    ComboBox_Hedge hedge(2);
    EXPECT_EQ(Items(action), QStringList({"买", "卖", "逆回购", "行权"}));
    EXPECT_EQ(Items(property), QStringList({"-", "开", "平", "平今", "先平"}));
    EXPECT_EQ(Items(hedge), QStringList({"", "投机", "套保"}));
    EXPECT_EQ(GetComboIndex(&hedge), HF_Hedge);

    // No item has index 255, so this falls back to index 0.
    SetComboIndexByteOrFirst(&action, 255);
    EXPECT_EQ(action.currentText(), "买");
    SetComboIndexByteOrFirst(&action, Side_Sell);
    EXPECT_EQ(action.currentText(), "卖");
    SetComboIndexByte(&property, OF_CloseToday);
    EXPECT_EQ(property.currentText(), "平今");

    ComboBox_Strategy strategy;
    EXPECT_EQ(Items(strategy), QStringList({"1", "100"}));
}

TEST(TradingCombos, PriceBoxLevels)
{
    ComboBox_Price price;
    // Ten sell prices, ten buy prices, "-" and 最新价 make 22.
    ASSERT_EQ(price.count(), 22);
    EXPECT_EQ(price.itemText(1), "卖十价");
    EXPECT_EQ(price.itemText(21), "买十价");
    price.SetLevel(BL_Last);
    EXPECT_EQ(price.currentText(), "最新价");
    EXPECT_EQ(price.Level(), 10);
    price.SetLevel(BL_None);
    EXPECT_EQ(price.currentText(), "-");
    // -1 is what callers get while no level is chosen.
    EXPECT_EQ(price.Level(), -1);
}

TEST(TradingCombos, MatchBoxOffersItemsContainingTheText)
{
    QMatchComboBox box(QStringList{"510050.SH", "510300.SH", "000300.SH"});
    ASSERT_NE(box.completer(), nullptr);
    box.completer()->setCompletionPrefix("510");
    QStringList offered;
    // setCurrentRow returns false past the last match, which ends the loop.
    for (int i = 0; box.completer()->setCurrentRow(i); ++i)
        offered << box.completer()->currentCompletion();
    EXPECT_EQ(offered, QStringList({"510050.SH", "510300.SH"}));

    QMatchComboBox empty{QStringList()};
    empty.SetItems({"a", "b"});
    EXPECT_EQ(Items(empty), QStringList({"a", "b"}));
}

} // namespace
