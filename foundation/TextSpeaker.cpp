/*
 * Passes volume, rate and text to the speech engine under one mutex and keeps the latest engine
 * result, so that a negative one silences later calls.
 */
#include "foundation/TextSpeaker.h"

#include "foundation/EspeakEngine.h"
#include "foundation/LocalCodec.h"

TextSpeaker& TextSpeaker::Instance()
{
    static TextSpeaker* const speaker = new TextSpeaker();
    return *speaker;
}

TextSpeaker::TextSpeaker(const char* device)
{
    status = EspeakEngine::Open(EspeakEngine::Mode::Playback, device);
    voice = status >= 0;
}

void TextSpeaker::SetVolumeAndRate(unsigned volume, long rate)
{
    if (status < 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (voice)
        EspeakEngine::SetVolumeAndRate(volume, rate);
}

void TextSpeaker::Speak(const char* text)
{
    if (!text)
        return;
    const QString spoken = FromLocal8(text);
    if (status < 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // Checked again under the lock: a call that held it meanwhile may have failed and set the
    // status negative.
    if (voice && status >= 0)
        status = EspeakEngine::Speak(spoken);
}
