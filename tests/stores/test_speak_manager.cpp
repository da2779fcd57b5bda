#include "stores/SpeakManager.h"

#include "foundation/EspeakEngine.h"
#include "foundation/LocalCodec.h"
#include "foundation/SpeechVoice.h"
#include "foundation/TextSpeaker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Guards against a hang only; the cases wait for events, never for time.
constexpr auto kHangGuard = 60s;

// A voice that records what it is asked to speak and can hold a text in the
// middle of being spoken until the test lets it go.
class RecordingVoice : public SpeechVoice
{
public:
    void SetVolumeAndRate(unsigned volume, long rate) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        settings.emplace_back(volume, rate);
        settingsBeforeFirstText = spoken.empty();
    }

    void Speak(const char* text) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (speaking)
            overlapped = true;
        speaking = true;
        speakerThreads.push_back(std::this_thread::get_id());
        started.push_back(text);
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
        spoken.push_back(text);
        speaking = false;
        changed.notify_all();
    }

    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    bool WaitStarted(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHangGuard, [&] { return started.size() >= count; });
    }
    bool WaitSpoken(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHangGuard, [&] { return spoken.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool speaking = false;
    bool overlapped = false;
    bool settingsBeforeFirstText = false;
    std::vector<std::pair<unsigned, long>> settings;
    std::vector<std::string> started;
    std::vector<std::string> spoken;
    std::vector<std::thread::id> speakerThreads;
};

std::unique_ptr<SpeakManager> ManagerWith(RecordingVoice& voice)
{
    return std::make_unique<SpeakManager>([&voice]() -> SpeechVoice& { return voice; });
}

std::string Gbk(const char* utf8)
{
    return ToLocal8(QString::fromUtf8(utf8)).toStdString();
}
} // namespace

TEST(SpeakManager, SpeaksQueuedTextsInOrderOneAfterAnother)
{
    RecordingVoice voice;
    auto manager = ManagerWith(voice);
    const std::string texts[] = {Gbk("委托已成交"), Gbk("组合单触发"), "IF2406", Gbk("执行次数已用完"), ""};

    // Queued before the thread runs: spoken once it does.
    manager->Speak(texts[0].c_str());
    manager->Speak(texts[1].c_str());
    manager->Speak(nullptr);  // nothing to queue
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->Queued(), 2u);
    manager->Start(100, 0);
    EXPECT_TRUE(manager->IsRunning());
    for (int i = 2; i < 5; ++i)
        manager->Speak(texts[i].c_str());
    ASSERT_TRUE(voice.WaitSpoken(5));
    manager.reset();

    EXPECT_EQ(voice.spoken, std::vector<std::string>(std::begin(texts), std::end(texts)));
    EXPECT_FALSE(voice.overlapped);
    EXPECT_EQ(voice.settings, (std::vector<std::pair<unsigned, long>>{{100, 0}}));
    EXPECT_TRUE(voice.settingsBeforeFirstText);
    for (const auto& id : voice.speakerThreads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, voice.speakerThreads.front());
    }
}

TEST(SpeakManager, CallersDoNotWaitWhileATextIsBeingSpoken)
{
    RecordingVoice voice;
    auto manager = ManagerWith(voice);
    voice.Hold();
    manager->Start(80, -3);
    manager->Speak("first");
    ASSERT_TRUE(voice.WaitStarted(1));
    // The voice is busy with "first"; queuing more returns at once.
    manager->Speak("second");
    manager->Speak("third");
    EXPECT_EQ(manager->Queued(), 2u);
    voice.Release();
    ASSERT_TRUE(voice.WaitSpoken(3));
    manager.reset();
    EXPECT_EQ(voice.spoken, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(voice.settings, (std::vector<std::pair<unsigned, long>>{{80, -3}}));
}

TEST(SpeakManager, TextsFromManyThreadsAreEachSpokenOnceInTheirOrder)
{
    RecordingVoice voice;
    auto manager = ManagerWith(voice);
    manager->Start(100, 0);
    constexpr int kThreads = 4, kTexts = 50;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i)
                manager->Speak((std::to_string(t) + ":" + std::to_string(i)).c_str());
        });
    for (auto& p : producers)
        p.join();
    ASSERT_TRUE(voice.WaitSpoken(kThreads * kTexts));
    manager.reset();

    ASSERT_EQ(voice.spoken.size(), size_t(kThreads * kTexts));
    std::vector<int> next(kThreads, 0);
    for (const std::string& text : voice.spoken) {
        const int t = std::stoi(text.substr(0, text.find(':')));
        const int i = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }
    EXPECT_FALSE(voice.overlapped);
}

TEST(SpeakManager, StoppingFinishesTheCurrentTextAndDropsTheRest)
{
    RecordingVoice voice;
    auto manager = ManagerWith(voice);
    voice.Hold();
    manager->Start(100, 0);
    manager->Speak("current");
    ASSERT_TRUE(voice.WaitStarted(1));
    manager->Speak("dropped 1");
    manager->Speak("dropped 2");

    std::thread stopper([&] { manager->Stop(); });
    // The stop waits for the voice; let it finish once the stop is under way.
    while (manager->IsRunning())
        std::this_thread::yield();
    voice.Release();
    stopper.join();
    EXPECT_EQ(voice.spoken, std::vector<std::string>{"current"});
    EXPECT_EQ(manager->Queued(), 2u);  // dropped unspoken
    manager.reset();
}

TEST(SpeakManager, ASecondStartIsIgnored)
{
    RecordingVoice voice;
    auto manager = ManagerWith(voice);
    manager->Start(100, 0);
    manager->Start(50, 5);
    manager->Speak("once");
    ASSERT_TRUE(voice.WaitSpoken(1));
    manager.reset();
    EXPECT_EQ(voice.spoken, std::vector<std::string>{"once"});
    EXPECT_EQ(voice.settings, (std::vector<std::pair<unsigned, long>>{{100, 0}}));
}

// espeak-ng cannot be used again in a process once a playback has failed, so
// the real voice runs in a child process: this test program itself, limited to
// the case below.
TEST(SpeakManager, WithoutAnAudioDeviceTheRealVoiceFailsOnceAndStaysSilent)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELK_SPEECH_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SpeechWithoutDevice.*", "--gtest_color=no"});
    ASSERT_TRUE(child.waitForFinished(int(std::chrono::milliseconds(kHangGuard).count())));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

TEST(SpeechWithoutDevice, ChildProcess)
{
    if (qgetenv("VELK_SPEECH_CHILD") != "1")
        GTEST_SKIP() << "runs in the child process of the case above";

    // A device that exists nowhere, so the case holds on machines with sound too.
    TextSpeaker speaker("velk-no-such-device");
    {
        SpeakManager manager([&speaker]() -> SpeechVoice& { return speaker; });
        manager.Speak(Gbk("委托已成交").c_str());
        manager.Start(100, 0);
        manager.Speak(Gbk("组合单触发").c_str());
        manager.Speak("IF2406");
        // Every text is taken from the queue and dropped without blocking.
        while (manager.Queued() > 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(speaker.Status(), 0);
    // espeak-ng was asked at most once (not at all when the device layer
    // refused at the start); the failure silenced the rest.
    const int asked = EspeakEngine::SynthesisCount();
    EXPECT_LE(asked, 1);
    speaker.SetVolumeAndRate(50, 2);
    speaker.Speak("after");
    EXPECT_EQ(EspeakEngine::SynthesisCount(), asked);
    EXPECT_LT(speaker.Status(), 0);
}
