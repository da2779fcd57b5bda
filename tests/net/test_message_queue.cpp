/*
 * Tests the queue that joins pending messages into send batches. Entries are pushed with their
 * length, and PopBatch copies as many whole ones, oldest first, as fit the batch limit and returns
 * the bytes written. It returns 0 when nothing arrives within the wait given as its last argument.
 */
#include "net/MessageQueue.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

std::unique_ptr<char[]> Filled(int n, char c)
{
    std::unique_ptr<char[]> buffer(new char[n]);
    std::fill(buffer.get(), buffer.get() + n, c);
    return buffer;
}

} // namespace

TEST(MessageQueue, BatchesWholeEntriesUpToTheLimit)
{
    MessageQueue queue("SendQueue");
    EXPECT_STREQ(queue.Name(), "SendQueue");
    queue.Push(Filled(5000, 'a'), 5000);
    queue.Push(Filled(4000, 'b'), 4000);
    queue.Push(Filled(3000, 'c'), 3000);
    std::vector<char> out(65536);
    // 5000 + 4000 would pass 8192, so the first entry goes alone; 4000 + 3000 = 7000 then fit
    // together. No entry is split to fill the gap.
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 1), 5000);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[4999], 'a');
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 1), 7000);
    EXPECT_EQ(out[3999], 'b');
    EXPECT_EQ(out[4000], 'c');
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 1), 0);
}

TEST(MessageQueue, AnEntryOverTheLimitGoesAlone)
{
    MessageQueue queue("SendQueue");
    queue.Push(Filled(20000, 'x'), 20000);
    queue.Push(Filled(10, 'y'), 10);
    std::vector<char> out(65536);
    // The limit bounds joining, not a single entry: 20000 goes out whole because the destination
    // can hold it, and the small entry waits for the next call.
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 20000);
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 10);
}

TEST(MessageQueue, ThreeFramesOf3000GoOutAs6000And3000)
{
    MessageQueue queue("SendQueue");
    for (int i = 0; i < 3; ++i)
        queue.Push(Filled(3000, char('0' + i)), 3000);
    std::vector<char> out(65536);
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 6000);
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 3000);
    EXPECT_EQ(out[0], '2');
}

TEST(MessageQueue, CopyOrTakeAndClear)
{
    MessageQueue queue("");
    EXPECT_STREQ(queue.Name(), "");
    char data[3] = {'a', 'b', 'c'};
    queue.Push(data, 3);
    data[0] = 'z'; // the queue holds its own copy
    std::vector<char> out(16);
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 3);
    EXPECT_EQ(out[0], 'a');

    for (int i = 0; i < 5; ++i)
        queue.Push(Filled(100, 'q'), 100);
    EXPECT_EQ(queue.Size(), 5);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.PopBatch(out.data(), int(out.size()), 8192, 0), 0);
}

TEST(MessageQueue, AnEntryLargerThanTheDestinationIsDroppedNotOverrun)
{
    const int mark = NetTest::Log::Mark();
    MessageQueue queue("SendQueue");
    queue.Push(Filled(100, 'x'), 100);
    queue.Push(Filled(8, 'y'), 8);
    std::vector<char> out(16, '\0');
    // The 100 bytes cannot fit in 16, so that entry is removed and logged, and the same call goes
    // on to the next one. Left in place, it would block everything behind it.
    EXPECT_EQ(queue.PopBatch(out.data(), 16, 8192, 0), 8);
    EXPECT_EQ(out[0], 'y');
    EXPECT_TRUE(NetTest::Log::Contains(mark, "exceeds the batch buffer"));
}

TEST(MessageQueue, APushWakesAWaitingPop)
{
    MessageQueue queue("SendQueue");
    std::vector<char> out(65536);
    int got = 0;
    std::thread popper([&] {
        // Long wait: the push must end it early.
        got = queue.PopBatch(out.data(), int(out.size()), 8192, 60000);
    });
    // The popper may be waiting already or may not have started yet; it must get this entry either
    // way.
    queue.Push(Filled(7, 'w'), 7);
    popper.join();
    EXPECT_EQ(got, 7);
}
