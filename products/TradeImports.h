#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Booking whole files of client OTC trades: typed-CSV files of structured
// (snowball, phoenix) and of vanilla trades, and text files of one
// "trade number,parameter name,value" per line. A trade number that is
// already booked is skipped and reported, never booked twice.

struct ImportOutcome
{
    bool loaded = false;      // the file could be read
    int booked = 0;           // trades handed to the booking
    QStringList repeated;     // already booked, skipped
    QList<int> badLines;      // lines not taken whole (typed CSV), not booked
    QStringList notBooked;    // "number：why" of trades not booked: another user's book, a term past the
                              // desk calendar
    bool stopped = false;     // the user ended the import (columnar)
};

enum class CsvTradeKind { Structured, Vanilla };

// The typed-CSV header of each kind (the files carry none).
const char* CsvTradeHeader(CsvTradeKind kind);

// Reads and books a typed-CSV file; a record without its own book takes
// importBook. The market data come from "Brennic估值".
ImportOutcome ImportCsvTrades(CsvTradeKind kind, const QString& path, const QString& importBook);

// Reads the columnar file, checks every trade for its required parameters
// (asking, with `parent`, whether to skip an incomplete one), then books the
// rest in trade-number order with the user's default valuation source.
ImportOutcome ImportColumnarTrades(const QString& path, const QString& importBook, QWidget* parent);
