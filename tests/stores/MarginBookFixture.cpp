/*
 * Puts an account into a known state for margin tests and checks its lines afterwards. SetUp
 * installs the rates database and loads it into the rate store; a case then adds fund lines and
 * holdings, and compares copies of the stored lines with what it expects.
 */
#include "MarginBookFixture.h"

#include "AccountLines.h"

#include "foundation/LocalCodec.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SimulatedExchange.h"
#include "stores/TradeAmounts.h"

namespace marginbook {

Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price, int32_t quantity)
{
    Order order;
    order.Account = kAccount;
    order.Instrument = instrument;
    order.Direction = direction;
    order.Offset = offset;
    order.Price = price;
    order.Quantity = quantity;
    order.HedgeFlag = HF_Speculation;
    return order;
}

void MarginBookTest::SetUp()
{
    ResetExchangeHandlers();
    db = std::make_unique<StoreTest::InstalledDb>(TestDb::Backend::SQLite, QStringList{"margin_rates.sql"});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    OpenDiskInfoLog::ResetForTests();
    ASSERT_TRUE(rates.LoadMargins());
    // Hold books its margin from kLotMargin, so a different rate in the fixture data must stop the
    // case here.
    ASSERT_DOUBLE_EQ(CalcMargin(kAccount, TradingTest::kFutures, 1, kPrice), kLotMargin);
}

void MarginBookTest::TearDown()
{
    ResetExchangeHandlers();
}

void MarginBookTest::AddFund(uint8_t kind, double amount)
{
    Fund fund;
    fund.Account = kAccount;
    fund.AccountType = kind;
    fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = amount;
    ASSERT_TRUE(accounts.LocalAccounts().AddFund(fund));
}

void MarginBookTest::Hold(INSTRUMENT instrument, uint8_t slot, int32_t quantity)
{
    Position1 held;
    held.Account = kAccount;
    held.Instrument = instrument;
    held.Slot = slot;
    held.Total = held.Available = quantity;
    ASSERT_TRUE(accounts.LocalAccounts().AddPosition(held));
    // Only kFutures takes margin; for other instruments the fund lines stay untouched.
    if (instrument != TradingTest::kFutures)
        return;
    Fund margin;
    margin.Account = kAccount;
    margin.AccountType = AT_Futures;
    margin.Margin = quantity * kLotMargin;
    // Two lots give Margin +252,000 and Available -252,000 with Balance unchanged, so the sum
    // checked in ExpectFuturesAddUp still holds.
    margin.Available = -margin.Margin;
    ASSERT_NE(accounts.AddFundDelta(margin), nullptr);
}

Fund MarginBookTest::FundOf(uint8_t kind)
{
    return AccountLines::FundOf(accounts, kAccount, kind);
}

Position1 MarginBookTest::PositionOf(INSTRUMENT instrument, uint8_t slot)
{
    return AccountLines::PositionOf(accounts, kAccount, instrument, slot);
}

QString MarginBookTest::ReasonOf(ORDER_ID id)
{
    OrderEntryCopy entry;
    // An unknown id gives an empty text too, so an empty result does not prove that the order
    // exists.
    if (!orders.CopyEntry(id, entry) || !entry.hasError)
        return QString();
    return FromLocal8(entry.error.ErrorText);
}

void MarginBookTest::ExpectFuturesAddUp(double margin, double frozen, const std::string& when)
{
    const Fund fund = FundOf(AT_Futures);
    EXPECT_NEAR(fund.Margin, margin, 0.005) << when;
    EXPECT_NEAR(fund.Frozen, frozen, 0.005) << when;
    // Checked against the line's own balance, so it holds whatever amount the case started with.
    EXPECT_NEAR(fund.Available, fund.Balance - fund.Margin - fund.Frozen, 0.005) << when;
}

} // namespace marginbook
