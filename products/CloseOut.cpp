#include "products/CloseOut.h"

#include "app/OtcTradeSql.h"
#include "app/RowTables.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/SqlText.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "stores/BusinessNumbers.h"
#include "stores/Calendar.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const int kVolatilityId = 7;
const double kLeastYears = 1e-6;

double Number(const QString& text)
{
    return text.trimmed().toDouble();
}

// A typed volatility that is no number is none, not 0.
double VolatilityNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

TerminationInfoRow StartRow(const CloseOutInput& in)
{
    TerminationInfoRow row;
    row.TradeID = in.tradeId;
    row.SettlementID = NewSettlementNo();
    row.TerminationType = in.type;
    row.TerminationDate = in.date;
    row.TerminationPrice = in.price;
    row.TerminationVolatility = Number(in.volatility);
    row.TerminationFee = 0;
    row.SettleDate = in.date;
    row.TerminationRatio = 1.0;
    return row;
}

void Warn(const QString& text)
{
    Dialogs::Warning(nullptr, QStringLiteral("警告"), text);
}

// A close-out whose leg lacks a usable market input has no value: its profit
// is stored unknown (null), not 0, and the user is told what is missing.
void TellUnpricedCloseOut(const OptionStructure& leg, int date, const MarketInputProblems& problems,
                          TerminationInfoRow& row)
{
    if (problems.empty())
        return;
    row.TerminationPL = std::numeric_limits<double>::quiet_NaN();
    const QString underlying = leg.GetParam(QStringLiteral("标的物"));
    const QStringList lines =
        MarketInputLines(problems, underlying == QLatin1String("-") ? QString() : underlying, date);
    Dialogs::Warning(nullptr, QStringLiteral("缺少定价参数："),
                     QStringLiteral("了结损益未计算：\n") + lines.join(QLatin1Char('\n')));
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

QString CheckCloseOutInput(const CloseOutInput& in)
{
    if (in.price.trimmed().isEmpty())
        return QStringLiteral("请填写'终止标的价格'");
    if (in.volatility.trimmed().isEmpty())
        return QStringLiteral("请填写'终止波动率'");
    if (in.amount.trimmed().isEmpty())
        return in.byQuantity ? QStringLiteral("请填写'终止名义数量'") : QStringLiteral("请填写'终止名义本金'");
    // A fractional quantity was once stored and never subtracted from what is outstanding.
    if (in.byQuantity && WholeQuantityText(in.amount).isEmpty())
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
    Trade_OTC trade;
    StructureToTrade(leg, trade);
    double years = TradingYearsBetween(terminationDate, trade.endDate, 252);
    if (std::isnan(years))
        return false;
    // Priced with no time left, the override would be ignored and the full term priced.
    if (years <= 0)
        years = kLeastYears;
    set_param(trade.values, kVolatilityId, volatility);
    if (problems)
        *problems = CheckMarketInputs(trade.values);
    PricingResult result;
    if (price_product(trade.values, trade.series, result, spot, years, false) != 0 || std::isnan(result.price))
        return false;
    price = result.price;
    return true;
}

bool RecordCloseOut(const TerminationInfoRow& row)
{
    if (!InsertTerminationInfoWithNotice(row, nullptr))
        return false;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        std::fflush(stdout);
        return true;
    }
    db->Exec(OtcRevisionRow::ForTermination(row.SettlementID).InsertSql());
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
        row.TerminationQty = WholeQuantityText(amount);
        row.TerminationNotionalAmt = Number(amount) * initialPrice;
    } else {
        row.TerminationNotionalAmt = Number(amount);
        const double shares = initialPrice > 0 ? std::floor(row.TerminationNotionalAmt / initialPrice) : 0;
        row.TerminationQty = QString::number(static_cast<qint64>(shares));
    }

    const int date = in.date.toInt();
    if (date > maturity) {
        Dialogs::Critical(nullptr, QStringLiteral("错误"),
                          QStringLiteral("'终止日期'不可大于结构中的到期日:") + QString::number(maturity));
        return false;
    }
    double price = 0;
    row.TerminationPL = 0;
    MarketInputProblems problems;
    if (PriceAtTermination(leg, date, Number(in.price), VolatilityNumber(in.volatility), price, &problems))
        row.TerminationPL = Number(row.TerminationQty) * (structure.OptionValuePerShare - price);
    else
        TellUnpricedCloseOut(leg, date, problems, row);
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
    row.TerminationQty = WholeQuantityText(in.amount);
    row.TerminationNotionalAmt = Number(initialPrice) * Number(row.TerminationQty);
    row.CurrentNotionalAmt =
        checked.currentNotional.isEmpty() ? 0.0 : Number(checked.currentNotional) - row.TerminationNotionalAmt;
    row.TerminationPL = 0;
    OptionStructureRow structure;
    double price = 0;
    MarketInputProblems problems;
    if (FirstStructureRow(in.tradeId, structure)) {
        if (PriceAtTermination(heldLeg, in.date.toInt(), Number(in.price), VolatilityNumber(in.volatility), price,
                               &problems))
            row.TerminationPL = Number(row.TerminationQty) * (structure.OptionValuePerShare - price);
        else
            TellUnpricedCloseOut(heldLeg, in.date.toInt(), problems, row);
    }
    return RecordCloseOut(row);
}
