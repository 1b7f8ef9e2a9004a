#pragma once

// What the tests read back from a Standard MIDI File that an export wrote.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace fretlark::test
{
struct FileNote
{
    int note, velocity;
    double seconds;
};

// The note-ons of the file, track by track, each at its time in seconds by
// the file's own tempo; none when the file cannot be read.
inline std::vector<FileNote> noteOnsIn (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream))
        return {};

    midi.convertTimestampTicksToSeconds();
    std::vector<FileNote> notes;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* event : *midi.getTrack (track))
            if (event->message.isNoteOn())
                notes.push_back ({ event->message.getNoteNumber(), event->message.getVelocity(), event->message.getTimeStamp() });
    return notes;
}

// The tempo the file sets first, in BPM; 0 when it sets none or cannot be read.
inline double tempoOf (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream))
        return 0.0;

    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* event : *midi.getTrack (track))
            if (event->message.isTempoMetaEvent())
                return 60.0 / event->message.getTempoSecondsPerQuarterNote();
    return 0.0;
}
} // namespace fretlark::test
