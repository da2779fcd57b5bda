#pragma once

// A text-to-speech voice that speaks synchronously: Speak returns when the
// text has been spoken. The speech thread is its only user.
class SpeechVoice
{
public:
    virtual ~SpeechVoice() = default;
    // volume 0 to 100, rate -10 (slowest) to 10 (fastest); 0 is the normal rate.
    virtual void SetVolumeAndRate(unsigned volume, long rate) = 0;
    // An 8-bit text in the local code page (GBK).
    virtual void Speak(const char* text) = 0;
};
