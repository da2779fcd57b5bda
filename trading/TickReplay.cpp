/*
 * Converts the replay table's text rows into Tick values and back, and moves ticks through CSV
 * files. TickFromReplayRow reads cells by fixed column number, and the ReplayRowOf functions write
 * those same columns, so a changed column must change in all of them. Each row starts as dashes,
 * and only the cells its source can fill are overwritten. WriteTickFile and ReadTickFile share one
 * header constant, which ties the written field order to the records read.
 */
#include "trading/TickReplay.h"

#include "app/DataDirs.h"
#include "foundation/PackedDateTime.h"
#include "foundation/TypedCsv.h"
#include "stores/SecuInfoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// Six significant digits, not six decimals: 12345.678 becomes "12345.7", and a tick built from the
// cell gets that rounded value.
QString Number(double x)
{
    return QString::number(x, 'g', 6);
}

double Cell(const QStringList& cells, int column)
{
    // QStringList::value gives an empty text for a column past the end, so a short row reads as 0
    // there, as a "-" cell does.
    return cells.value(column).trimmed().toDouble();
}

int32_t IntCell(const QStringList& cells, int column)
{
    // The whole-number parse comes first. Text such as "1e3" or "12.7" fails it and goes through
    // double, giving 1000 and 12: the fraction is cut off, not rounded.
    bool ok = false;
    const QString text = cells.value(column).trimmed();
    const int32_t value = text.toInt(&ok);
    return ok ? value : static_cast<int32_t>(text.toDouble());
}

QStringList DashRow()
{
    QStringList cells;
    for (int i = 0; i < kReplayColumns; ++i)
        cells << QStringLiteral("-");
    return cells;
}

} // namespace

Tick TickFromReplayRow(const QStringList& cells)
{
    Tick tick;
    // Fields without a cell, such as the deeper book levels, stay zero because of this. The cast
    // to void* tells the compiler that clearing a class type by bytes is intended.
    std::memset(static_cast<void*>(&tick), 0, sizeof tick);
    tick.Instrument = GetInstrumentId(cells.value(1).trimmed().toLatin1().constData());
    tick.Status = MS_Normal;
    tick.Source = DS_Manual;
    tick.Volume = IntCell(cells, 4);
    tick.PreClose = Cell(cells, 6);
    tick.PreSettle = Cell(cells, 7);
    tick.Open = Cell(cells, 8);
    tick.Last = Cell(cells, 9);
    tick.Settle = Cell(cells, 12);
    tick.AskPrice[0] = Cell(cells, 13);
    tick.AskVolume[0] = IntCell(cells, 14);
    tick.BidPrice[0] = Cell(cells, 15);
    tick.BidVolume[0] = IntCell(cells, 16);
    tick.UpdateTime.FromText(cells.value(2).toLatin1().constData(), cells.value(5).toLatin1().constData(), 0);
    return tick;
}

// Builds the whole text in memory and writes it with one call, so that a single size comparison
// covers header and ticks. Truncate drops the old content as soon as the file opens.
bool WriteTickFile(const QString& path, const std::vector<Tick>& ticks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text(kTickCsvHeader);
    text.append('\n');
    for (const Tick& tick : ticks) {
        TickCsvRow row;
        // Cleared for each tick, so a field that ToCsvRow leaves alone prints as empty or 0 and
        // not as the previous tick's value.
        std::memset(&row, 0, sizeof row);
        tick.ToCsvRow(row);
        char line[512];
        // The twelve values must keep the order of kTickCsvHeader, which ReadTickFile also hands
        // to its reader. Prices get six decimals.
        std::snprintf(line, sizeof line, "%s,%s,%s,%d,%f,%f,%f,%d,%f,%d,%f,%d\n", row.Date, row.InnerCode, row.Time,
                      row.Millisecond, row.PreClosePrice, row.PreSettlePrice, row.LastPrice, row.Volume,
                      row.AskPrice1, row.AskVolume1, row.BidPrice1, row.BidVolume1);
        text.append(line);
    }
    // write returns -1 on an error, which differs from the size just as a short count does.
    return file.write(text) == text.size();
}

// Appends to rows without clearing them, so the caller keeps what was there before.
bool ReadTickFile(const QString& path, std::vector<TickCsvRow>& rows)
{
    TypedCsvReader reader;
    if (!reader.Load(QFile::encodeName(path).constData(), kTickCsvHeader, false))
        return false;
    // The memcpy below is valid only when the reader's record is exactly as large as TickCsvRow.
    // With another size nothing is copied, and the call succeeds only if there were no rows to
    // lose.
    if (reader.recordSize != sizeof(TickCsvRow))
        return reader.rows.empty();
    for (const char* record : reader.rows) {
        TickCsvRow row;
        std::memcpy(&row, record, sizeof row);
        rows.push_back(row);
    }
    return true;
}

QStringList ReplayRowOfListedTick(const Tick& tick)
{
    // Volume, open and settle (cells 4, 8 and 12) keep their dash, which TickFromReplayRow reads
    // back as 0.
    QStringList cells = DashRow();
    cells[1] = QString::fromLatin1(GetSecuCodeText(tick.Instrument));
    cells[2] = QString::number(tick.UpdateTime.GetDate());
    cells[3] = QStringLiteral("N");
    cells[5] = tick.UpdateTime.TimeString();
    cells[6] = Number(tick.PreClose);
    cells[7] = Number(tick.PreSettle);
    cells[9] = Number(tick.Last);
    cells[13] = Number(tick.AskPrice[0]);
    cells[14] = QString::number(tick.AskVolume[0]);
    cells[15] = Number(tick.BidPrice[0]);
    cells[16] = QString::number(tick.BidVolume[0]);
    return cells;
}

QStringList ReplayRowOfRecord(const TickCsvRow& r)
{
    QStringList cells = DashRow();
    // strnlen stops at the end of the array, so a code that fills its field without a terminating
    // zero is still read correctly. Date and time below are handled the same way.
    cells[1] = QString::fromLatin1(r.InnerCode, static_cast<int>(strnlen(r.InnerCode, sizeof r.InnerCode)));
    cells[2] = QString::fromLatin1(r.Date, static_cast<int>(strnlen(r.Date, sizeof r.Date)));
    cells[3] = QStringLiteral("N");
    cells[4] = QString::number(r.Volume);
    cells[5] = QString::fromLatin1(r.Time, static_cast<int>(strnlen(r.Time, sizeof r.Time)));
    cells[6] = Number(r.PreClosePrice);
    cells[7] = Number(r.PreSettlePrice);
    // The record has one traded price, so it stands in for four columns, among them column 8,
    // which TickFromReplayRow takes as the open.
    for (int column = 8; column <= 11; ++column)
        cells[column] = Number(r.LastPrice);
    cells[12] = Number(r.PreSettlePrice);
    // Groups of four cells start at 13, 17 and 21, and the last one ends at 24, the final column.
    // All three repeat the first book level; TickFromReplayRow reads only the group at 13.
    for (int group = 13; group <= 21; group += 4) {
        cells[group] = Number(r.AskPrice1);
        cells[group + 1] = QString::number(r.AskVolume1);
        cells[group + 2] = Number(r.BidPrice1);
        cells[group + 3] = QString::number(r.BidVolume1);
    }
    return cells;
}

QStringList ReplayRowOfNewInstrument(INSTRUMENT id)
{
    QStringList cells = DashRow();
    cells[1] = QString::fromLatin1(GetSecuCode(id));
    cells[2] = QString::number(GetToday());
    cells[3] = QStringLiteral("N");
    cells[4] = QStringLiteral("100");
    cells[5] = PackedDateTime::Now().TimeStringMs();
    int decimals = GetPriceDecimals(id);
    // A negative count means the instrument has no decimals on record. With 2 decimals the price
    // cells read "1.00", with this fallback "1.000000".
    if (decimals < 0)
        decimals = 6;
    for (int column = 6; column <= 12; ++column)
        cells[column] = QString::number(1.0, 'f', decimals);
    for (int column = 13; column < kReplayColumns; ++column)
        cells[column] = QStringLiteral("1");
    return cells;
}

QString DefaultTickFilePath()
{
    return QDir(GetRootDir()).filePath(QStringLiteral("quotetick.csv"));
}

QString TickExportPath()
{
    const QString dir = QDir(GetRootDir()).filePath(QStringLiteral("download/QuoteTick"));
    // QFile creates a file but no directories, so the path must exist before the export is opened.
    // The name is today's date number, so exports of one day share a file name.
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::number(GetToday()) + QStringLiteral(".csv"));
}
