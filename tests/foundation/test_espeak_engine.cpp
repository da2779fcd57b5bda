#include "foundation/EspeakEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// The real espeak-ng engine, synthesising into a buffer: no audio device is
// needed. (Playback without a device is checked in a child process by the
// speech-manager tests, because a failed playback spoils espeak-ng for the
// rest of a process.)
namespace {
int Peak(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

std::vector<int16_t> Samples(const QString& text, unsigned volume, long rate)
{
    std::vector<int16_t> samples;
    int sampleRate = 0;
    EXPECT_EQ(EspeakEngine::SetVolumeAndRate(volume, rate), 0);
    EXPECT_EQ(EspeakEngine::Synthesize(text, samples, sampleRate), 0) << text.toStdString();
    EXPECT_EQ(sampleRate, 22050);
    return samples;
}
} // namespace

TEST(EspeakEngine, SynthesisesChineseTextIntoSamples)
{
    ASSERT_EQ(EspeakEngine::Open(EspeakEngine::Mode::Samples), 0);
    const int before = EspeakEngine::SynthesisCount();
    const QString text = QString::fromUtf8("委托已成交 600000");
    const std::vector<int16_t> normal = Samples(text, 100, 0);
    // Speech of a second or more at 22050 Hz, and not silence.
    EXPECT_GT(normal.size(), 22050u);
    EXPECT_GT(Peak(normal), 1000);

    // Volume and rate reach the engine: quieter, and shorter when faster.
    const std::vector<int16_t> quiet = Samples(text, 20, 0);
    EXPECT_LT(Peak(quiet), Peak(normal) / 2);
    const std::vector<int16_t> fast = Samples(text, 100, 10);
    const std::vector<int16_t> slow = Samples(text, 100, -10);
    EXPECT_LT(fast.size(), normal.size());
    EXPECT_GT(slow.size(), normal.size());

    // Nothing to say: no samples, no call into espeak-ng.
    std::vector<int16_t> none;
    int sampleRate = 0;
    EXPECT_EQ(EspeakEngine::Synthesize(QString(), none, sampleRate), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(EspeakEngine::SynthesisCount() - before, 4);

    // The engine keeps its mode: no playback in a process that synthesises to buffers.
    EXPECT_LT(EspeakEngine::Open(EspeakEngine::Mode::Playback), 0);
    EXPECT_LT(EspeakEngine::Speak(text), 0);
    EXPECT_EQ(EspeakEngine::Open(EspeakEngine::Mode::Samples), 0);
}

TEST(EspeakEngine, RateIsASpeedFactorAroundTheNormalRate)
{
    const std::pair<long, int> cases[] = {
        {0, 175}, {10, 450} /* 525, capped */, {-10, 80} /* 58, raised */, {5, 303}, {-5, 101},
        {11, 450}, {-100, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EspeakEngine::WordsPerMinute(c.first), c.second) << "rate " << c.first;
}
