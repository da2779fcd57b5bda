#pragma once

#include "app/records/TradingRecords.h"
#include "stores/TickFile.h"

#include <QString>
#include <QStringList>

#include <vector>

// The hand-made ticks of the simulated exchange: rows of texts (the 25
// columns of the replay table) turned into ticks, and tick files written and
// read. No widget here.

constexpr int kReplayColumns = 25;

// A manual tick (source MAN, status normal) from a row's texts; a cell that
// is no number gives 0 and an unknown code instrument 0.
Tick TickFromReplayRow(const QStringList& cells);

// Writes the header line and one line per tick; false when the file cannot
// be written.
bool WriteTickFile(const QString& path, const std::vector<Tick>& ticks);
// The records of a tick file (its header line skipped); false when it cannot
// be read.
bool ReadTickFile(const QString& path, std::vector<TickCsvRow>& rows);

// Row texts: of a tick of the default tick file (code without market), of a
// record of an imported file, and of a new manual row of an instrument.
QStringList ReplayRowOfListedTick(const Tick& tick);
QStringList ReplayRowOfRecord(const TickCsvRow& record);
QStringList ReplayRowOfNewInstrument(INSTRUMENT id);

// Where the default tick file and the exports live, under the root directory.
QString DefaultTickFilePath();
QString TickExportPath();
