/*
 * Translates between numeric codes and their Chinese names by linear search or direct index in
 * small constant tables. Names going out are GBK bytes, while names coming in are QString and are
 * compared with UTF-16 literals, so the tables carry both forms. The tables are never modified.
 */
#include "stores/TradeNames.h"

#include <QString>

namespace {
// The index is the account type, and the UTF-16 table below must keep the same order or names
// would not convert back.
const char* const kAccountTypeNames[] = {
    "\xb9\xc9\xc6\xb1",                  // 股票
    "\xc6\xda\xbb\xf5",                  // 期货
    "ETF\xc6\xda\xc8\xa8",               // ETF期权
    "\xca\xd5\xd2\xe6\xbb\xa5\xbb\xbb",  // 收益互换
};
const char16_t* const kAccountTypeTexts[] = {u"股票", u"期货", u"ETF期权", u"收益互换"};

// One position slot in all its spellings; the direction and hedge pair is the slot's other form.
struct Slot
{
    const char* name;  // GBK
    const char16_t* text;
    const char16_t* direction;
    const char16_t* hedge;
};

// The index is the slot number, so rows must not be reordered.
const Slot kSlots[] = {
    {"\xb9\xc9\xc6\xb1", u"股票", u"-", u"-"},
    {"\xb6\xe0\xb2\xd6\xcd\xb6\xbb\xfa", u"多仓投机", u"买", u"投机"},
    {"\xbf\xd5\xb2\xd6\xcd\xb6\xbb\xfa", u"空仓投机", u"卖", u"投机"},
    {"\xb6\xe0\xb2\xd6\xcc\xd7\xb1\xa3", u"多仓套保", u"买", u"套保"},
    {"\xbf\xd5\xb2\xd6\xcc\xd7\xb1\xa3", u"空仓套保", u"卖", u"套保"},
};
constexpr int kSlotCount = sizeof(kSlots) / sizeof(kSlots[0]);

bool Is(const QString& text, const char16_t* name)
{
    return text == QString::fromUtf16(name);
}
} // namespace

const char* AccountTypeName(int type)
{
    return type >= 0 && type < 4 ? kAccountTypeNames[type] : "-";
}

// 0 is also the type of 股票, so a caller cannot tell an unknown name from that one.
int AccountTypeOfName(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (Is(name, kAccountTypeTexts[i]))
            return i;
    return 0;
}

const char* PositionSlotName(int slot)
{
    return slot >= 0 && slot < kSlotCount ? kSlots[slot].name : "-";
}

int PositionSlotOfName(const QString& name)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (Is(name, kSlots[i].text))
            return i;
    // 0 is a real slot here, hence a value outside the table for an unknown name.
    return 255;
}

int PositionSlotOfDirectionHedge(const QString& direction, const QString& hedge)
{
    // Starts at 1 because slot 0 is the fall-through answer: "-" with "-" ends there as well.
    // Example: 卖 with 套保 gives 4.
    for (int i = 1; i < kSlotCount; ++i)
        if (Is(direction, kSlots[i].direction) && Is(hedge, kSlots[i].hedge))
            return i;
    return 0;
}

void DirectionHedgeOfSlot(int slot, QString& direction, QString& hedge)
{
    // Callers that need to detect an unknown slot must preset the outputs.
    if (slot < 0 || slot >= kSlotCount)
        return;
    direction = QString::fromUtf16(kSlots[slot].direction);
    hedge = QString::fromUtf16(kSlots[slot].hedge);
}

int HedgeFlagOfName(const QString& name)
{
    if (Is(name, u"投机"))
        return 1;
    if (Is(name, u"套保"))
        return 2;
    return 0;
}

int OffsetOfName(const QString& name)
{
    if (Is(name, u"开"))
        return 1;
    if (Is(name, u"平"))
        return 2;
    return 0;
}
