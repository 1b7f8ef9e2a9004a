/*
 * Drives the whole plugin processor block by block and checks what leaves it: audio, generated
 * MIDI, meter levels and request flags. The rig asks an input callback for the sample at a given
 * index and channel, runs the processor and keeps both the input of the latest block and the
 * events sent. Events gather over a whole run, while a second list holds those of the latest block
 * with their sample offsets. Parameters, prepare calls and request flags are set between blocks,
 * so their order before the next block is part of what a test checks. Block output comes back by
 * reference and is read or copied before the rig runs again or goes away.
 */
#include "ProcessorRig.h"

#include <cmath>
#include <limits>

namespace
{
using namespace rig;
using P = QuillonProcessor;
using quillon::test::PluckedString;
using quillon::test::sine;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The string sounds for one second and is then cut to silence for another, which gives the note
// time to end. There must be as many note-offs as note-ons, and the published note must be back at
// -1, the value for no note.
TEST_F (ProcessorTest, APluckedNoteBecomesANoteWithAPickVelocityAndEndsWhenTheStringDies)
{
    PluckedString string (110.0, 0.6f);
    // The string keeps state and each next() moves it on, so only channel 0 draws from it. Drawing
    // for channel 1 as well would advance it twice per sample and change the pitch.
    rig.input = [&string] (juce::int64 n, int channel)
    { return channel == 0 ? (n < 48000 ? string.next() : 0.0f) : 0.0f; };
    rig.run (96000);

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_FALSE (ons.empty()) << "the plucked string started no note";
    // 110 Hz lies two octaves below A at 440 Hz, which is note 69, so the note is 69 - 24 = 45.
    EXPECT_EQ (ons.front().event.number, 45);
    EXPECT_GT (ons.front().event.value, 1);
    EXPECT_LT (ons.front().sample, 4800) << "the note started later than 100 ms after the pluck";
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), ons.size()) << "a note was left hanging";
    EXPECT_EQ (rig.processor->engine.publishedNote.load(), -1);
}

// The left input is a constant 0.25 and only the right carries a 110 Hz tone. Note 45 can
// therefore come only from the right channel, while the constant makes any leak of the right side
// into the left output visible.
TEST_F (ProcessorTest, TracksTheSelectedInputChannelWhileTheDrySignalKeepsItsSide)
{
    rig.set (P::inputChannel, 1.0f);
    rig.set (P::mix, 0.0f);
    rig.input = [] (juce::int64 n, int channel)
    { return channel == 1 ? 0.5f * (float) std::sin (2.0 * M_PI * 110.0 * (double) n / 48000.0) : 0.25f; };

    rig.run (9600);
    const auto& out = rig.block (512);
    // The gain is read back from the processor, so the comparison doesn't depend on the default
    // output setting.
    const auto gain = rig.processor->controls().outputGain;

    ASSERT_FALSE (rig.eventsOfType (Event::noteOn).empty()) << "the right channel's note was not tracked";
    EXPECT_EQ (rig.eventsOfType (Event::noteOn).front().event.number, 45);
    for (int n = 0; n < 512; ++n)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, n), 0.25f * gain) << "left output is not the dry left input at " << n;
        ASSERT_FLOAT_EQ (out.getSample (1, n), rig.lastInput.getSample (1, n) * gain) << "right output at " << n;
    }
}

// The input gain must act on a path of its own. 12 dB is a factor of 10^0.6, about 3.98, so the
// 0.05 sine reaches the tracker at about 0.199, above the gate, while the dry output is still the
// raw input times the output gain alone.
TEST_F (ProcessorTest, InputGainReachesTrackerAndMeterButNotTheDrySignal)
{
    rig.set (P::mix, 0.0f);
    rig.set (P::inputGain, 12.0f);
    rig.set (P::threshold, -18.0f); // gate 0.126: only the gained signal clears it
    rig.input = [] (juce::int64 n, int) { return 0.05f * (float) std::sin (2.0 * M_PI * 220.0 * (double) n / 48000.0); };
    rig.run (9600);
    const auto& out = rig.block (512);

    const auto gain = rig.processor->controls().outputGain;
    for (int n = 0; n < 512; ++n)
        ASSERT_FLOAT_EQ (out.getSample (0, n), rig.lastInput.getSample (0, n) * gain) << "sample " << n;

    // The meter shows the gained peak, about 0.199. Without the gain it would read about 0.05, far
    // outside the tolerance.
    EXPECT_NEAR (rig.processor->inputLevel.load(), 0.05f * std::pow (10.0f, 0.6f), 0.005f);
    ASSERT_FALSE (rig.eventsOfType (Event::noteOn).empty()) << "the gained signal did not open the gate";
    EXPECT_EQ (rig.eventsOfType (Event::noteOn).front().event.number, 57);
}

// The editor compares it with the tracked level to tell when the guitar is on
// the other channel of a stereo input.
TEST (OtherInputLevel, IsTheGainedPeakOfTheChannelTheTrackingLeavesOut)
{
    // Each row is one routing, and expected is the peak of the input left out. An infinite sample
    // must count as 0, because otherwise the meter would hold infinity, which no falling factor
    // could bring down.
    const struct
    {
        int inputs;
        float choice; // inputChannel
        float right; // the right input's sample; the left's is 0.1
        float expected; // before the input gain
        const char* what;
    } cases[] = {
        { 2, 0.0f, 0.3f, 0.3f, "left tracked: the right" },
        { 2, 1.0f, 0.3f, 0.1f, "right tracked: the left" },
        { 2, 2.0f, 0.3f, 0.0f, "stereo sum: none left out" },
        { 1, 0.0f, 0.3f, 0.0f, "mono input: no other channel" },
        { 2, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, "a sample that is no level" },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig (48000.0, c.inputs, 2);
        rig.set (P::inputChannel, c.choice);
        rig.set (P::inputGain, 6.0f);
        rig.input = [&c] (juce::int64, int channel) { return channel == 0 ? 0.1f : c.right; };
        rig.run (4800);

        const auto gain = rig.processor->controls().inputGain;
        // At 6 dB the gain is about 1.995, so the first row's 0.3 must read about 0.599.
        EXPECT_NEAR (rig.processor->otherInputLevel.load(), c.expected * gain, 1e-5f) << c.what;
        if (c.expected > 0.0f)
        {
            // It falls with the meter once the channel is silent.
            rig.input = [] (juce::int64, int) { return 0.0f; };
            rig.run (48000);
            EXPECT_LT (rig.processor->otherInputLevel.load(), 0.001f) << c.what << ", after silence";
        }
    }
}

// Each mix gets a fresh rig and the same input, so both runs cover 24,512 samples and differ only
// in the mix. Their event lists must then match in number, order and content.
TEST_F (ProcessorTest, MixChoosesBetweenDryAndSynthWithoutTouchingTheMidi)
{
    std::vector<TimedEvent> midiByMix[2];
    for (const auto mix : { 0, 1 })
    {
        ProcessorRig run;
        run.set (P::mix, (float) mix);
        run.input = [] (juce::int64 n, int) { return 0.5f * (float) std::sin (2.0 * M_PI * 110.0 * (double) n / 48000.0); };
        run.run (24000);

        const auto& out = run.block (512);
        float largestDifference = 0.0f;
        // The dry signal is expected at half the input. With a sine peaking at 0.5, the limit of
        // 0.002 accepts an output gain from about 0.496 to 0.504 and no audible share of synth.
        for (int n = 0; n < 512; ++n)
            largestDifference = std::max (largestDifference,
                                          std::abs (out.getSample (0, n) - run.lastInput.getSample (0, n) * 0.5f));
        if (mix == 0)
            EXPECT_LT (largestDifference, 0.002f) << "mix 0 is not the dry guitar alone";
        else
            EXPECT_GT (largestDifference, 0.01f) << "mix 1 still sounds like the dry guitar";

        midiByMix[mix] = run.events;
    }

    ASSERT_EQ (midiByMix[0].size(), midiByMix[1].size());
    for (size_t i = 0; i < midiByMix[0].size(); ++i)
        EXPECT_EQ (midiByMix[0][i].event, midiByMix[1][i].event) << "event " << i;
}

// Runs the limiter and the replacement of bad samples on the dry path first, then on the synth
// path with bad samples coming again and again.
TEST_F (ProcessorTest, OutputIsLimitedAndNonFiniteInputIsSilencedThenRecovers)
{
    rig.set (P::mix, 0.0f);
    rig.set (P::output, 6.0f);
    rig.input = [] (juce::int64 n, int) { return n == 3 ? notANumber : 0.9f; };
    const auto& out = rig.block (64);

    EXPECT_FLOAT_EQ (out.getSample (0, 0), 1.0f) << "0.9 at +6 dB is limited to 1";
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 0.0f) << "a NaN input sample is written as 0";
    // NaN spreads through arithmetic, so a running level that had taken one in would not be finite
    // here.
    EXPECT_TRUE (std::isfinite (rig.processor->engine.fastLevel)) << "the NaN reached the engine";

    rig.set (P::output, -6.0f);
    rig.set (P::mix, 1.0f);
    // Every thousandth sample is NaN on the left and infinite on the right, about thirty times
    // over the 60 blocks. The tone between them must still be tracked as note 45, and every output
    // sample must be finite and within 1.
    rig.input = [] (juce::int64 n, int channel)
    {
        if (n % 1000 == 7)
            return channel == 0 ? notANumber : std::numeric_limits<float>::infinity();
        return 0.5f * (float) std::sin (2.0 * M_PI * 110.0 * (double) n / 48000.0);
    };
    for (int block = 0; block < 60; ++block)
    {
        const auto& b = rig.block (512);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 512; ++n)
                ASSERT_TRUE (std::isfinite (b.getSample (channel, n)) && std::abs (b.getSample (channel, n)) <= 1.0f)
                    << "block " << block << " sample " << n;
    }
    EXPECT_EQ (rig.processor->engine.publishedNote.load(), 45) << "tracking did not recover from the NaN samples";
    EXPECT_TRUE (std::isfinite (rig.processor->inputLevel.load()));
}

// The two inputs differ in sign and size, so a swap or a sum of the channels can't pass for the
// right result. With stereo in and mono out, the single output must be 0.5 times the gain, with
// nothing of the right input's -0.25.
TEST (ProcessorChannels, MonoOutputGetsTheLeftMixAndFurtherChannelsTheRightMix)
{
    for (const auto& [inputs, outputs] : { std::pair { 2, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
    {
        ProcessorRig rig (48000.0, inputs, outputs);
        rig.set (P::mix, 0.0f);
        rig.input = [] (juce::int64, int channel) { return channel == 0 ? 0.5f : -0.25f; };
        const auto& out = rig.block (32);
        const auto gain = rig.processor->controls().outputGain;
        // A mono input feeds both sides, so the right output is then expected to equal the left.
        const auto right = inputs == 2 ? -0.25f : 0.5f;

        EXPECT_FLOAT_EQ (out.getSample (0, 31), 0.5f * gain) << inputs << " in, " << outputs << " out: left";
        if (outputs == 2)
        {
            EXPECT_FLOAT_EQ (out.getSample (1, 31), right * gain) << inputs << " in, " << outputs << " out: right";
        }
    }

    // A host may hand over more channels than the buses have; they carry the right mix.
    QuillonProcessor processor;
    processor.prepareToPlay (48000.0, 16);
    processor.set (P::mix, 0.0f);
    juce::AudioBuffer<float> wide (4, 16);
    juce::MidiBuffer midi;
    // A new juce::AudioBuffer has undefined contents, so all four channels are cleared before the
    // first two are filled.
    wide.clear();
    for (int n = 0; n < 16; ++n)
    {
        wide.setSample (0, n, 0.5f);
        wide.setSample (1, n, -0.25f);
    }
    processor.processBlock (wide, midi);
    EXPECT_FLOAT_EQ (wide.getSample (1, 15), -0.25f * processor.controls().outputGain);
}

TEST_F (ProcessorTest, AHostNoteInMidiInputModeSoundsAndIsSentAtItsOwnSample)
{
    rig.set (P::source, 1.0f);
    // The change of source gets a block of its own, so whatever it causes falls outside the block
    // under test.
    rig.block (512);
    rig.events.clear();

    const auto& out = rig.block (512, { keyDown (100, 60, 100) });

    ASSERT_EQ (rig.lastBlockEvents.size(), 2u);
    EXPECT_EQ (rig.lastBlockEvents[0].sample, 100);
    // 8192 is the centre of the 14-bit pitch wheel. The bend goes out before the note-on at the
    // same sample, so a receiver starts the note in tune.
    EXPECT_EQ (rig.lastBlockEvents[0].event, bend (8192));
    EXPECT_EQ (rig.lastBlockEvents[1].sample, 100);
    EXPECT_EQ (rig.lastBlockEvents[1].event, noteOn (60, 100));

    // Exact zeros are required up to the key's offset of 100. A synth that took its notes at the
    // block start would already sound here.
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (out.getSample (0, n), 0.0f) << "the synth sounded before its note at sample " << n;
    float attack = 0.0f;
    for (int n = 100; n < 200; ++n)
        attack = std::max (attack, std::abs (out.getSample (0, n)));
    EXPECT_GT (attack, 0.001f) << "no synth attack after the note-on";

    rig.block (512, { keyUp (0, 60) });
}

TEST (ProcessorMidiLearn, ALearnedControllerMovesTheFilterFromItsOwnSample)
{
    // Two identical runs of one MIDI-input note; in one a learned X controller
    // moves at sample 200 of a block.
    juce::AudioBuffer<float> outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        ProcessorRig rig;
        rig.set (P::source, 1.0f);
        rig.set (P::ccX, 74.0f);
        rig.block (512, { keyDown (0, 48, 127) });
        // The returned buffer belongs to a rig that ends with this pass of the loop, so its
        // samples are copied for the comparison below.
        outputs[run].makeCopyOf (rig.block (512, run == 1 ? std::vector { controller (200, 74, 0) } : std::vector<IncomingMidi> {}));
        if (run == 1)
        {
            EXPECT_FLOAT_EQ (rig.plain (P::cutoff), 70.0f) << "controller value 0 is the bottom of the cutoff range";
        }
    }

    // The two runs are identical up to the controller, so their samples must be exactly equal and
    // need no tolerance.
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ (outputs[0].getSample (0, n), outputs[1].getSample (0, n)) << "the filter moved early, at " << n;

    bool differs = false;
    // Covers samples 200 to 216: the controller's own sample and the 16 after it.
    for (int n = 200; n < 217; ++n)
        differs = differs || std::abs (outputs[0].getSample (0, n) - outputs[1].getSample (0, n)) > 0.0f;
    EXPECT_TRUE (differs) << "the filter did not follow within 16 samples of the controller";
}

// A host tempo is held between 30 and 300 BPM: 20 becomes 30 and 400 becomes 300. With no play
// head, no tempo from it or a NaN, the parameter's 97 is used instead.
TEST (ProcessorTempo, HostTempoIsLimitedAndOtherwiseTheTempoParameterRules)
{
    const struct
    {
        bool playHead;
        std::optional<double> bpm;
        double expected;
    } cases[] = {
        { false, {}, 97.0 },
        { true, {}, 97.0 },
        { true, 20.0, 30.0 },
        { true, 400.0, 300.0 },
        { true, 133.5, 133.5 },
        { true, std::numeric_limits<double>::quiet_NaN(), 97.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.set (P::tempo, 97.0f);
        if (c.playHead)
            rig.usePlayHead (c.bpm);

        // A take stores the tempo it is recorded at, so switching recording on and running one
        // block makes the tempo in force readable.
        rig.set (P::record, 1.0f);
        rig.block (64);
        EXPECT_DOUBLE_EQ (rig.processor->take.tempo(), c.expected)
            << (c.playHead ? "play head with " : "no play head ") << (c.bpm ? *c.bpm : -1.0) << " BPM";
    }
}

// At 30 BPM a quarter note lasts 2 s and an eighth 1 s, or 48,000 samples. The run goes on for a
// little over two such steps, so notes at 0, 48,000 and 96,000 all fall within it. At an unlimited
// 20 BPM the gap would be 72,000.
TEST (ProcessorTempo, TheArpeggiatorStepsAtTheLimitedHostTempo)
{
    ProcessorRig rig;
    rig.usePlayHead (20.0); // limited to 30 BPM: an eighth note lasts one second
    rig.set (P::source, 1.0f);
    rig.set (P::arp, 1.0f);
    rig.block (512, { keyDown (0, 60, 100) });
    rig.run (48000 * 2 + 4096);

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_GE (ons.size(), 3u);
    EXPECT_EQ (ons[2].sample - ons[1].sample, 48000);
    EXPECT_EQ (ons[1].event.number, 67);
    EXPECT_EQ (ons[2].event.number, 72);
}

// The panic and the transpose change are both pending when the block starts, and each has reason
// to end the held key. Exactly one note-off may go out, and the engine must not be left waiting
// for quiet as it is after a panic alone.
TEST_F (ProcessorTest, APanicAndAConfigurationChangeInOneBlockEndInAPlainReset)
{
    rig.set (P::source, 1.0f);
    rig.block (512, { keyDown (10, 60, 100) });

    rig.processor->panicRequest.store (true);
    rig.set (P::transpose, 5.0f);
    rig.block (512);

    EXPECT_FALSE (rig.processor->engine.awaitQuiet) << "the configuration reset should cancel the panic's wait";
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u);
    EXPECT_EQ (rig.plain (P::hold), 0.0f);
}

// With no samples to process, the block still has three duties. It sends the note-off and centred
// bend owed since prepare at offset 0, clears both request flags and lets the meter fall one step.
TEST_F (ProcessorTest, AZeroLengthBlockStillSendsWhatIsOwedServesRequestsAndLetsTheMeterFall)
{
    rig.set (P::source, 1.0f);
    rig.input = [] (juce::int64, int) { return 0.5f; };
    rig.block (512, { keyDown (0, 64, 90) });
    const auto level = rig.processor->inputLevel.load();

    rig.set (P::channel, 3.0f); // the owed note-off goes out on the note's own channel
    rig.prepare (44100.0);
    rig.processor->clearTakeRequest.store (true);
    rig.processor->panicRequest.store (true);
    rig.block (0);

    ASSERT_EQ (rig.lastBlockEvents.size(), 2u);
    EXPECT_EQ (rig.lastBlockEvents[0].event, noteOff (64, 1));
    EXPECT_EQ (rig.lastBlockEvents[1].event, bend (8192, 1));
    EXPECT_EQ (rig.lastBlockEvents[0].sample, 0);
    EXPECT_FALSE (rig.processor->clearTakeRequest.load());
    EXPECT_FALSE (rig.processor->panicRequest.load());
    // The meter keeps its level through prepare and falls by the factor 0.85 in this block, so 0.5
    // would become 0.425.
    EXPECT_FLOAT_EQ (rig.processor->inputLevel.load(), level * 0.85f);
}

// Prepare has no MIDI buffer to write to, so a note it cuts off is ended at the start of the next
// block. The channel parameter has moved from 3 to 7 by then, and a note-off on channel 7 would
// leave the note on channel 3 hanging in the receiver.
TEST_F (ProcessorTest, PrepareHandsASoundingNoteToTheNextBlockOnItsOwnChannel)
{
    rig.set (P::source, 1.0f);
    rig.set (P::channel, 3.0f);
    rig.block (512, { keyDown (30, 64, 90) });

    rig.set (P::channel, 7.0f);
    rig.prepare (96000.0);
    rig.block (256);

    ASSERT_GE (rig.lastBlockEvents.size(), 2u);
    EXPECT_EQ (rig.lastBlockEvents[0].event, noteOff (64, 3));
    EXPECT_EQ (rig.lastBlockEvents[1].event, bend (8192, 3));
    EXPECT_EQ (rig.lastBlockEvents[0].sample, 0);
    EXPECT_EQ (rig.lastBlockEvents[1].sample, 0);

    rig.block (256);
    EXPECT_TRUE (rig.lastBlockEvents.empty()) << "the owed note-off was sent twice";
}

// Processing that resumes after releaseResources without a prepare is treated as a panic: the held
// note ends once, hold is switched off and the engine waits for quiet.
TEST_F (ProcessorTest, ReleasedThenProcessedWithoutPrepareMeansPanic)
{
    rig.set (P::source, 1.0f);
    rig.set (P::hold, 1.0f);
    rig.block (512, { keyDown (0, 62, 80) });

    rig.processor->releaseResources();
    rig.block (512);

    EXPECT_EQ (rig.plain (P::hold), 0.0f) << "the panic turns hold off";
    EXPECT_TRUE (rig.processor->engine.awaitQuiet);
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u);
}

// A bypassed block ends what was sounding at offset 0 and ignores the new key 67, so exactly two
// events go out. The request flags must stay set, as a later ordinary block has to serve them.
TEST_F (ProcessorTest, BypassEndsTheSoundingNoteAndLeavesRequestsPending)
{
    rig.set (P::source, 1.0f);
    rig.block (512, { keyDown (0, 60, 100) });
    rig.processor->clearTakeRequest.store (true);
    rig.processor->panicRequest.store (true);

    rig.block (512, { keyDown (10, 67, 100) }, true);

    ASSERT_EQ (rig.lastBlockEvents.size(), 2u) << "incoming notes act in a bypassed block";
    EXPECT_EQ (rig.lastBlockEvents[0].event, noteOff (60));
    EXPECT_EQ (rig.lastBlockEvents[1].event, bend (8192));
    EXPECT_EQ (rig.lastBlockEvents[0].sample, 0);
    EXPECT_TRUE (rig.processor->clearTakeRequest.load());
    EXPECT_TRUE (rig.processor->panicRequest.load());
}

// Bypass hands the input on without any gain. The ramp gives each sample its own value, so a
// shifted or scaled copy would show, and the mono input must appear on both outputs.
TEST (ProcessorBypass, AMonoGuitarIsHeardOnBothSides)
{
    ProcessorRig rig (48000.0, 1, 2);
    rig.input = [] (juce::int64 n, int) { return 0.001f * (float) n; };
    const auto& out = rig.block (128, {}, true);
    for (int n = 0; n < 128; ++n)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, n), 0.001f * (float) n);
        ASSERT_FLOAT_EQ (out.getSample (1, n), 0.001f * (float) n);
    }

    ProcessorRig stereo;
    stereo.input = [] (juce::int64, int channel) { return channel == 0 ? 0.5f : -0.5f; };
    const auto& passed = stereo.block (16, {}, true);
    EXPECT_FLOAT_EQ (passed.getSample (1, 15), -0.5f) << "a stereo input passes through unchanged";
}

// Sends a key, a controller, a wheel move, a program change and a system-exclusive message in one
// block. None may reach the output, where only events the processor generates belong.
TEST_F (ProcessorTest, IncomingMidiIsNeverPassedThrough)
{
    rig.block (512,
               { keyDown (5, 60, 100),
                 controller (6, 7, 100),
                 wheel (7, 0),
                 { 8, juce::MidiMessage::programChange (1, 4) },
                 { 9, juce::MidiMessage::createSysExMessage ("fretlark", 8) },
                 keyUp (10, 60) });
    EXPECT_TRUE (rig.lastBlockEvents.empty()) << "guitar mode with silence generates nothing";
}

} // namespace
