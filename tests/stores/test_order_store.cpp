/*
 * Checks the in-memory store of orders, where one entry per order id holds the order, its fills
 * and its latest rejection. These may arrive in any sequence: a fill or a rejection for an unknown
 * id creates the entry with default order fields, and a later UpdateOrder completes it without
 * losing the fills. Fills are refused when their number and source are already known anywhere in
 * the store. Reading goes through pointers into the store or through copies, and queries filter
 * and sort.
 */
#include "stores/OrderStore.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Instrument and price follow from the id, so a mix-up of two orders shows: id 7 gets price 17.
// Group -1 is that of a plain order.
Order MakeOrder(ORDER_ID id, int32_t account = 10001, uint8_t status = OS_Reported, int32_t group = -1)
{
    Order o;
    o.OrderId = id;
    o.Account = account;
    o.Status = status;
    o.GroupId = group;
    o.Instrument = 100000000000600000LL + id;
    o.Price = 10.0 + id;
    o.Quantity = 100;
    return o;
}

// Only the last three digits make the amounts, so 900,000,001 gives quantity 10 and price 1.5;
// multiplying the full number by 10 would overflow 32 bits.
Trade MakeTrade(int32_t number, ORDER_ID order, char cancel = '0')
{
    Trade t;
    t.TradeNo = number;
    t.OrderId = order;
    t.MatchedQuantity = number % 1000 * 10;  // local numbers start at 900,000,001
    t.MatchedPrice = 1.5 * (number % 1000);
    t.CancelFlag = cancel;
    return t;
}

TradeError MakeError(ORDER_ID order, const char* text)
{
    TradeError e;
    e.OrderId = order;
    // Copies one byte less than the array holds, so a long text cannot overwrite the final byte
    // that ends the string.
    std::strncpy(e.ErrorText, text, sizeof e.ErrorText - 1);
    return e;
}

std::vector<ORDER_ID> Ids(const std::vector<const Order*>& orders)
{
    std::vector<ORDER_ID> ids;
    for (const Order* o : orders)
        ids.push_back(o->OrderId);
    return ids;
}

} // namespace

TEST(OrderStore, IsTheProcessWideStoreWhileItLives)
{
    {
        // The inner scope ends the store's life before the second check, which wants the global
        // pointer cleared.
        OrderStore store;
        EXPECT_EQ(OrderStore::Instance(), &store);
    }
    EXPECT_EQ(OrderStore::Instance(), nullptr);
}

TEST(OrderStore, UpdateCopiesTheWholeRecordIntoOneEntry)
{
    OrderStore store;
    Order first = MakeOrder(7);
    Order* stored = store.UpdateOrder(first);
    ASSERT_NE(stored, nullptr);
    // Compares all bytes of the record, so a field that the store fails to copy shows up here
    // without being named.
    EXPECT_EQ(std::memcmp(stored, &first, sizeof(Order)), 0);

    Order second = first;
    second.Status = OS_Filled;
    second.Unfilled = 0;
    // Pointers handed out earlier stay good over an update, because the record is overwritten in
    // place.
    EXPECT_EQ(store.UpdateOrder(second), stored);  // same entry, overwritten
    EXPECT_EQ(store.FindOrder(7)->Status, OS_Filled);
    EXPECT_EQ(store.FindOrder(8), nullptr);
    EXPECT_EQ(store.FindEntry(8), nullptr);
}

// A counter's later report of a hedge order carries no hedge line: the store
// keeps the line the order was sent by, for the day rebuilt after a restart.
TEST(OrderStore, ALaterReportWithoutAHedgeLineKeepsTheLineThatSentTheOrder)
{
    OrderStore store;
    Order sent = MakeOrder(7);
    sent.HedgeUnderlying = 100000000000600000LL;
    store.UpdateOrder(sent);
    Order reported = MakeOrder(7, 10001, OS_Filled);
    // This report has HedgeUnderlying 0, which must not wipe the stored line, while its status
    // must still go through. The zero therefore reads as "not given", and an update cannot clear a
    // line once set.
    store.UpdateOrder(reported);
    EXPECT_EQ(store.FindOrder(7)->Status, OS_Filled);
    EXPECT_EQ(store.FindOrder(7)->HedgeUnderlying, 100000000000600000LL);
    // A manual order stays no line's.
    store.UpdateOrder(MakeOrder(8));
    EXPECT_EQ(store.FindOrder(8)->HedgeUnderlying, 0);
}

TEST(OrderStore, FillOfUnknownOrderCreatesDefaultEntryThatUpdateCompletes)
{
    OrderStore store;
    // The fill comes before its order, so the entry has to be made from the order id alone; the -1
    // account and price below mark what is still unknown.
    ASSERT_NE(store.AddTrade(MakeTrade(1, 42)), nullptr);

    const Order* placeholder = store.FindOrder(42);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->OrderId, 42);
    EXPECT_EQ(placeholder->Status, 0);
    EXPECT_EQ(placeholder->Price, -1.0);
    EXPECT_EQ(placeholder->Account, -1);
    EXPECT_EQ(placeholder->CancelFlag, '0');
    EXPECT_EQ(placeholder->SkipHedgeFlag, '0');
    EXPECT_EQ(placeholder->SpareFlag, '0');

    // Completing the order must replace only the order part of the entry: the fill that created it
    // is still there in the copy.
    store.UpdateOrder(MakeOrder(42, 10002));
    OrderEntryCopy copy;
    ASSERT_TRUE(store.CopyEntry(42, copy));
    EXPECT_EQ(copy.order.Account, 10002);
    ASSERT_EQ(copy.trades.size(), 1u);
    EXPECT_EQ(copy.trades[0].TradeNo, 1);
    EXPECT_FALSE(copy.hasError);
}

TEST(OrderStore, SecondFillWithSameNumberIsRefusedEverywhere)
{
    OrderStore store;
    store.UpdateOrder(MakeOrder(1));
    store.UpdateOrder(MakeOrder(2));
    Trade* first = store.AddTrade(MakeTrade(5, 1));
    ASSERT_NE(first, nullptr);

    const int mark = TestLog::Mark();
    EXPECT_EQ(store.AddTrade(MakeTrade(5, 1)), nullptr);
    // Numbers are checked across the whole store, not per order, so the fill is refused for order
    // 2 and its list stays empty.
    EXPECT_EQ(store.AddTrade(MakeTrade(5, 2)), nullptr);  // under another order too
    EXPECT_TRUE(TradingTest::Logged(mark, "Return:5 exists in store now."));

    EXPECT_EQ(store.FindEntry(1)->trades.size(), 1u);
    EXPECT_TRUE(store.FindEntry(2)->trades.empty());
    std::vector<const Trade*> all;
    store.GetTrades(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], first);
}

// Local fills are numbered in the range a counter's numbers use: a fill is
// known by its number and who numbered it, never by the number alone.
TEST(OrderStore, AFillIsKnownByItsNumberAndItsSource)
{
    OrderStore store;
    Trade local = MakeTrade(900000001, 1);
    local.Source = FS_Local;
    Trade counter = MakeTrade(900000001, 2);
    counter.Source = FS_Counter;
    // Sharing the number 900000001 is allowed once per source; the repeats of each further down
    // are refused.
    ASSERT_NE(store.AddTrade(local), nullptr);
    EXPECT_NE(store.AddTrade(counter), nullptr) << "the counter's fill of the same number is another fill";
    EXPECT_EQ(store.AddTrade(local), nullptr);
    EXPECT_EQ(store.AddTrade(counter), nullptr);
    std::vector<const Trade*> all;
    store.GetTrades(all);
    EXPECT_EQ(all.size(), 2u);
}

TEST(OrderStore, LaterRejectionReplacesTheEarlierOne)
{
    OrderStore store;
    TradeError* first = store.SetOrderError(MakeError(9, "first"));
    ASSERT_NE(first, nullptr);
    TradeError* second = store.SetOrderError(MakeError(9, "second"));
    EXPECT_EQ(second, first);  // one record per order, overwritten

    OrderEntryCopy copy;
    ASSERT_TRUE(store.CopyEntry(9, copy));
    EXPECT_TRUE(copy.hasError);
    EXPECT_STREQ(copy.error.ErrorText, "second");
    // The rejection carries only the order id, so the rest of the order keeps its defaults.
    EXPECT_EQ(copy.order.OrderId, 9);  // the rejection created the entry
    EXPECT_EQ(copy.order.Account, -1);
}

TEST(OrderStore, TradesLeaveOutCancellationReportsAndKeepArrivalOrder)
{
    OrderStore store;
    store.AddTrade(MakeTrade(3, 1));
    store.AddTrade(MakeTrade(1, 1, '1'));
    store.AddTrade(MakeTrade(2, 1));
    store.AddTrade(MakeTrade(4, 2, '0'));

    std::vector<const Trade*> trades;
    store.GetTrades(trades);
    ASSERT_EQ(trades.size(), 3u);
    // Only order 1's fills are compared in sequence; how the fills of different orders are
    // interleaved is left open.
    std::vector<int32_t> ofOrderOne;
    for (const Trade* t : trades) {
        EXPECT_NE(t->CancelFlag, '1');
        if (t->OrderId == 1)
            ofOrderOne.push_back(t->TradeNo);
    }
    // Fill 1 was a cancellation report, and 3 stays before 2 because it arrived first: the list is
    // not sorted by number.
    EXPECT_EQ(ofOrderOne, (std::vector<int32_t>{3, 2}));
}

TEST(OrderStore, QueryBoundsStatusSignedAndSortsByGroupThenId)
{
    OrderStore store;
    store.UpdateOrder(MakeOrder(30, 1, 0, 7));
    store.UpdateOrder(MakeOrder(20, 1, 10, -1));
    // Status is one byte, and 255 taken as signed is -1, which puts this order below a bound of 10
    // rather than above it.
    store.UpdateOrder(MakeOrder(10, 1, 255, 7));  // 无效 reads as -1
    store.UpdateOrder(MakeOrder(5, 1, 11, -1));   // final: above the bound
    store.UpdateOrder(MakeOrder(40, 1, 14, 3));
    store.UpdateOrder(MakeOrder(15, 1, 2, -1));
    store.UpdateOrder(MakeOrder(25, 1, 2, 20000001));

    OrderFilter filter;
    filter.MaxStatus = 10;
    // Orders 5 and 40 fall out with status 11 and 14. Of the rest, group -1 gives 15 and 20, group
    // 7 gives 10 and 30, and group 20000001 gives 25.
    std::vector<const Order*> found;
    store.QueryOrders(found, filter);
    // Plain orders (group -1) first, each group ascending by id.
    EXPECT_EQ(Ids(found), (std::vector<ORDER_ID>{15, 20, 10, 30, 25}));

    std::vector<Order> copies;
    store.QueryOrderCopies(copies, filter);
    ASSERT_EQ(copies.size(), found.size());
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(copies[i].OrderId, found[i]->OrderId);

    // Only the order with status 255 is at or below -1; the order with status 0 is already out.
    filter.MaxStatus = -1;
    found.clear();
    store.QueryOrders(found, filter);
    EXPECT_EQ(Ids(found), (std::vector<ORDER_ID>{10}));

    // The bound itself is not cut to a signed byte: as 255 it lets all seven through, where -1
    // left one.
    filter.MaxStatus = 255;
    found.clear();
    store.QueryOrders(found, filter);
    EXPECT_EQ(found.size(), 7u);
}

// An empty set places no restriction on its field, and the sets that are filled must all match.
// The -1 in "group out" is a plain value to look for, not a wildcard.
TEST(OrderStore, FilterSetsEachRestrictTheirField)
{
    Order o = MakeOrder(1, 10001);
    o.StrategyId = 3;
    o.GroupId = 20000005;
    o.Instrument = 555;

    struct Case
    {
        const char* label;
        // A function rather than a ready filter, so that a row states only the fields it sets and
        // starts from a blank filter.
        std::function<void(OrderFilter&)> fill;
        bool matches;
    };
    const Case cases[] = {
        {"empty filter", [](OrderFilter&) {}, true},
        {"account in", [](OrderFilter& f) { f.Accounts = {10001, 10002}; }, true},
        {"account out", [](OrderFilter& f) { f.Accounts = {10002}; }, false},
        {"strategy in", [](OrderFilter& f) { f.StrategyIds = {3}; }, true},
        {"strategy out", [](OrderFilter& f) { f.StrategyIds = {4}; }, false},
        {"group in", [](OrderFilter& f) { f.GroupIds = {20000005}; }, true},
        {"group out", [](OrderFilter& f) { f.GroupIds = {-1}; }, false},
        {"instrument in", [](OrderFilter& f) { f.Instruments = {555}; }, true},
        {"instrument out", [](OrderFilter& f) { f.Instruments = {556}; }, false},
        {"all in", [](OrderFilter& f) { f.Accounts = {10001}; f.StrategyIds = {3}; f.GroupIds = {20000005}; f.Instruments = {555}; }, true},
        {"one of four out", [](OrderFilter& f) { f.Accounts = {10001}; f.StrategyIds = {3}; f.GroupIds = {20000005}; f.Instruments = {1}; }, false},
        {"status bound is not part of the match", [](OrderFilter& f) { f.MaxStatus = -5; }, true},
    };
    for (const Case& c : cases) {
        OrderFilter filter;
        // With MaxStatus at -5 the match still holds, so code that calls MatchesFilter by itself
        // has to apply the status bound separately.
        c.fill(filter);
        EXPECT_EQ(o.MatchesFilter(filter), c.matches) << c.label;
    }
}

TEST(OrderStore, CopiesOfUnknownIdsFail)
{
    OrderStore store;
    Order order;
    OrderEntryCopy entry;
    EXPECT_FALSE(store.CopyOrder(3, order));
    EXPECT_FALSE(store.CopyEntry(3, entry));
    // Creating the entry is enough to make copies succeed, with the id already filled in; asking
    // again returns the same entry.
    ASSERT_NE(store.GetOrCreateEntry(3), nullptr);
    EXPECT_TRUE(store.CopyOrder(3, order));
    EXPECT_EQ(order.OrderId, 3);
    EXPECT_EQ(store.GetOrCreateEntry(3), store.FindEntry(3));
}
