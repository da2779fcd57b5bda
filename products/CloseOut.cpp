#include "products/CloseOut.h"

#include "app/OtcTradeSql.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "app/DatabaseManager.h"
#include "app/HandedNumberWrite.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/evaluation/TradeOnDay.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/params/TradeQuantity.h"
#include "products/TradeBookEvents.h"
#include "stores/BusinessNumbers.h"
#include "stores/Calendar.h"
#include "stores/PrevDayQuoteStore.h"
#include "app/UserConfig.h"
#include "net/ClientFacade.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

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

// The knock-ins the read of the trade marked undone (their closes were
// corrected since): written to the observation rows, so said on screen.
void TellKnockInsUndone(const QString& tradeId, const QStringList& notices)
{
    if (notices.isEmpty())
        return;
    for (const QString& notice : notices)
        LOG_WARN("close-out of %s: %s", tradeId.toUtf8().constData(), notice.toUtf8().constData());
    Dialogs::Information(nullptr, QStringLiteral("提示："), notices.join(QLatin1Char('\n')));
}

// The curves' source of the desk's books: the user's "trade.vol".
std::string DeskCurveSource()
{
    return TradeCurveSource(CurrentUserName()).toStdString();
}

// One unit of the trade's remaining option on the termination date, valued as the
// books value the stored trade that day (its observed state applied); direction
// gets the side the books count its value with. False with why it could not be
// valued: market inputs in problems, else a reason in failure.
// `undone` (when given) takes the knock-ins undone instead of a box, and
// `unread` (when given) tells a state that could not be read. `legInputs`
// values on the leg's own rate and dividend, as close-outs were valued before
// the desk's curves were read.
bool ValueAtTermination(const QString& tradeId, const OptionStructure& leg, int terminationDate, double spot,
                        double volatility, double& price, int& direction, MarketInputProblems* problems,
                        QString* failure, QString* refusal = nullptr, QStringList* undone = nullptr,
                        bool* unread = nullptr, bool legInputs = false)
{
    Trade_OTC trade;
    QStringList notices;
    const ObservedState::StoredState state = TradeOnDay::Read(tradeId, leg, terminationDate, trade, notices);
    if (undone)
        *undone << notices;
    else
        TellKnockInsUndone(tradeId, notices);
    // Valued as never knocked in it would store a wrong figure for good: the
    // close-out waits until the state can be read.
    if (state == ObservedState::StoredState::Unread) {
        if (unread)
            *unread = true;
        const QString why = QStringLiteral("交易方向或敲入敲出状态未能读取");
        if (refusal)
            *refusal = why;
        else if (failure)
            *failure = why;
        return false;
    }
    // A trade the desk's row marks knocked out is ended by booking its
    // termination here: it is worth the payment its knock-out owes, as the
    // books value it on every day the row does not take it out. Where the
    // stored closes decided no knock-out that payment is not known, and no
    // live value stands in for it.
    if (state == ObservedState::StoredState::KnockedOutByRow && trade.decided.knockOutDate == 0) {
        const QString why = QStringLiteral("观察记录已标记敲出，但已存收盘价未触发敲出，敲出应付金额无法确定；"
                                           "请先核对日行情中该交易标的的收盘价");
        if (refusal)
            *refusal = why;
        else if (failure)
            *failure = why;
        return false;
    }
    // The books do not value a term past the desk calendar: neither does the close-out.
    const QString pastCalendar = TermPastCalendarText(trade.endDate);
    if (!pastCalendar.isEmpty()) {
        if (failure)
            *failure = pastCalendar;
        return false;
    }
    // The rate and dividend the desk's books read that day (the leg's own
    // where the curves have none), beside the volatility given.
    const std::string source = legInputs ? std::string() : DeskCurveSource();
    if (!source.empty()) {
        const TradeOnDay::MarketParams desk =
            TradeOnDay::DeskMarketParams(trade, terminationDate, source, std::numeric_limits<double>::quiet_NaN());
        if (!std::isnan(desk.dividend))
            set_param(trade.values, ParamId::Dividend, desk.dividend);
        if (!std::isnan(desk.rate))
            set_param(trade.values, ParamId::Rate, desk.rate);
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
// False, with the reason told and nothing to write, when the close-out is
// refused: its state cannot be read, or the risk windows no longer value it.
bool ValueCloseOut(const OptionStructure& leg, const CloseOutInput& in, const OptionStructureRow* structure,
                   TerminationInfoRow& row)
{
    row.TerminationPL = std::numeric_limits<double>::quiet_NaN();
    if (!structure) {
        TellUnvaluedCloseOut({in.tradeId + QStringLiteral("无期权结构记录")});
        return true;
    }
    const int date = in.date.toInt();
    double price = 0;
    int direction = -1;
    MarketInputProblems problems;
    QString failure;
    QString refusal;
    if (!ValueAtTermination(in.tradeId, leg, date, StrictNumber(in.price), CloseOutVolatility(in.volatility), price,
                            direction, &problems, &failure, &refusal)) {
        if (!refusal.isEmpty()) {
            Dialogs::Critical(nullptr, QStringLiteral("错误"),
                              in.tradeId + QStringLiteral("未了结，未写入：") + refusal);
            return false;
        }
        if (!problems.empty()) {
            const QString underlying = leg.GetParam(QStringLiteral("标的物"));
            TellUnvaluedCloseOut(
                MarketInputLines(problems, underlying == QLatin1String("-") ? QString() : underlying, date));
        } else {
            TellUnvaluedCloseOut({failure.isEmpty() ? QStringLiteral("无法对结构进行定价") : failure});
        }
        return true;
    }
    // The booked premium is per unit of the quantity, a contract's where the underlying has one.
    const double pl = Number(row.TerminationQty) * (direction > 0 ? 1.0 : -1.0) *
                      (UnitValue(price, LegUnderlying(leg)) - structure->OptionValuePerShare);
    if (!std::isfinite(pl)) {
        TellUnvaluedCloseOut({QStringLiteral("期初每份权利金未知")});
        return true;
    }
    row.TerminationPL = pl;
    return true;
}

// The rest as the rows read it as the close-out stores, never as its window
// read it: a new initial price or notional saved since changed it. A trade
// whose deal row holds no quantity or notional has nothing booked to count
// from and keeps what was given. False, said in a box, when a read fails.
bool TakeRestFromRows(CloseOutInput& in)
{
    const std::unique_ptr<QSqlQuery> deal =
        RunOwnQuery(QLatin1String("select UndrlygAssetQty, NotinalPrincipleAmt from transaction_info where TradeID = ") +
                    SqlLiteral(in.tradeId));
    bool whole = deal != nullptr;
    if (whole && (!deal->next() || deal->value(0).isNull() || deal->value(1).isNull()))
        return true;
    if (whole) {
        in.remainingQuantity = GetRemainingQuantity(in.tradeId);
        in.currentNotional = GetCurrentNotional(in.tradeId);
        whole = !in.remainingQuantity.isEmpty() && !in.currentNotional.isEmpty();
    }
    if (!whole)
        Dialogs::Critical(nullptr, QStringLiteral("错误"), in.tradeId + QStringLiteral("存续名义数量读取失败，未了结"));
    return whole;
}

} // namespace

bool FirstStructureRow(const QString& tradeId, OptionStructureRow& row, bool* read)
{
    if (read)
        *read = false;
    // An empty number would leave the filter out and read every trade's rows.
    if (tradeId.trimmed().isEmpty()) {
        if (read)
            *read = true;
        return false;
    }
    OptionStructureTable table;
    const bool whole = table.Query(QStringLiteral("select * from option_structure") +
                                   BuildWhereClause({tradeId}, {QStringLiteral("TradeID")}) + QLatin1Char(';'));
    if (read)
        *read = whole;
    if (table.empty())
        return false;
    row = table.front();
    return true;
}

QString CloseOutWindowRefusal(const QString& tradeId)
{
    OptionStructureTierTable rows;
    const int count = QueryOptionStructureTier(rows, tradeId);
    if (count > 0)
        return QString();
    if (count < 0)
        return tradeId + QStringLiteral("期权参数读取失败，未了结");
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

bool IsWholeRest(const QString& typed, const QString& rest)
{
    const double amount = StrictNumber(typed);
    const double left = StrictNumber(rest);
    return std::isfinite(amount) && left > 0 && std::fabs(amount - left) <= 1e-9 * std::max(1.0, left);
}

QString CloseQuantityText(const QString& text, const QString& remaining)
{
    // The rest as it is stored, a fraction of a unit included: the last
    // close-out by quantity takes it all.
    if (IsWholeRest(text, remaining))
        return StoredNumberText(StrictNumber(remaining));
    return WholeQuantityText(text);
}

CloseOutAmounts CloseOutAmountsOf(const CloseOutInput& in, double initialPrice, double multiplier)
{
    CloseOutAmounts out;
    const double current = StrictNumber(in.currentNotional);
    const QString amount = in.amount.trimmed();
    // The notional left to the cent: the principal closes by it.
    const bool wholeByPrincipal =
        !in.byQuantity && std::isfinite(current) && std::fabs(StrictNumber(amount) - current) < kHalfCent;
    const bool wholeByQuantity = in.byQuantity && IsWholeRest(amount, in.remainingQuantity);
    // A rest that is no one number ("a,b" of two legs, or unread) is closed by the notional below.
    if ((wholeByQuantity || wholeByPrincipal) && std::isfinite(current) &&
        std::isfinite(StrictNumber(in.remainingQuantity))) {
        out.quantity = StoredNumberText(StrictNumber(in.remainingQuantity));
        out.notional = current;
        out.left = 0;
        return out;
    }
    if (in.byQuantity) {
        out.quantity = CloseQuantityText(amount, in.remainingQuantity);
        out.notional = Number(out.quantity) * initialPrice * multiplier;
    } else {
        out.notional = Number(amount);
        // Exact (not rounded to a unit), as the booked quantity is.
        const double shares = out.notional / initialPrice / multiplier;
        out.quantity = StoredNumberText(std::isfinite(shares) && initialPrice > 0 ? shares : 0.0);
    }
    out.left = std::isfinite(current) ? current - out.notional : 0.0;
    return out;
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
    // No filter would be written for it: every trade's rows would be read.
    if (in.tradeId.trimmed().isEmpty())
        return QStringLiteral("未指定交易编号");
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
    // The whole rest as stored may carry more digits than the rest shown.
    if (in.byQuantity && Number(in.amount) > Number(in.remainingQuantity) &&
        !IsWholeRest(in.amount, in.remainingQuantity))
        return QStringLiteral("'终止名义数量'不可大于存续名义数量:") + in.remainingQuantity;
    if (!in.byQuantity && Number(in.amount) >= Number(in.currentNotional) + kHalfCent)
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

double DeskVolatility(const QString& tradeId, int date)
{
    const std::string source = DeskCurveSource();
    OptionStructure leg;
    if (source.empty() || !LoadOptionStructure(tradeId, leg))
        return std::numeric_limits<double>::quiet_NaN();
    // The terms alone: the window's default is read, and reading the
    // observed state would correct observation rows before anything was asked.
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    trade.tradeNo = tradeId.toStdString();
    // At the moneyness of the previous close, as the hedge managers load it.
    double previousClose = std::numeric_limits<double>::quiet_NaN();
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(trade.underlying))
            previousClose = quote->Close;
    return TradeOnDay::DeskMarketParams(trade, date, source, previousClose).volatility;
}

RecountedCloseOut RecountCloseOut(const TerminationInfoRow& row, bool boughtOnly)
{
    RecountedCloseOut out;
    OptionStructureRow structure;
    bool read = false;
    if (!FirstStructureRow(row.TradeID, structure, &read)) {
        out.read = read;
        out.why = QStringLiteral("无期权结构记录");
        return out;
    }
    OptionStructure leg;
    if (!LoadOptionStructure(row.TradeID, leg, &read)) {
        out.read = read;
        out.why = QStringLiteral("无期权参数");
        return out;
    }
    // The side first: a sold trade is not valued.
    {
        Trade_OTC trade;
        QStringList notices;
        if (TradeOnDay::Read(row.TradeID, leg, row.TerminationDate.toInt(), trade, notices) ==
            ObservedState::StoredState::Unread) {
            out.read = false;
            return out;
        }
        out.direction = trade.direction > 0 ? 1 : -1;
        if (boughtOnly && out.direction < 0)
            return out;
    }
    const double quantity = Number(row.TerminationQty);
    // Counted on the desk's curves as a close-out is now, and on the leg's own
    // rate and dividend as the rows of the earlier rules were.
    for (const bool legInputs : {false, true}) {
        double price = 0;
        int direction = -1;
        MarketInputProblems problems;
        QString failure;
        QString refusal;
        QStringList undone;
        bool unread = false;
        if (!ValueAtTermination(row.TradeID, leg, row.TerminationDate.toInt(), StrictNumber(row.TerminationPrice),
                                row.TerminationVolatility, price, direction, &problems, &failure, &refusal, &undone,
                                &unread, legInputs)) {
            out.read = !unread;
            out.why = !refusal.isEmpty() ? refusal
                      : !problems.empty() ? QStringLiteral("缺少定价参数")
                      : failure.isEmpty() ? QStringLiteral("无法对结构进行定价")
                                          : failure;
            return out;
        }
        for (const QString& notice : undone)
            LOG_WARN("recount of %s: %s", row.SettlementID.toUtf8().constData(), notice.toUtf8().constData());
        const double unit = UnitValue(price, LegUnderlying(leg));
        out.direction = direction > 0 ? 1 : -1;
        const double value = quantity * unit;
        const double pl = quantity * (direction > 0 ? 1.0 : -1.0) * (unit - structure.OptionValuePerShare);
        (legInputs ? out.legValue : out.value) = value;
        (legInputs ? out.legPl : out.pl) = pl;
    }
    out.valued = std::isfinite(out.pl) && std::isfinite(out.value) && std::isfinite(out.legPl) &&
                 std::isfinite(out.legValue);
    if (!out.valued)
        out.why = QStringLiteral("期初每份权利金未知");
    return out;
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

bool CloseOutBookedTrade(const CloseOutInput& given)
{
    CloseOutInput in = given;
    if (!in.tradeId.trimmed().isEmpty() && !TakeRestFromRows(in))
        return false;
    const QString warning = CheckCloseOutInput(in);
    if (!warning.isEmpty()) {
        Warn(warning);
        return false;
    }
    TerminationInfoRow row = StartRow(in);

    OptionStructureRow structure;
    bool read = false;
    if (!FirstStructureRow(in.tradeId, structure, &read)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"),
                          in.tradeId + (read ? QStringLiteral("无结构，请检查") : QStringLiteral("结构读取失败，未了结")));
        return false;
    }
    // Without parameter rows the maturity reads 0 and every date would be refused as too late.
    const QString refusal = CloseOutWindowRefusal(in.tradeId);
    if (!refusal.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), refusal);
        return false;
    }
    OptionStructure leg;
    // Read again: a leg without its rows would value the close-out at an initial price of 0.
    if (!LoadOptionStructure(in.tradeId, leg)) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), in.tradeId + QStringLiteral("期权参数读取失败，未了结"));
        return false;
    }
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    const double initialPrice = trade.initialPrice;
    const int maturity = trade.endDate;

    const CloseOutAmounts amounts = CloseOutAmountsOf(in, initialPrice, UnderlyingMultiplier(trade.underlying));
    row.TerminationQty = amounts.quantity;
    row.TerminationNotionalAmt = amounts.notional;

    const int date = in.date.toInt();
    if (date > maturity) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"),
                          QStringLiteral("'终止日期'不可大于结构中的到期日:") + QString::number(maturity));
        return false;
    }
    if (!ValueCloseOut(leg, in, &structure, row))
        return false;
    row.CurrentNotionalAmt = amounts.left;
    return RecordCloseOut(row);
}

bool CloseOutFromEntry(const CloseOutInput& in, const OptionStructure& heldLeg, const QString& initialPrice)
{
    CloseOutInput checked = in;
    checked.byQuantity = true;
    if (!in.tradeId.trimmed().isEmpty() && !TakeRestFromRows(checked))
        return false;
    const QString warning = CheckCloseOutInput(checked);
    if (!warning.isEmpty()) {
        Warn(warning);
        return false;
    }
    // As the close-out window: no close-out after the maturity (its profit was stored unknown).
    Trade_OTC held;
    StructureToTrade(heldLeg, held);
    if (held.endDate > 0 && in.date.toInt() > held.endDate) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"),
                          QStringLiteral("'终止日期'不可大于结构中的到期日:") + QString::number(held.endDate));
        return false;
    }
    TerminationInfoRow row = StartRow(in);
    const CloseOutAmounts amounts =
        CloseOutAmountsOf(checked, Number(initialPrice), UnderlyingMultiplier(LegUnderlying(heldLeg)));
    row.TerminationQty = amounts.quantity;
    row.TerminationNotionalAmt = amounts.notional;
    row.CurrentNotionalAmt = amounts.left;
    OptionStructureRow structure;
    bool read = false;
    const bool hasStructure = FirstStructureRow(in.tradeId, structure, &read);
    // Unread, the booked premium is not known to be absent: no close-out on a guess.
    if (!read) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"), in.tradeId + QStringLiteral("结构读取失败，未了结"));
        return false;
    }
    if (!ValueCloseOut(heldLeg, in, hasStructure ? &structure : nullptr, row))
        return false;
    return RecordCloseOut(row);
}
