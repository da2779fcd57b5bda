#include "TradingTestSupport.h"

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeOrderLedger.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using TradingTest::kFutures;
using TradingTest::kIndex;

namespace {

// One line of book 10001 on 000300 hedged through IF2106 (multiplier 300);
// its sell of 2 at 4,000 works for -2 x 300 x 4,000 = -2,400,000.
class HedgeOrderLedgerTest : public ::testing::Test
{
protected:
    HedgeOrderLedgerTest()
    {
        line.Account = 10001;
        line.Underlying = kIndex;
    }
    Order Sell(ORDER_ID id, int32_t quantity, uint8_t status) const
    {
        Order order;
        order.OrderId = id;
        order.Account = 10001;
        order.Instrument = kFutures;
        order.Direction = Side_Sell;
        order.Price = 4000;
        order.Quantity = quantity;
        order.Status = status;
        return order;
    }
    Trade FillOf(ORDER_ID id, int32_t quantity) const
    {
        Trade fill;
        fill.OrderId = id;
        fill.Account = 10001;
        fill.Instrument = kFutures;
        fill.Direction = Side_Sell;
        fill.MatchedQuantity = quantity;
        fill.MatchedPrice = 4000;
        return fill;
    }

    TradingTest::Securities securities;
    AccountInstrumentHedge line;
    HedgeOrderLedger ledger;
};

// A counter may report 全部成交 before its trade or after it: between the two
// the filled, not yet booked quantity still works, and at the end nothing does.
TEST_F(HedgeOrderLedgerTest, FinalStatusBeforeAndAfterItsFill)
{
    for (const bool statusFirst : {true, false}) {
        SCOPED_TRACE(statusFirst ? "status first" : "fill first");
        AccountInstrumentHedge fresh;
        fresh.Account = 10001;
        fresh.Underlying = kIndex;
        HedgeOrderLedger book;
        const ORDER_ID id = statusFirst ? 1 : 2;
        book.Report(fresh, Sell(id, 2, OS_Reported));
        EXPECT_EQ(fresh.WorkingCount.load(), 1);
        EXPECT_DOUBLE_EQ(fresh.WorkingAmount, -2400000);
        if (statusFirst) {
            book.Report(fresh, Sell(id, 2, OS_Filled));
            EXPECT_EQ(fresh.WorkingCount.load(), 1);
            EXPECT_DOUBLE_EQ(fresh.WorkingAmount, -2400000);
            EXPECT_EQ(book.WorkingOf(KeyOfLine(fresh)).Sells, 2);
            book.Fill(fresh, FillOf(id, 2));
        } else {
            book.Fill(fresh, FillOf(id, 2));
            // Nothing left to fill, still an order until its final status.
            EXPECT_EQ(fresh.WorkingCount.load(), 1);
            EXPECT_DOUBLE_EQ(fresh.WorkingAmount, 0);
            EXPECT_EQ(book.WorkingOf(KeyOfLine(fresh)).Sells, 0);
            book.Report(fresh, Sell(id, 2, OS_Filled));
        }
        EXPECT_EQ(fresh.WorkingCount.load(), 0);
        EXPECT_DOUBLE_EQ(fresh.WorkingAmount, 0);
        EXPECT_DOUBLE_EQ(fresh.WorkingAmountShown, 0);
        EXPECT_EQ(book.WorkingOf(KeyOfLine(fresh)).Orders, 0);
    }
}

// A sell of 5, 2 filled (3 x 1,200,000 left), then cancelled: only the
// cancelled 3 are given back, once; a late fill changes nothing more.
TEST_F(HedgeOrderLedgerTest, CancelGivesBackOnlyTheUnfilledPart)
{
    ledger.Report(line, Sell(7, 5, OS_Reported));
    ledger.Fill(line, FillOf(7, 2));
    EXPECT_DOUBLE_EQ(line.WorkingAmount, -3600000);
    ledger.CancelSent(7);
    EXPECT_TRUE(ledger.WorkingOf(KeyOfLine(line)).CancelInFlight);
    ledger.Report(line, Sell(7, 5, OS_PartFilledPartCancelled));
    EXPECT_EQ(line.WorkingCount.load(), 0);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, 0);
    EXPECT_FALSE(ledger.WorkingOf(KeyOfLine(line)).CancelInFlight);
    ledger.Report(line, Sell(7, 5, OS_Cancelled));
    ledger.Fill(line, FillOf(7, 1));
    EXPECT_EQ(line.WorkingCount.load(), 0);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, 0);
}

// A sell of 5 filled 2 and was cancelled for its other 3. The counter may
// send 部分成交部分撤单 before the fill of 2: until that fill is booked the 2
// still work (-2 x 300 x 4,000), never given back with the cancelled 3.
TEST_F(HedgeOrderLedgerTest, PartCancelBeforeAndAfterItsFill)
{
    for (const bool statusFirst : {true, false}) {
        SCOPED_TRACE(statusFirst ? "status first" : "fill first");
        AccountInstrumentHedge fresh;
        fresh.Account = 10001;
        fresh.Underlying = kIndex;
        HedgeOrderLedger book;
        book.Report(fresh, Sell(9, 5, OS_Reported));
        Order ended = Sell(9, 5, OS_PartFilledPartCancelled);
        ended.Unfilled = 3;
        if (statusFirst) {
            book.Report(fresh, ended);
            EXPECT_EQ(fresh.WorkingCount.load(), 1);
            EXPECT_DOUBLE_EQ(fresh.WorkingAmount, -2400000);
            book.Fill(fresh, FillOf(9, 2));
        } else {
            book.Fill(fresh, FillOf(9, 2));
            EXPECT_DOUBLE_EQ(fresh.WorkingAmount, -3600000);
            book.Report(fresh, ended);
        }
        EXPECT_EQ(fresh.WorkingCount.load(), 0);
        EXPECT_DOUBLE_EQ(fresh.WorkingAmount, 0);
        EXPECT_EQ(book.WorkingOf(KeyOfLine(fresh)).Orders, 0);
    }
}

struct FirstReportCase
{
    uint8_t status;
    int32_t working;
};

void PrintTo(const FirstReportCase& c, std::ostream* os)
{
    *os << "status " << int(c.status);
}

class FirstReport : public HedgeOrderLedgerTest, public ::testing::WithParamInterface<FirstReportCase>
{
};

// An order works from 已报 on, whatever status a counter reports it with first.
TEST_P(FirstReport, CountsFromReportedOn)
{
    ledger.Report(line, Sell(3, 2, GetParam().status));
    EXPECT_EQ(line.WorkingCount.load(), GetParam().working);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, GetParam().working * -2400000.0);
    // A later working report counts it no second time.
    ledger.Report(line, Sell(3, 2, OS_PartFilled));
    EXPECT_EQ(line.WorkingCount.load(), 1);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, -2400000);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FirstReport,
                         ::testing::Values(FirstReportCase{OS_NotReported, 0}, FirstReportCase{OS_PendingReport, 0},
                                           FirstReportCase{OS_Reported, 1},
                                           FirstReportCase{OS_ReportConfirmed, 1},
                                           FirstReportCase{OS_ExchangeConfirmed, 1},
                                           FirstReportCase{OS_PartFilled, 1},
                                           FirstReportCase{OS_ReportedCancelPending, 1}));

// A fill before its order's first report: the report then counts only the rest.
TEST_F(HedgeOrderLedgerTest, FillBeforeTheFirstReport)
{
    ledger.Fill(line, FillOf(9, 2));
    EXPECT_EQ(line.WorkingCount.load(), 0);
    ledger.Report(line, Sell(9, 5, OS_PartFilled));
    EXPECT_EQ(line.WorkingCount.load(), 1);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, -3600000);
}

// An order stays with the line it was first given; another line's reports
// and fills of it change nothing.
TEST_F(HedgeOrderLedgerTest, AnOrderKeepsItsLine)
{
    ledger.Report(line, Sell(4, 2, OS_Reported));
    AccountInstrumentHedge other;
    other.Account = 10001;
    other.Underlying = kFutures;
    ledger.Report(other, Sell(4, 2, OS_Filled));
    ledger.Fill(other, FillOf(4, 2));
    EXPECT_EQ(other.WorkingCount.load(), 0);
    EXPECT_EQ(line.WorkingCount.load(), 1);
    HedgeLineKey key;
    ASSERT_TRUE(ledger.LineOf(4, key));
    EXPECT_EQ(key, KeyOfLine(line));
}

// A reload builds new lines: the replay counts the order again on the new
// line, which it still belongs to, and its cancel is still in flight.
TEST_F(HedgeOrderLedgerTest, RestartKeepsLinesAndCancelsInFlight)
{
    ledger.Report(line, Sell(5, 2, OS_Reported));
    ledger.CancelSent(5);
    ledger.Restart();
    AccountInstrumentHedge reloaded;
    reloaded.Account = 10001;
    reloaded.Underlying = kIndex;
    EXPECT_EQ(ledger.WorkingOf(KeyOfLine(reloaded)).Orders, 0);
    ledger.Report(reloaded, Sell(5, 2, OS_Reported));
    EXPECT_EQ(reloaded.WorkingCount.load(), 1);
    EXPECT_DOUBLE_EQ(reloaded.WorkingAmount, -2400000);
    EXPECT_TRUE(ledger.WorkingOf(KeyOfLine(reloaded)).CancelInFlight);
    ledger.Report(reloaded, Sell(5, 2, OS_Cancelled));
    EXPECT_EQ(reloaded.WorkingCount.load(), 0);
}

// A sell of 5 reported 全部成交 whose trades come short, 3 of 5: the 2 work
// on until the line gives up waiting (SettleShort), never at the first trade.
// The 2 coming after that release nothing, also through a reload's replay.
TEST_F(HedgeOrderLedgerTest, AShortFinalStatusSettlesOnlyWhenTheLineGivesUp)
{
    ledger.Report(line, Sell(6, 5, OS_Reported));
    ledger.Report(line, Sell(6, 5, OS_Filled));
    ledger.Fill(line, FillOf(6, 3));
    EXPECT_EQ(line.WorkingCount.load(), 1);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, -2400000);
    EXPECT_EQ(ledger.WorkingOf(KeyOfLine(line)).TradeAwaited, 6);
    ledger.SettleShort(6, line);
    EXPECT_EQ(line.WorkingCount.load(), 0);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, 0);
    ledger.Fill(line, FillOf(6, 2));
    EXPECT_EQ(line.WorkingCount.load(), 0);
    EXPECT_DOUBLE_EQ(line.WorkingAmount, 0);

    ledger.Restart();
    AccountInstrumentHedge reloaded;
    reloaded.Account = 10001;
    reloaded.Underlying = kIndex;
    ledger.Report(reloaded, Sell(6, 5, OS_Filled));
    ledger.Fill(reloaded, FillOf(6, 3));
    EXPECT_EQ(reloaded.WorkingCount.load(), 0);
    EXPECT_DOUBLE_EQ(reloaded.WorkingAmount, 0);
}

// What sent an order stays with it: of a band's sell and a flat's, only the
// band's is the band's to cancel; both may be cancelled.
TEST_F(HedgeOrderLedgerTest, WhatSentEachOrder)
{
    ledger.Report(line, Sell(11, 2, OS_Reported), 1, HO_Band);
    ledger.Report(line, Sell(12, 2, OS_Reported), 2, HO_Flat);
    ledger.Report(line, Sell(11, 2, OS_PartFilled), 1, HO_Unknown);
    const HedgeOrderLedger::Working working = ledger.WorkingOf(KeyOfLine(line));
    EXPECT_EQ(working.Cancellable, (std::vector<ORDER_ID>{11, 12}));
    EXPECT_EQ(working.BandSent, (std::vector<ORDER_ID>{11}));
    EXPECT_EQ(working.Decisions, 2);
}

} // namespace
