#include "AllocationCounter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using P = QuillonProcessor;

struct SentEvent
{
    int sample;
    std::vector<juce::uint8> bytes;
    bool operator== (const SentEvent& other) const { return sample == other.sample && bytes == other.bytes; }
};

std::vector<SentEvent> eventsIn (const juce::MidiBuffer& midi)
{
    std::vector<SentEvent> events;
    for (const auto metadata : midi)
        events.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });
    return events;
}

// Keys pressed one after another and never let go: each one ends the note
// before it and starts its own, so the processor sends twice the events the
// host's buffer held.
void pressKeys (juce::MidiBuffer& midi, int block)
{
    for (int i = 0; i < 3 + block % 5; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block * 7 + i * 5) % 40, (juce::uint8) (60 + i)),
                       3 + i * 40);
}

long frees = 0;
void countFree (const char* call, const void*)
{
    if (std::strcmp (call, "free") == 0)
        ++frees;
}

std::unique_ptr<QuillonProcessor> midiKeyboardProcessor()
{
    auto processor = std::make_unique<QuillonProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->set (P::source, 1.0f);
    return processor;
}

struct RefillCase
{
    const char* name;
    int refillEvery; // blocks between two refills from the message thread; 0 for none
};

std::string refillCaseName (const ::testing::TestParamInfo<RefillCase>& info) { return info.param.name; }

class HostHandingOverNewSmallerBuffers : public ::testing::TestWithParam<RefillCase>
{
};

// A host that hands over a new buffer in every block, each with less room than
// the last and fewer events than the processor sends back. Its blocks must
// come back exactly as to a host that keeps its buffer, while the audio thread
// neither allocates nor frees, as long as the message thread refills the
// spare reserves now and then. With no refill at all the spares run out, and
// then, only then, the storage in hand grows: every event still arrives.
TEST_P (HostHandingOverNewSmallerBuffers, GetsEveryBlocksEventsAtTheirSamplesWithoutAllocating)
{
    const auto& c = GetParam();
    auto reference = midiKeyboardProcessor();
    auto processor = midiKeyboardProcessor();

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer keptBuffer;
    keptBuffer.ensureSize (1 << 16);

    constexpr int blocks = 300;
    const int blocksBeforeSparesRunOut = c.refillEvery > 0 ? blocks : MidiReservePool::slotCount + 1;
    long allocationsWhileSparesLast = 0, freesOnTheAudioThread = 0;
    int eventsSent = 0;
    for (int block = 0; block < blocks; ++block)
    {
        keptBuffer.clear();
        pressKeys (keptBuffer, block);
        audio.clear();
        reference->processBlock (audio, keptBuffer);

        auto newBuffer = std::make_unique<juce::MidiBuffer>();
        newBuffer->ensureSize ((size_t) (2400 - 8 * block));
        pressKeys (*newBuffer, block);
        ASSERT_LT (newBuffer->data.size(), keptBuffer.data.size()) << "block " << block << " fitted the new buffer";

        if (c.refillEvery > 0 && block % c.refillEvery == 0)
            processor->midiOutput.refill();

        audio.clear();
        frees = 0;
        fretlark::test::observeHeapCalls (countFree);
        fretlark::test::startCountingAllocations();
        processor->processBlock (audio, *newBuffer);
        const auto allocations = fretlark::test::stopCountingAllocations();
        fretlark::test::observeHeapCalls (nullptr);

        if (block < blocksBeforeSparesRunOut)
        {
            allocationsWhileSparesLast += allocations;
            freesOnTheAudioThread += frees;
        }

        const auto expected = eventsIn (keptBuffer);
        ASSERT_EQ (eventsIn (*newBuffer), expected)
            << "block " << block << " came back otherwise than to a host that keeps its buffer";
        eventsSent += (int) expected.size();
    }

    EXPECT_EQ (allocationsWhileSparesLast, 0) << "a reserve grew on the audio thread while spares were ready";
    EXPECT_EQ (freesOnTheAudioThread, 0) << "the audio thread freed storage while spares were ready";
    EXPECT_EQ (processor->midiOutput.soundingNote(), reference->midiOutput.soundingNote())
        << "the notes ended otherwise";
    EXPECT_GT (eventsSent, 2 * 3 * blocks) << "the keys sent too few events to test the reserves";
}

INSTANTIATE_TEST_SUITE_P (MidiReserves,
                          HostHandingOverNewSmallerBuffers,
                          ::testing::Values (RefillCase { "RefilledEveryFourthBlock", 4 },
                                             RefillCase { "RefilledEveryBlock", 1 },
                                             RefillCase { "NeverRefilled", 0 }),
                          refillCaseName);

// The message thread refills the spares while the audio thread trades with
// them: every block still comes back whole (the thread sanitizer build checks
// that the slots pass between the two without a race).
TEST (MidiReserves, SparesRefilledOnAnotherThreadWhileTheAudioThreadTradesKeepEveryBlockWhole)
{
    auto reference = midiKeyboardProcessor();
    auto processor = midiKeyboardProcessor();

    std::atomic<bool> running { true };
    std::thread messageThread ([&]
                               {
                                   while (running.load())
                                   {
                                       processor->midiOutput.refill();
                                       std::this_thread::yield();
                                   }
                               });

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer keptBuffer;
    keptBuffer.ensureSize (1 << 16);
    for (int block = 0; block < 400; ++block)
    {
        keptBuffer.clear();
        pressKeys (keptBuffer, block);
        audio.clear();
        reference->processBlock (audio, keptBuffer);

        juce::MidiBuffer newBuffer;
        newBuffer.ensureSize ((size_t) (64 + block % 32));
        pressKeys (newBuffer, block);
        audio.clear();
        processor->processBlock (audio, newBuffer);
        ASSERT_EQ (eventsIn (newBuffer), eventsIn (keptBuffer)) << "block " << block << " came back otherwise";
    }

    running.store (false);
    messageThread.join();
}
} // namespace
