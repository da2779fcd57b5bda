#include "stores/SpeakManager.h"

#include "foundation/Logger.h"
#include "foundation/TextSpeaker.h"

#include <algorithm>
#include <chrono>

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
    running = false;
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
    std::lock_guard<std::mutex> lock(mutex);
    queue.emplace_back(text);
}

size_t SpeakManager::Queued() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

void SpeakManager::Run()
{
    SpeechVoice& voice = voiceSource ? voiceSource() : TextSpeaker::Instance();
    voice.SetVolumeAndRate(static_cast<unsigned>(std::max<int32_t>(volume, 0)), rate);
    while (running) {
        std::string text;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (queue.empty()) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            text = std::move(queue.front());
            queue.pop_front();
        }
        voice.Speak(text.c_str());
    }
}
