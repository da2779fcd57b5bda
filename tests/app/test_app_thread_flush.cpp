#include "app/AppThreadFlush.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>
#include <vector>

namespace {

// What the flush saw: the threads it ran on.
std::vector<QThread*> flushedOn;

void Flush()
{
    flushedOn.push_back(QThread::currentThread());
}

class AppThreadFlushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::processEvents();
        flushedOn.clear();
    }
    // Never destroyed while a queued flush may still point at it.
    static AppThreadFlush& Flusher()
    {
        static AppThreadFlush* const flusher = new AppThreadFlush(&Flush);
        return *flusher;
    }
};

} // namespace

TEST_F(AppThreadFlushTest, OnTheApplicationsThreadTheCallerChoosesWhenToFlush)
{
    Flusher().Request();
    ASSERT_EQ(flushedOn.size(), 1u);
    EXPECT_EQ(flushedOn[0], QCoreApplication::instance()->thread());

    // A grouped write leaves its flush to the end of the group: nothing queued either.
    Flusher().Request(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(flushedOn.size(), 1u);
}

TEST_F(AppThreadFlushTest, RequestsFromAnotherThreadShareOneFlushOnTheApplicationsThread)
{
    std::thread worker([] {
        Flusher().Request();
        Flusher().Request(false);  // off the application's thread it queues all the same
        Flusher().Request();
    });
    worker.join();
    EXPECT_TRUE(flushedOn.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(flushedOn.size(), 1u);
    EXPECT_EQ(flushedOn[0], QCoreApplication::instance()->thread());

    // Once it ran, the next request queues a flush of its own.
    std::thread later([] { Flusher().Request(); });
    later.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(flushedOn.size(), 2u);
}
