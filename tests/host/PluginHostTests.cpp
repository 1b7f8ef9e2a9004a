#include "AllocationCounter.h"
#include "AudioCallChecks.h"
#include "CallbackWatch.h"
#include "GuitarSignal.h"
#include "HostAudioThread.h"
#include "HostTestArguments.h"
#include "IsolatedPluginPaths.h"
#include "MessagePump.h"
#include "MidiBurst.h"
#include "MidiFileNotes.h"
#include "Vst3PresetLoader.h"
#include "XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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
        fretlark::test::treatCodeAsPlugin (format.path->toStdString());
    }

    void TearDown() override
    {
        EXPECT_EQ (faultyCalls, 0) << "audio calls of " << audioCalls
                                   << " in which the plug-in allocated, freed, locked, waited or called the system; the first is shown above";
    }

    // Every audio call goes through here, watched: inside the plug-in's side of
    // it (the wrapper's and ours) nothing may allocate, free, lock, wait or
    // call the system.
    void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        std::string fault;
        fretlark::test::HostAudioThread::shared().run ([&]
        {
            fretlark::test::startCountingAllocations();
            fretlark::test::startWatchingCallback();
            plugin.processBlock (buffer, midi);
            fault = fretlark::test::stopWatchingCallback();
            hostSideAllocations += fretlark::test::stopCountingAllocations();
        });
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
    // Made in the audio calls; any of the plug-in's is also a fault.
    long hostSideAllocations = 0;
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

// While a take records, the plug-in also keeps its guitar for the
// transcribed export. Through the wrapper that changes nothing it sends, bit
// for bit, and its audio calls still never wait.
TEST_P (LoadedPlugin, RecordingATakesGuitarChangesNothingItSendsAndNeverWaits)
{
    constexpr int blockSize = 256, blocks = 800; // about 4 s
    juce::String error;
    auto notRecording = formats.createPluginInstance (description, 48000.0, blockSize, error);
    ASSERT_NE (notRecording, nullptr) << error;

    for (auto* plugin : { instance.get(), notRecording.get() })
    {
        plugin->setRateAndBufferSizeDetails (48000.0, blockSize);
        plugin->prepareToPlay (48000.0, blockSize);
    }
    for (auto* parameter : ourParameters())
        if (parameter->getName (100) == "Record generated MIDI")
            parameter->setValueNotifyingHost (1.0f);

    GuitarSignal guitar (41);
    juce::AudioBuffer<float> recorded (2, blockSize), plain (2, blockSize);
    juce::MidiBuffer recordedMidi, plainMidi;
    recordedMidi.ensureSize (1 << 16);
    plainMidi.ensureSize (1 << 16);
    int notes = 0;

    for (int block = 0; block < blocks; ++block)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            float left = 0.0f, right = 0.0f;
            guitar.next (left, right);
            for (auto* buffer : { &recorded, &plain })
            {
                buffer->setSample (0, n, left);
                buffer->setSample (1, n, right);
            }
        }
        recordedMidi.clear();
        plainMidi.clear();
        process (*instance, recorded, recordedMidi);
        process (*notRecording, plain, plainMidi);

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (0, std::memcmp (recorded.getReadPointer (channel), plain.getReadPointer (channel), blockSize * sizeof (float)))
                << "the output differs in block " << block;
        ASSERT_EQ (recordedMidi.getNumEvents(), plainMidi.getNumEvents()) << "the MIDI differs in block " << block;
        for (auto a = recordedMidi.cbegin(), b = plainMidi.cbegin(); a != recordedMidi.cend(); ++a, ++b)
        {
            const auto x = *a, y = *b;
            ASSERT_TRUE (x.samplePosition == y.samplePosition && x.numBytes == y.numBytes
                         && std::memcmp (x.data, y.data, (size_t) x.numBytes) == 0)
                << "the MIDI differs in block " << block;
            notes += juce::MidiMessage (x.data, x.numBytes).isNoteOn() ? 1 : 0;
        }
    }

    EXPECT_GT (notes, 5) << "the guitar played too few notes to show anything";
    for (auto* plugin : { instance.get(), notRecording.get() })
        plugin->releaseResources();
}

// Used as a guitarist uses it: a take recorded through the wrapper, then the
// hosted editor's TRANSCRIBED .MID clicked with the pointer and the save
// dialog's proposed file taken with Return. The file holds the notes played,
// at their picks.
TEST_P (LoadedPlugin, ExportsTheTranscribedTakeFromItsEditor)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    ASSERT_NE (display, nullptr) << "no X display";

    constexpr int blockSize = 256;
    constexpr double rate = 48000.0;
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    for (auto* parameter : ourParameters())
        if (parameter->getName (100) == "Record generated MIDI")
            parameter->setValueNotifyingHost (1.0f);

    // A2 picked at 0.1 s and E3 at 1.1 s, each ringing 0.9 s.
    const std::pair<int, double> played[] { { 45, 0.1 }, { 52, 1.1 } };
    std::vector<float> guitar ((size_t) (2.3 * rate), 0.0f);
    for (const auto& [note, start] : played)
    {
        quillon::test::PluckedString string (440.0 * std::exp2 ((note - 69) / 12.0), 0.5f, rate, 0.997f, (uint32_t) note);
        for (size_t n = 0; n < (size_t) (0.9 * rate); ++n)
            guitar[(size_t) (start * rate) + n] = string.next();
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + blockSize <= guitar.size(); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, guitar.data() + start, blockSize);
        midi.clear();
        process (*instance, buffer, midi);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    fretlark::test::pumpMessages (1000);
    ASSERT_EQ (editor->getWidth(), 1100) << "the editor opened at another size, so the button is elsewhere";

    // Where the editor lays out TRANSCRIBED .MID at its own size (its layout
    // tests hold it there). A loaded machine may take a while to show the
    // editor and enable the button, so a click that opens nothing is tried again.
    const auto screen = editor->getScreenPosition();
    const std::string dialogTitle = "Export the notes transcribed from your guitar as MIDI";
    Window dialog = 0;
    for (int attempt = 0; attempt < 5 && dialog == 0; ++attempt)
    {
        fretlark::test::clickOnScreen (display.get(), screen.x + 930 + 64, screen.y + 379 + 13);
        dialog = fretlark::test::shownWindow (display.get(), dialogTitle, 3.0, [] { fretlark::test::pumpMessages (20); });
    }
    ASSERT_NE (dialog, 0u) << "clicking TRANSCRIBED .MID in the " << GetParam().formatName << " editor opened no save dialog";
    // The proposed file is in the documents folder where there is one. A
    // loaded machine may give the dialog its focus late and lose the key;
    // the dialog then stays, and Return is pressed again.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File written;
    for (int press = 0; press < 3 && written == juce::File(); ++press)
    {
        fretlark::test::pumpMessages (500);
        // Found again: a dialog that took the key and closed is gone.
        if (const auto open = fretlark::test::findWindow (display.get(), DefaultRootWindow (display.get()), dialogTitle))
            fretlark::test::pressReturnOver (display.get(), open);
        for (int attempt = 0; attempt < 200 && written == juce::File(); ++attempt)
        {
            fretlark::test::pumpMessages (20);
            for (const auto& folder : { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), home })
                if (folder.getChildFile ("Fretlark-transcribed.mid").getSize() > 0)
                    written = folder.getChildFile ("Fretlark-transcribed.mid");
        }
    }
    ASSERT_NE (written, juce::File()) << "the " << GetParam().formatName << " editor wrote no transcribed take";

    const auto notes = fretlark::test::noteOnsIn (written);
    written.deleteFile();
    ASSERT_EQ (notes.size(), std::size (played));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].note, played[i].first) << "note " << i;
        EXPECT_NEAR (notes[i].seconds, played[i].second, 0.010) << "note " << i << " is not at its pick";
    }

    editor.reset();
    fretlark::test::pumpMessages (100);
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
        process (*instance, buffer, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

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
              << " ms, " << hostSideAllocations << " allocations on the host's side" << std::endl;
}

// Everything a host and its user do at once: the host automates all our
// parameters in every block and switches bypass on and off; the MIDI brings
// floods and the learned controllers for the pad, hold and panic; another
// thread loads states and presets; the message thread opens and closes the
// editor. No audio call may lock, wait, allocate, free or call the system.
TEST_P (LoadedPlugin, NeverWaitsInAnAudioCallWhileEverythingAroundItMoves)
{
    constexpr int blockSize = 256, blocks = 1200;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);

    const auto parameters = ourParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));
    auto* const bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // The states to load: one at the defaults, one with every parameter at
    // its other end.
    juce::MemoryBlock states[2];
    instance->getStateInformation (states[0]);
    {
        juce::String error;
        auto other = formats.createPluginInstance (description, 48000.0, blockSize, error);
        ASSERT_NE (other, nullptr) << error;
        for (auto* parameter : other->getParameters())
            if (parameter != other->getBypassParameter())
                parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        other->getStateInformation (states[1]);
    }

    // The factory sounds: the LV2 host lists them as programs, a VST3 host
    // loads them from their preset files.
    std::vector<juce::MemoryBlock> vst3Presets;
    for (const auto& file : juce::File (FRETLARK_TEST_VST3_PRESETS).findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        file.loadFileAsData (vst3Presets.emplace_back());
    ASSERT_TRUE (! GetParam().isVst3 || ! vst3Presets.empty()) << "no preset files in " << FRETLARK_TEST_VST3_PRESETS;

    // The learned controllers' numbers are automated too, between two sets,
    // and the MIDI of each block moves the set the block has.
    const std::array<std::array<int, 4>, 2> learnedSets { { { 20, 21, 22, 23 }, { 24, 25, 26, 27 } } };
    // Each learn parameter runs from -1 to 127 in whole steps.
    const auto learnTargetOf = [] (const juce::AudioProcessorParameter& parameter)
    {
        const juce::StringArray learnParameters { "ccX", "ccY", "ccHold", "ccPanic" };
        return learnParameters.indexOf (parameter.getName (100));
    };
    const auto learnValue = [] (int controller) { return (float) (controller + 1) / 128.0f; };

    std::atomic<bool> audioRunning { true };
    std::atomic<int> generatedEvents { 0 };
    std::thread audio ([&]
    {
        SoakRandom random (23);
        MidiBurst burst (29);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);

        for (int block = 0; block < blocks; ++block)
        {
            const auto& learned = learnedSets[(size_t) (block % 2)];
            for (auto* parameter : parameters)
            {
                const auto target = learnTargetOf (*parameter);
                parameter->setValue (target >= 0 ? learnValue (learned[(size_t) target]) : (float) random.real (0.0, 1.0));
            }
            if (block % 10 == 0)
                bypass->setValue ((block / 10) % 4 == 3 ? 1.0f : 0.0f);

            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (channel, n, (float) (0.4 * std::sin ((block * blockSize + n) * 0.03)));

            midi.clear();
            burst.add (midi, random.chance (0.1) ? 1500 : random.integer (1, 40), blockSize, learned);
            for (int target = 0; target < 4; ++target)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, learned[(size_t) target], (block * 37 + target * 50) % 128),
                               random.integer (0, blockSize - 1));

            process (*instance, buffer, midi);
            generatedEvents += midi.getNumEvents();
            EXPECT_TRUE (fretlark::test::midiFault (midi, blockSize).empty()) << fretlark::test::midiFault (midi, blockSize);
        }
        audioRunning.store (false);
    });

    int statesLoaded = 0, presetsLoaded = 0;
    std::thread loader ([&]
    {
        for (int round = 0; audioRunning.load(); ++round)
        {
            if (round % 2 == 0)
            {
                instance->setStateInformation (states[(round / 2) % 2].getData(), (int) states[(round / 2) % 2].getSize());
                ++statesLoaded;
            }
            else if (GetParam().isVst3)
            {
                presetsLoaded += fretlark::test::loadVst3Preset (*instance, vst3Presets[(size_t) (round / 2) % vst3Presets.size()]) ? 1 : 0;
            }
            else if (instance->getNumPrograms() > 0)
            {
                instance->setCurrentProgram ((round / 2) % instance->getNumPrograms());
                ++presetsLoaded;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // The LV2 editor stays closed here: opened and closed like this, it
    // crashed the host once in some forty loaded runs, and that is not yet
    // understood.
    int editorsOpened = 0;
    while (audioRunning.load())
    {
        if (std::unique_ptr<juce::AudioProcessorEditor> editor { GetParam().isVst3 ? instance->createEditorIfNeeded() : nullptr })
        {
            ++editorsOpened;
            fretlark::test::pumpMessages (15);
        }
        fretlark::test::pumpMessages (5);
    }

    audio.join();
    loader.join();
    instance->releaseResources();

    EXPECT_TRUE (editorsOpened > 0 || ! GetParam().isVst3) << "no editor was opened while the audio ran";
    EXPECT_GT (generatedEvents.load(), 0) << "no MIDI came out, so the learned controllers and floods tested little";
    std::cout << GetParam().formatName << ": " << audioCalls << " audio calls watched, " << faultyCalls
              << " with a lock, wait, allocation, free or system call; " << statesLoaded << " states and " << presetsLoaded
              << " presets loaded, " << editorsOpened << " editors opened meanwhile" << std::endl;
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

    // With no window manager its atoms do not exist, and the framework only
    // looks them up, in the host and in each plug-in: a window it then puts
    // on the screen fails with BadAtom. Interned first, they are there; this
    // connection stays open so the server keeps them.
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display != nullptr)
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display.get(), name, False);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
