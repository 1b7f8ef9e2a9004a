#include "AllocationCounter.h"
#include "ProcessorRig.h"

#include <atomic>
#include <thread>

namespace
{
using namespace rig;
using P = QuillonProcessor;

// A host thread's view: one reused MIDI buffer and one audio buffer, filled
// before each call so that only the processor's own work is counted.
class AudioThreadHost
{
public:
    explicit AudioThreadHost (QuillonProcessor& p) : processor (p)
    {
        audio.setSize (2, 512);
        midi.ensureSize (1 << 20);
    }

    // Thousands of incoming events: keys in both control sources, the wheel,
    // learned and unlearned controllers, 120 and 123.
    void fillFlood (int block)
    {
        midi.clear();
        for (int i = 0; i < 3000; ++i)
        {
            const auto offset = (i * 7 + block) % 512;
            switch (i % 10)
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 30 + i % 60, (juce::uint8) (1 + i % 127)), offset); break;
                case 1: midi.addEvent (juce::MidiMessage::noteOff (1 + i % 16, 30 + (i + 3) % 60), offset); break;
                case 2: midi.addEvent (juce::MidiMessage::pitchWheel (1, (i * 37) % 16384), offset); break;
                case 3: midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, i % 128), offset); break;
                case 4: midi.addEvent (juce::MidiMessage::controllerEvent (1, 75, i % 128), offset); break;
                case 5: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (i / 10) % 2 * 127), offset); break;
                case 6: midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), offset); break;
                case 7: midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 500 == 7 ? 123 : 2, 0), offset); break;
                case 8: midi.addEvent (juce::MidiMessage::channelPressureChange (1, i % 128), offset); break;
                default: midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 30, (juce::uint8) 100), offset); break;
            }
        }
    }

    void fillAudio (int block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < audio.getNumSamples(); ++n)
            {
                const auto t = (double) (block * 512 + n) / 48000.0;
                audio.setSample (channel, n, (n + block) % 997 == 0 ? 1.0e9f : 0.4f * (float) std::sin (2.0 * M_PI * 196.0 * t));
            }
    }

    // The allocations made during one audio call (none counted in sanitized
    // builds, which still check the threads).
    long countedCall (bool bypassed)
    {
        fretlark::test::startCountingAllocations();
        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);
        return fretlark::test::stopCountingAllocations();
    }

    QuillonProcessor& processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

TEST (RealTimeSafety, TheAudioCallsAllocateNothingUnderMidiFloodsAndParameterChanges)
{
    auto processor = std::make_unique<QuillonProcessor>();
    processor->prepareToPlay (48000.0, 512);
    processor->set (P::ccX, 74.0f);
    processor->set (P::ccY, 75.0f);
    processor->set (P::ccHold, 64.0f);
    processor->set (P::bends, 1.0f);
    processor->set (P::record, 1.0f);

    // Another thread moves parameters all the while, as host automation does.
    std::atomic<bool> running { true };
    std::thread automation ([&]
                            {
                                for (int i = 0; running.load(); ++i)
                                {
                                    processor->setNormalized (P::resonance, (float) (i % 100) / 100.0f);
                                    processor->set (P::source, (float) ((i / 50) % 2));
                                    processor->set (P::arp, (float) ((i / 70) % 2));
                                    processor->set (P::transpose, (float) ((i / 90) % 3));
                                    std::this_thread::yield();
                                }
                            });

    AudioThreadHost host (*processor);

    // Counted from the very first call: there is no warm-up to allow for.
#if FRETLARK_SANITIZED
    constexpr int measuredBlocks = 30; // the sanitizer only watches the threads
#else
    constexpr int measuredBlocks = 300;
#endif
    long processAllocations = 0, bypassAllocations = 0;
    for (int block = 0; block < measuredBlocks; ++block)
    {
        host.fillFlood (block);
        host.fillAudio (block);
        if (block % 50 == 49)
            processor->clearTakeRequest.store (true);
        if (block % 40 == 39)
            processor->panicRequest.store (true);

        if (block % 25 == 24)
            bypassAllocations += host.countedCall (true);
        else
            processAllocations += host.countedCall (false);
    }

    running.store (false);
    automation.join();

    EXPECT_EQ (processAllocations, 0) << "processBlock allocated on the audio thread";
    EXPECT_EQ (bypassAllocations, 0) << "processBlockBypassed allocated on the audio thread";
    EXPECT_GT (processor->takeCount(), 0) << "the flood produced no take, so it tested too little";
}

} // namespace

namespace
{
// The framework's VST3 wrapper reserves 2,048 bytes for its MIDI buffer, its
// LV2 wrapper 8,192; a host may also hand a buffer that has no storage yet. A
// show that starts quietly and later floods must allocate neither in its first
// blocks nor when the flood comes.
TEST (RealTimeSafety, AHostWithASmallMidiBufferSeesNoAllocationFromTheFirstBlockNorWhenAFloodComes)
{
    for (const size_t hostReserve : { (size_t) 0, (size_t) 2048, (size_t) 8192 })
    {
        SCOPED_TRACE (testing::Message() << "host buffer reserving " << hostReserve << " bytes");

        auto processor = std::make_unique<QuillonProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->set (QuillonProcessor::source, 1.0f);

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (hostReserve);

        const auto callCountingAllocations = [&]
        {
            audio.clear();
            fretlark::test::startCountingAllocations();
            processor->processBlock (audio, midi);
            return fretlark::test::stopCountingAllocations();
        };

        long firstAllocations = 0;
        for (int block = 0; block < 2; ++block)
        {
            midi.clear();
            firstAllocations += callCountingAllocations();
        }

        long quietAllocations = 0;
        for (int block = 0; block < 20; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block, (juce::uint8) 90), 10);
            quietAllocations += callCountingAllocations();
        }

        long floodAllocations = 0, floodEvents = 0;
        for (int block = 0; block < 2; ++block)
        {
            midi.clear();
            for (int key = 0; key < 400; ++key)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + key % 60, (juce::uint8) 100), key);
            floodAllocations += callCountingAllocations();
            floodEvents += midi.getNumEvents();
        }

        EXPECT_EQ (firstAllocations, 0) << "processBlock allocated in the first blocks";
        EXPECT_EQ (quietAllocations, 0) << "processBlock allocated in the quiet blocks";
        EXPECT_EQ (floodAllocations, 0) << "processBlock allocated when the flood came";
        EXPECT_GT (floodEvents, 2 * 8192 / 9) << "the flood's MIDI fitted the host's buffer, so it tested too little";
    }
}
} // namespace

namespace
{
// A host that hands over a new buffer in every block, holding its own incoming
// events (here controllers Fretlark ignores): the block's events come back in
// it, the host's own events gone, and nothing is allocated for it.
TEST (RealTimeSafety, AHostHandingOverANewBufferEveryBlockGetsTheBlocksEventsWithoutAllocation)
{
    auto processor = std::make_unique<QuillonProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->set (QuillonProcessor::source, 1.0f);
    juce::AudioBuffer<float> audio (2, 256);

    long allocations = 0;
    int notesBack = 0;
    for (int block = 0; block < 200; ++block)
    {
        auto midi = std::make_unique<juce::MidiBuffer>();
        for (int i = 0; i < 40 - block / 10; ++i)
            midi->addEvent (juce::MidiMessage::controllerEvent (1, 2, i % 128), i * 6);
        const auto key = 40 + block % 20;
        if (block % 8 == 0)
            midi->addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 90), 17);

        audio.clear();
        fretlark::test::startCountingAllocations();
        processor->processBlock (audio, *midi);
        allocations += fretlark::test::stopCountingAllocations();

        for (const auto metadata : *midi)
        {
            const auto message = metadata.getMessage();
            ASSERT_FALSE (message.isControllerOfType (2)) << "block " << block << " kept the host's own events";
            if (message.isNoteOn())
            {
                ++notesBack;
                EXPECT_EQ (block % 8, 0) << "a note-on came back in block " << block;
                EXPECT_EQ (message.getNoteNumber(), key);
                EXPECT_EQ (metadata.samplePosition, 17);
            }
        }
    }

    EXPECT_EQ (allocations, 0) << "processBlock allocated for a host's new buffers";
    EXPECT_EQ (notesBack, 25) << "note-ons sent back, for 25 played";
}
} // namespace
