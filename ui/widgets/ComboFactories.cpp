/*
 * Makes choice boxes of two kinds: short fixed lists written here, and editable lists filled from
 * the shared code tables. Each call gives a new box without a parent, which the caller has to
 * place or delete.
 */
#include "ui/widgets/ComboFactories.h"

#include "foundation/CodeTables.h"
#include "foundation/LocalCodec.h"

#include <QComboBox>

namespace {

QComboBox* FixedCombo(std::initializer_list<const char*> items)
{
    auto* box = new QComboBox;
    for (const char* text : items)
        box->addItem(QString::fromUtf8(text));
    return box;
}

// N comes from the array itself, so the box follows the table's length. The table's names are in
// the local encoding, unlike the UTF-8 literals above.
template <size_t N>
QComboBox* CodeTableCombo(const CodeEntry (&table)[N])
{
    auto* box = new QComboBox;
    box->setEditable(true);
    for (const CodeEntry& entry : table)
        box->addItem(FromLocal8(entry.Name));
    return box;
}

} // namespace

QComboBox* CreateEmptyComboBox()
{
    return new QComboBox;
}

QComboBox* CreateAccountStateCombo()
{
    return FixedCombo({"", "冻结", "停用", "正常"});
}

QComboBox* CreateBusinessDayCombo()
{
    return FixedCombo({"上一营业日", "下一营业日", "经调整的下一营业日"});
}

QComboBox* CreateTraderCombo()
{
    return FixedCombo({"trader1", "admin", "trader2"});
}

// "买" is position 0 without the blank and 1 with it.
QComboBox* CreateDirectionCombo(bool withBlank)
{
    auto* box = new QComboBox;
    if (withBlank)
        box->addItem(QString());
    box->addItem(QStringLiteral("买"));
    box->addItem(QStringLiteral("卖"));
    return box;
}

QComboBox* CreateExerciseStyleCombo()
{
    return FixedCombo({"-", "欧式", "美式", "亚式"});
}

QComboBox* CreateTradeStateCombo()
{
    return FixedCombo({"-", "确认交易", "已平仓"});
}

QComboBox* CreateSalesCombo()
{
    return FixedCombo({"销售1", "销售2", "销售3"});
}

QComboBox* CreateOpenCloseCombo()
{
    return FixedCombo({"全部", "开", "平"});
}

QComboBox* CreateCloseTypeCombo()
{
    return FixedCombo({"平仓", "强平", "行权", "到期", "赎回"});
}

QComboBox* CreateUpDownCombo()
{
    return FixedCombo({"-", "涨", "跌"});
}

QComboBox* CreateContactTypeCombo()
{
    return FixedCombo({"电话", "邮箱", "QQ", "微信"});
}

QComboBox* CreateYesNoCombo()
{
    return FixedCombo({"是", "否"});
}

// This box and the three below accept typed text, so the current text need not be an entry of the
// table.
QComboBox* CreateTradingVenueCombo()
{
    return CodeTableCombo(TradingVenueCodeTable);
}

QComboBox* CreateOtcVenueCombo()
{
    return CodeTableCombo(OtcVenueCodeTable);
}

QComboBox* CreateVenueCombo()
{
    return CodeTableCombo(VenueCodeTable);
}

QComboBox* CreateExchangeCombo()
{
    return CodeTableCombo(ExchangeCodeTable);
}
