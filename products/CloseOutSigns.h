#pragma once

#include <QString>
#include <QStringList>

// 了结损益 of bought trades was once stored with the seller's sign (premium
// less value); it is now counted on the trade's side (value less premium for
// 买). No stored row says which rule wrote it, so the carry-over counts each
// close-out of a bought trade again from its own inputs and changes the sign
// only of a row whose figure is the old rule's and not the new one's. Each
// change goes with a revision line; a line of its own marks the carry-over
// done for the database, so it runs once.
namespace CloseOutSigns {

enum class StoredSign
{
    TradesSide,   // the figure counted now (or both within a cent of 0)
    SellersSide,  // the figure counted now with the other sign
    Unsure,       // neither, or both (a figure within the margin of 0)
};

// `stored` the row's 了结损益; the same close-out counted now on the leg's
// own rate and dividend (`legCount`: the inputs the seller's-sign rule wrote
// with) and on the desk's curves (`deskCount`: those of close-outs since);
// `margin` how far a figure written under either rule may lie from its count
// (valuations written since on other market inputs). The seller's side only
// where the leg's count with the other sign is the figure and no count is; a
// figure both rules allow is Unsure.
StoredSign ReadStoredSign(double stored, double legCount, double deskCount, double margin);

// How far a stored figure may lie from the count: 2 % of the closed part's
// value, and a cent.
double Margin(double closedValue);

struct Outcome
{
    bool done = false;         // every row read and every change stored: marked done
    bool ranBefore = false;    // already done in this database: nothing read
    QStringList carried;       // "TS…（P…）：old → new"
    QStringList unsure;        // "TS…（P…）：figure（why）"
};

// Carries the rows over unless a carry-over is marked done in the database.
// A failed statement stops it unmarked, to be run again.
Outcome CarryOver();

// The outcome on screen: the rows turned, and once the carry-over ran
// through, those left to check by hand.
void Tell(const Outcome& outcome);

// After every login, once the login's reads are in: CarryOver and Tell.
void InstallAtLogin();

} // namespace CloseOutSigns
