#include "stores/SysInfoLog.h"

#include <gtest/gtest.h>

namespace {

// The log orders its messages by time of day, and the cases move the clock to
// their own times: a message an earlier case left at a later time would sort
// behind a count taken now and read as this case's. Each case starts on an
// empty log.
class EmptyLogPerCase : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { SysInfoLog::ClearForTests(); }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyLogPerCase);
    return true;
}();

} // namespace
