#pragma once

#include "FreshStart.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginStore.h"
#include "stores/OrderStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The simulated exchange's book and funds on account 10001. IF2106 has
// multiplier 300 and a margin rate of 12 % for it (margin_rates.sql), so one
// contract at 3,500 takes 126,000.
namespace marginbook {

constexpr int32_t kAccount = 10001;
constexpr double kPrice = 3500.0;
constexpr double kLotMargin = 300 * 3500.0 * 0.12;  // 126,000

// An order of account 10001, speculation.
Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price, int32_t quantity);

// A fresh start's stores with the margin rates loaded; the order store's own
// handlers (safe on any thread) before and after each case. No fund line yet.
class MarginBookTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A fund line with `amount` of equity, all of it available.
    void AddFund(uint8_t kind, double amount);
    // `quantity` held in the slot; a futures line takes its margin at 3,500.
    void Hold(INSTRUMENT instrument, uint8_t slot, int32_t quantity);
    Fund FundOf(uint8_t kind);
    Position1 PositionOf(INSTRUMENT instrument, uint8_t slot);
    // The refusal's reason, empty for an order that was not refused.
    QString ReasonOf(ORDER_ID id);
    // The futures line adds up: 可用 = 权益 - 占用保证金 - 冻结.
    void ExpectFuturesAddUp(double margin, double frozen, const std::string& when);

    FreshStart start;
    TradingTest::Securities securities;
    FeeMarginStore rates;
    OrderStore orders;
    AccountManager accounts{QString(), false};
    std::unique_ptr<StoreTest::InstalledDb> db;
};

} // namespace marginbook
