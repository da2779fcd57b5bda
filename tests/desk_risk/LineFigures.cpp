/*
 * Copies one hedge line, its book's totals and its trades out of a running manager into plain
 * values, then compares two such copies. Read takes the copy and passes each trade through
 * FiguresOf; ExpectSame walks two copies and leaves the doubles to ExpectSameFigure, which knows
 * about NaN. The copies hold no pointers into the manager, so one can be kept while the manager
 * moves on.
 */
#include "LineFigures.h"

#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/HedgeManager_OTC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <mutex>

namespace linefigures {

TradeFigures FiguresOf(const TradeEval_OTC& record)
{
    TradeFigures t;
    t.daysLeft = record.daysLeft;
    t.ttm = DeskRisk::DaysValued(record);
    t.yearsLeft = record.yearsLeft;
    t.knockedIn = record.knockedIn;
    t.knockedOut = record.KnockedOut();
    t.closeApplied = record.closeApplied;
    t.value = record.risk.value;
    t.delta = record.risk.delta;
    t.gamma = record.risk.gamma;
    t.vega = record.risk.vega;
    t.theta = record.risk.theta;
    t.rho = record.risk.rho;
    return t;
}

LineFigures Read(HedgeManager_OTC& manager, int32_t book, int64_t underlying)
{
    LineFigures out;
    // Called before the guards below: std::mutex is not recursive, so a call that took either one
    // itself would hang under them.
    manager.SumTotals();
    AccountInstrumentHedge* line = manager.Find(book, underlying);
    const AccountHedgeEntry* entry = manager.FindAccount(book);
    // Without the line or its book the defaults go back: found false, amounts NaN, counts 0.
    if (!line || !entry)
        return out;
    // Both locks are held to the return, so the line, the totals and the trades are read under one
    // hold. Code that needs both must take them in this order, or the two can deadlock.
    std::lock_guard<std::mutex> guard(manager.Lock());
    std::lock_guard<std::mutex> records(manager.Mutex());
    out.found = true;
    out.value = line->OptionValue;
    out.delta = line->Delta;
    out.deltaQuantity = line->DeltaQuantity;
    out.theta = line->Theta;
    out.marketValue = line->MarketValue;
    out.hedgePL = line->HedgePL;
    out.buy = line->BuyAmount;
    out.sell = line->SellAmount;
    out.traded = line->TradedQuantity;
    out.initialPosition = line->InitialPosition;
    out.position = line->Position;
    out.bookBuy = entry->Summary.BuyAmount;
    out.bookSell = entry->Summary.SellAmount;
    for (const Trade_OTC* trade : line->Trades) {
        const auto* record = static_cast<const TradeEval_OTC*>(trade);
        // Keyed by trade number, so the order of the line's trades does not matter to a
        // comparison.
        out.trades[record->tradeNo] = FiguresOf(*record);
    }
    return out;
}

// NaN never equals itself, so a plain EXPECT_EQ would fail on two unvalued figures. Numbers must
// match exactly, without tolerance: 0.1 + 0.2 against 0.3 fails, and 17 digits show why.
void ExpectSameFigure(double running, double fresh, const char* what)
{
    if (std::isnan(running) || std::isnan(fresh))
        EXPECT_EQ(std::isnan(running), std::isnan(fresh)) << what << ": running " << running << ", fresh " << fresh;
    else
        EXPECT_EQ(running, fresh) << what << ": running " << std::setprecision(17) << running << ", fresh " << fresh;
}

void ExpectSame(const TradeFigures& r, const TradeFigures& f)
{
    EXPECT_EQ(r.daysLeft, f.daysLeft) << "days left";
    EXPECT_EQ(r.ttm, f.ttm) << "TTM";
    ExpectSameFigure(r.yearsLeft, f.yearsLeft, "years left");
    EXPECT_EQ(r.knockedIn, f.knockedIn) << "knocked in";
    EXPECT_EQ(r.knockedOut, f.knockedOut) << "knocked out";
    EXPECT_EQ(r.closeApplied, f.closeApplied) << "close applied";
    ExpectSameFigure(r.value, f.value, "value");
    ExpectSameFigure(r.delta, f.delta, "delta");
    ExpectSameFigure(r.gamma, f.gamma, "gamma");
    ExpectSameFigure(r.vega, f.vega, "vega");
    ExpectSameFigure(r.theta, f.theta, "theta");
    ExpectSameFigure(r.rho, f.rho, "rho");
}

void ExpectSame(const LineFigures& running, const LineFigures& fresh)
{
    // Two copies that both found nothing pass everything below, so a caller has to check found
    // itself.
    ASSERT_EQ(running.found, fresh.found);
    ExpectSameFigure(running.value, fresh.value, "期权价值");
    ExpectSameFigure(running.delta, fresh.delta, "Delta");
    ExpectSameFigure(running.deltaQuantity, fresh.deltaQuantity, "Delta数量");
    ExpectSameFigure(running.theta, fresh.theta, "Theta");
    ExpectSameFigure(running.marketValue, fresh.marketValue, "市值");
    ExpectSameFigure(running.hedgePL, fresh.hedgePL, "场内盈亏");
    ExpectSameFigure(running.buy, fresh.buy, "买入金额");
    ExpectSameFigure(running.sell, fresh.sell, "卖出金额");
    ExpectSameFigure(running.bookBuy, fresh.bookBuy, "合计买入金额");
    ExpectSameFigure(running.bookSell, fresh.bookSell, "合计卖出金额");
    EXPECT_EQ(running.traded, fresh.traded) << "成交量";
    EXPECT_EQ(running.initialPosition, fresh.initialPosition);
    EXPECT_EQ(running.position, fresh.position);
    // With equal counts, finding each fresh trade among the running ones proves the sets equal:
    // {A, B} against {A, C} stops at C.
    ASSERT_EQ(running.trades.size(), fresh.trades.size());
    for (const auto& entry : fresh.trades) {
        SCOPED_TRACE(entry.first);
        const auto found = running.trades.find(entry.first);
        ASSERT_NE(found, running.trades.end());
        ExpectSame(found->second, entry.second);
    }
}

} // namespace linefigures
