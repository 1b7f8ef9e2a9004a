/*
 * Checks the processor as a host meets it: its identity and buses, the channel layouts it accepts,
 * and what prepare and release do to its state. A prepare resets the published status and drops a
 * pending panic, and it turns a sounding note into a note-off owed to the next block. It leaves
 * parameters, other requests and an armed learn target as they were. The test of the owed note-off
 * runs through ProcessorRig, because it needs real blocks and the events they send.
 */
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorIdentity, PresentsItselfToHostsAsFretlark)
{
    // createPluginFilter hands over a raw pointer that the caller owns.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<QuillonProcessor*> (processor.get()), nullptr);

    EXPECT_EQ (processor->getName(), "Fretlark");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);

    // Asserted, not just expected, because the bus pointers used below would be null without these
    // buses.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Guitar");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Synth + Guitar");
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (processor->canAddBus (true));
    EXPECT_FALSE (processor->canRemoveBus (false));
}

TEST (ProcessorIdentity, OffersOneNamedProgramThatNothingChanges)
{
    QuillonProcessor processor;
    // Moves the cutoff off its default, so that a program change which restored defaults would
    // show.
    processor.set (QuillonProcessor::cutoff, 900.0f);
    const auto cutoffBefore = processor.normalized (QuillonProcessor::cutoff);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // An index beyond the single program gets the same name and not an empty one.
    EXPECT_EQ (processor.getProgramName (5), "Default");

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.normalized (QuillonProcessor::cutoff), cutoffBefore);
}

TEST (ProcessorLayouts, AcceptsMonoOrStereoOnEachSideOnly)
{
    // One or two channels are accepted on either side, in any mix. A disabled set is a bus that is
    // present but has no channels, and it is refused on both sides.
    const struct
    {
        Set input, output;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::quadraphonic(), Set::mono(), false },
    };

    QuillonProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " in, " << c.output.getDescription() << " out";
    }

    // Unlike a disabled bus, here the list has no entry at all for that side, and the answer must
    // still be a plain no.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInputBus));

    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
}

TEST (ProcessorPrepare, SampleRateNeverFallsBelow8000)
{
    // Only the first row is raised, from 4000 to 8000; rates at or above the floor pass through
    // unchanged.
    const struct
    {
        double requested, effective;
    } cases[] = { { 4000.0, 8000.0 }, { 8000.0, 8000.0 }, { 44100.0, 44100.0 }, { 192000.0, 192000.0 } };

    for (const auto& c : cases)
    {
        QuillonProcessor processor;
        processor.prepareToPlay (c.requested, 512);
        EXPECT_DOUBLE_EQ (processor.engine.sampleRate, c.effective) << "requested " << c.requested;
        EXPECT_EQ (processor.getLatencySamples(), 0);

        // The take's clock counts at the same rate.
        processor.take.endBlock (true, 8000);
        // 8000 samples last exactly 1 second at the raised rate. Had the take been given the
        // requested 4000, its clock would read 2 seconds.
        EXPECT_DOUBLE_EQ (processor.take.clock(), 8000.0 / c.effective) << "requested " << c.requested;
    }
}

TEST (ProcessorPrepare, EndsANoteStillSoundingInTheNextBlockOnce)
{
    rig::ProcessorRig rig;
    rig.set (QuillonProcessor::source, 1.0f);
    // A channel set on purpose, so that the owed note-off can be seen to go out on the channel
    // where the note began.
    rig.set (QuillonProcessor::channel, 3.0f);
    rig.block (64, { rig::keyDown (10, 64, 100) });
    ASSERT_EQ (rig.processor->midiOutput.soundingNote(), 64);

    // This prepare stops tracking 64 as sounding and records that its note-off is owed.
    rig.processor->prepareToPlay (44100.0, 256);
    rig.processor->prepareToPlay (48000.0, 512); // with no note sounding now, what is owed stays
    // The block brings no input, so what it sends at its start comes from the debt and not from a
    // key.
    rig.block (64);
    // Must hold before the first two events are read by index.
    ASSERT_GE (rig.lastBlockEvents.size(), 2u) << "the note left sounding was not ended";
    EXPECT_EQ (rig.lastBlockEvents[0].sample, 0);
    EXPECT_EQ (rig.lastBlockEvents[0].event, quillon::test::noteOff (64, 3));
    // The bend is centred on the same channel right after the note-off, so no old bend stays
    // behind there.
    EXPECT_EQ (rig.lastBlockEvents[1].event, quillon::test::bend (8192, 3));

    // Sending the note-off settles the debt, so a further block must have none to send.
    rig.block (64);
    for (const auto& sent : rig.lastBlockEvents)
        EXPECT_NE (sent.event.type, quillon::Engine::Event::noteOff) << "the note was ended twice";
}

TEST (ProcessorPrepare, ResetsPublishedStatusAndForgetsAReleasePanic)
{
    QuillonProcessor processor;
    // Stored by hand to stand for a session that was playing; each differs from its resting value,
    // so a field that the prepare skipped would show.
    processor.engine.publishedNote.store (45);
    processor.engine.publishedVelocity.store (90);
    processor.engine.publishedOutputNote.store (45);
    processor.engine.publishedConfidence.store (0.9f);

    processor.releaseResources();
    EXPECT_TRUE (processor.panicRequest.load()) << "a release asks the next block for a panic";

    // The prepare resets the state itself, so the panic left by the release is dropped and not
    // carried into the first block.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.panicRequest.load()) << "a prepare clears the release's panic";
    EXPECT_EQ (processor.engine.publishedNote.load(), -1);
    EXPECT_EQ (processor.engine.publishedVelocity.load(), 0);
    EXPECT_EQ (processor.engine.publishedOutputNote.load(), -1);
    EXPECT_EQ (processor.engine.publishedConfidence.load(), 0.0f);
}

TEST (ProcessorPrepare, LeavesParametersRequestsAndLearningAlone)
{
    QuillonProcessor processor;
    processor.set (QuillonProcessor::cutoff, 900.0f);
    // These settings and requests come from outside the audio stream. A prepare processes no block
    // that could serve the requests, so clearing them here would lose them, unlike the release's
    // panic above.
    processor.learnTarget.store (2);
    processor.resetRequest.store (true);
    processor.clearTakeRequest.store (true);

    processor.prepareToPlay (96000.0, 64);

    EXPECT_NEAR (processor.controls().cutoffHz, 900.0f, 0.01f);
    EXPECT_EQ (processor.learnTarget.load(), 2);
    EXPECT_TRUE (processor.resetRequest.load());
    EXPECT_TRUE (processor.clearTakeRequest.load());
}

} // namespace
