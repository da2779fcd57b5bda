/*
 * Checks both halves of fragmenting: SendFragments cuts a message into frames, and AddFragment
 * gathers them until the last missing one yields the joined bytes. The send time in each header is
 * the key that ties fragments to their message, so it has to be unique per message. The other
 * header fields are checked against the payload, against each other and against what is already
 * stored. Incomplete messages stay pending in the assembler, within limits on their number and
 * bytes.
 */
#include "net/FragmentAssembler.h"
#include "net/MessageHeader.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

using namespace NetTest;

namespace {

// Letters step by 7 and shift by one more every 251 bytes, so the pattern repeats only after 6526
// bytes. Full fragments of 65508 bytes thus begin differently, the first with 'a' and the second
// with 'u', and a swapped join can't equal the original.
QByteArray Pattern(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char('a' + (i * 7 + i / 251) % 26);
    return data;
}

// Needs a payload at least as long as the header; callers check the size first. Copying avoids
// reading the struct from a buffer that may not be aligned for it.
FragmentHeader HeaderOf(const QByteArray& payload)
{
    FragmentHeader header;
    std::memcpy(&header, payload.constData(), sizeof header);
    return header;
}

} // namespace

// Real frames on a real socket: count, data lengths and totals of each fragment,
// then the fragments joined back in every arrival order.
TEST(FragmentAssembler, SplitsIntoFramesOfTheMessagesKind)
{
    struct Case
    {
        const char* name;
        int length;
        std::vector<int> dataLengths;
    };
    // The count is length / 65508 + 1, so an exact multiple ends with an empty fragment: 131016
    // gives 3 fragments, the last with 0 bytes. For 150000 the last one holds 150000 - 131016 =
    // 18984.
    const Case cases[] = {
        {"empty", 0, {0}},
        {"short", 10, {10}},
        {"exactlyOneFragment", 65508, {65508, 0}},
        {"oneByteMore", 65509, {65508, 1}},
        {"twoFull", 131016, {65508, 65508, 0}},
        {"twoAndABit", 150000, {65508, 65508, 18984}},
    };
    // One connection serves all cases, so each must read every frame it queued, or the next case
    // would meet leftovers.
    ScriptedPeer peer;
    RecordingClient client("127.0.0.1", peer.Port());
    ASSERT_TRUE(Link(peer, client));

    for (const Case& c : cases) {
        const QByteArray message = Pattern(c.length);
        const int queued = FragmentAssembler::SendFragments(client, 15, 10, message.constData(), message.size());
        EXPECT_EQ(queued, int(c.dataLengths.size())) << c.name;
        std::vector<QByteArray> payloads;
        for (size_t i = 0; i < c.dataLengths.size(); ++i) {
            uint8_t type = 0, subtype = 0;
            QByteArray payload;
            ASSERT_TRUE(peer.ReadFrame(&type, &subtype, &payload)) << c.name << " fragment " << i;
            EXPECT_EQ(type, 15) << c.name;
            EXPECT_EQ(subtype, 10) << c.name;
            ASSERT_EQ(payload.size(), Wire::kFragmentHeaderSize + c.dataLengths[i]) << c.name << " fragment " << i;
            const FragmentHeader h = HeaderOf(payload);
            EXPECT_EQ(h.Index, int(i)) << c.name;
            EXPECT_EQ(h.DataLength, c.dataLengths[i]) << c.name;
            EXPECT_EQ(h.Count, int(c.dataLengths.size())) << c.name;
            EXPECT_EQ(h.Total, c.length) << c.name;
            if (i > 0) {
                EXPECT_EQ(h.SendTime, HeaderOf(payloads[0]).SendTime) << c.name << ": one send time per message";
            }
            payloads.push_back(payload);
        }
        // Any arrival order joins to the original, with a NUL after it.
        std::vector<size_t> order(payloads.size());
        // Feeds the fragments in reverse: three arrive as 2, 1, 0. The join must therefore go by
        // index, and nothing may be returned before fragment 0 comes last.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = order.size() - 1 - i;
        FragmentAssembler assembler;
        std::optional<QByteArray> joined;
        for (size_t k = 0; k < order.size(); ++k) {
            joined = assembler.AddFragment(payloads[order[k]].constData(), payloads[order[k]].size());
            EXPECT_EQ(joined.has_value(), k + 1 == order.size()) << c.name << " after " << k + 1;
        }
        ASSERT_TRUE(joined.has_value()) << c.name;
        EXPECT_EQ(*joined, message) << c.name;
        EXPECT_EQ(joined->constData()[joined->size()], '\0') << c.name;
        EXPECT_EQ(assembler.PendingMessages(), 0) << c.name;
    }
}

// Two messages with the same send time would have their fragments mixed. Four threads draw 2000
// times each, far more than one per millisecond, so the clock alone could not keep them apart.
TEST(FragmentAssembler, SendTimesAreUniqueEvenWithinOneMillisecond)
{
    std::vector<int64_t> times[4];
    std::vector<std::thread> threads;
    // The capture refers to the array element, not the loop variable, so each thread fills its own
    // list and no lock is needed.
    for (auto& list : times)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i)
                list.push_back(FragmentAssembler::NextSendTime());
        });
    for (auto& t : threads)
        t.join();
    std::set<int64_t> all;
    for (const auto& list : times) {
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_GT(list[i], list[i - 1]);
        all.insert(list.begin(), list.end());
    }
    // The set merges equal values, so 4 * 2000 = 8000 entries remain only if no two threads drew
    // the same time.
    EXPECT_EQ(all.size(), 8000u);
}

TEST(FragmentAssembler, JoinsOutOfOrderInIndexOrder)
{
    FragmentAssembler assembler;
    const int64_t t = 1700000000123;
    // The length is the 24-byte header plus the data: 25 for "G", 27 for three letters. Each
    // temporary payload dies at the end of its statement, so the assembler must keep its own copy
    // of the bytes.
    EXPECT_FALSE(assembler.AddFragment(FragmentPayload(2, 3, 7, t, "G").constData(), 25));
    EXPECT_FALSE(assembler.AddFragment(FragmentPayload(0, 3, 7, t, "ABC").constData(), 27));
    const auto joined = assembler.AddFragment(FragmentPayload(1, 3, 7, t, "DEF").constData(), 27);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, QByteArray("ABCDEFG"));
}

TEST(FragmentAssembler, SingleFragmentYieldsAtOnce)
{
    FragmentAssembler assembler;
    const QByteArray payload = FragmentPayload(0, 1, 10, 42, "0123456789");
    const auto joined = assembler.AddFragment(payload.constData(), payload.size());
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, QByteArray("0123456789"));
    EXPECT_EQ(joined->constData()[10], '\0');
}

// Only the send times, 100 and 101, tell the two messages apart. Completing 101 must leave the
// stored half of 100 pending.
TEST(FragmentAssembler, InterleavedMessagesAreJoinedSeparately)
{
    FragmentAssembler assembler;
    const QByteArray a0 = FragmentPayload(0, 2, 4, 100, "aa"), a1 = FragmentPayload(1, 2, 4, 100, "AA");
    const QByteArray b0 = FragmentPayload(0, 2, 4, 101, "bb"), b1 = FragmentPayload(1, 2, 4, 101, "BB");
    EXPECT_FALSE(assembler.AddFragment(b1.constData(), b1.size()));
    EXPECT_FALSE(assembler.AddFragment(a0.constData(), a0.size()));
    const auto b = assembler.AddFragment(b0.constData(), b0.size());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, QByteArray("bbBB"));
    EXPECT_EQ(assembler.PendingMessages(), 1);
    const auto a = assembler.AddFragment(a1.constData(), a1.size());
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, QByteArray("aaAA"));
}

TEST(FragmentAssembler, ARepeatedIndexReplacesTheStoredOne)
{
    FragmentAssembler assembler;
    const QByteArray first = FragmentPayload(0, 2, 4, 7, "xx");
    const QByteArray again = FragmentPayload(0, 2, 4, 7, "ab");
    const QByteArray last = FragmentPayload(1, 2, 4, 7, "cd");
    EXPECT_FALSE(assembler.AddFragment(first.constData(), first.size()));
    EXPECT_FALSE(assembler.AddFragment(again.constData(), again.size()));
    // Pending bytes count data without headers, and the replaced "xx" no longer counts: 2, not 4.
    EXPECT_EQ(assembler.PendingBytes(), 2);
    const auto joined = assembler.AddFragment(last.constData(), last.size());
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, QByteArray("abcd"));
    EXPECT_EQ(assembler.PendingBytes(), 0);
}

TEST(FragmentAssembler, MalformedFragmentsAreRefusedAndLogged)
{
    struct Case
    {
        const char* name;
        QByteArray payload;
        const char* logged;
    };
    // The last argument, where given, overrides the data length written in the header. Some rows
    // break two rules, and the expected text tells which is reported: a total of -3 is also
    // shorter than its 3 data bytes, yet it is logged as negative. A total of 0x7fffffff cannot
    // fit in one fragment of at most 65508 bytes.
    const Case cases[] = {
        {"shorterThanHeader", QByteArray(23, '\0'), "shorter than its header"},
        {"dataPastPayload", FragmentPayload(0, 2, 100, 9, "abc", 4), "data length outside the payload"},
        {"negativeData", FragmentPayload(0, 2, 100, 9, "abc", -1), "data length outside the payload"},
        {"zeroCount", FragmentPayload(0, 0, 3, 9, "abc"), "count below 1"},
        {"indexPastCount", FragmentPayload(2, 2, 6, 9, "abc"), "index outside the count"},
        {"negativeIndex", FragmentPayload(-1, 2, 6, 9, "abc"), "index outside the count"},
        {"negativeTotal", FragmentPayload(0, 1, -3, 9, "abc"), "negative total"},
        {"dataLongerThanTotal", FragmentPayload(0, 1, 2, 9, "abc"), "data longer than the message"},
        {"totalBeyondCount", FragmentPayload(0, 1, 0x7fffffff, 9, "abc"), "total larger than its fragments"},
    };
    FragmentAssembler assembler;
    // A good first fragment of message 9 stays stored whatever comes after it.
    const QByteArray good = FragmentPayload(0, 2, 6, 9, "abc");
    EXPECT_FALSE(assembler.AddFragment(good.constData(), good.size()));
    for (const Case& c : cases) {
        // Only messages logged after the mark count, so a row can't pass on the same text logged
        // by an earlier one.
        const int mark = Log::Mark();
        EXPECT_FALSE(assembler.AddFragment(c.payload.constData(), c.payload.size())) << c.name;
        EXPECT_TRUE(Log::Contains(mark, c.logged)) << c.name << ": " << Log::MessagesSince(mark).join("|").toStdString();
        EXPECT_EQ(assembler.PendingMessages(), 1) << c.name;
    }
    // A fragment that disagrees with its message's count is refused too.
    const int mark = Log::Mark();
    // Valid by itself, but it says 3 fragments where the stored message 9 says 2. The refusal must
    // leave that message able to complete.
    const QByteArray other = FragmentPayload(1, 3, 6, 9, "def");
    EXPECT_FALSE(assembler.AddFragment(other.constData(), other.size()));
    EXPECT_TRUE(Log::Contains(mark, "differs from"));
    const QByteArray rest = FragmentPayload(1, 2, 6, 9, "def");
    const auto joined = assembler.AddFragment(rest.constData(), rest.size());
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, QByteArray("abcdef"));
}

// Each fragment passes alone, since 2 bytes fit in a total of 5. Only when both are there does the
// sum, 4, show the mismatch; the message is then dropped, as no further fragment could complete
// it.
TEST(FragmentAssembler, LengthsThatDoNotAddUpDropTheMessage)
{
    FragmentAssembler assembler;
    const QByteArray a = FragmentPayload(0, 2, 5, 77, "ab");
    const QByteArray b = FragmentPayload(1, 2, 5, 77, "cd");
    const int mark = Log::Mark();
    EXPECT_FALSE(assembler.AddFragment(a.constData(), a.size()));
    EXPECT_FALSE(assembler.AddFragment(b.constData(), b.size()));
    EXPECT_TRUE(Log::Contains(mark, "not its total 5"));
    EXPECT_EQ(assembler.PendingMessages(), 0);
}

TEST(FragmentAssembler, AFloodOfIncompleteMessagesStaysBounded)
{
    FragmentAssembler assembler;
    const int mark = Log::Mark();
    const QByteArray chunk(60000, 'f');
    // Each message stores the first half of its 120000 bytes and never completes here, so without
    // limits 1000 of them would hold 60,000,000 bytes.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray p = FragmentPayload(0, 2, 120000, 5000 + i, chunk);
        EXPECT_FALSE(assembler.AddFragment(p.constData(), p.size()));
        ASSERT_LE(assembler.PendingMessages(), FragmentAssembler::kMaxPendingMessages);
        ASSERT_LE(assembler.PendingBytes(), FragmentAssembler::kMaxPendingBytes);
    }
    EXPECT_TRUE(Log::Contains(mark, "Too many incomplete fragmented messages"));
    // The earliest messages were dropped, the newest are kept and still complete.
    const QByteArray oldest = FragmentPayload(1, 2, 120000, 5000, chunk);
    // Had the first half of message 5000 been kept, this second half would complete it.
    EXPECT_FALSE(assembler.AddFragment(oldest.constData(), oldest.size()));
    const QByteArray newest = FragmentPayload(1, 2, 120000, 5999, chunk);
    const auto joined = assembler.AddFragment(newest.constData(), newest.size());
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->size(), 120000);
    // Erase forgets a message.
    const int before = assembler.PendingMessages();
    assembler.Erase(5998);
    EXPECT_EQ(assembler.PendingMessages(), before - 1);
}
