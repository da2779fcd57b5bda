/*
 * Checks the defaults, raw byte layout, text handling and copy behaviour of the shared record
 * types, and then their use through Qt's meta-type system. The byte checks go through two small
 * helpers with fixed offsets, which have to be changed together with the layout of a record. The
 * hedge line tests and the signal test share one filled line and one set of expectations about
 * what a copy carries. SysInfo objects draw their numbers from one running sequence, so those
 * tests compare neighbouring numbers instead of expecting a fixed start.
 */
#include "app/records/AccountInstrumentHedge.h"
#include "app/records/ComboTradeData.h"
#include "app/records/LogOperation.h"
#include "app/records/SharedMetaTypes.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QObject>
#include <QThread>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Copies raw bytes of the object, padding included. The explicit length keeps NUL bytes in the
// string. The caller must keep from + count within sizeof(T), as nothing here checks it.
template <typename T>
std::string Bytes(const T& record, size_t from, size_t count)
{
    return std::string(reinterpret_cast<const char*>(&record) + from, count);
}

template <typename T>
bool AllZero(const T& record, size_t from, size_t count)
{
    return Bytes(record, from, count) == std::string(count, '\0');
}

} // namespace

TEST(TradingRecords, DefaultOrder)
{
    const Order o;
    EXPECT_EQ(o.OrderId, -1);
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.GroupId, -1);
    EXPECT_TRUE(o.OrderTime.IsEmpty());
    EXPECT_EQ(o.Account, -1);
    EXPECT_EQ(o.StrategyId, -1);
    EXPECT_EQ(o.Instrument, -1);
    EXPECT_EQ(o.Direction, Side_Buy);
    EXPECT_EQ(o.Offset, OF_Open);
    EXPECT_EQ(o.Price, -1.0);
    EXPECT_EQ(o.Quantity, 0);
    EXPECT_EQ(o.Unfilled, 0);
    EXPECT_EQ(o.SourceOrderId, -1);
    EXPECT_EQ(o.BookLevel, 0);
    EXPECT_EQ(o.HedgeFlag, 0);
    // These three bytes hold the character '0', not the value zero, so a constructor that merely
    // cleared the memory would fail here.
    EXPECT_EQ(Bytes(o, 82, 3), "000");
    EXPECT_EQ(o.HedgeUnderlying, 0);
    // Padding is sent as it lies in memory: it must be zero, not stack garbage.
    EXPECT_TRUE(AllZero(o, 9, 3));
    EXPECT_TRUE(AllZero(o, 34, 6));
    EXPECT_TRUE(AllZero(o, 50, 6));
    EXPECT_TRUE(AllZero(o, 85, 3));
    EXPECT_TRUE(AllZero(o, 88, 8));
}

TEST(TradingRecords, DefaultTradeFundPositionError)
{
    const Trade t;
    EXPECT_EQ(t.TradingDay, 0);
    EXPECT_EQ(t.TradeNo, 0);
    EXPECT_EQ(t.OrderId, 0);
    EXPECT_EQ(t.StrategyId, -1);
    EXPECT_EQ(t.GroupId, -1);
    EXPECT_EQ(t.Direction, 255);
    // This too is the character '0', unlike the numeric zeros above it. Note also that a Trade
    // starts with OrderId 0, while an Order and a TradeError start with -1.
    EXPECT_EQ(t.CancelFlag, '0');
    EXPECT_TRUE(t.TradeTime.IsEmpty());
    EXPECT_TRUE(AllZero(t, 72, 32));
    EXPECT_TRUE(AllZero(t, 22, 2));
    EXPECT_TRUE(AllZero(t, 28, 4));
    EXPECT_TRUE(AllZero(t, 44, 4));

    EXPECT_TRUE(AllZero(Fund(), 0, sizeof(Fund)));
    EXPECT_TRUE(AllZero(Position1(), 0, sizeof(Position1)));

    const TradeError e;
    EXPECT_EQ(e.OrderId, -1);
    EXPECT_EQ(e.Reserved2, -1);
    EXPECT_EQ(e.Reserved3, -1);
    EXPECT_TRUE(e.ErrorTime.IsEmpty());
    // A field holding -1 has no zero bytes, so the three fields checked above must lie behind the
    // first 264 bytes. Moving one of them forward breaks this check.
    EXPECT_TRUE(AllZero(e, 0, 264));
}

TEST(TradingRecords, DefaultTick)
{
    const Tick k;
    EXPECT_EQ(k.Instrument, 0);
    EXPECT_EQ(k.Status, 0);
    // NaN is not equal even to itself, so EXPECT_EQ could not check these prices.
    for (double price : {k.PreClose, k.PreSettle, k.Open, k.High, k.Low, k.Close, k.Settle, k.Last})
        EXPECT_TRUE(std::isnan(price));
    // Only the first level of the book starts at -1. Levels 1 to 4 start at zero, so the two
    // defaults must not be mixed up when looking for an unset level.
    EXPECT_EQ(k.AskPrice[0], -1.0);
    EXPECT_EQ(k.BidPrice[0], -1.0);
    EXPECT_EQ(k.AskVolume[0], -1);
    EXPECT_EQ(k.BidVolume[0], -1);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(k.AskPrice[i], 0.0);
        EXPECT_EQ(k.BidPrice[i], 0.0);
        EXPECT_EQ(k.AskVolume[i], 0);
        EXPECT_EQ(k.BidVolume[i], 0);
    }
    EXPECT_EQ(k.OpenInterest, 0);
    EXPECT_EQ(k.Volume, 0);
    EXPECT_EQ(k.Turnover, 0.0);
    EXPECT_TRUE(k.UpdateTime.IsEmpty());
    EXPECT_TRUE(AllZero(k, 10, 6));
    EXPECT_TRUE(AllZero(k, 228, 4));
}

TEST(TradingRecords, FieldTextStopsAtNulAndAtArrayEnd)
{
    Trade t;
    // Nine bytes are four letters, the NUL and the four letters of "junk". The text must end at
    // the NUL although more characters follow in the field.
    std::memcpy(t.CounterTradeId, "T123\0junk", 9);
    EXPECT_EQ(FieldText(t.CounterTradeId), "T123");
    // A full array without NUL is cut at its end; the byte after it is not read.
    std::memset(t.CounterTradeId, 'A', sizeof t.CounterTradeId);
    EXPECT_EQ(FieldText(t.CounterTradeId), QString(32, 'A'));

    TradeError e;
    const QByteArray gbk = ToLocal8(QString::fromUtf8("资金不足"));
    // Only the encoded bytes are copied, without a closing NUL. The text ends correctly because
    // the constructor left zeros in the rest of the field.
    std::memcpy(e.ErrorText, gbk.constData(), static_cast<size_t>(gbk.size()));
    EXPECT_EQ(FieldText(e.ErrorText), QString::fromUtf8("资金不足"));
}

TEST(TradingRecords, RiskDegreeOfAFundLine)
{
    // 25000 / 100000 gives 25.00% and 1 / 3 is rounded to 33.33%. An equity of zero, below zero or
    // NaN gives an empty text instead of a ratio. NaN needs its own case because every ordering
    // comparison with it is false, so a plain test for "not above zero" can miss it.
    struct Case { double margin; double equity; const char* expected; };
    const Case cases[] = {
        {25000.0, 100000.0, "25.00%"},
        {1.0, 3.0, "33.33%"},
        {25000.0, 0.0, ""},
        {25000.0, -100.0, ""},
        {25000.0, std::nan(""), ""},
    };
    for (const Case& c : cases) {
        Fund f;
        f.Margin = c.margin;
        f.DynamicEquity = c.equity;
        EXPECT_EQ(f.RiskDegreeText(), c.expected) << c.margin << " / " << c.equity;
    }
}

TEST(TradingRecords, WorkingStatusesAndClosingOffsets)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. Statuses 0 to 10 count as working, 11 to 255 do not.
    for (int status = 0; status <= 255; ++status)
        EXPECT_EQ(IsWorkingStatus(static_cast<uint8_t>(status)), status <= 10) << status;
    // Offsets 2, 3 and 4 close a position. OF_Open, which is 1, does not, and neither do 0, 5 and
    // the out-of-range 255.
    const bool closing[] = {false, false, true, true, true, false};
    for (int offset = 0; offset < 6; ++offset)
        EXPECT_EQ(IsClosingOffset(static_cast<uint8_t>(offset)), closing[offset]) << offset;
    EXPECT_FALSE(IsClosingOffset(255));
}

TEST(SharedRecords, ZebOTCRspInfoComboAndLogOperation)
{
    EXPECT_TRUE(AllZero(ZebOTCRspInfo(), 0, sizeof(ZebOTCRspInfo)));

    const ComboTradeData c;
    EXPECT_EQ(c.Id, -1);
    EXPECT_EQ(c.SubId, -1);
    EXPECT_EQ(c.Instrument, 0);
    EXPECT_EQ(c.Price, 0.0);
    EXPECT_EQ(c.Quantity, 0);
    EXPECT_TRUE(c.StartTime.IsEmpty());
    EXPECT_TRUE(c.EndTime.IsEmpty());

    log_operation op;
    EXPECT_EQ(op.Number, 0);
    for (const QString& text : op.Texts)
        EXPECT_TRUE(text.isEmpty());
    op.Number = 7;
    // Gives each text its own value, "0", "11" and so on up to "66", so that a copy with swapped
    // or missing entries is noticed.
    for (int i = 0; i < 7; ++i)
        op.Texts[i] = QString::number(i * 11);
    const log_operation copy = op;
    EXPECT_EQ(copy.Number, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(copy.Texts[i], QString::number(i * 11));
}

TEST(SharedRecords, SysInfoConstructors)
{
    const SysInfo first;
    EXPECT_FALSE(first.Time.IsEmpty());
    EXPECT_EQ(first.Source, 0);
    EXPECT_EQ(first.RefNo, -1);
    EXPECT_EQ(first.Type, 0);
    EXPECT_EQ(first.Level, SIL_Information);
    EXPECT_EQ(first.Text[0], '\0');

    const SysInfo second(SIS_Risk, 4, "risk check");
    // The addition is done in int, so without the cast a first number of 65535 would give 65536
    // while the next object has 0. No other SysInfo may be constructed between the two.
    EXPECT_EQ(static_cast<uint16_t>(first.Sequence + 1), second.Sequence);
    EXPECT_EQ(second.Source, SIS_Risk);
    EXPECT_EQ(second.Type, 4);
    EXPECT_EQ(second.Level, SIL_Information);
    EXPECT_STREQ(second.Text, "risk check");

    // A copy keeps the number of its original; only constructions take new ones.
    const SysInfo copy = second;
    EXPECT_EQ(copy.Sequence, second.Sequence);
    // The new object follows directly on second, which proves that making the copy used up no
    // number.
    EXPECT_EQ(SysInfo().Sequence, static_cast<uint16_t>(second.Sequence + 1));
}

TEST(SharedRecords, SysInfoTextIsCutAt255Bytes)
{
    const std::string ascii(300, 'x');
    const SysInfo a(SIS_GW, 5, ascii.c_str());
    // strlen can only give 255 if a NUL follows, so the text is cut to leave room for its
    // terminator.
    EXPECT_EQ(std::strlen(a.Text), 255u);

    // 254 ASCII bytes then a two-byte GBK character: the character does not fit whole.
    const QByteArray gbk = QByteArray(254, 'y') + ToLocal8(QString::fromUtf8("中文"));
    const SysInfo b(SIS_GW, 5, gbk.constData());
    // The character would need bytes 254 and 255, which makes 256 bytes of text against a limit of
    // 255. It is dropped whole, since half of it would be unreadable.
    EXPECT_EQ(std::strlen(b.Text), 254u);
    EXPECT_EQ(b.Text[253], 'y');

    // Here 253 + 2 is exactly 255, so the first character still fits and only the second is
    // dropped.
    const QByteArray fits = QByteArray(253, 'y') + ToLocal8(QString::fromUtf8("中文"));
    const SysInfo c(SIS_GW, 5, fits.constData());
    EXPECT_EQ(FromLocal8(c.Text), QString(253, 'y') + QString::fromUtf8("中"));

    // A null text is accepted and gives an empty one.
    const SysInfo d(SIS_GW, 5, nullptr);
    EXPECT_EQ(d.Text[0], '\0');
}

TEST(SharedRecords, SysInfoSequenceWrapsFrom65535ToZero)
{
    uint16_t previous = SysInfo().Sequence;
    bool wrapped = false;
    // The starting number depends on what ran before. Even from 0 it takes 65535 steps to reach
    // 65535 and one more to wrap, so 65536 rounds are enough from any start.
    for (int i = 0; i < 65536 && !wrapped; ++i) {
        const uint16_t next = SysInfo().Sequence;
        ASSERT_EQ(next, static_cast<uint16_t>(previous + 1));
        if (previous == 65535) {
            EXPECT_EQ(next, 0);
            wrapped = true;
        }
        previous = next;
    }
    EXPECT_TRUE(wrapped);
}

TEST(HedgeLine, Defaults)
{
    // Taken before the line is constructed, so the date of LastHedgeTime can be equal or, past
    // midnight, later, but not earlier.
    const PackedDateTime before = PackedDateTime::Now();
    const AccountInstrumentHedge h;
    EXPECT_EQ(h.Account, 0);
    EXPECT_EQ(h.Underlying, 0);
    EXPECT_EQ(h.TradeAcc, nullptr);
    EXPECT_EQ(h.UnderlyingTick, nullptr);
    EXPECT_EQ(h.HedgeRef, nullptr);
    EXPECT_EQ(h.PreClose, 0.0);
    // Move starts as NaN, not as zero like its neighbours, so an uncomputed move can be told from
    // a move of 0.
    EXPECT_TRUE(std::isnan(h.Move));
    EXPECT_EQ(h.Exposure, 0.0);
    EXPECT_EQ(h.Rho, 0.0);
    EXPECT_EQ(h.HedgeKind, 2);
    EXPECT_EQ(h.Strategy, -1);
    EXPECT_EQ(h.AutoHedge, 0);
    EXPECT_EQ(h.OffsetChoice, 1);
    EXPECT_EQ(h.VolQuantile, 100.0);
    EXPECT_EQ(h.UpperBound, 0.1);
    EXPECT_EQ(h.LowerBound, -0.1);
    EXPECT_EQ(h.MoveRatio, 10);
    EXPECT_EQ(h.UpperRatio, 10);
    EXPECT_EQ(h.LowerRatio, 10);
    EXPECT_EQ(h.DeltaCap, 1.0);
    EXPECT_EQ(h.FlatPrice, 0.0);
    EXPECT_EQ(h.PriceLevel, 255);
    EXPECT_EQ(h.FlatQuantity, 0);
    EXPECT_EQ(h.ChosenHedgeInstrument, 0);
    EXPECT_EQ(h.Reserved0, 0);
    EXPECT_EQ(h.MaxHedges, 10);
    EXPECT_EQ(h.ReservedLimit1, 1000);
    EXPECT_EQ(h.ReservedLimit2, 1000);
    EXPECT_EQ(h.MaxWorking, 400);
    EXPECT_EQ(h.ReservedAmountLimit, 3e10);
    EXPECT_EQ(h.ReservedLimit3, 1000);
    EXPECT_EQ(h.MinInterval, 5000);
    EXPECT_EQ(h.Reserved1, -1);
    EXPECT_FALSE(h.LastHedgeTime.IsEmpty());
    EXPECT_GE(h.LastHedgeTime.GetDate(), before.GetDate());
    EXPECT_EQ(h.HedgeCount, 0);
    EXPECT_EQ(h.WorkingAmount, 0.0);
    EXPECT_EQ(h.WorkingCount.load(), 0);
    EXPECT_EQ(h.Entry, nullptr);
    EXPECT_TRUE(h.Trades.empty());
}

namespace {

AccountInstrumentHedge LiveLine()
{
    AccountInstrumentHedge h;
    h.Account = 8001;
    h.Underlying = 1080000000000510300LL;
    // The pointers in this function are invented addresses. The tests only compare them, and they
    // must not be dereferenced.
    h.TradeAcc = reinterpret_cast<TradeAccount*>(0x10);
    h.UnderlyingTick = reinterpret_cast<Tick*>(0x20);
    h.HedgeRef = reinterpret_cast<HedgeLink*>(0x30);
    h.PreClose = 4.5;
    h.Move = 0.02;
    h.WorkingAmountShown = 12345.0;
    h.Exposure = -98765.0;
    h.Rho = 3.25;
    h.AutoHedge = 1;
    h.PriceLevel = 10;
    h.FlatQuantity = 300;
    h.ChosenHedgeInstrument = 42;
    h.Reserved0 = 77;
    // The limits and counters from here on differ from both the constructor's defaults and the
    // values a copy receives. A field that is carried over by mistake therefore shows up: 3 would
    // appear where 10 is expected.
    h.MaxHedges = 3;
    h.ReservedLimit1 = 1;
    h.ReservedLimit2 = 2;
    h.MaxWorking = 4;
    h.ReservedAmountLimit = 5.0;
    h.ReservedLimit3 = 6;
    h.MinInterval = 0;
    h.Reserved1 = 88;
    h.HedgeCount = 9;
    h.WorkingAmount = 12345.0;
    h.WorkingCount = 5;
    h.Entry = reinterpret_cast<AccountHedgeEntry*>(0x40);
    h.Trades = {reinterpret_cast<Trade_OTC*>(0x50), reinterpret_cast<Trade_OTC*>(0x60)};
    // The self-assignment test expects MaxHedges 3 in the returned line, so h has to reach the
    // caller without going through the copy rule, which would turn the 3 into 10.
    return h;
}

// `direct`: made straight from the live line (a queued signal copies more than once).
void ExpectCopyRule(const AccountInstrumentHedge& live, const AccountInstrumentHedge& copy, bool direct = true)
{
    // Carried: the values block, the entry and the trade references.
    EXPECT_EQ(copy.Account, live.Account);
    EXPECT_EQ(copy.Underlying, live.Underlying);
    EXPECT_EQ(copy.TradeAcc, live.TradeAcc);
    EXPECT_EQ(copy.UnderlyingTick, live.UnderlyingTick);
    EXPECT_EQ(copy.HedgeRef, live.HedgeRef);
    EXPECT_EQ(copy.PreClose, live.PreClose);
    EXPECT_EQ(copy.Move, live.Move);
    EXPECT_EQ(copy.WorkingAmountShown, live.WorkingAmountShown);
    EXPECT_EQ(copy.Exposure, live.Exposure);
    EXPECT_EQ(copy.Rho, live.Rho);
    EXPECT_EQ(copy.AutoHedge, live.AutoHedge);
    EXPECT_EQ(copy.PriceLevel, live.PriceLevel);
    EXPECT_EQ(copy.FlatQuantity, live.FlatQuantity);
    EXPECT_EQ(copy.ChosenHedgeInstrument, live.ChosenHedgeInstrument);
    EXPECT_EQ(copy.Entry, live.Entry);
    EXPECT_EQ(copy.Trades, live.Trades);
    // Not carried: the limits take the copy values, the counters start again.
    EXPECT_EQ(copy.MaxHedges, 10);
    // The copy values are not all the constructor's defaults: ReservedLimit1 and ReservedLimit2
    // become 10 and ReservedLimit3 becomes 300, where a new line has 1000 in each.
    EXPECT_EQ(copy.ReservedLimit1, 10);
    EXPECT_EQ(copy.ReservedLimit2, 10);
    EXPECT_EQ(copy.MaxWorking, 400);
    EXPECT_EQ(copy.ReservedAmountLimit, 3e10);
    EXPECT_EQ(copy.ReservedLimit3, 300);
    EXPECT_EQ(copy.MinInterval, 5000);
    EXPECT_EQ(copy.Reserved0, 0);
    // A copy takes Reserved1 from the source's Reserved0 and sets its own Reserved0 to 0. The
    // first copy of the live line thus has 77 in Reserved1, but a copy of that copy has 0, so the
    // check holds for the first copy only.
    if (direct) {
        EXPECT_EQ(copy.Reserved1, live.Reserved0);
    }
    // A new line starts with the current time here, whereas a copy starts with an empty one.
    EXPECT_TRUE(copy.LastHedgeTime.IsEmpty());
    EXPECT_EQ(copy.HedgeCount, 0);
    EXPECT_EQ(copy.WorkingAmount, 0.0);
    EXPECT_EQ(copy.WorkingCount.load(), 0);
}

} // namespace

TEST(HedgeLine, CopyConstructionAndAssignmentFollowTheCopyRule)
{
    const AccountInstrumentHedge live = LiveLine();
    const AccountInstrumentHedge constructed(live);
    ExpectCopyRule(live, constructed);

    AccountInstrumentHedge assigned;
    // The target gets values of its own first, to show that assignment resets its limits and
    // counters and does not just leave them alone.
    assigned.MaxHedges = 99;
    assigned.HedgeCount = 4;
    assigned = live;
    ExpectCopyRule(live, assigned);

    AccountInstrumentHedge self = LiveLine();
    AccountInstrumentHedge& alias = self;
    // Without a check for self-assignment the copy rule would apply here and leave MaxHedges at 10
    // and HedgeCount at 0.
    self = alias;
    EXPECT_EQ(self.MaxHedges, 3);  // assigning a line to itself changes nothing
    EXPECT_EQ(self.HedgeCount, 9);
}

TEST(MetaTypes, RegisteredNames)
{
    // Each MetaTypes test registers the types itself, so it also works when run alone.
    RegisterSharedMetaTypes();
    const char* names[] = {"Trade", "Tick", "ComboTradeData", "AccountInstrumentHedge", "UnderlierStat",
                           "Order", "Position1", "Fund", "SysInfo", "ZebOTCRspInfo", "log_operation"};
    for (const char* name : names)
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    // Both names must lead to the same type id, so that a value stored under one name can be read
    // under the other.
    EXPECT_EQ(QMetaType::type("UnderlierStat"), QMetaType::type("AccountInstrumentHedge"));
    EXPECT_EQ(QMetaType::type("Order"), qMetaTypeId<Order>());
    EXPECT_EQ(QMetaType::type("log_operation"), qMetaTypeId<log_operation>());
}

TEST(MetaTypes, MetaTypeConstructionGivesTheDefaults)
{
    RegisterSharedMetaTypes();
    // Creates the object from its registered type alone, as Qt does when it needs a value by type
    // id. The price of -1 shows that the constructor ran and the memory was not merely cleared.
    // The object belongs to the test and must be destroyed with the same type id.
    void* made = QMetaType::create(QMetaType::type("Order"));
    ASSERT_NE(made, nullptr);
    const Order* order = static_cast<const Order*>(made);
    EXPECT_EQ(order->Price, -1.0);
    EXPECT_EQ(order->OrderId, -1);
    EXPECT_EQ(order->Offset, 1);
    EXPECT_EQ(Bytes(*order, 82, 3), "000");
    QMetaType::destroy(QMetaType::type("Order"), made);

    void* line = QMetaType::create(QMetaType::type("UnderlierStat"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(static_cast<const AccountInstrumentHedge*>(line)->MaxWorking, 400);
    QMetaType::destroy(QMetaType::type("UnderlierStat"), line);
}

namespace {

// Exists only to emit the two signals, whose parameters are passed by value. A Q_OBJECT class
// defined in a source file needs the include of the generated moc file at the end.
class LineSender : public QObject
{
    Q_OBJECT
signals:
    void SigLine(AccountInstrumentHedge line);
    void SigOrder(Order order);
};

} // namespace

TEST(MetaTypes, QueuedSignalCarriesCopies)
{
    RegisterSharedMetaTypes();
    LineSender sender;
    QThread worker;
    worker.start();
    QObject receiver;
    // The slots run in the thread the receiver lives in. It has to be another thread than the
    // emitting one, because a blocking queued call within one thread waits for itself forever.
    receiver.moveToThread(&worker);

    AccountInstrumentHedge received;
    Order receivedOrder;
    std::atomic<int> calls{0};
    // The emit returns only after the lambda has finished in the worker, so the captured locals
    // are still alive and are not written while the test goes on.
    QObject::connect(&sender, &LineSender::SigLine, &receiver,
                     [&](AccountInstrumentHedge line) { received = line; ++calls; }, Qt::BlockingQueuedConnection);
    QObject::connect(&sender, &LineSender::SigOrder, &receiver,
                     [&](Order order) { receivedOrder = order; ++calls; }, Qt::BlockingQueuedConnection);

    const AccountInstrumentHedge live = LiveLine();
    emit sender.SigLine(live);
    Order order;
    order.OrderId = 123;
    order.Price = 4000.5;
    emit sender.SigOrder(order);
    // The thread must have ended before its QThread object and the receiver are destroyed at the
    // end of the test.
    worker.quit();
    worker.wait();

    EXPECT_EQ(calls.load(), 2);
    // The line was copied into the signal's parameter, into the lambda's parameter and then
    // assigned, so Reserved1 no longer holds the live line's 77 and that check is switched off.
    ExpectCopyRule(live, received, false);
    // Compares the padding as well, which works only because a new Order has zeros there.
    EXPECT_EQ(std::memcmp(&receivedOrder, &order, sizeof order), 0);
}

#include "test_records.moc"
