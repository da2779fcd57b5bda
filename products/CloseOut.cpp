#include "products/CloseOut.h"

#include "app/OtcTradeSql.h"
#include "app/RowTables.h"
#include "app/DatabaseManager.h"
#include "app/HandedNumberWrite.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/TradeOnDay.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/params/TradeQuantity.h"
#include "products/TradeBookEvents.h"
#include "stores/BusinessNumbers.h"
#include "stores/Calendar.h"

#include <QSqlError>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const int kVolatilityId = 7;

double Number(const QString& text)
{
    return text.trimmed().toDouble();
}

const double kMostVolatility = 2.0;  // 200 %: a bare 20 is a percent typed without its sign

// A typed number as it stands ("6,7" and "6.7元" are none), NaN otherwise.
double StrictNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

TerminationInfoRow StartRow(const CloseOutInput& in)
{
    TerminationInfoRow row;
    row.TradeID = in.tradeId;
    row.SettlementID = NewSettlementNo();
    row.TerminationType = in.type;
    row.TerminationDate = in.date;
    row.TerminationPrice = in.price.trimmed();
    row.TerminationVolatility = CloseOutVolatility(in.volatility);
    row.TerminationFee = 0;
    // Unknown until the close-out is valued.
    row.TerminationPL = std::numeric_limits<double>::quiet_NaN();
    row.SettleDate = in.date;
    row.TerminationRatio = 1.0;
    return row;
}

void Warn(const QString& text)
{
    Dialogs::Warning(nullptr, QStringLiteral("警告"), text);
}

void TellUnvaluedCloseOut(const QStringList& reasons)
{
    Dialogs::Warning(nullptr, QStringLiteral("缺少定价参数："),
                     QStringLiteral("了结损益未计算：\n") + reasons.join(QLatin1Char('\n')));
}

// One unit of the trade's remaining option on the termination date, valued as the
// books value the stored trade that day (its observed state applied); direction
// gets the side the books count its value with. False with why it could not be
// valued: market inputs in problems, else a reason in failure.
bool ValueAtTermination(const QString& tradeId, const OptionStructure& leg, int terminationDate, double spot,
                        double volatility, double& price, int& direction, MarketInputProblems* problems,
                        QString* failure)
{
    Trade_OTC trade;
    QStringList notices;
    const ObservedState::StoredState state = TradeOnDay::Read(tradeId, leg, terminationDate, trade, notices);
    for (const QString& notice : notices)
        LOG_WARN("close-out of %s: %s", tradeId.toUtf8().constData(), notice.toUtf8().constData());
    if (state == ObservedState::StoredState::Unread) {
        // Valued as never knocked in it would store a wrong figure.
        if (failure)
            *failure = QStringLiteral("交易方向或敲入敲出状态未能读取");
        return false;
    }
    // The books do not value a term past the desk calendar: neither does the close-out.
    const QString pastCalendar = TermPastCalendarText(trade.endDate);
    if (!pastCalendar.isEmpty()) {
        if (failure)
            *failure = pastCalendar;
        return false;
    }
    set_param(trade.values, kVolatilityId, volatility);
    if (problems)
        *problems = CheckMarketInputs(trade.values);
    PricingResult result;
    if (!TradeOnDay::Value(trade, terminationDate, spot, result) || std::isnan(result.price))
        return false;
    price = result.price;
    direction = trade.direction;
    return true;
}

// The profit of the close-out: a number only when the remaining option is
// valued and its booked value per share is known. Every other outcome (a
// missing market input, a failed or NaN solve, a type without a calculator,
// no option_structure row) stores it unknown (null), not 0, and says why.
// Counted as the books count the trade's value: a bought trade gains what its
// value rose above the premium paid, a sold one what it fell below the premium
// received.
void ValueCloseOut(const OptionStructure& leg, const CloseOutInput& in, const OptionStructureRow* structure,
                   TerminationInfoRow& row)
{
    row.TerminationPL = std::numeric_limits<double>::quiet_NaN();
    if (!structure) {
        TellUnvaluedCloseOut({in.tradeId + QStringLiteral("无期权结构记录")});
        return;
    }
    const int date = in.date.toInt();
    double price = 0;
    int direction = -1;
    MarketInputProblems problems;
    QString failure;
    if (!ValueAtTermination(in.tradeId, leg, date, StrictNumber(in.price), CloseOutVolatility(in.volatility), price,
                            direction, &problems, &failure)) {
        if (!problems.empty()) {
            const QString underlying = leg.GetParam(QStringLiteral("标的物"));
            TellUnvaluedCloseOut(
                MarketInputLines(problems, underlying == QLatin1String("-") ? QString() : underlying, date));
        } else {
            TellUnvaluedCloseOut({failure.isEmpty() ? QStringLiteral("无法对结构进行定价") : failure});
        }
        return;
    }
    // The booked premium is per unit of the quantity, a contract's where the underlying has one.
    const double pl = Number(row.TerminationQty) * (direction > 0 ? 1.0 : -1.0) *
                      (UnitValue(price, LegUnderlying(leg)) - structure->OptionValuePerShare);
    if (!std::isfinite(pl)) {
        TellUnvaluedCloseOut({QStringLiteral("期初每份权利金未知")});
        return;
    }
    row.TerminationPL = pl;
}

} // namespace

bool FirstStructureRow(const QString& tradeId, OptionStructureRow& row)
{
    OptionStructureTable table;
    table.Query(QStringLiteral("select * from option_structure") +
                BuildWhereClause({tradeId}, {QStringLiteral("TradeID")}) + QLatin1Char(';'));
    if (table.empty())
        return false;
    row = table.front();
    return true;
}

QString CloseOutWindowRefusal(const QString& tradeId)
{
    OptionStructureTierTable rows;
    if (QueryOptionStructureTier(rows, tradeId) > 0)
        return QString();
    return tradeId + QStringLiteral("无期权参数，不能在此了结，请在“场外期权交易信息”窗口中了结");
}

QString WholeQuantityText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9e15)
        return QString();
    return QString::number(static_cast<qint64>(value));
}

QString CloseQuantityText(const QString& text, const QString& remaining)
{
    const QString whole = WholeQuantityText(text);
    if (!whole.isEmpty())
        return whole;
    // The rest as it is stored, a fraction of a unit included: the last
    // close-out by quantity takes it all.
    const double typed = StrictNumber(text);
    const double rest = StrictNumber(remaining);
    if (std::isfinite(typed) && rest > 0 && std::fabs(typed - rest) <= 1e-9 * std::max(1.0, rest))
        return StoredNumberText(rest);
    return QString();
}

double CloseOutVolatility(const QString& text)
{
    QString number = text.trimmed();
    const bool percent = number.endsWith(QLatin1Char('%'));
    if (percent)
        number.chop(1);
    double value = StrictNumber(number);
    if (percent)
        value = WithoutRoundingNoise(value / 100);
    // 0 or less is left to the valuation, which names it.
    if (!(value <= kMostVolatility))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

QString CheckCloseOutInput(const CloseOutInput& in)
{
    if (in.price.trimmed().isEmpty())
        return QStringLiteral("请填写'终止标的价格'");
    // A price that is no number once valued the close-out at the leg's own spot.
    if (!(StrictNumber(in.price) > 0))
        return QStringLiteral("'终止标的价格'须为大于0的数字：") + in.price.trimmed();
    if (in.volatility.trimmed().isEmpty())
        return QStringLiteral("请填写'终止波动率'");
    if (std::isnan(CloseOutVolatility(in.volatility)))
        return QStringLiteral("'终止波动率'须为小数（如0.25）或百分数（如25%），不超过200%：") +
               in.volatility.trimmed();
    if (in.amount.trimmed().isEmpty())
        return in.byQuantity ? QStringLiteral("请填写'终止名义数量'") : QStringLiteral("请填写'终止名义本金'");
    if (!in.byQuantity && !(StrictNumber(in.amount) > 0))
        return QStringLiteral("'终止名义本金'须为大于0的数字：") + in.amount.trimmed();
    // A fractional quantity was once stored and never subtracted from what is outstanding.
    if (in.byQuantity && CloseQuantityText(in.amount, in.remainingQuantity).isEmpty())
        return QStringLiteral("'终止名义数量'须为整数");
    if (in.byQuantity && Number(in.amount) > Number(in.remainingQuantity))
        return QStringLiteral("'终止名义数量'不可大于存续名义数量:") + in.remainingQuantity;
    if (!in.byQuantity && Number(in.amount) > Number(in.currentNotional))
        return QStringLiteral("'终止名义本金'不可大于存续名义本金:") + in.currentNotional;
    return QString();
}

bool PriceAtTermination(const OptionStructure& leg, int terminationDate, double spot, double volatility,
                        double& price, MarketInputProblems* problems)
{
    int direction = -1;
    return ValueAtTermination(leg.PricingNo(), leg, terminationDate, spot, volatility, price, direction, problems,
                              nullptr);
}

bool RecordCloseOut(TerminationInfoRow& row)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        std::fflush(stdout);
        ShowInsertFailureNotice(QString(), QString(), row.InsertSql(), nullptr);
        return false;
    }
    // The close-out and its revision line go in together or not at all.
    const QString handed = row.SettlementID;
    const auto statements = [&row] {
        return QStringList{row.InsertSql(), OtcRevisionRow::ForTermination(row.SettlementID).InsertSql()};
    };
    const auto takeNext = [&row] {
        // Another desk closed out under this number since it was handed out here.
        const QString next = NewSettlementNo();
        LOG_WARN("close-out %s: the number is taken, saved again as %s", row.SettlementID.toUtf8().constData(),
                 next.toUtf8().constData());
        row.SettlementID = next;
    };
    const HandedNumberWrite write{QStringLiteral("of a close-out"), {QStringLiteral("termination_info")},
                                  QStringLiteral("SettlementID"), [&row] { return row.SettlementID; }, statements,
                                  takeNext};
    if (WriteRecordUnderHandedNumber(*db, write) != HandedWriteResult::Written)
        return false;
    if (row.SettlementID != handed)
        Dialogs::Information(nullptr, QStringLiteral("提示："),
                             QStringLiteral("结算编号%1已被占用，已保存为%2").arg(handed, row.SettlementID));
    Dialogs::Information(nullptr, QString(), QStringLiteral("添加成功"));
    TradeBookEvents::Announce(row.TradeID);
    return true;
}

bool CloseOutBookedTrade(const CloseOutInput& in)
{
    const QString warning = CheckCloseOutInput(in);
    if (!warning.isEmpty()) {
        Warn(warning);
        return false;
    }
    TerminationInfoRow row = StartRow(in);

    OptionStructureRow structure;
    if (!FirstStructureRow(in.tradeId, structure)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), in.tradeId + QStringLiteral("无结构，请检查"));
        return false;
    }
    // Without parameter rows the maturity reads 0 and every date would be refused as too late.
    const QString refusal = CloseOutWindowRefusal(in.tradeId);
    if (!refusal.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), refusal);
        return false;
    }
    OptionStructure leg;
    LoadOptionStructure(in.tradeId, leg);
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    const double initialPrice = trade.initialPrice;
    const int maturity = trade.endDate;

    const QString amount = in.amount.trimmed();
    if (in.byQuantity) {
        row.TerminationQty = CloseQuantityText(amount, in.remainingQuantity);
        row.TerminationNotionalAmt = QuantityNotional(Number(row.TerminationQty), initialPrice, trade.underlying);
    } else {
        row.TerminationNotionalAmt = Number(amount);
        // Exact (not rounded to a unit), as the booked quantity is: closing
        // the whole notional leaves no part of a unit behind.
        const double shares = TradeQuantity(row.TerminationNotionalAmt, initialPrice, trade.underlying);
        row.TerminationQty = StoredNumberText(std::isfinite(shares) ? shares : 0.0);
    }

    const int date = in.date.toInt();
    if (date > maturity) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"),
                          QStringLiteral("'终止日期'不可大于结构中的到期日:") + QString::number(maturity));
        return false;
    }
    ValueCloseOut(leg, in, &structure, row);
    row.CurrentNotionalAmt = Number(in.currentNotional) - row.TerminationNotionalAmt;
    return RecordCloseOut(row);
}

bool CloseOutFromEntry(const CloseOutInput& in, const OptionStructure& heldLeg, const QString& initialPrice)
{
    CloseOutInput checked = in;
    checked.byQuantity = true;
    checked.remainingQuantity = GetRemainingQuantity(in.tradeId);
    checked.currentNotional = GetCurrentNotional(in.tradeId);
    const QString warning = CheckCloseOutInput(checked);
    if (!warning.isEmpty()) {
        Warn(warning);
        return false;
    }
    TerminationInfoRow row = StartRow(in);
    row.TerminationQty = CloseQuantityText(in.amount, checked.remainingQuantity);
    row.TerminationNotionalAmt =
        QuantityNotional(Number(row.TerminationQty), Number(initialPrice), LegUnderlying(heldLeg));
    row.CurrentNotionalAmt =
        checked.currentNotional.isEmpty() ? 0.0 : Number(checked.currentNotional) - row.TerminationNotionalAmt;
    OptionStructureRow structure;
    const bool hasStructure = FirstStructureRow(in.tradeId, structure);
    ValueCloseOut(heldLeg, in, hasStructure ? &structure : nullptr, row);
    return RecordCloseOut(row);
}
