#include "AllocationCounter.h"
#include "AudioCallChecks.h"
#include "CallbackWatch.h"
#include "GuitarSignal.h"
#include "HostTestArguments.h"
#include "IsolatedPluginPaths.h"
#include "MidiBurst.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace fretlark::test::arguments
{
juce::String vst3Path, lv2Path, probePath;
} // namespace fretlark::test::arguments

namespace
{
using fretlark::test::arguments::lv2Path;
using fretlark::test::arguments::probePath;
using fretlark::test::arguments::vst3Path;

struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
};

// What a host shows of the parameters at their defaults, in host order.
const ExpectedParameter expectedParameters[] = {
    { "Input gain (dB)", "0.0" },
    { "Tracking gate (dB)", "-48.0" },
    { "Tracking confidence", "0.88" },
    { "Pick velocity sensitivity", "1.50" },
    { "Lowest tracked MIDI note", "28" },
    { "Highest tracked MIDI note", "88" },
    { "Tracking input", "Left / mono guitar" },
    { "Control source", "Guitar audio" },
    { "Send MIDI", "On" },
    { "MIDI output channel", "1" },
    { "Transpose (semitones)", "0" },
    { "Send pitch bends", "Off" },
    { "Pitch bend range (semitones)", "2" },
    { "Oscillator shape", "Saw" },
    { "Oscillator blend", "0.50" },
    { "Oscillator detune (cents)", "8.0" },
    { "Oscillator 2 interval", "Unison" },
    { "Filter cutoff (Hz)", "1200" },
    { "Filter resonance", "0.25" },
    { "Filter envelope", "0.50" },
    { "Synth attack (ms)", "5" },
    { "Synth release (ms)", "180" },
    { "Synth drive", "0.20" },
    { "Glide (ms)", "20" },
    { "Guitar / synth mix", "1.00" },
    { "Output (dB)", "-6.0" },
    { "Arpeggiator", "Off" },
    { "Arpeggiator division", "Eighth notes" },
    { "Free-running tempo (BPM)", "120" },
    { "Hold note", "Off" },
    { "Record generated MIDI", "Off" },
    { "ccX", "-1" },
    { "ccY", "-1" },
    { "ccHold", "-1" },
    { "ccPanic", "-1" },
};

// The framework's parameters lock their lists of listeners (and the listeners
// theirs) to tell them of each change of value. The wrappers change values for
// the host's automation and our processor for learned controllers, on the
// audio thread, so locks inside that notice are counted and printed, not
// failed; they wait only while another thread adds or removes a listener.
// Every other lock in the callback is a fault, and so is any allocation.
const std::vector<std::string> toleratedLockers {
    "_ZN4juce23AudioProcessorParameter34sendValueChangedMessageToListeners"
};

struct FormatCase
{
    const char* formatName;
    juce::String* path;
    // VST3 keeps our parameter order, asks the plug-in for its texts and
    // negotiates bus layouts; an LV2 host lists parameters by identifier,
    // formats values itself and has the fixed stereo ports of the default layout.
    bool isVst3;
};

void PrintTo (const FormatCase& format, std::ostream* stream)
{
    *stream << format.formatName;
}

class LoadedPlugin : public testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        const auto& format = GetParam();
        ASSERT_TRUE (format.path->isNotEmpty()) << "no path given for " << format.formatName;
        ASSERT_TRUE (juce::File (*format.path).exists()) << *format.path;

        formats.addDefaultFormats();
        auto* pluginFormat = findFormat (format.formatName);
        ASSERT_NE (pluginFormat, nullptr) << format.formatName << " hosting is not built in";

        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, *format.path);
        ASSERT_EQ (found.size(), 1) << "plug-ins found in " << *format.path;
        description = *found[0];

        juce::String error;
        instance = formats.createPluginInstance (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        fretlark::test::treatCodeAsPlugin (format.path->toStdString(), toleratedLockers);
    }

    void TearDown() override
    {
        EXPECT_EQ (faultyCalls, 0) << "audio calls of " << audioCalls
                                   << " in which the plug-in allocated, freed or locked; the first is shown above";
    }

    // Every audio call goes through here, watched: inside the plug-in's side of
    // it (the wrapper's and ours) nothing may allocate, free or lock.
    void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        fretlark::test::startWatchingCallback();
        plugin.processBlock (buffer, midi);
        const auto fault = fretlark::test::stopWatchingCallback();
        if (! fault.empty() && faultyCalls++ == 0)
            ADD_FAILURE() << "audio call " << audioCalls << " through the " << GetParam().formatName << " wrapper, "
                          << buffer.getNumSamples() << " samples: " << fault;
        ++audioCalls;
    }

    juce::AudioPluginFormat* findFormat (const juce::String& name)
    {
        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == name)
                return candidate;
        return nullptr;
    }

    // The wrappers may add parameters of their own (bypass, MIDI controller
    // emulation); ours come first, in our order.
    juce::Array<juce::AudioProcessorParameter*> ourParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* parameter : instance->getParameters())
            if (parameter != instance->getBypassParameter() && result.size() < (int) std::size (expectedParameters))
                result.add (parameter);
        return result;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int audioCalls = 0, faultyCalls = 0;
};

TEST_P (LoadedPlugin, IsFretlarkWithMidiInAndOut)
{
    // An installed copy never stands in for the bundle under test.
    if (GetParam().isVst3)
        EXPECT_EQ (juce::File (description.fileOrIdentifier), juce::File (*GetParam().path));
    EXPECT_EQ (description.name, "Fretlark");
    EXPECT_EQ (description.manufacturerName, "Brindlecot Audio");
    EXPECT_EQ (instance->getName(), "Fretlark");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
}

TEST_P (LoadedPlugin, ShowsOurParametersWithNamesAndDefaults)
{
    const auto parameters = ourParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    int visible = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter() && parameter->isAutomatable())
            ++visible;
    EXPECT_EQ (visible, (int) std::size (expectedParameters)) << "automatable parameters besides bypass";

    if (GetParam().isVst3)
    {
        for (int index = 0; index < parameters.size(); ++index)
        {
            const auto& expected = expectedParameters[index];
            EXPECT_EQ (parameters[index]->getName (100), expected.name) << "parameter " << index;
            EXPECT_EQ (parameters[index]->getCurrentValueAsText(), expected.defaultText) << expected.name;
        }
        return;
    }

    juce::StringArray names;
    for (auto* parameter : parameters)
        names.add (parameter->getName (100));
    for (const auto& expected : expectedParameters)
        EXPECT_TRUE (names.contains (expected.name)) << expected.name << " is missing";
}

TEST_P (LoadedPlugin, TakesMonoAndStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    if (! GetParam().isVst3)
    {
        EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
        EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
        return;
    }

    const std::pair<Set, Set> accepted[] = {
        { Set::stereo(), Set::stereo() },
        { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },
        { Set::mono(), Set::mono() },
    };

    for (const auto& [input, output] : accepted)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        EXPECT_TRUE (instance->setBusesLayout (layout))
            << input.getDescription() << " in, " << output.getDescription() << " out";
        EXPECT_EQ (instance->getMainBusNumInputChannels(), input.size());
        EXPECT_EQ (instance->getMainBusNumOutputChannels(), output.size());
    }

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (Set::stereo());
    surround.outputBuses.add (Set::create5point1());
    EXPECT_FALSE (instance->setBusesLayout (surround)) << "a 5.1 output is refused";
}

TEST_P (LoadedPlugin, RunsBlocksOfAudioWithFiniteLimitedOutput)
{
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        for (int sample = 0; sample < blockSize; ++sample)
        {
            const auto value = (float) (0.5 * std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / 48000.0;
            buffer.setSample (0, sample, value);
            buffer.setSample (1, sample, value);
        }

        midi.clear();
        process (*instance, buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
            {
                const auto value = buffer.getSample (channel, sample);
                ASSERT_TRUE (std::isfinite (value) && std::abs (value) <= 1.0f)
                    << "block " << block << " channel " << channel << " sample " << sample << ": " << value;
            }
    }

    instance->releaseResources();
}

// The first blocks after preparing, crowded with every kind of incoming MIDI:
// controllers, the pitch wheel and pressure (which the VST3 host sends as
// parameter changes that the wrapper turns back into MIDI), notes and system
// exclusive. Nothing the plug-in's side has ready may have to grow for them.
TEST_P (LoadedPlugin, TakesCrowdedFirstBlocksWithoutAllocatingOrLocking)
{
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    MidiBurst burst (5);

    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        midi.clear();
        burst.add (midi, 1500, blockSize, { -1, -1, -1, -1 });
        process (*instance, buffer, midi);
        ASSERT_TRUE (fretlark::test::midiFault (midi, blockSize).empty()) << fretlark::test::midiFault (midi, blockSize);
    }

    instance->releaseResources();
}

// Hold and record are always saved as off, so they stay off here.
bool isSavedAsOff (const juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName (100);
    return name == "Hold note" || name == "Record generated MIDI";
}

TEST_P (LoadedPlugin, AStateSavedByOneInstanceRestoresEveryParameterInAnother)
{
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // A block after the changes lets the wrapper hand them to the processor.
    const auto settle = [&] (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, blockSize);
        buffer.clear();
        midi.clear();
        process (plugin, buffer, midi);
        plugin.releaseResources();
    };

    // Each parameter moves to the end of its range farther from its default:
    // a value that every kind of parameter takes without snapping.
    const auto parameters = ourParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));
    for (auto* parameter : parameters)
        if (! isSavedAsOff (*parameter))
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    settle (*instance);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u) << "the hosted plug-in saved nothing";

    juce::String error;
    auto second = formats.createPluginInstance (description, 48000.0, blockSize, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*second);

    auto restored = parameters;
    restored.clear();
    for (auto* parameter : second->getParameters())
        if (parameter != second->getBypassParameter() && restored.size() < parameters.size())
            restored.add (parameter);
    ASSERT_EQ (restored.size(), parameters.size());

    for (int index = 0; index < parameters.size(); ++index)
        EXPECT_NEAR (restored[index]->getValue(), parameters[index]->getValue(), 1.0e-6f)
            << parameters[index]->getName (100) << " was not restored";
}

// The soak's checks through the real wrappers: a few seconds of guitar with
// NaN and clipped stretches, MIDI bursts, changing block sizes, parameter
// moves, re-preparing at other rates, and a panic at the end.
TEST_P (LoadedPlugin, PlaysAnIncomingNoteAndSendsItOutAtItsSample)
{
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);

    for (auto* parameter : ourParameters())
        if (parameter->getName (100) == "Control source")
            parameter->setValueNotifyingHost (1.0f); // MIDI input

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool noteSent = false, synthSounded = false;

    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        process (*instance, buffer, midi);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn() && message.getNoteNumber() == 60)
            {
                noteSent = true;
                EXPECT_EQ (block, 2);
                EXPECT_EQ (metadata.samplePosition, 10) << "the note-on left at another sample";
                EXPECT_EQ (message.getVelocity(), 100);
            }
        }

        if (block == 2)
            synthSounded = buffer.getMagnitude (0, 10, blockSize - 10) > 0.001f;
    }

    EXPECT_TRUE (noteSent) << "no note-on came back through the " << GetParam().formatName << " wrapper";
    EXPECT_TRUE (synthSounded) << "the synth did not play the incoming note";
    instance->releaseResources();
}

TEST_P (LoadedPlugin, KeepsTheSoakChecksThroughTheWrapper)
{
    constexpr int largestBlock = 2048;
    constexpr uint32_t seed = 11;
    SoakRandom random (seed);
    GuitarSignal guitar (seed + 1);
    MidiBurst burst (seed + 2);
    fretlark::test::AudioCallChecks checks;
    juce::AudioBuffer<float> storage (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    const auto parameters = ourParameters();
    double audioSeconds = 0.0, rate = 48000.0;
    long allocations = 0;

    const auto prepare = [&] (double newRate)
    {
        rate = newRate;
        instance->releaseResources();
        instance->setRateAndBufferSizeDetails (rate, largestBlock);
        instance->prepareToPlay (rate, largestBlock);
        guitar.setSampleRate (rate);
    };

    const auto call = [&] (int numSamples, bool withInput)
    {
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, numSamples);
        for (int n = 0; n < numSamples; ++n)
        {
            float left = 0.0f, right = 0.0f;
            if (withInput)
                guitar.next (left, right);
            buffer.setSample (0, n, left);
            buffer.setSample (1, n, right);
        }

        // The closing call is silent and sends All Notes Off.
        midi.clear();
        if (! withInput)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        else if (random.chance (0.2))
            burst.add (midi, random.chance (0.1) ? random.integer (200, 2000) : random.integer (1, 20), numSamples, { -1, -1, -1, -1 });

        const auto start = std::chrono::steady_clock::now();
        fretlark::test::startCountingAllocations();
        process (*instance, buffer, midi);
        const auto counted = fretlark::test::stopCountingAllocations();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        allocations += counted;
        audioSeconds += numSamples / rate;
        return checks.afterCall (buffer, 2, midi, seconds);
    };

    prepare (48000.0);
    while (audioSeconds < 6.0)
    {
        if (random.chance (0.02))
            prepare (random.chance (0.5) ? 44100.0 : 96000.0);
        if (random.chance (0.05))
        {
            auto* parameter = parameters[random.integer (0, parameters.size() - 1)];
            if (! isSavedAsOff (*parameter))
                parameter->setValueNotifyingHost ((float) random.real (0.0, 1.0));
        }

        const auto numSamples = random.chance (0.02) ? 0 : random.integer (1, largestBlock);
        const auto fault = call (numSamples, true);
        ASSERT_TRUE (fault.empty()) << "call " << checks.calls - 1 << ", " << numSamples << " samples at " << rate << " Hz: " << fault;
    }

    const auto fault = call (256, false);
    EXPECT_TRUE (fault.empty()) << fault;
    EXPECT_TRUE (checks.keptNoteDiscipline());
    EXPECT_TRUE (checks.endsWithNoNoteSounding()) << "after a panic";
    // Printed, not asserted: the framework's hosting allocates in its own
    // audio path (parameter queues, MIDI event lists); the plug-in's side of
    // every call is watched in process().
    std::cout << GetParam().formatName << ": " << checks.calls << " calls, " << audioSeconds << " s of audio, "
              << checks.events.size() << " generated events, slowest call " << checks.slowestCallSeconds * 1000.0
              << " ms, " << allocations << " allocations on the host's side, " << fretlark::test::toleratedLocks()
              << " parameter listener locks" << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          LoadedPlugin,
                          testing::Values (FormatCase { "VST3", &vst3Path, true }, FormatCase { "LV2", &lv2Path, false }),
                          [] (const auto& info) { return std::string (info.param.formatName); });

} // namespace

// The tests see only the bundles given, whatever the user has installed.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const auto take = [] (const juce::String& argument, const char* option, juce::String& path)
    {
        if (argument.startsWith (option))
            path = juce::File (argument.fromFirstOccurrenceOf ("=", false, false)).getFullPathName();
    };

    for (int index = 1; index < argc; ++index)
    {
        take (argv[index], "--vst3=", vst3Path);
        take (argv[index], "--lv2=", lv2Path);
        take (argv[index], "--probe=", probePath);
    }

    const fretlark::test::IsolatedPluginPaths isolated (
        juce::File (vst3Path).getParentDirectory().getFullPathName().toStdString(),
        juce::File (lv2Path).getParentDirectory().getFullPathName().toStdString());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
