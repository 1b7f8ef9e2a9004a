/*
 * Vets an input file, then merges the channel messages of its MIDI tracks into one sorted sequence
 * in seconds. Both functions set error only when they return false.
 */
#include "InputFiles.h"

namespace fretlark::render
{
bool isReadableFile (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();

    // The last test really opens the file, because permission bits alone do not prove that an open
    // will succeed.
    if (file.isDirectory())
        error = path + " is a folder, not a file";
    else if (! file.existsAsFile())
        error = path + " does not exist";
    else if (file.getSize() == 0)
        error = path + " is empty";
    else if (! file.hasReadAccess() || juce::FileInputStream (file).failedToOpen())
        error = "cannot read " + path;
    else
        return true;

    return false;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error)
{
    if (! isReadableFile (file, error))
        return false;

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! midi.readFrom (stream))
    {
        error = file.getFullPathName() + " is not a Standard MIDI File";
        return false;
    }

    // This has to come before the loop below: it needs the tempo events in the tracks, and those
    // are meta events, which the loop leaves out.
    midi.convertTimestampTicksToSeconds();

    events.clear();
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack (track))
            if (! holder->message.isMetaEvent() && ! holder->message.isSysEx())
                events.addEvent (holder->message);
    events.sort();

    if (events.getNumEvents() == 0)
    {
        error = file.getFullPathName() + " holds no notes or other channel messages";
        return false;
    }
    return true;
}
} // namespace fretlark::render
