/*
 * Fills the choice boxes of the trading forms and converts between a selection and a field value.
 * Direction, offset and hedge are carried by the item position, account and strategy by the item
 * text, and the price level by the position shifted by one. The free functions at the end read and
 * set positions on a box that may be null.
 */
#include "trading/TradingCombos.h"

#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/StatusNames.h"

#include <QTextCodec>

#include <vector>

ComboBox_Account::ComboBox_Account(QWidget* parent) : QComboBox(parent)
{
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts)
        return;
    // The list is read once, here; accounts added to the store later do not appear in this box.
    std::vector<TradeAccount*> tradeAccounts;
    accounts->LocalAccounts().GetTradeAccounts(tradeAccounts);
    for (const TradeAccount* account : tradeAccounts)
        if (account->Id() > 10000)
            addItem(QString::number(account->Id()));
}

int32_t ComboBox_Account::CurrentAccount() const
{
    return currentText().trimmed().toInt();
}

ComboBox_Action::ComboBox_Action(int index, QWidget* parent) : QComboBox(parent)
{
    addItems({QStringLiteral("买"), QStringLiteral("卖"), QStringLiteral("逆回购"), QStringLiteral("行权")});
    setCurrentIndex(index);
}

ComboBox_Property::ComboBox_Property(int index, QWidget* parent) : QComboBox(parent)
{
    addItems({QStringLiteral("-"), QStringLiteral("开"), QStringLiteral("平"), QStringLiteral("平今"),
              QStringLiteral("先平")});
    setCurrentIndex(index);
}

ComboBox_Hedge::ComboBox_Hedge(int index, QWidget* parent) : QComboBox(parent)
{
    // The empty first item holds position 0, so that 投机 gets 1 and 套保 gets 2.
    addItems({QString(), QStringLiteral("投机"), QStringLiteral("套保")});
    setCurrentIndex(index);
}

ComboBox_Strategy::ComboBox_Strategy(QWidget* parent) : QComboBox(parent)
{
    addItems({QStringLiteral("1"), QStringLiteral("100")});
    setCurrentIndex(0);
}

ComboBox_Price::ComboBox_Price(QWidget* parent) : QComboBox(parent)
{
    addItem(QStringLiteral("-"));
    // "-" takes position 0, so level n sits at n + 1: level 10 is item 11. Level and SetLevel undo
    // and apply this shift.
    for (int level = 0; level <= 20; ++level)
        addItem(GbkCodec()->toUnicode(BookLevelName(static_cast<int8_t>(level))));
    setCurrentIndex(0);
}

int8_t ComboBox_Price::Level() const
{
    return static_cast<int8_t>(currentIndex() - 1);
}

void ComboBox_Price::SetLevel(int8_t level)
{
    setCurrentIndex(level + 1);
}

int GetComboIndex(const QComboBox* combo)
{
    // A null box gives -1, the value Qt itself uses for a box with nothing selected.
    return combo ? combo->currentIndex() : -1;
}

void SetComboIndexByte(QComboBox* combo, uint8_t value)
{
    // Qt clears the selection when the position is past the last item, which is why 255 gets its
    // own treatment in SetComboIndexByteOrFirst.
    if (combo)
        combo->setCurrentIndex(value);
}

void SetComboIndexByteOrFirst(QComboBox* combo, uint8_t value)
{
    SetComboIndexByte(combo, value == 255 ? 0 : value);
}
