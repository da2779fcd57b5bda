#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>

using INSTRUMENT = int64_t;

class OptionStructure;

// A booked trade's terms and the one function that stores them: 105's
// 调整参数, 组合定价's 保存 and the entry window's update all go through
// WriteTradeTerms, so that no window stores them by a rule of its own.

// What a save gives; NaN keeps what is stored.
struct TradeTerms
{
    static constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();
    double notional = kKeep;      // 名义本金
    double initialPrice = kKeep;  // 期初价格
    INSTRUMENT underlying = 0;
    double premium = kKeep;       // 权利金, an amount
    double strike = kKeep;        // 行权价 as a price; kept, a 百分比 strike keeps its percent
    double quantity = kKeep;      // 成交数量 the user typed; kept, counted from the close-outs
    std::optional<bool> percentLeg;  // 价格模式 百分比 or 数值; kept when not given
};

// Whether a parameter is one of the terms the writer stores (名义本金, 期初价格,
// 权利金, 行权价, 价格模式): a window saving a leg's rows leaves them to it.
bool IsTradeTermsParam(const QString& name);
// A leg's 行权价 as a price (a 百分比 leg's percent of its 期初价格); NaN when
// it gives none.
double LegStrikePrice(const OptionStructure& leg);

// What the terms are counted from, read whole before anything is written.
struct StoredTerms
{
    double notional = TradeTerms::kKeep;
    double initialPrice = TradeTerms::kKeep;
    double premium = TradeTerms::kKeep;      // InitialValue
    double strikeParam = TradeTerms::kKeep;  // the 行权价 row, in the leg's units
    bool percentLeg = false;
    double closedQuantity = 0;
    double closedNotional = 0;
};
// False when a statement fails: nothing is then known and nothing is saved.
bool ReadStoredTerms(const QString& tradeId, StoredTerms& out);

// The figures stored, a function of the terms and what was read. The booked
// quantity is the typed one, else the close-outs' quantities plus the notional
// they left over the price (the whole notional over it without close-outs);
// the premium per unit is per unit of the whole notional over the price (of
// the typed quantity when one is typed); the strike as a price, and in the
// leg's units for its row. refusal is set when nothing can be stored.
struct TermsFigures
{
    double notional = TradeTerms::kKeep;
    double initialPrice = TradeTerms::kKeep;
    double quantity = TradeTerms::kKeep;
    double premium = TradeTerms::kKeep;
    double perUnit = TradeTerms::kKeep;
    double strikePrice = TradeTerms::kKeep;  // NaN: no strike
    QString strikeParam;                     // empty: the row stays
    QString premiumParam;                    // empty: the row stays
    QString priceMode;                       // empty: the row stays
    QString refusal;
};
TermsFigures CountTradeTerms(const TradeTerms& terms, const StoredTerms& stored);

// The terms of a trade not yet stored, as its leg gives them (its 权利金 as
// an amount); no close-out.
StoredTerms TermsOfLeg(const OptionStructure& leg);

// The statements that store the figures, for a write of its own (a new
// trade's rows in one transaction): what WriteTradeTerms runs.
QStringList TradeTermsSql(const QString& tradeId, const TermsFigures& figures);
// Writes the figures inside the caller's transaction: transaction_info's
// quantity and notional, option_structure's initial price, premium, premium
// per unit and strike, the 名义本金, 期初价格, 权利金 and 行权价 rows. False
// when a statement fails (the caller rolls back).
bool WriteTradeTerms(const QString& tradeId, const TermsFigures& figures);

// Reads, counts and writes in one transaction; false with why (when given)
// and nothing written when a read or statement fails or no quantity counts.
// What was written goes to `written` when given, for a holder of the trade to
// take up.
bool StoreTradeTerms(const QString& tradeId, const TradeTerms& terms, QString* why = nullptr,
                     TermsFigures* written = nullptr);
