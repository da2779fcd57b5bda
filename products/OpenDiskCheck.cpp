/*
 * Turns load log records into rows of text for display. AllRows lists what was recorded, while
 * CheckRows walks the fixed range of kinds so that a load that never happened still gets a row.
 */
#include "products/OpenDiskCheck.h"

#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "stores/OpenDiskInfoLog.h"

namespace OpenDiskCheck {

namespace {

// The order here fixes the column meaning, and CheckRows fills its placeholder rows by the same
// indexes. The kind name and Mark go through the local codec, the other texts are read as UTF-8.
QStringList RowOf(const OpenDiskInfo& info)
{
    return {QString::number(info.Kind),
            QString::number(info.Date),
            FromLocal8(OpenDiskInfoKindName(info.Kind)),
            QString::fromUtf8(info.Source),
            QString::fromUtf8(info.Location),
            QString::fromUtf8(info.Table),
            QString::number(static_cast<qulonglong>(info.RowCount)),
            QString::fromUtf8(info.Filter),
            QString::fromUtf8(info.LoadTime),
            FromLocal8(info.Mark)};
}

} // namespace

std::vector<QStringList> AllRows()
{
    std::vector<const OpenDiskInfo*> records;
    OpenDiskInfoLog::GetAll(records);
    std::vector<QStringList> rows;
    for (const OpenDiskInfo* info : records)
        rows.push_back(RowOf(*info));
    return rows;
}

std::vector<QStringList> CheckRows()
{
    std::vector<QStringList> rows;
    for (int kind = 0; kind < kCheckedKinds; ++kind) {
        if (const OpenDiskInfo* info = OpenDiskInfoLog::Find(kind)) {
            rows.push_back(RowOf(*info));
            continue;
        }
        // Starts with a dash in all columns, then overwrites kind, date, kind name and, in the
        // Mark column, the no-data text.
        QStringList row;
        for (int c = 0; c < kColumnCount; ++c)
            row << QStringLiteral("-");
        row[0] = QString::number(kind);
        row[1] = QString::number(GetToday());
        row[2] = FromLocal8(OpenDiskInfoKindName(kind));
        row[9] = QStringLiteral("无数据");
        rows.push_back(row);
    }
    return rows;
}

} // namespace OpenDiskCheck
