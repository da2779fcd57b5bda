/*
 * Checks the conversions between stored codes and their Chinese names, and the numbering of
 * business records. Name lookups run in both directions, with unknown input giving a fixed
 * fallback. Business numbers are a prefix, an eight-digit date and a sequence: FirstSequenceAfter
 * reads the stored number to find where to go on, and DayNumberSequence combines that with its own
 * counter. The store is a lambda here, so no database is needed.
 */
#include "stores/BusinessNumbers.h"
#include "stores/TradeNames.h"

#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include <atomic>
#include <string>

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// The name functions return text in the local 8-bit encoding, which has to be converted before it
// can equal the UTF-8 literals.
std::string Utf8(const char* gbk) { return FromLocal8(gbk).toStdString(); }
} // namespace

TEST(TradeNames, AccountTypes)
{
    // The index is the account type.
    const char* const names[] = {"股票", "期货", "ETF期权", "收益互换"};
    for (int type = 0; type < 4; ++type) {
        EXPECT_EQ(Utf8(AccountTypeName(type)), names[type]);
        EXPECT_EQ(AccountTypeOfName(U(names[type])), type);
    }
    EXPECT_STREQ(AccountTypeName(4), "-");
    EXPECT_STREQ(AccountTypeName(-1), "-");
    // An unknown name gives 0, the same as 股票, so the result alone does not show a failed lookup.
    // The match is case-sensitive, as the next line shows.
    EXPECT_EQ(AccountTypeOfName(U("基金")), 0);
    EXPECT_EQ(AccountTypeOfName(U("etf期权")), 0);
}

TEST(TradeNames, PositionSlotsAndTheirDirectionAndHedge)
{
    // Odd slots are long and even ones short; 1 and 2 are speculation, 3 and 4 hedging. Slot 0 has
    // neither.
    const struct { int slot; const char* name; const char* direction; const char* hedge; } slots[] = {
        {0, "股票", "-", "-"},
        {1, "多仓投机", "买", "投机"},
        {2, "空仓投机", "卖", "投机"},
        {3, "多仓套保", "买", "套保"},
        {4, "空仓套保", "卖", "套保"},
    };
    for (const auto& s : slots) {
        EXPECT_EQ(Utf8(PositionSlotName(s.slot)), s.name);
        EXPECT_EQ(PositionSlotOfName(U(s.name)), s.slot);
        // Starts with text found in no slot, so that slot 0 has to write its "-" and cannot pass
        // by leaving the arguments alone.
        QString direction = "x", hedge = "y";
        DirectionHedgeOfSlot(s.slot, direction, hedge);
        EXPECT_EQ(direction, U(s.direction)) << s.slot;
        EXPECT_EQ(hedge, U(s.hedge)) << s.slot;
        if (s.slot > 0) {
            EXPECT_EQ(PositionSlotOfDirectionHedge(U(s.direction), U(s.hedge)), s.slot);
        }
    }
    EXPECT_STREQ(PositionSlotName(5), "-");
    // An unknown name gives 255 because 0 is a real slot, while the lookup by direction and hedge
    // below falls back to 0.
    EXPECT_EQ(PositionSlotOfName(U("多仓")), 255);
    EXPECT_EQ(PositionSlotOfName(QString()), 255);
    EXPECT_EQ(PositionSlotOfDirectionHedge(U("买"), U("-")), 0);
    EXPECT_EQ(PositionSlotOfDirectionHedge(U("-"), U("-")), 0);

    QString direction = "keep", hedge = "this";
    // Slots out of range leave both arguments as they were, so the caller's earlier text remains.
    DirectionHedgeOfSlot(7, direction, hedge);
    DirectionHedgeOfSlot(-1, direction, hedge);
    EXPECT_EQ(direction, "keep");
    EXPECT_EQ(hedge, "this");
}

TEST(TradeNames, HedgeFlagsAndOffsets)
{
    EXPECT_EQ(HedgeFlagOfName(U("投机")), 1);
    EXPECT_EQ(HedgeFlagOfName(U("套保")), 2);
    EXPECT_EQ(HedgeFlagOfName(U("-")), 0);
    EXPECT_EQ(HedgeFlagOfName(U("套利")), 0);
    EXPECT_EQ(OffsetOfName(U("开")), 1);
    EXPECT_EQ(OffsetOfName(U("平")), 2);
    // Names match whole: 平今 begins with 平 but is not taken for it.
    EXPECT_EQ(OffsetOfName(U("平今")), 0);
    EXPECT_EQ(OffsetOfName(QString()), 0);
}

namespace {
struct StartCase
{
    const char* name;
    const char* stored;
    // Characters before the date: 1 for T or P, 2 for TS.
    int prefixLength;
    int today;
    long long first;
};

// T202106150012 is prefix, date 20210615 and sequence 0012, so the same day goes on at 13. An
// earlier stored day restarts at 1, a later one goes on. Twelve characters restart even when the
// date matches, while thirteen with a two-letter prefix and three sequence digits still count.
const StartCase kStartCases[] = {
    {"NothingStored", "0", 1, 20210615, 1},
    {"SameDayContinues", "T202106150012", 1, 20210615, 13},
    {"EarlierDayRestarts", "T202106150012", 1, 20210616, 1},
    {"StoredDayAfterTodayContinues", "T202106160012", 1, 20210615, 13},
    {"TwelveCharactersRestart", "T20210615001", 1, 20210615, 1},
    {"EmptyTextRestarts", "", 1, 20210615, 1},
    {"StructureNumber", "P202106159998", 1, 20210615, 9999},
    {"SettlementSameDay", "TS202106150003", 2, 20210615, 4},
    {"SettlementEarlierDay", "TS202106140003", 2, 20210615, 1},
    {"SettlementZero", "0", 2, 20210615, 1},
    {"SettlementThirteenCharacters", "TS20210615003", 2, 20210615, 4},
    {"DateNotANumberRestarts", "TXXXXXXXX0012", 1, 20210615, 1},
};

class FirstSequence : public ::testing::TestWithParam<StartCase> {};
} // namespace

TEST_P(FirstSequence, ContinuesTheStoredDay)
{
    const StartCase& c = GetParam();
    EXPECT_EQ(FirstSequenceAfter(U(c.stored), c.prefixLength, c.today), c.first)
        << c.stored << " on " << c.today;
}

INSTANTIATE_TEST_SUITE_P(Numbers, FirstSequence, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BusinessNumbers, SequenceAsksTheStoreForEveryNumberAndCountsUp)
{
    std::atomic<int> reads{0};
    DayNumberSequence trades("T", [&] { ++reads; return U("T202106150012"); });
    EXPECT_EQ(trades.NextOn(20210615), "T202106150013");
    // The store still answers 12, so this number comes from the sequence's own counter.
    EXPECT_EQ(trades.NextOn(20210615), "T202106150014");
    // Past midnight the date changes but the sequence goes on.
    EXPECT_EQ(trades.NextOn(20210616), "T202106160015");
    // Each number asks the store: a restart's counter alone repeats numbers.
    EXPECT_EQ(reads.load(), 3);

    DayNumberSequence fresh("T", [] { return U("0"); });
    EXPECT_EQ(fresh.NextOn(20210615), "T202106150001");
    EXPECT_EQ(fresh.NextOn(20210615), "T202106150002");

    DayNumberSequence settlements("TS", [] { return U("TS202106150003"); });
    EXPECT_EQ(settlements.NextOn(20210615), "TS202106150004");
}

TEST(BusinessNumbers, SequencePastFourDigitsNeverReachesTheNextDay)
{
    DayNumberSequence positions("P", [] { return U("P202106159998"); });
    EXPECT_EQ(positions.NextOn(20210615), "P202106159999");
    // After 9999 the sequence widens to five digits. Adding one to the whole number would carry
    // into the date and give 202106160000, a number of the next day.
    EXPECT_EQ(positions.NextOn(20210615), "P2021061510000");
    EXPECT_NE(positions.NextOn(20210615), "P202106160001");
}

TEST(BusinessNumbers, NextDayNumberUsesTheComputerDate)
{
    DayNumberSequence trades("T", [] { return U("0"); });
    // The expected number is built before and after the call, so the test also holds if midnight
    // falls between them.
    const QString before = "T" + QDate::currentDate().toString("yyyyMMdd") + "0001";
    const QString number = trades.Next();
    const QString after = "T" + QDate::currentDate().toString("yyyyMMdd") + "0001";
    EXPECT_TRUE(number == before || number == after) << number.toStdString();
}

TEST(BusinessNumbers, ClientAccountAfterStoredMaximum)
{
    // A stored 0 starts the accounts at 880001, but text that is no number counts on from zero and
    // gives 1.
    EXPECT_EQ(ClientAccountAfter("0"), 880001);
    EXPECT_EQ(ClientAccountAfter("880123"), 880124);
    EXPECT_EQ(ClientAccountAfter("abc"), 1);
}
