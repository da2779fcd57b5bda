#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct Trade_OTC;

// Which OTC trades a running window holds against those booked now: a trade
// booked, closed out or terminated (or deleted) after a window loaded its
// trades reaches it at its next revaluation. No widget here; GUI thread (the
// database's).

// What decides whether one side's trades may have changed: their numbers and
// the notional each has terminated by the day.
struct OtcTradeSignature
{
    int32_t Date = 0;
    QStringList Numbers;                 // sorted
    std::map<QString, double> Terminated;  // of the listed numbers only
    bool operator==(const OtcTradeSignature& other) const
    {
        return Date == other.Date && Numbers == other.Numbers && Terminated == other.Terminated;
    }
    bool operator!=(const OtcTradeSignature& other) const { return !(*this == other); }
};
// Mode 0 the desk's own trades, else the clients'; false when a statement fails.
bool ReadOtcTradeSignature(int mode, int32_t date, OtcTradeSignature& out);

// What a held trade is compared by: a trade loaded now that differs in one of
// these (a close-out or termination changes its notional) replaces it.
struct HeldTradeFacts
{
    std::string TradeNo;
    int32_t Book = 0;
    int32_t Direction = 0;
    int64_t Underlying = 0;
    int32_t StartDate = 0;
    int32_t EndDate = 0;
    double Notional = 0;
};
HeldTradeFacts FactsOf(const Trade_OTC& trade);

// The difference from the held trades to those loaded now.
struct OtcTradeSetChange
{
    std::vector<const Trade_OTC*> ToAdd;      // new numbers, then the replacements, into loaded
    std::vector<std::string> ToRemove;        // gone numbers and the replaced ones
    std::vector<std::string> Added;           // new numbers
    std::vector<std::string> Removed;         // numbers no longer loaded
    // Replaced numbers with their notional before and after.
    std::vector<std::pair<std::string, std::pair<double, double>>> Resized;
    bool Empty() const { return ToAdd.empty() && ToRemove.empty(); }
};
OtcTradeSetChange CompareTradeSets(const std::vector<HeldTradeFacts>& held, const std::vector<Trade_OTC>& loaded);

// The notice of a change the holder took: "<who>场外交易变动：新增T1；变动
// T2（名义本金100.00万→0.00元）；移除T3". added lists only the numbers the holder took,
// so a trade it refused (ended, without book) is not said to be added.
QString TradeSetNotice(const QString& who, const std::vector<std::string>& added,
                       const OtcTradeSetChange& change);
