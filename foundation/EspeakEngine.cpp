/*
 * Plays text aloud or renders it to samples through one espeak-ng engine. Open must succeed first
 * and fixes the mode; after it Speak or Synthesize works, whichever fits that mode. The calls that
 * use the engine hold engineMutex to their end, so a second caller waits until the first text is
 * done. While Synthesize runs, espeak-ng passes the audio to TakeSamples, which appends it to the
 * caller's vector.
 */
#include "foundation/EspeakEngine.h"

#include "foundation/Logger.h"

#include <espeak-ng/espeak_ng.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace EspeakEngine {
namespace {

// Closed leads to Running or Failed, and Running to Failed; nothing leads back.
enum class State { Closed, Running, Failed };

std::mutex engineMutex;
State state = State::Closed;
// Has a meaning only while state is Running.
Mode openMode = Mode::Playback;
std::vector<int16_t>* sampleSink = nullptr;  // set while Synthesize runs
// Atomic so that it can be read without waiting for a text to finish playing.
std::atomic<int> synthesisCount{0};

QString StatusText(espeak_ng_STATUS status)
{
    char buffer[256] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

// A call with a null wave marks the end of the synthesis and adds nothing.
int TakeSamples(short* wave, int count, espeak_EVENT*)
{
    if (sampleSink && wave && count > 0)
        sampleSink->insert(sampleSink->end(), wave, wave + count);
    return 0;  // go on
}

// Needs engineMutex held. Always returns -1, so callers can pass it straight on.
int Fail(const char* what, espeak_ng_STATUS status)
{
    state = State::Failed;
    LOG_ERROR("Speech: %s failed: %s; speech is off for this run.", what,
              StatusText(status).toUtf8().constData());
    return -1;
}

int StartLocked(Mode mode, const char* device)
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    // The message is taken from the status, so the context can be freed before the check.
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK)
        return Fail("espeak-ng start", status);
    const auto output = mode == Mode::Playback
                            ? espeak_ng_OUTPUT_MODE(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO)
                            : ENOUTPUT_MODE_SYNCHRONOUS;
    status = espeak_ng_InitializeOutput(output, 0, device);
    if (status != ENS_OK)
        return Fail("audio output", status);
    espeak_SetSynthCallback(TakeSamples);
    // The alerts are Chinese; Mandarin reads the Latin letters among them too.
    status = espeak_ng_SetVoiceByName("cmn");
    // A missing voice is no reason to stay silent, so the start goes on.
    if (status != ENS_OK)
        LOG_WARN("Speech: no Mandarin voice (%s); the default voice speaks.",
                 StatusText(status).toUtf8().constData());
    state = State::Running;
    openMode = mode;
    return 0;
}

int CheckRunning(Mode mode)
{
    if (state != State::Running || openMode != mode)
        return -1;
    return 0;
}

// The size is in bytes and counts the terminator: three Chinese characters make 9 + 1 = 10. The
// counter rises before the call, so failed attempts count too.
espeak_ng_STATUS SynthesizeLocked(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    ++synthesisCount;
    return espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8, nullptr, nullptr);
}

} // namespace

int Open(Mode mode, const char* device)
{
    std::lock_guard<std::mutex> lock(engineMutex);
    // Only the first call uses device; a later one in the same mode just returns 0.
    if (state == State::Closed)
        return StartLocked(mode, device);
    if (state == State::Failed)
        return -1;
    if (openMode != mode) {
        LOG_ERROR("Speech: espeak-ng already runs in the other output mode.");
        return -1;
    }
    return 0;
}

// With a normal rate of 175, rate 5 gives 175 x 1.732 = 303. Rate 10 would give 525 and is cut to
// 450; rate -10 would give 58 and is raised to 80.
int WordsPerMinute(long rate)
{
    const long clamped = std::max(-10L, std::min(10L, rate));
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, clamped / 10.0);
    return std::max(espeakRATE_MINIMUM, std::min(espeakRATE_MAXIMUM, int(std::lround(wpm))));
}

int SetVolumeAndRate(unsigned volume, long rate)
{
    std::lock_guard<std::mutex> lock(engineMutex);
    if (state != State::Running)
        return -1;
    // espeak-ng's 100 is its normal volume, as 100 is the full volume of the
    // desktop voices the settings were written for.
    const espeak_ng_STATUS a = espeak_ng_SetParameter(espeakVOLUME, int(std::min(volume, 100u)), 0);
    // Set even if the volume was refused; either failure gives -1, but the engine stays usable.
    const espeak_ng_STATUS b = espeak_ng_SetParameter(espeakRATE, WordsPerMinute(rate), 0);
    return a == ENS_OK && b == ENS_OK ? 0 : -1;
}

int Speak(const QString& text)
{
    std::lock_guard<std::mutex> lock(engineMutex);
    if (CheckRunning(Mode::Playback) != 0)
        return -1;
    // Tested after the state, so empty text still reports an engine that is not running.
    if (text.isEmpty())
        return 0;
    const espeak_ng_STATUS status = SynthesizeLocked(text);
    if (status != ENS_OK)
        return Fail("speaking", status);
    return 0;
}

// Appends to samples without clearing them. The rate is set even for empty text.
int Synthesize(const QString& text, std::vector<int16_t>& samples, int& sampleRate)
{
    std::lock_guard<std::mutex> lock(engineMutex);
    if (CheckRunning(Mode::Samples) != 0)
        return -1;
    sampleRate = espeak_ng_GetSampleRate();
    if (text.isEmpty())
        return 0;
    sampleSink = &samples;
    const espeak_ng_STATUS status = SynthesizeLocked(text);
    // The vector belongs to the caller, so the pointer must not outlive this call.
    sampleSink = nullptr;
    // Unlike in Speak, a failure here leaves the engine running, and samples already delivered
    // stay in the vector.
    if (status != ENS_OK) {
        LOG_ERROR("Speech: synthesis failed: %s", StatusText(status).toUtf8().constData());
        return -1;
    }
    return 0;
}

int SynthesisCount()
{
    return synthesisCount.load();
}

} // namespace EspeakEngine
