#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The data-load log: one record per kind of reference or account data loaded
// at start or after login, so that the user can check the day's data before
// trading. Texts are 8-bit; the mark and the kind names are GBK.
struct OpenDiskInfo
{
    int32_t Kind = 15;
    int32_t Date = 0;           // set by Add to today
    QByteArray Source;          // "Database" or "CSV"
    QByteArray Location = "-";  // host:database of a database load
    QByteArray Table = "-";     // table read, or the path of the file read
    int64_t RowCount = 0;
    QByteArray Filter = "-";
    QByteArray LoadTime;        // set by Add, "hh:mm:ss.zzz"
    QByteArray Mark = "\xa1\xcc";  // √
};

// Kinds of loaded data.
enum OpenDiskInfoKind {
    ODI_ProductInfo = 0,
    ODI_SecurityInfo = 1,
    ODI_IndexWeights = 2,
    ODI_TradeCalendar = 3,
    ODI_PhysicalAccounts = 4,
    ODI_TradeAccounts = 5,
    ODI_StockFunds = 6,
    ODI_FuturesFunds = 7,
    ODI_StockPositions = 8,
    ODI_FuturesPositions = 9,
    ODI_DailyQuotes = 10,
    ODI_PreviousCloses = 11,
    ODI_OtcTrades = 12,
    ODI_AccountMargins = 13,
    ODI_AccountFees = 14,
    ODI_NotInitialised = 15,
};

class OpenDiskInfoLog
{
public:
    // Files a copy dated now. The first record of a kind stays: a second one
    // is dropped (a debug line; nothing on the console).
    static void Add(const OpenDiskInfo& info);
    // Null when nothing of that kind was loaded. Records are never removed, so
    // the pointer stays valid.
    static const OpenDiskInfo* Find(int32_t kind);
    // Appends every record, ascending by kind.
    static void GetAll(std::vector<const OpenDiskInfo*>& out);
    // Forgets every record; for tests that load the same kind again.
    static void ResetForTests();
};

// GBK name of a kind 0..15; empty for any other value.
const char* OpenDiskInfoKindName(int32_t kind);
