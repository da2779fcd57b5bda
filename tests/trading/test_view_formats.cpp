#include "DeskFixture.h"

#include "trading/ViewFormats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DeskTest;
using namespace TradingTest;

namespace {

TEST(ViewFormats, FundRows)
{
    Fund stock = MakeFund(kAccount, AT_Stock, 1234567.891);
    stock.DynamicEquity = 0.0;
    QStringList texts = FundRowTexts(stock);
    ASSERT_EQ(texts.size(), 12);
    EXPECT_EQ(texts[0], "10001");
    EXPECT_EQ(texts[1], "股票");
    EXPECT_EQ(texts[2], "1,234,567.89");
    EXPECT_EQ(texts[6], "1,234,567.89") << "a stock line shows its balance as dynamic equity";
    EXPECT_EQ(texts[8], "-") << "no 平仓盈亏 of a stock line";
    EXPECT_EQ(texts[9], "-") << "no 持仓盈亏 of a stock line";
    EXPECT_EQ(texts[11], "-");

    Fund futures = MakeFund(kAccount, AT_Futures, 0.0);
    futures.Margin = 50000.0;
    futures.DynamicEquity = 200000.0;
    // Of 今日盈亏: 30,000 平仓盈亏 booked, 45,000 持仓盈亏 (200,000 - 155,000), 12.34 手续费.
    futures.Balance = 155000.0;
    FundDayFigures day;
    day.closeProfit = 30000.0;
    day.fees = 12.34;
    texts = FundRowTexts(futures, day);
    EXPECT_EQ(texts[1], "期货");
    EXPECT_EQ(texts[4], "50,000.00");
    EXPECT_EQ(texts[6], "200,000.00");
    EXPECT_EQ(texts[8], "30,000.00");
    EXPECT_EQ(texts[9], "45,000.00");
    EXPECT_EQ(texts[10], "12.34");
    EXPECT_EQ(texts[11], "25.00%");
    futures.DynamicEquity = -5.0;
    EXPECT_EQ(FundRowTexts(futures)[11], "-");
}

TEST(ViewFormats, PositionRows)
{
    Securities securities;
    Position1 p;
    p.Account = kAccount;
    p.Instrument = kFutures;
    p.Slot = PS_ShortSpeculation;
    p.Total = 2500000;
    p.Available = -1500;
    EXPECT_EQ(PositionRowTexts(p),
              QStringList({"10001", "IF2106", "IF2106", "空仓投机", "2,500,000", "-1,500", "0", "0"}));
    p.Instrument = 180000000000699999LL;
    const QStringList unknown = PositionRowTexts(p);
    EXPECT_EQ(unknown[1], "INV_SECU");
    EXPECT_EQ(unknown[2], "INV_SECU");
}

TEST(ViewFormats, TradeRows)
{
    Securities securities;
    Trade t;
    t.Account = kAccount;
    t.TradeNo = 7;
    t.OrderId = 20000001;
    t.Instrument = kStock;
    t.MatchedQuantity = 12000;
    t.MatchedPrice = 10.5;
    std::strcpy(t.CounterTradeId, "C7");
    QStringList texts = TradeRowTexts(t);
    ASSERT_EQ(texts.size(), 14);
    EXPECT_EQ(texts[5], "浦发银行");
    EXPECT_EQ(texts[7], "N") << "a default trade has no direction";
    EXPECT_EQ(texts[8], "-");
    EXPECT_EQ(texts[10], "12,000");
    EXPECT_EQ(texts[11], "10.50");
    EXPECT_EQ(texts[12], "-");
    EXPECT_EQ(texts[13], "C7");
    t.MatchedPrice = 0.0;
    EXPECT_EQ(TradeRowTexts(t)[11], "-");
    t.Instrument = kBareFutures;  // no class record: six decimals
    t.MatchedPrice = 70000.0;
    EXPECT_EQ(TradeRowTexts(t)[11], "70000.000000");
}

TEST(ViewFormats, OrderRowsAndUnfilledLook)
{
    Securities securities;
    Order o = MakeOrder(kFutures, Side_Sell, OF_Close, 3500.2, 1500);
    o.OrderId = 42;
    o.Status = OS_Reported;
    o.HedgeFlag = HF_Hedge;
    o.Unfilled = 1500;
    const QStringList texts = OrderRowTexts(o);
    ASSERT_EQ(texts.size(), 18);
    EXPECT_EQ(texts[4], "42");
    EXPECT_EQ(texts[7], "已报");
    EXPECT_EQ(texts[8], "S");
    EXPECT_EQ(texts[9], "C");
    EXPECT_EQ(texts[10], "套保");
    EXPECT_EQ(texts[11], "1,500");
    EXPECT_EQ(texts[12], "3500.2");
    EXPECT_EQ(texts[17], "-");
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::Working);
    o.CancelFlag = '1';
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::CancelPending);
    o.Unfilled = 0;
    EXPECT_EQ(UnfilledLookOf(o), UnfilledLook::Plain);
    o.SourceOrderId = 41;
    EXPECT_EQ(OrderRowTexts(o)[17], "41");
}

TEST(ViewFormats, TickRowsLeaveUnwrittenCellsAlone)
{
    Securities securities;
    Tick t;
    t.Instrument = kStock;
    t.PreClose = 10.0;
    t.PreSettle = 0.0;
    t.Settle = 0.0;
    t.Last = 10.5;
    t.AskVolume[0] = 0;
    t.BidVolume[0] = 0;
    t.Volume = 0;
    t.OpenInterest = -1;
    t.Status = MS_LimitUp;
    std::vector<QString> cells = TickRowTexts(t);
    for (int column : {0, 5, 7, 9, 12, 15})
        EXPECT_TRUE(cells[column].isNull()) << "column " << column;
    EXPECT_EQ(cells[6], "10.50");
    EXPECT_EQ(cells[13], "5.00%");
    EXPECT_EQ(cells[14], "-");
    EXPECT_EQ(cells[17], "涨停");
    t.OpenInterest = 0;
    t.Volume = 1234567;
    cells = TickRowTexts(t);
    EXPECT_EQ(cells[14], "0");
    EXPECT_EQ(cells[15], "1,234,567");
}

} // namespace
