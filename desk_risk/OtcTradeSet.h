#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct Trade_OTC;

// Which OTC trades a running window holds against those booked now: a trade
// booked, closed out or terminated (or deleted) after a window loaded its
// trades reaches it at its next revaluation. No widget here; GUI thread (the
// database's).

// The trade numbers of one side (mode 0 the desk's own, else the clients');
// false when the statement fails, which is not "no trades".
bool ListOtcTradeNumbers(int mode, QStringList& out);

// What decides whether one side's trades may have changed: their numbers,
// the notional each has terminated by the day, and each one's stored terms
// (its book and its leg's parameters: a strike, a level or a volatility
// edited by a save, a trade moved to another book).
struct OtcTradeSignature
{
    int32_t Date = 0;
    QStringList Numbers;                 // sorted
    std::map<QString, double> Terminated;  // of the listed numbers only
    std::map<QString, QString> Terms;    // of the listed numbers only
    bool operator==(const OtcTradeSignature& other) const
    {
        return Date == other.Date && Numbers == other.Numbers && Terminated == other.Terminated &&
               Terms == other.Terms;
    }
    bool operator!=(const OtcTradeSignature& other) const { return !(*this == other); }
};
// Mode 0 the desk's own trades, else the clients'; false when a statement fails.
bool ReadOtcTradeSignature(int mode, int32_t date, OtcTradeSignature& out);

// The numbers listed in both whose stored terms differ: trades edited since
// `before` was read.
std::set<std::string> EditedTrades(const OtcTradeSignature& before, const OtcTradeSignature& now);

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
// edited: numbers whose stored terms changed, replaced whatever their facts.
OtcTradeSetChange CompareTradeSets(const std::vector<HeldTradeFacts>& held, const std::vector<Trade_OTC>& loaded,
                                   const std::set<std::string>& edited = {});

// The notice of a change the holder took: "<who>场外交易变动：新增T1；变动
// T2（名义本金100.00万→0.00元）；移除T3". added lists only the numbers the holder took,
// so a trade it refused (ended, without book) is not said to be added.
QString TradeSetNotice(const QString& who, const std::vector<std::string>& added,
                       const OtcTradeSetChange& change);
