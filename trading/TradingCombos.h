#pragma once

#include <QComboBox>

#include <cstdint>

// The small choice boxes of every trading form. In the direction, offset and
// hedge boxes the item index is the Order field value, so the item order is
// an encoding: never reorder.

// The account store's trade accounts (ids above 10000) at construction time;
// empty when no account store exists yet.
class ComboBox_Account : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Account(QWidget* parent = nullptr);
    // The current text as an account number; 0 when empty or not a number.
    int32_t CurrentAccount() const;
};

// 0 买, 1 卖, 2 逆回购, 3 行权 (Order::Direction).
class ComboBox_Action : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Action(int index = 0, QWidget* parent = nullptr);
};

// 0 -, 1 开, 2 平, 3 平今, 4 先平 (Order::Offset).
class ComboBox_Property : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Property(int index = 0, QWidget* parent = nullptr);
};

// 0 (none), 1 投机, 2 套保 (Order::HedgeFlag).
class ComboBox_Hedge : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Hedge(int index = 0, QWidget* parent = nullptr);
};

// The strategy ids "1" and "100"; the value is the text.
class ComboBox_Strategy : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Strategy(QWidget* parent = nullptr);
};

// "-" (no level), then the 21 book levels from ask 10 to bid 10.
class ComboBox_Price : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox_Price(QWidget* parent = nullptr);
    // -1 for "-", else 0..20 (10 the last price).
    int8_t Level() const;
    void SetLevel(int8_t level);
};

// The current index: the field value of the direction, offset and hedge boxes.
int GetComboIndex(const QComboBox* combo);
void SetComboIndexByte(QComboBox* combo, uint8_t value);
// As SetComboIndexByte, but 255 (no direction) selects the first item.
void SetComboIndexByteOrFirst(QComboBox* combo, uint8_t value);
