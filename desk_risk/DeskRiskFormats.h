#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

struct TradeEval_OTC;

// Cell texts and colours of the desk risk tables (desk, books, hedge lines,
// trade legs). Plain functions without widgets, so the tables' rules can be
// checked on their own.
namespace DeskRisk {

// Steel blue and money green of the risk tables.
QColor SteelBlue();
QColor MoneyGreen();

// Integer in decimal.
QString IntText(int64_t n);
// The open days left a trade is valued with (its TTM column): once today's
// close is applied (after the first day) the day is done and counts no more,
// as its years left do not count it.
int32_t DaysValued(const TradeEval_OTC& trade);
// That count as the column shows it: "-" for a term past the desk calendar,
// whose open days cannot be counted.
QString DaysValuedText(const TradeEval_OTC& trade);
// Integer with a comma every three digits.
QString IntThousandsText(int64_t n);
// Fixed point with the decimals, then the separators; "-" for a value that is
// not a number. A value that rounds to zero reads without a sign ("0.0").
QString FixedThousandsText(double x, int decimals);
// A quantity counted in the hedge instrument's units, which may be contracts:
// one decimal, so 2.83 contracts read "2.8", not "3".
QString ContractQuantityText(double x);
// A stored market input (rate, dividend): with three decimals, 0 included;
// "-" only when there is none.
QString StoredInputText(double x);
// The value truncated to a whole number and shown with 亿/万; "-" for a value
// that is not a number. Beyond the 64-bit range it is clamped.
QString WholeUnitText(double x);
// An amount in 亿 (from 1e8), 万 (from 1e4) or 元, always with two decimals,
// so that a column's figures read alike whatever their size; "-" for a value
// that is not a number.
QString AmountText(double x);
// A total that leaves out lines of unknown exposure says how many:
// "190.30万 (1条未知)"; with nothing known, "2条未知".
QString ExposureTotalText(double exposure, int32_t unknownLines);
// A book's market value over its priced lines says how many are not priced
// yet: "0.00元 (1条未知)"; with none priced, "-".
QString MarketValueTotalText(double value, int32_t unpricedLines);
// A line's exposure while some of its trades are not valued: "- (1笔未估值)".
QString LineExposureText(double exposure, int32_t unvaluedTrades);

// Six significant digits; "-" for a value that is not a number.
QString SignificantText(double x);
// The last price with the instrument's price decimals (6 when it has none);
// "-" without a price.
QString PriceText(double last, int priceDecimals);
// A move of 0.0125 reads "1.25%".
QString MoveText(double move);
// Red for a rise, money green otherwise.
QColor MoveColour(double move);

// Exposure background: above 1,000,000 red, above 200,000 yellow, below
// -1,000,000 green, below -200,000 steel blue, else (also NaN) white.
QColor ExposureColour(double exposure);
// Exposure ratio background: above 0.1 red, above 0.05 yellow, below -0.1
// green, below -0.05 steel blue, else (also NaN) white.
QColor ExposureRatioColour(double ratio);

// A leg whose knock-in level is at or above the last price (green row).
bool KnockInReached(double knockInLevel, double last);
// A leg whose last price moved more than 10 % from its initial price with 5
// or fewer days left (magenta row). No initial price, no move; no count of
// days (a term past the desk calendar), no expiry near.
bool NearExpiryMove(double last, double initialPrice, int32_t daysLeft);

// Vanilla leg texts; a value that is not a number reads as the second choice.
QString ExerciseStyleText(double exerciseFlag);  // "欧式" / "美式"
QString CallPutText(double optionType);          // "认购" / "认沽"

// A share of 0.2345 reads "23.45%".
QString ShareText(double share);
// The four lines of a holding cell of the position-share monitor.
QString HoldingCellText(const QString& code, int32_t netQuantity, double marketValue, double share);

// 1 "篮子优先", 2 "仅ETF", anything else "股指优先".
QString HedgeModeText(int32_t hedgeKind);

} // namespace DeskRisk
