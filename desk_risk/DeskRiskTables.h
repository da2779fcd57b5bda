#pragma once

#include <cstdint>

class ITableWidget;
class QTableWidget;
struct AccountInstrumentHedge;
struct HedgeSummary;
struct Tick;
struct TradeEval_OTC;

// The four tables the desk risk windows share: the desk total, the book
// accounts, the hedge lines of one book and the trade legs of one line.
// Builders return a new table without parent; no table sorts.
//
// Fillers write into a row the caller inserted with InsertTableRow, so every
// cell they leave shows "-". They read only the record handed to them and the
// tick store (through its copying reader): callers pass copies taken under the
// hedge manager's lock, never the live records the network thread changes.
// In the subsystem's namespace: the trading desk has a leg table of its own.
namespace DeskRisk {

QTableWidget* CreateDeskTable();
ITableWidget* CreateBookTable();
ITableWidget* CreateUnderlierTable();
QTableWidget* CreateLegTable();

void FillDeskRow(QTableWidget* table, int row, const HedgeSummary& desk);
void FillBookRow(QTableWidget* table, int row, const HedgeSummary& account);
// A new row of a line.
void FillUnderlierRow(QTableWidget* table, int row, const AccountInstrumentHedge& line);
// A row whose line changed.
void RefreshUnderlierRow(QTableWidget* table, int row, const AccountInstrumentHedge& line);
// A line whose manager does not monitor stands on the prices it was last
// valued at: its 最新价 says so, greyed with "(冻结)"; live, it reads plain.
void MarkFrozenLast(QTableWidget* table, int row, const AccountInstrumentHedge& line, bool live);
void FillUnderlierExposure(QTableWidget* table, int row, const AccountInstrumentHedge& line);
// A new row of a trade leg.
void FillLegRow(QTableWidget* table, int row, const TradeEval_OTC& leg);
// Its risk, and the row colours by the line's tick (null: no colours).
void RefreshLegRow(QTableWidget* table, int row, const TradeEval_OTC& leg, const Tick* tick);

} // namespace DeskRisk

// Columns the windows write themselves.
namespace DeskRiskColumns {
enum Book { BookCheck = 0, BookName = 1, BookAccount = 2, BookType = 3, BookExposureMode = 16 };
enum Underlier { LineCheck = 0, LineAccount = 2, LineCode = 4, LineOptions = 30, LineFlat = 31 };
enum Leg { LegCheck = 0, LegTradeNo = 1, LegAction = 33 };
} // namespace DeskRiskColumns
