#pragma once

#include "OutputNames.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace fretlark::render
{
// What one input file of a run reads and writes.
struct FileTargets
{
    juce::File input; // a WAV or AIFF file, or a MIDI file in MIDI-input mode
    OutputNames outputs; // no picture when its file is the default File
};

// What one run of fretlark-render is asked to do, as its command line says.
struct RenderOptions
{
    std::vector<FileTargets> files; // one per input, in the order given
    bool midiInput = false; // the inputs are MIDI files that play the synth
    bool transcribe = false; // transcribe recordings offline and play the notes found
    juce::File state; // a saved state to start from, when given
    std::optional<int> sound; // factory preset index
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    std::optional<int> inputChannel; // the inputChannel choice index
    int blockSize = 512;
    double midiSampleRate = 48000.0; // the output rate in MIDI-input mode
    std::optional<double> tailSeconds; // how long the output runs past the input's end
    int jobs = 0; // files rendered at once; 0 is one per core
    bool quiet = false; // only warnings and errors
    bool showHelp = false;
    bool showVersion = false;
    bool listParameters = false;
    bool markdown = false; // the parameter list as a Markdown table
};

// Reads the command line without the program's name. Checks everything that
// needs no processor; false with a one-line reason when the line is wrong.
bool parseArguments (const juce::StringArray& arguments, RenderOptions& options, juce::String& error);

juce::String helpText();

// The number that the whole of the text spells, if it is one and finite.
std::optional<double> parseNumber (const juce::String& text);
} // namespace fretlark::render
