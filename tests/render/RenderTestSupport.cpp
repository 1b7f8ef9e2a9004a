/*
 * Supplies the render tests with a temporary folder, a way to run the tool as a child process, and
 * readers and writers for the WAV and MIDI files they exchange with it. A test makes a
 * ScratchFolder, fills it, passes its path to runRenderer and then inspects the returned exit
 * code, the captured text and the files left behind. Failures are reported to gtest from inside
 * the helpers: those returning void use ASSERT, which gtest allows only there, and those returning
 * a value use EXPECT or ADD_FAILURE and still return something.
 */
#include "RenderTestSupport.h"

#include "OutputFiles.h"
#include "Phrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace fretlark::render::test
{
namespace
{
// Makes one shell word of the text. Nothing is special to the shell inside single quotes except
// the quote itself, so each one closes the word, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted (const std::string& text)
{
    std::string result = "'";
    for (const auto c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return result + "'";
}
} // namespace

// CTest runs each case in a process of its own, many at once: a unique name
// keeps their folders apart.
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("fretlark-render-test-" + juce::Uuid().toDashedString()))
{
    folder.createDirectory();
}

// Removes whatever the run left as well, so results have to be read while the ScratchFolder is
// alive.
ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::StringArray ScratchFolder::fileNames() const
{
    juce::StringArray names;
    // Looks at the top level only and includes folders. Directory order is not defined, hence the
    // case-sensitive sort, which lets tests compare the joined names with a fixed string.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

ToolRun runRenderer (const juce::File& folder, const std::vector<std::string>& arguments)
{
    // Beside the run's own folder, so runs in parallel processes never share them.
    const auto out = folder.getSiblingFile (folder.getFileName() + "-out.txt");
    const auto err = folder.getSiblingFile (folder.getFileName() + "-err.txt");

    // The tool starts inside the folder, so tests can pass bare file names. With && it does not
    // run at all if the folder cannot be entered. The capture files lie outside the folder and so
    // stay out of its listings.
    std::string command =
        "cd " + quoted (folder.getFullPathName().toStdString()) + " && " + quoted (FRETLARK_RENDER_TOOL);
    for (const auto& argument : arguments)
        command += " " + quoted (argument);
    command +=
        " >" + quoted (out.getFullPathName().toStdString()) + " 2>" + quoted (err.getFullPathName().toStdString());

    const auto status = std::system (command.c_str());

    ToolRun run;
    // system() returns a wait status, not the exit code. A shell that did not exit normally gives
    // -1, which no real exit code (0 to 255) can equal.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = out.loadFileAsString().toStdString();
    run.err = err.loadFileAsString().toStdString();
    out.deleteFile();
    err.deleteFile();
    return run;
}

juce::AudioBuffer<float> pluckedPhrase (const juce::String& phrase, double sampleRate)
{
    pluck::Phrase parsed;
    juce::String error;
    EXPECT_TRUE (pluck::parsePhrase (phrase, parsed, error)) << error;
    return pluck::playPhrase (parsed, sampleRate);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::String error;
    // Needs the render:: prefix: the plain name would find this function, which hides the outer
    // one and takes its arguments in another order.
    ASSERT_TRUE (render::writeWav (audio, sampleRate, file, error)) << error;
}

juce::int64 wavDataStart (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Starts at 12, behind "RIFF", the 4-byte size and "WAVE", and returns the position after the
    // chunk's 4-byte name and 4-byte size. With "data" at 36 the samples start at 44.
    for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + at, "data", 4) == 0)
            return (juce::int64) at + 8;
    ADD_FAILURE() << file.getFullPathName() << " has no data chunk";
    return 0;
}

void setWavDataSize (const juce::File& file, juce::uint32 bytes)
{
    // The chunk's size is the 4 bytes just before its samples. Only this field is rewritten, in
    // the little-endian order that writeInt uses and WAV needs, so the header can claim a length
    // the file does not have.
    const auto sizeAt = wavDataStart (file) - 4;
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && stream.setPosition (sizeAt)) << file.getFullPathName();
    stream.writeInt ((int) bytes);
}

void truncateFile (const juce::File& file, juce::int64 bytes)
{
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes), 0) << file.getFullPathName();
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream; true has the stream deleted if no reader can be made. In
    // that case sampleRate keeps the caller's value and the buffer returned is empty.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << file.getFullPathName() << " is no WAV file";
        return audio;
    }

    sampleRate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// B3 and G3 each appear twice, so a name alone does not identify a pick.
const PhrasePick examplePhrasePicks[12] = {
    { "E2", 0.00 }, { "G2", 0.60 }, { "A2", 1.20 }, { "C3", 1.80 }, { "D3", 2.40 }, { "E3", 3.00 },
    { "G3", 3.50 }, { "B3", 5.60 }, { "B3", 6.00 }, { "D4", 6.40 }, { "E4", 7.60 }, { "G3", 8.20 },
};

double largestBend (const GeneratedNotes& generated, const GeneratedNote& note)
{
    double largest = 0.0;
    // Bends exactly at the note's start or end are left out. The search begins at 0, so a note
    // with downward bends only gives 0.
    for (const auto& bend : generated.bends)
        if (bend.seconds > note.start && bend.seconds < note.start + note.length)
            largest = juce::jmax (largest, bend.semitones);
    return largest;
}

std::vector<std::string> midiEvents (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream))
    {
        ADD_FAILURE() << file.getFullPathName() << " is no MIDI file";
        return {};
    }

    std::vector<std::string> events;
    // The first row describes the file, so even a file without events gives one row. The others
    // read like "0 @960.00: 80 39 00": track, time in ticks, then the raw bytes in hex, which
    // makes two files comparable as text.
    events.push_back ("format ticks " + std::to_string (midi.getTimeFormat()) + ", tracks "
                      + std::to_string (midi.getNumTracks()));
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack (track))
            events.push_back (
                std::to_string (track) + " @" + juce::String (holder->message.getTimeStamp(), 2).toStdString() + ": "
                + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize())
                      .toStdString());
    return events;
}
} // namespace fretlark::render::test
