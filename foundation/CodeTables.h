#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdint>

// Built-in code tables of the exchange classification fields: the user reads
// the Chinese name, the database stores the code. Names are GBK bytes. All of
// it is made before main and never changes, so any thread reads it unlocked.

struct CodeEntry
{
    const char* Name;  // GBK
    const char* Code;
};

// In combo-box order.
extern const CodeEntry TradingVenueCodeTable[9];  // 对冲操作_标的交易场所-ISDA
extern const CodeEntry OtcVenueCodeTable[4];      // 交易场所
extern const CodeEntry VenueCodeTable[12];        // 标的交易场所-中证协
extern const CodeEntry ExchangeCodeTable[30];     // 标的资产交易场所-监控中心

// Name -> code and code -> name, compared byte for byte.
class TwoWayCodeMap
{
public:
    TwoWayCodeMap() = default;
    TwoWayCodeMap(const CodeEntry* entries, int count) { Fill(entries, count); }

    // A name or code met again keeps its first mapping.
    void Fill(const CodeEntry* entries, int count);
    // The code of a GBK name; a shared empty text when the name is absent.
    const QByteArray& Lookup(const QByteArray& name) const;
    // The GBK name of a code; a shared empty text when the code is absent.
    const QByteArray& ReverseLookup(const QByteArray& code) const;

private:
    QHash<QByteArray, QByteArray> forward;
    QHash<QByteArray, QByteArray> reverse;
};

extern const TwoWayCodeMap TradingVenueCodeMap;
extern const TwoWayCodeMap OtcVenueCodeMap;
extern const TwoWayCodeMap VenueCodeMap;
extern const TwoWayCodeMap ExchangeCodeMap;

// The exchange-traded repo instruments (instrument ids of the Shanghai and
// Shenzhen repo codes); membership is by exact id.
class RepoInstruments
{
public:
    bool Contains(std::int64_t instrument) const;
    const std::int64_t* begin() const;
    const std::int64_t* end() const;
    int size() const;
};

extern const RepoInstruments RepoInstrumentSet;
