#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The one espeak-ng engine of the process. espeak-ng keeps global state, so
// the engine is started once, either to play on an audio device or to hand
// the samples back, and keeps that mode for the rest of the run. Every call
// is serialised here. A failed playback leaves espeak-ng unusable, so after
// one the engine refuses all work (callers fall silent).
namespace EspeakEngine {

enum class Mode { Playback, Samples };

// 0 when the engine runs in that mode (started now or before); negative when
// it could not start, runs in the other mode or has failed.
int Open(Mode mode, const char* device = nullptr);
// volume 0 to 100 and rate -10 to 10 (values outside are clamped); the rate
// is a speed factor of 3^(rate / 10) around espeak-ng's normal rate.
int SetVolumeAndRate(unsigned volume, long rate);
// Playback mode: speaks the text and returns when it has been played.
int Speak(const QString& text);
// Samples mode: the 16-bit mono samples of the text and their rate (Hz).
int Synthesize(const QString& text, std::vector<int16_t>& samples, int& sampleRate);

// How many texts were handed to espeak-ng for synthesis in this process.
int SynthesisCount();
// The words per minute a rate gives (80 to 450).
int WordsPerMinute(long rate);

} // namespace EspeakEngine
