// The factory sounds' generated host presets, loaded into the built plug-ins
// through the framework's hosting: LV2 presets from the bundle (which the LV2
// host lists as programs) and the .vstpreset files.
#include "Vst3PresetLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
struct ExpectedSound
{
    const char* name;
    // Parameter display name and the value a host shows: a choice's text, or
    // a number in the parameter's units.
    std::vector<std::pair<const char*, const char*>> values;
};

const ExpectedSound expectedSounds[] = {
    { "Bass Beneath the Riff",
      { { "Oscillator shape", "Saw" },
        { "Oscillator 2 interval", "Sub octave" },
        { "Transpose (semitones)", "-12" },
        { "Filter cutoff (Hz)", "650" },
        { "Filter resonance", "0.25" },
        { "Filter envelope", "0.5" },
        { "Oscillator blend", "0.3" },
        { "Oscillator detune (cents)", "6" },
        { "Synth attack (ms)", "4" },
        { "Synth release (ms)", "150" },
        { "Synth drive", "0.4" },
        { "Glide (ms)", "18" },
        { "Guitar / synth mix", "1" },
        { "Arpeggiator", "Off" } } },
    { "Sawblade Lead",
      { { "Oscillator shape", "Saw" },
        { "Oscillator 2 interval", "Unison" },
        { "Transpose (semitones)", "0" },
        { "Filter cutoff (Hz)", "1300" },
        { "Filter resonance", "0.35" },
        { "Filter envelope", "0.65" },
        { "Oscillator blend", "0.5" },
        { "Oscillator detune (cents)", "12" },
        { "Synth attack (ms)", "3" },
        { "Synth release (ms)", "180" },
        { "Synth drive", "0.35" },
        { "Glide (ms)", "35" },
        { "Guitar / synth mix", "1" },
        { "Arpeggiator", "Off" } } },
    { "Midnight Arpeggio",
      { { "Oscillator shape", "Pulse" },
        { "Oscillator 2 interval", "Fifth" },
        { "Transpose (semitones)", "0" },
        { "Filter cutoff (Hz)", "850" },
        { "Filter resonance", "0.45" },
        { "Filter envelope", "0.6" },
        { "Oscillator blend", "0.35" },
        { "Oscillator detune (cents)", "5" },
        { "Synth attack (ms)", "2" },
        { "Synth release (ms)", "120" },
        { "Synth drive", "0.2" },
        { "Glide (ms)", "12" },
        { "Guitar / synth mix", "1" },
        { "Arpeggiator", "On" } } },
    { "Synth Brass Picking",
      { { "Oscillator shape", "Saw" },
        { "Oscillator 2 interval", "Unison" },
        { "Transpose (semitones)", "0" },
        { "Filter cutoff (Hz)", "900" },
        { "Filter resonance", "0.3" },
        { "Filter envelope", "0.7" },
        { "Oscillator blend", "0.5" },
        { "Oscillator detune (cents)", "7" },
        { "Synth attack (ms)", "25" },
        { "Synth release (ms)", "250" },
        { "Synth drive", "0.08" },
        { "Glide (ms)", "25" },
        { "Guitar / synth mix", "1" },
        { "Arpeggiator", "Off" } } },
    { "Guitar + Sub Unison",
      { { "Oscillator shape", "Sine" },
        { "Oscillator 2 interval", "Sub octave" },
        { "Transpose (semitones)", "0" },
        { "Filter cutoff (Hz)", "2000" },
        { "Filter resonance", "0.12" },
        { "Filter envelope", "0.15" },
        { "Oscillator blend", "0.45" },
        { "Oscillator detune (cents)", "0" },
        { "Synth attack (ms)", "2" },
        { "Synth release (ms)", "120" },
        { "Synth drive", "0.1" },
        { "Glide (ms)", "8" },
        { "Guitar / synth mix", "0.6" },
        { "Arpeggiator", "Off" } } },
};

// A preset is a whole state: what a sound does not set is at its default.
const std::pair<const char*, const char*> untouchedByEverySound[] = {
    { "Output (dB)", "-6" },
    { "Tracking gate (dB)", "-48" },
    { "MIDI output channel", "1" },
};

bool isNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("-0123456789."); }

// Numbers are compared as numbers: hosts format them in their own ways.
void expectShows (juce::AudioProcessorParameter& parameter, const char* expected, const char* sound)
{
    const auto shown = parameter.getCurrentValueAsText();

    if (isNumber (expected) && isNumber (shown))
        EXPECT_NEAR (shown.getDoubleValue(), juce::String (expected).getDoubleValue(), 1.0e-3)
            << sound << ": " << parameter.getName (100) << " shows " << shown;
    else
        EXPECT_EQ (shown, juce::String (expected)) << sound << ": " << parameter.getName (100);
}

class HostPresets : public testing::Test
{
protected:
    void load (const juce::String& formatName, const juce::String& path)
    {
        ASSERT_TRUE (juce::File (path).exists()) << path;
        formats.addDefaultFormats();

        juce::AudioPluginFormat* format = nullptr;
        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == formatName)
                format = candidate;
        ASSERT_NE (format, nullptr) << formatName << " hosting is not built in";

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);
        ASSERT_EQ (found.size(), 1) << "plug-ins found in " << path;

        juce::String error;
        instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);
    }

    // The LV2 plug-in reports restored values to its host in its next blocks.
    void runBlocks()
    {
        juce::AudioBuffer<float> audio (
            std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            audio.clear();
            midi.clear();
            instance->processBlock (audio, midi);
        }
    }

    juce::AudioProcessorParameter* findParameter (const char* name) const
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    void expectSound (const ExpectedSound& sound)
    {
        for (const auto& [name, value] : sound.values)
        {
            auto* parameter = findParameter (name);
            ASSERT_NE (parameter, nullptr) << name;
            expectShows (*parameter, value, sound.name);
        }

        for (const auto& [name, value] : untouchedByEverySound)
        {
            auto* parameter = findParameter (name);
            ASSERT_NE (parameter, nullptr) << name;
            expectShows (*parameter, value, sound.name);
        }
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostPresets, Lv2HostListsTheFiveSoundsAndEachLoadsItsValues)
{
    load ("LV2", FRETLARK_TEST_LV2_BUNDLE);
    ASSERT_NE (instance, nullptr);

    juce::StringArray programs;
    for (int index = 0; index < instance->getNumPrograms(); ++index)
        programs.add (instance->getProgramName (index));
    EXPECT_EQ (programs.size(), (int) std::size (expectedSounds)) << programs.joinIntoString (", ");

    for (const auto& sound : expectedSounds)
    {
        const auto program = programs.indexOf (sound.name);
        ASSERT_GE (program, 0) << sound.name << " is not among the presets: " << programs.joinIntoString (", ");

        instance->setCurrentProgram (program);
        runBlocks();
        expectSound (sound);
    }
}

// Serves the message loop of this host (and of the plug-ins, which attach to
// its run loop) for a while, as a host's GUI thread does. The framework has no
// public call for that on Linux without modal loops.
void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Loads a .vstpreset file through the framework's VST3 hosting.
struct PresetLoader : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

    juce::MemoryBlock preset;
    bool loaded = false;
};

TEST_F (HostPresets, EachVst3PresetFileLoadsItsSoundsValues)
{
    load ("VST3", FRETLARK_TEST_VST3_BUNDLE);
    ASSERT_NE (instance, nullptr);

    const juce::File folder (FRETLARK_TEST_VST3_PRESETS);

    for (const auto& sound : expectedSounds)
    {
        const auto file = folder.getChildFile (juce::String (sound.name) + ".vstpreset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        juce::MemoryBlock preset;
        ASSERT_TRUE (file.loadFileAsData (preset));
        ASSERT_TRUE (fretlark::test::loadVst3Preset (*instance, preset)) << "the plug-in refused " << file.getFileName();

        runBlocks();
        expectSound (sound);
    }
}

// A host that reads nothing back after the state call and processes no block
// learns the values from the restart request, which reaches it on its message
// thread once its call has returned.
TEST_F (HostPresets, Vst3PresetValuesReachAHostThatOnlyRunsItsMessageLoop)
{
    load ("VST3", FRETLARK_TEST_VST3_BUNDLE);
    ASSERT_NE (instance, nullptr);

    const auto& sound = expectedSounds[2];
    PresetLoader loader;
    ASSERT_TRUE (juce::File (FRETLARK_TEST_VST3_PRESETS)
                     .getChildFile (juce::String (sound.name) + ".vstpreset")
                     .loadFileAsData (loader.preset));
    instance->getExtensions (loader);
    ASSERT_TRUE (loader.loaded);

    runMessageLoopFor (500);
    expectSound (sound);
}
} // namespace
