#pragma once

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"

#include <QString>
#include <QStringList>

#include <vector>

// The cell texts of the trading views, one function per row kind, so that
// what a row shows is decided (and tested) without a window. A null QString
// means "leave the cell as it is".

// Fund view, 12 columns: account, market, initial equity, available, margin,
// frozen, dynamic equity (the balance for a stock line), today's P/L and its
// parts (平仓盈亏, the day's 持仓盈亏 = today's P/L - 平仓盈亏 + 手续费, "-"
// for a stock line; 手续费), risk degree ("-" without a positive dynamic
// equity).
QStringList FundRowTexts(const Fund& fund, const FundDayFigures& day = FundDayFigures());

// Which day a quote's 昨收盘 is the close of: the trading day before the day
// the quote is stamped with (by the application's calendar), and, when that
// stamp is not today, that the quote is of another day. Empty for a quote
// without a stamp.
QString PreCloseDayNote(const Tick& tick);

// Position view, 8 columns: account, code, name, slot, total, available,
// frozen, unfilled.
QStringList PositionRowTexts(const Position1& position);

// Trade view, 14 columns.
QStringList TradeRowTexts(const Trade& trade);

// Order book view, 18 columns; column 0 (the check box) and 15, 16 stay "-".
QStringList OrderRowTexts(const Order& order);

// Tick board, 20 columns; column 0 is the check box (null). Cells a tick
// does not write are null.
std::vector<QString> TickRowTexts(const Tick& tick);

// How the unfilled cell of an order is coloured.
enum class UnfilledLook { Plain, CancelPending, Working };
UnfilledLook UnfilledLookOf(const Order& order);
