// Linked into the test programs whose cases fill on the simulated book: a
// case fills at whatever hour the machine's clock says, as if the market were
// open; a case about the market's hours puts the real ones back
// (SetFillHoursForTests(nullptr)) and sets the clock.
#include "stores/FillHours.h"

#include <gtest/gtest.h>

namespace {

bool AlwaysOpen(INSTRUMENT, int32_t, int32_t)
{
    return true;
}

class FillsAtAnyHour : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { SetFillHoursForTests(&AlwaysOpen); }
    void OnTestEnd(const ::testing::TestInfo&) override { SetFillHoursForTests(nullptr); }
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FillsAtAnyHour);
    return true;
}();

} // namespace
