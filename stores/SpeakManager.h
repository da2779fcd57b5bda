#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SpeechVoice;

// Lets any thread have a text read aloud without waiting for it: texts are
// queued and one speech thread speaks them in order, each after the previous
// one has finished. The system-message panel starts the thread.
class SpeakManager
{
public:
    // The voice the speech thread speaks with, asked for on that thread.
    using VoiceSource = std::function<SpeechVoice&()>;

    static SpeakManager& Instance();

    // An empty source gives the process's TextSpeaker.
    explicit SpeakManager(VoiceSource voice = VoiceSource());
    // Stops after the text being spoken; texts still queued are dropped.
    ~SpeakManager();
    SpeakManager(const SpeakManager&) = delete;
    SpeakManager& operator=(const SpeakManager&) = delete;

    // Starts the speech thread with the voice's volume (0 to 100) and rate
    // (-10 to 10). Once per process; a second call while it runs is ignored.
    void Start(int32_t volume, int32_t rate);
    // Queues a copy of an 8-bit (GBK) text and returns at once. Texts queued
    // before Start wait for the thread.
    void Speak(const char* text);
    // What the destructor does at exit: lets the text being spoken finish,
    // drops the rest and waits for the thread.
    void Stop();

    bool IsRunning() const { return running.load(); }
    // Texts waiting, not counting the one being spoken.
    size_t Queued() const;

private:
    void Run();

    mutable std::mutex mutex;  // guards the queue; never held while speaking
    std::condition_variable queued;  // a text or the stop
    std::deque<std::string> queue;
    int32_t volume = 0;
    int32_t rate = 0;
    std::atomic<bool> running{false};
    std::thread thread;
    VoiceSource voiceSource;
};
