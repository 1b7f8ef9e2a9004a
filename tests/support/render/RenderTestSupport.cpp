/*
 * Runs the renderer as a child process, collects what it prints and how it exits, and makes,
 * alters and reads the WAV and MIDI files around it. A run is blocking, in the background or on a
 * terminal, and all three go through the same shell command, started in the given folder. The
 * first two send output to files beside that folder, so its listing shows none of them. Problems
 * are reported as test failures, and a helper that asserts returns only from itself: its caller
 * goes on.
 */
#include "RenderTestSupport.h"

#include "OutputFiles.h"
#include "Phrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fretlark::render::test
{
namespace
{
std::string quoted (const std::string& text)
{
    // Inside single quotes the shell takes everything literally except the quote itself, which has
    // to close, be escaped and reopen: it's becomes 'it'\''s'.
    std::string result = "'";
    for (const auto c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return result + "'";
}

// Beside the run's own folder, so runs in parallel processes never share them.
juce::File outputBeside (const juce::File& folder, const char* stream)
{
    // For a folder named run, the stream out goes to run-out.txt next to it. Two runs at once in
    // the same folder would share that file.
    return folder.getSiblingFile (folder.getFileName() + "-" + stream + ".txt");
}

std::string rendererCommand (const juce::File& folder, const std::vector<std::string>& arguments)
{
    // The exec replaces the shell with the renderer, so a signal sent to the child's process id
    // reaches the renderer and the exit status is its own. If the folder cannot be entered, the
    // renderer is not started.
    std::string command =
        "cd " + quoted (folder.getFullPathName().toStdString()) + " && exec " + quoted (FRETLARK_RENDER_TOOL);
    for (const auto& argument : arguments)
        command += " " + quoted (argument);
    return command;
}

std::vector<char*> argumentPointers (std::vector<std::string>& arguments)
{
    // The pointers lead into the strings' own storage, so the vector passed in must stay alive and
    // unchanged until the new program has started. The null at the end is how exec finds the end
    // of the list.
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back (argument.data());
    pointers.push_back (nullptr);
    return pointers;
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

// Takes everything in the folder with it, so a renderer still running there should be declared
// after the folder and thus be destroyed first.
ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::StringArray ScratchFolder::fileNames() const
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Directory order is arbitrary, so names are sorted for comparison. Case counts: B.wav comes
    // before a.wav.
    names.sort (false);
    return names;
}

ToolRun runRenderer (const juce::File& folder, const std::vector<std::string>& arguments, const std::string& setup)
{
    const auto out = outputBeside (folder, "out");
    const auto err = outputBeside (folder, "err");

    // The setup is shell text, used unquoted, and runs in the outer shell before the change of
    // folder; a limit or umask it sets is inherited by the renderer. The parentheses let the
    // redirections cover the folder change as well, but not the setup's own output.
    const auto command = (setup.empty() ? std::string() : setup + "; ") + "(" + rendererCommand (folder, arguments)
                         + ") >" + quoted (out.getFullPathName().toStdString()) + " 2>"
                         + quoted (err.getFullPathName().toStdString());

    const auto status = std::system (command.c_str());

    ToolRun run;
    // Exit codes run from 0 to 255, so -1 can only mean that the shell did not exit normally.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = out.loadFileAsString().toStdString();
    run.err = err.loadFileAsString().toStdString();
    out.deleteFile();
    err.deleteFile();
    return run;
}

RunningRenderer::RunningRenderer (const juce::File& folder, const std::vector<std::string>& arguments)
    : out (outputBeside (folder, "out")), err (outputBeside (folder, "err"))
{
    // The shell creates the two files after the spawn, so until then reading the output gives
    // empty text.
    std::vector<std::string> shell{ "/bin/sh",
                                    "-c",
                                    rendererCommand (folder, arguments) + " >"
                                        + quoted (out.getFullPathName().toStdString()) + " 2>"
                                        + quoted (err.getFullPathName().toStdString()) };
    auto pointers = argumentPointers (shell);
    pid_t child = -1;
    if (posix_spawn (&child, "/bin/sh", nullptr, nullptr, pointers.data(), environ) == 0)
        pid = child;
    else
        ADD_FAILURE() << "cannot start the renderer";
}

RunningRenderer::~RunningRenderer()
{
    // A finished renderer has its process id cleared, so no signal goes to a process that may
    // since have been given the same number. After the kill, waiting is still needed to keep the
    // child from staying a zombie.
    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        finish();
    }
    out.deleteFile();
    err.deleteFile();
}

std::string RunningRenderer::outSoFar() const { return out.loadFileAsString().toStdString(); }
std::string RunningRenderer::errSoFar() const { return err.loadFileAsString().toStdString(); }

// Looks for the text in both streams about every 10 ms, and gives up before the time is over once
// the renderer has ended.
bool RunningRenderer::waitForOutput (const std::string& text, double seconds) const
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (outSoFar().find (text) != std::string::npos || errSoFar().find (text) != std::string::npos)
            return true;
        // Zeroed because a child that is still running leaves the process id at 0, which is how
        // the two cases are told apart. WNOWAIT leaves an ended child to be collected, so that
        // finish can still get its exit code.
        siginfo_t ended{};
        if (pid <= 0 || waitid (P_PID, (id_t) pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            return false;
        juce::Thread::sleep (10);
    }
    return false;
}

void RunningRenderer::signal (int number) const
{
    if (pid > 0)
        ::kill (pid, number);
}

// Blocks until the renderer ends by itself or by an earlier signal. A second call does not wait:
// it reads the output again and leaves the exit code at its initial value.
ToolRun RunningRenderer::finish()
{
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid (pid, &status, 0) == pid)
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    pid = -1;
    run.out = outSoFar();
    run.err = errSoFar();
    return run;
}

ToolRun runRendererOnTerminal (const juce::File& folder, const std::vector<std::string>& arguments)
{
    ToolRun run;
    // Made before the fork: the child of a process with threads may only exec.
    std::vector<std::string> shell{ "/bin/sh", "-c", rendererCommand (folder, arguments) };
    auto pointers = argumentPointers (shell);

    int terminal = -1;
    // The child's input, output and errors are all the terminal, so both streams arrive mixed in
    // out and err is left alone. By default the terminal also turns each line feed into carriage
    // return and line feed.
    const auto child = forkpty (&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
    {
        ADD_FAILURE() << "cannot open a terminal for the renderer";
        return run;
    }
    if (child == 0)
    {
        execv ("/bin/sh", pointers.data());
        // Reached only if exec fails. Unlike exit, it runs no exit handlers and flushes no buffers
        // copied from the test process.
        _exit (127);
    }

    // The terminal ends with an error once the renderer has closed its side.
    char buffer[4096];
    for (ssize_t got; (got = read (terminal, buffer, sizeof (buffer))) > 0;)
        run.out.append (buffer, (size_t) got);
    close (terminal);

    int status = 0;
    // Waiting comes after reading: a renderer blocked on a full terminal buffer would never end if
    // nobody emptied it.
    waitpid (child, &status, 0);
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return run;
}

juce::AudioBuffer<float> pluckedPhrase (const juce::String& phrase, double sampleRate)
{
    pluck::Phrase parsed;
    juce::String error;
    // A function that returns a value cannot use ASSERT, so a phrase that does not parse fails the
    // test and whatever was parsed is still played.
    EXPECT_TRUE (pluck::parsePhrase (phrase, parsed, error)) << error;
    return pluck::playPhrase (parsed, sampleRate);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::String error;
    ASSERT_TRUE (render::writeWav (audio, sampleRate, file, error)) << error;
}

// The track's times must be in ticks: at 480 per quarter note, 960 is two quarter notes in.
void writeMidiFile (const juce::File& file, const juce::MidiMessageSequence& track, int ticksPerQuarterNote)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);
    file.deleteFile(); // the stream would append to what is there
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && midi.writeTo (stream)) << file.getFullPathName();
}

juce::int64 wavDataStart (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Starts after the 12 bytes of RIFF, size and WAVE, and needs room for both the name and the
    // size field. With the name at byte 36, the samples start at 44.
    for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + at, "data", 4) == 0)
            return (juce::int64) at + 8;
    ADD_FAILURE() << file.getFullPathName() << " has no data chunk";
    return 0;
}

void setWavDataSize (const juce::File& file, juce::uint32 bytes)
{
    // The size field is the four bytes just before the samples: 40 when they start at 44. Opening
    // an existing file does not empty it, so only these bytes change and the samples stay.
    const auto sizeAt = wavDataStart (file) - 4;
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && stream.setPosition (sizeAt)) << file.getFullPathName();
    // The cast keeps the bits, so 0xffffffff is written as four ff bytes.
    stream.writeInt ((int) bytes);
}

void setWavRiffSize (const juce::File& file, juce::uint32 bytes)
{
    // Bytes 4 to 7 follow the RIFF name and normally hold the file's length less 8.
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && stream.setPosition (4)) << file.getFullPathName();
    stream.writeInt ((int) bytes);
}

void writeWavOfEncoding (const juce::File& file, int formatTag, int bitsPerSample, int dataBytes)
{
    constexpr int channels = 1, sampleRate = 48000;
    // 16 bits give 2 bytes a frame and 24 give 3; 4 bits would round down to 0, so 1 is the least.
    const auto blockAlign = juce::jmax (1, channels * bitsPerSample / 8);

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    stream.write ("RIFF", 4);
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the data. With 100 data bytes it is 136, in a file of 144.
    stream.writeInt (36 + dataBytes);
    stream.write ("WAVEfmt ", 8);
    stream.writeInt (16);
    stream.writeShort ((short) formatTag);
    stream.writeShort ((short) channels);
    stream.writeInt (sampleRate);
    stream.writeInt (sampleRate * blockAlign);
    stream.writeShort ((short) blockAlign);
    stream.writeShort ((short) bitsPerSample);
    stream.write ("data", 4);
    stream.writeInt (dataBytes);
    stream.writeRepeatedByte (0, (size_t) dataBytes);
}

void truncateFile (const juce::File& file, juce::int64 bytes)
{
    // Leaves the sizes in the header as they were, so they then promise more than the file holds.
    // A length beyond the end would extend it with zeros.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes), 0) << file.getFullPathName();
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream and, because of the true, deletes it even when the format
    // is not recognised. In that case the caller's sample rate stays untouched.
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

// In rising order of time. G3 and B3 each come twice, so a name alone does not tell which pick is
// meant.
const PhrasePick examplePhrasePicks[12] = {
    { "E2", 0.00 }, { "G2", 0.60 }, { "A2", 1.20 }, { "C3", 1.80 }, { "D3", 2.40 }, { "E3", 3.00 },
    { "G3", 3.50 }, { "B3", 5.60 }, { "B3", 6.00 }, { "D4", 6.40 }, { "E4", 7.60 }, { "G3", 8.20 },
};

double largestBend (const GeneratedNotes& generated, const GeneratedNote& note)
{
    double largest = 0.0;
    // Bends exactly at the note's start or end are left out. Starting from 0 means only upward
    // bends count: -1.0 and 0.4 within the note give 0.4, and downward ones alone give 0.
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
    events.push_back ("format ticks " + std::to_string (midi.getTimeFormat()) + ", tracks "
                      + std::to_string (midi.getNumTracks()));
    // Times stay in ticks, and the bytes are in hex: a note-on in the first track may read "0
    // @480.00: 90 40 64".
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack (track))
            events.push_back (
                std::to_string (track) + " @" + juce::String (holder->message.getTimeStamp(), 2).toStdString() + ": "
                + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize())
                      .toStdString());
    return events;
}
GeneratedNotes notesInFile (const juce::File& file, int bendRange)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream))
    {
        ADD_FAILURE() << file.getFullPathName() << " is no MIDI file";
        return {};
    }
    // Converted before the tracks are merged, while the tempo events of the whole file can be
    // applied to each of them.
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence all;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        all.addSequence (*midi.getTrack (track), 0.0);
    // Merging copies the messages but not the links from note-ons to their note-offs, so the pairs
    // are matched anew.
    all.updateMatchedPairs();
    return collectNotes (all, all.getEndTime(), bendRange);
}
} // namespace fretlark::render::test
