/*
 * Builds the fixed choice boxes, nearly all through one helper that adds the texts in the order
 * given, after an optional blank entry.
 */
#include "ui/widgets/ChoiceCombos.h"

#include "stores/StatusNames.h"

#include <QComboBox>

#include <initializer_list>

namespace {

QComboBox* ListCombo(bool withBlank, std::initializer_list<const char*> items)
{
    auto* box = new QComboBox;
    if (withBlank)
        box->addItem(QString());
    for (const char* text : items)
        box->addItem(QString::fromUtf8(text));
    return box;
}

} // namespace

QComboBox* CreateAccountPurposeCombo(bool withBlank)
{
    return ListCombo(withBlank, {"复制", "交易"});
}

QComboBox* CreateSecurityTypeCombo()
{
    return ListCombo(true, {"股票", "期货", "期权", "基金", "指数"});
}

// Position i is counter type i, with no blank entry to shift it.
QComboBox* CreateCounterTypeCombo()
{
    // The counter names are plain ASCII, so UTF-8 reads them unchanged.
    auto* box = new QComboBox;
    for (int i = 0; i < kCounterTypeCount; ++i)
        box->addItem(QString::fromUtf8(CounterTypeName(i)));
    return box;
}

QComboBox* CreateExchangeAbbrCombo()
{
    return ListCombo(true, {"上交所", "深交所", "中金所", "上期所", "大商所", "郑商所"});
}

// The blank moves each category by one: "障碍类" is position 3 with it and 2 without, so a caller
// must read the number according to the flag it passed.
QComboBox* CreateProductCategoryCombo(bool withBlank)
{
    return ListCombo(withBlank, {"香草及组合", "二元类", "障碍类", "雪球类", "其他类"});
}

QComboBox* CreateProductStateCombo()
{
    return ListCombo(false,
                     {"正在运作", "延期清算", "提前清算", "正常清算", "非正常清算", "投顾协议已终止"});
}

QComboBox* CreateDataFormatCombo(bool withBlank)
{
    return ListCombo(withBlank, {"CSV", "HDF5", "Wind", "手工录入"});
}
