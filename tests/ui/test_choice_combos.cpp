/*
 * Checks the combo boxes with fixed choices: their items, their order and the positions callers
 * use as numbers. A parameterised test runs the same checks on each factory listed in the table,
 * and two plain tests pin single positions. The boxes come without a parent, so the tests own them
 * through unique_ptr.
 */
#include "ui/widgets/ChoiceCombos.h"

#include "stores/StatusNames.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Expected names come from the same table the program uses, so this follows a changed table; the
// fixed count of eleven is checked separately below.
QStringList CounterNames()
{
    QStringList names;
    for (int i = 0; i < kCounterTypeCount; ++i)
        names << QString::fromUtf8(CounterTypeName(i));
    return names;
}

struct ChoiceCase
{
    const char* name;
    // A function rather than a box, so that each test can build its own and build it twice.
    std::function<QComboBox*()> make;
    QStringList items;
};

class ChoiceCombo : public ::testing::TestWithParam<ChoiceCase>
{
};

} // namespace

TEST_P(ChoiceCombo, ItemsInOrderPlainAndNew)
{
    const ChoiceCase& c = GetParam();
    std::unique_ptr<QComboBox> box(c.make());
    std::unique_ptr<QComboBox> second(c.make());
    // Both boxes are alive at once, so equal pointers would mean a shared box and not a reused
    // address.
    ASSERT_NE(box.get(), second.get());
    EXPECT_EQ(Items(*box), c.items);
    EXPECT_EQ(Items(*second), c.items);
    // With no parent nothing else deletes the box; the caller must own it or give it a parent.
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->currentIndex(), 0);
    for (int i = 0; i < box->count(); ++i) {
        // Items carry no data, so a caller can tell a choice only by its text or position.
        EXPECT_FALSE(box->itemData(i).isValid()) << "item " << i;
        EXPECT_TRUE(box->itemIcon(i).isNull()) << "item " << i;
    }
}

// Where a factory takes a flag, true puts an empty item in front and moves the rest by one: "CSV"
// is at 0 without it and at 1 with it.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChoiceCombo,
    ::testing::Values(
        ChoiceCase{"AccountPurposeBlank", [] { return CreateAccountPurposeCombo(true); },
                   {"", "复制", "交易"}},
        ChoiceCase{"AccountPurpose", [] { return CreateAccountPurposeCombo(false); },
                   {"复制", "交易"}},
        ChoiceCase{"SecurityType", [] { return CreateSecurityTypeCombo(); },
                   {"", "股票", "期货", "期权", "基金", "指数"}},
        ChoiceCase{"CounterType", [] { return CreateCounterTypeCombo(); }, CounterNames()},
        ChoiceCase{"ExchangeAbbr", [] { return CreateExchangeAbbrCombo(); },
                   {"", "上交所", "深交所", "中金所", "上期所", "大商所", "郑商所"}},
        ChoiceCase{"ProductCategoryBlank", [] { return CreateProductCategoryCombo(true); },
                   {"", "香草及组合", "二元类", "障碍类", "雪球类", "其他类"}},
        ChoiceCase{"ProductCategory", [] { return CreateProductCategoryCombo(false); },
                   {"香草及组合", "二元类", "障碍类", "雪球类", "其他类"}},
        ChoiceCase{"ProductState", [] { return CreateProductStateCombo(); },
                   {"正在运作", "延期清算", "提前清算", "正常清算", "非正常清算", "投顾协议已终止"}},
        ChoiceCase{"DataFormatBlank", [] { return CreateDataFormatCombo(true); },
                   {"", "CSV", "HDF5", "Wind", "手工录入"}},
        ChoiceCase{"DataFormat", [] { return CreateDataFormatCombo(false); },
                   {"CSV", "HDF5", "Wind", "手工录入"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The counter list must hold all eleven kinds, not stop at an empty name.
TEST(ChoiceCombo, CounterListHasElevenNamedKinds)
{
    std::unique_ptr<QComboBox> box(CreateCounterTypeCombo());
    ASSERT_EQ(box->count(), 11);
    EXPECT_EQ(box->itemText(0), "SM");
    EXPECT_EQ(box->itemText(10), "RabbitMQ");
}

// Callers read positions as numbers: category 5 and manual entry at 4.
TEST(ChoiceCombo, PositionsCallersRelyOn)
{
    // Position 5 holds only with the leading blank; without it the same item is at 4.
    std::unique_ptr<QComboBox> categories(CreateProductCategoryCombo(true));
    EXPECT_EQ(categories->itemText(5), "其他类");
    std::unique_ptr<QComboBox> formats(CreateDataFormatCombo(true));
    formats->setCurrentIndex(4);
    EXPECT_EQ(formats->currentText(), "手工录入");
}
