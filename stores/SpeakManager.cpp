/*
 * Hands texts from the calling threads to one speech thread. Speak appends under the mutex and
 * signals; Run sleeps on the condition variable, takes the front text and speaks it with the mutex
 * released, so callers can keep queueing meanwhile. Stop clears the flag, wakes the thread and
 * joins it.
 */
#include "stores/SpeakManager.h"

#include "foundation/Logger.h"
#include "foundation/TextSpeaker.h"

#include <algorithm>

SpeakManager& SpeakManager::Instance()
{
    static SpeakManager manager;
    return manager;
}

SpeakManager::SpeakManager(VoiceSource voice)
    : voiceSource(std::move(voice))
{
}

SpeakManager::~SpeakManager()
{
    Stop();
}

void SpeakManager::Stop()
{
    {
        // The flag is atomic, yet it is cleared under the mutex: otherwise the stop could fall
        // between Run's check and its sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    queued.notify_all();
    if (thread.joinable())
        thread.join();
}

void SpeakManager::Start(int32_t newVolume, int32_t newRate)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (thread.joinable()) {
        LOG_INFO("SpeakManager is already running.");
        return;
    }
    volume = newVolume;
    rate = newRate;
    running = true;
    thread = std::thread(&SpeakManager::Run, this);
}

void SpeakManager::Speak(const char* text)
{
    if (!text)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.emplace_back(text);
    }
    queued.notify_one();
}

size_t SpeakManager::Queued() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

void SpeakManager::Run()
{
    SpeechVoice& voice = voiceSource ? voiceSource() : TextSpeaker::Instance();
    // Clamped first, because a negative volume cast to unsigned would wrap to a huge one.
    voice.SetVolumeAndRate(static_cast<unsigned>(std::max<int32_t>(volume, 0)), rate);
    while (running) {
        std::string text;
        {
            // Asleep until a text comes or the stop: a 10 ms poll woke the
            // idle thread a hundred times a second.
            std::unique_lock<std::mutex> lock(mutex);
            queued.wait(lock, [this] { return !queue.empty() || !running; });
            if (!running)
                break;
            text = std::move(queue.front());
            queue.pop_front();
        }
        voice.Speak(text.c_str());
    }
}
