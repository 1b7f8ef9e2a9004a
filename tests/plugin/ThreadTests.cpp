#include "ProcessorRig.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace rig;
using P = QuillonProcessor;
using Clock = std::chrono::steady_clock;

// The audio thread processes blocks of silence until told to stop, pressing a
// new key in every block if asked to.
class AudioThread
{
public:
    AudioThread (QuillonProcessor& p, bool pressKeys) : processor (p), pressingKeys (pressKeys)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> panicsSeen { 0 };
    std::atomic<long> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; running.load(); ++block)
        {
            audio.clear();
            midi.clear();
            if (pressingKeys)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 30, (juce::uint8) (1 + block % 30)), block % 256);
            processor.processBlock (audio, midi);

            // A served panic leaves the engine waiting for quiet for longer
            // than a block of silence; count it and stop the wait.
            if (processor.engine.awaitQuiet)
            {
                ++panicsSeen;
                processor.engine.awaitQuiet = false;
            }
            ++blocks;
        }
    }

    QuillonProcessor& processor;
    const bool pressingKeys;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Posts a request, waits until the audio thread has taken it, then until the
// block that took it has finished.
bool postAndWait (std::atomic<bool>& request, const AudioThread& audio)
{
    request.store (true, std::memory_order_release);
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (request.load (std::memory_order_acquire))
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }

    const auto taken = audio.blocks.load();
    while (audio.blocks.load() < taken + 2)
        std::this_thread::yield();
    return true;
}

TEST (ProcessorThreads, EveryRequestIsServedOnceWhileParametersMoveAndStatusIsRead)
{
    auto processor = std::make_unique<QuillonProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->set (P::record, 1.0f);

    AudioThread audio (*processor, false);

    // The first block after a prepare resets the engine by itself.
    while (audio.blocks.load() < 2)
        std::this_thread::yield();

    constexpr int rounds = 60;
    int published = 0;
    for (int round = 0; round < rounds; ++round)
    {
        processor->set (P::hold, 1.0f);
        ASSERT_TRUE (postAndWait (processor->panicRequest, audio)) << "panic " << round << " was never served";
        EXPECT_EQ (processor->normalized (P::hold), 0.0f) << "panic " << round << " left hold on";

        processor->set (P::hold, 1.0f);
        ASSERT_TRUE (postAndWait (processor->resetRequest, audio)) << "reset " << round << " was never served";
        EXPECT_EQ (processor->normalized (P::hold), 0.0f) << "reset " << round << " left hold on";

        ASSERT_TRUE (postAndWait (processor->clearTakeRequest, audio)) << "clear " << round << " was never served";

        processor->setNormalized (P::cutoff, (float) round / rounds);
        processor->setNormalized (P::drive, (float) (round % 7) / 7.0f);
        published += processor->engine.publishedNote.load (std::memory_order_acquire) >= -1 ? 1 : 0;
        (void) processor->engine.publishedConfidence.load (std::memory_order_acquire);
        (void) processor->inputLevel.load (std::memory_order_acquire);
        (void) processor->takeCount();
    }

    // Give a late double service a chance to show before counting.
    const auto blocksNow = audio.blocks.load();
    while (audio.blocks.load() < blocksNow + 20)
        std::this_thread::yield();
    audio.stop();

    EXPECT_EQ (audio.panicsSeen.load(), rounds) << "panics served, for " << rounds << " posted";
    EXPECT_EQ (published, rounds);
}

TEST (ProcessorThreads, TakeEntriesReadDuringRecordingAreNeverTorn)
{
    auto processor = std::make_unique<QuillonProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->set (P::source, 1.0f);
    processor->set (P::record, 1.0f);

    AudioThread audio (*processor, true);

    // Each block presses note 40 + k with velocity 1 + k, so a whole entry
    // always satisfies the rules below.
    int checked = 0;
    const auto deadline = Clock::now() + std::chrono::seconds (20);
    while (processor->takeCount() < 2000 && Clock::now() < deadline)
    {
        const auto count = processor->takeCount();
        double previousSeconds = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const auto [seconds, event] = processor->take.entry (i);
            ASSERT_GE (seconds, previousSeconds) << "entry " << i << " goes back in time";
            previousSeconds = seconds;
            ASSERT_TRUE (event.type >= Event::noteOn && event.type <= Event::pitchBend) << "entry " << i;
            ASSERT_EQ (event.channel, 1) << "entry " << i;
            if (event.type == Event::noteOn)
            {
                ASSERT_EQ (event.number - 40, event.value - 1) << "entry " << i << " mixes two events";
            }
            ++checked;
        }
    }
    audio.stop();

    EXPECT_GE (processor->takeCount(), 2000) << "the take did not grow enough to test";
    EXPECT_GT (checked, 0);
}

} // namespace
