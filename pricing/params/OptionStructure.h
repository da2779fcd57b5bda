#pragma once

#include "foundation/SqlText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>

// One product leg as the user sees and stores it: a pricing number and named
// parameters whose values are texts (numbers, yyyyMMdd dates, "_" lists,
// terms such as 1Y, choice words). "-" reads as missing. The map is ordered by
// QString's < and every walk (storage, text form, conversion) follows it.
class OptionStructure
{
public:
    using ParamMap = std::map<QString, QString>;

    const QString& PricingNo() const { return pricingNo; }
    // The pricing number alone (a loaded leg gets "定价编号" from its rows).
    void SetPricingNo(const QString& number) { pricingNo = number; }
    const ParamMap& Params() const { return params; }

    // "-" when absent.
    QString GetParam(const QString& name) const;
    // NaN when absent, else QString::toDouble (0 for a text that is no number).
    double GetParamDouble(const QString& name) const;
    // True when the name is present with a value other than "-".
    bool HasValue(const QString& name) const;
    // Overwrites or inserts; always true.
    bool SetParam(const QString& name, const QString& value);
    // Inserts only when the name is absent.
    void AddParam(const QString& name, const QString& value);
    // Pricing number and "定价编号".
    void SetTradeNo(const QString& number);
    // "name,value" lines in map order joined by "\n"; empty for no parameter.
    QString ToText() const;

    // One option_structure_tier row per parameter under the pricing number;
    // InsertDb leaves out "定价环境", UpdateDb replaces every row. A failing
    // row is logged and the walk goes on; true when every row was written
    // (false without a database). failedCode, when given, gets the native
    // error code of the first row refused.
    bool InsertDb(QString* failedCode = nullptr) const;
    bool UpdateDb() const;
    // The statements of those rows, for a write of its own: replaced (every
    // row, as UpdateDb), or inserted (as InsertDb, with "定价环境" when
    // withEnvironment), so that a row stored by another is refused.
    QStringList TierRowsSql(bool replace, bool withEnvironment) const;

    // Books the leg as an OTC trade under its pricing number: its parameter
    // rows, then its transaction_info, option_structure and
    // transaction_asso_info rows, all in one transaction. `external` non-zero
    // books a client's trade (operation "-"), zero the desk's own ("SELF");
    // the client is found by its ClientName. One of BookResult: 0 booked; -1
    // no "结构" (nothing written); -2 (also a transaction that cannot begin),
    // -3, -4 the deal, leg or side-data row failed (its box shown); -5 a
    // parameter row failed; -6 the commit failed. After each failure
    // everything of this call is rolled back. -7: the commit went out and its
    // reply was lost, so the trade may or may not be booked. -8: no database
    // is loaded (nothing written). Every failure and an unknown outcome has
    // shown its box.
    enum BookResult
    {
        Booked = 0,
        BookNoStructure = -1,
        BookDealFailed = -2,
        BookLegFailed = -3,
        BookSideFailed = -4,
        BookParamsFailed = -5,
        BookCommitFailed = -6,
        BookOutcomeUnknown = -7,
        BookNoDatabase = -8,
    };
    int BookTrade(int external, unsigned book, const QString& clientName) const;
    // As BookTrade, under a number handed out for this booking alone (its
    // parameter rows inserted, never replacing another's): when a row is
    // refused and the number proves another desk's, the leg takes next() as
    // its number and is written again, up to kHandedNumberTries numbers in
    // all; only the last refusal shows its box. The leg keeps the number it
    // was booked (or last tried) under.
    int BookTradeUnderNewNumber(int external, unsigned book, const QString& clientName,
                                const std::function<QString()>& next);

    // Catalogue names of the leg's structure (all, or the property ones);
    // nothing without a structure or when the catalogue cannot be read.
    void ListStructureParams(std::set<QString>& out) const;
    void ListPropertyParams(std::set<QString>& out) const;
    // First number of every price level of the structure that the leg holds.
    void CollectPriceLevels(std::set<double>& out) const;
    // Required parameters of a booking: false at the first one missing (its
    // name appended to missing when given), and when nothing is required or
    // the catalogue cannot be read.
    bool CollectFlaggedParams(std::vector<QString>* missing) const;

    // Dashed dates, terms in 个月 and percent coupons of imported legs to the
    // leg's own forms; completes dates on the way.
    void NormalizeDates();
    // Missing start or expiry from the other (or today) and the term; missing
    // observation dates from the frequency. True when it wrote anything.
    bool CompleteDates();
    // Percent mode only: price levels to prices of initialPrice and
    // "期初价格" = initialPrice. False, leg unchanged, when not in percent mode
    // or when the levels cannot be converted (then error, when given, says why).
    bool SetPriceMode(const QString& initialPrice, QString* error = nullptr);
    // Percent mode only: premium to an amount of the notional, mode "数值".
    // False, leg unchanged, when not in percent mode or when a premium is given
    // without a usable notional (error says why). No premium: mode only.
    bool PremiumToAmount(QString* error = nullptr);
    // Catalogue defaults, dates, then both percent conversions together: a leg
    // that cannot be converted stays wholly in percent, is logged and gives
    // false (failure, when given, says why).
    bool Prepare(const QString& initialPrice, QString* failure = nullptr);

private:
    // The booking under the leg's number; handed: its parameter rows are
    // inserted, and next (when given) moves a taken number on.
    int WriteBooking(int external, unsigned book, const QString& clientName, bool handed,
                     const std::function<QString()>& next);
    // The leg's structure name, "-" when absent or empty.
    QString StructureName() const;

    QString pricingNo;
    ParamMap params;
};

// Reads the rows of the trade number into a fresh leg (the first row of a name
// wins); false, leg untouched, when there are none or the read failed.
// `read` (when given) is false only when the read failed: a trade whose rows
// cannot be read is no trade without rows.
bool LoadOptionStructure(const QString& tradeNo, OptionStructure& leg, bool* read = nullptr);

// Defaults of the structure from the catalogue (values the leg has stay);
// false without a catalogue or rows of the structure.
bool FillStructureDefaults(const QString& structure, OptionStructure& leg);
// A new leg of the structure: its defaults, those of 通用 and 定价, and a new
// pricing number. False without a catalogue or rows of the structure.
bool InitOptionStructure(const QString& structure, OptionStructure& leg);
// Dates a new leg whose defaults leave 起始日 or 到期日 open: it starts on
// `today` (yyyymmdd) and ends after its 期限, or one year later without one.
// Only the date parameters the leg holds are filled.
void DateNewLeg(OptionStructure& leg, int today);
// Names of the structure, 通用 and 定价 into out; false without a catalogue,
// else whether out is non-empty.
bool CollectStructureParamNames(const QString& structure, std::set<QString>& out);

// A leg's 价格模式 switched to `mode` ("百分比" or "数值") as a user switches
// it on screen: its price levels and premium become percents of its 期初价格
// and 名义本金, or prices and an amount of them. False, the leg unchanged, when
// they cannot be converted (error, when given, says why); a leg already in
// that mode is left as it is.
bool SwitchPriceMode(OptionStructure& leg, const QString& mode, QString* error = nullptr);

// Whether a leg gives its price levels and premium in percent of its
// 期初价格 and 名义本金 (价格模式 百分比).
bool IsPercentLeg(const OptionStructure& leg);

// The mean strike of the leg in percent of the initial price (the leg's
// "期初价格" when initialPrice is negative): a 百分比 leg's strikes as they
// stand, a 数值 leg's divided by the initial price; 100 when it cannot be told.
double StrikeMoneyness(const OptionStructure& leg, double initialPrice);
