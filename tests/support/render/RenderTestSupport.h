#pragma once

#include "GeneratedNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace fretlark::render::test
{
// A fresh folder for one test, removed with everything in it afterwards.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::StringArray fileNames() const;

    juce::File folder;
};

struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
};

// Runs the built fretlark-render in the folder, as a shell would, after the
// shell commands in setup (limits, traps) when given.
ToolRun runRenderer (const juce::File& folder,
                     const std::vector<std::string>& arguments,
                     const std::string& setup = {});

// The renderer started in the folder without waiting for it, its output
// going to files beside the folder that can be read while it runs.
class RunningRenderer
{
public:
    RunningRenderer (const juce::File& folder, const std::vector<std::string>& arguments);
    ~RunningRenderer();

    std::string outSoFar() const;
    std::string errSoFar() const;

    // Waits for the text to appear in standard output or error, up to a
    // time; false if the renderer ended or the time ran out first.
    bool waitForOutput (const std::string& text, double seconds) const;

    void signal (int number) const;

    // Waits for it to end; a run stopped by a signal has exit code -1.
    ToolRun finish();

private:
    juce::File out, err;
    int pid = -1;
};

// Runs the built fretlark-render in the folder with its standard output and
// error on a terminal of their own, as a user at a terminal sees them, and
// returns all that appeared there as `out`.
ToolRun runRendererOnTerminal (const juce::File& folder, const std::vector<std::string>& arguments);

// Plays a phrase description (as examples/phrase.txt has it) on the plucked string.
juce::AudioBuffer<float> pluckedPhrase (const juce::String& phrase, double sampleRate);

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

// A Standard MIDI File of one track, at the resolution given.
void writeMidiFile (const juce::File& file, const juce::MidiMessageSequence& track, int ticksPerQuarterNote);

// Where a WAV file's samples start, just after its data chunk's size.
juce::int64 wavDataStart (const juce::File& file);

// Rewrites the size in a WAV file's data chunk header, leaving all else.
void setWavDataSize (const juce::File& file, juce::uint32 bytes);

// Rewrites the size in a WAV file's RIFF header, leaving all else.
void setWavRiffSize (const juce::File& file, juce::uint32 bytes);

// A WAV file of the given format tag and sample size with `dataBytes` bytes
// of zeros as its samples, as other tools write encodings we do not read.
void writeWavOfEncoding (const juce::File& file, int formatTag, int bitsPerSample, int dataBytes);

// Cuts a file to its first `bytes` bytes in place, as a broken copy would.
void truncateFile (const juce::File& file, juce::int64 bytes);
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate);

// The example phrase's twelve plucks, as examples/phrase.txt has them: the
// bend on G3 and the slide from D4 stay within their notes, and the
// re-plucked B3 is two notes.
struct PhrasePick
{
    const char* name;
    double pluckedAt; // seconds
};
extern const PhrasePick examplePhrasePicks[12];

// The largest bend, in semitones, sent while the note sounded.
double largestBend (const GeneratedNotes& generated, const GeneratedNote& note);

// The notes of a MIDI file, as the renderer's own summary reads them.
GeneratedNotes notesInFile (const juce::File& file, int bendRange);

// Every channel message of a MIDI file as "tick: message", one per line, so
// two files compare as text with a readable difference.
std::vector<std::string> midiEvents (const juce::File& file);
} // namespace fretlark::render::test
