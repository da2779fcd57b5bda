#pragma once

class QString;

// Chinese names under which account types, position slots, directions, hedge
// flags and offsets are shown, stored and imported. Names compare exactly.

// Account (fund) kinds: 0 股票, 1 期货, 2 ETF期权, 3 收益互换.
const char* AccountTypeName(int type);  // GBK; "-" for any other type
int AccountTypeOfName(const QString& name);  // 0 for any other text

// Position slots: 0 股票, 1 多仓投机, 2 空仓投机, 3 多仓套保, 4 空仓套保.
const char* PositionSlotName(int slot);  // GBK; "-" for any other slot
int PositionSlotOfName(const QString& name);  // 255 for any other text
// 买/卖 with 投机/套保 give slots 1 to 4; any other pair 0.
int PositionSlotOfDirectionHedge(const QString& direction, const QString& hedge);
// The direction and hedge texts of a slot (slot 0: "-" and "-"); an unknown
// slot leaves both outputs as they were.
void DirectionHedgeOfSlot(int slot, QString& direction, QString& hedge);

// 1 投机, 2 套保; 0 for "-" and anything else.
int HedgeFlagOfName(const QString& name);
// 1 开, 2 平; 0 for anything else.
int OffsetOfName(const QString& name);
