#pragma once

#include "foundation/SpeechVoice.h"

#include <atomic>
#include <mutex>

// The process's text-to-speech voice over espeak-ng, speaking synchronously
// on the audio device. When the voice cannot start, or a text fails to play
// (no audio device, for one), the speaker falls silent for the rest of the
// run: later calls do nothing.
class TextSpeaker : public SpeechVoice
{
public:
    // Created on first use on the calling (speech) thread; kept to the very
    // end of the process so that a text being spoken during exit can finish.
    static TextSpeaker& Instance();

    // A device name for the audio layer; null is the default device. espeak-ng
    // runs one engine per process, so only the first speaker's device counts.
    explicit TextSpeaker(const char* device = nullptr);

    void SetVolumeAndRate(unsigned volume, long rate) override;
    void Speak(const char* text) override;

    // The last result: negative once the voice failed.
    long Status() const { return status.load(); }

private:
    std::mutex mutex;
    bool voice = false;  // the engine started for playback
    std::atomic<long> status{0};
};
