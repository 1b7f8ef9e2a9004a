/*
 * Builds a one-track MIDI file from timed messages. The sequence begins with a tempo event,
 * TakeTrack::add turns seconds into ticks at that tempo and notes which keys are down, and
 * TakeTrack::write closes the track through endTrack and passes it to writeMidiTrack. The closing
 * events go into the stored sequence itself, so write belongs after the last add.
 */
#include "MidiFileWriting.h"

namespace fretlark
{
juce::MidiMessageSequence trackAtTempo (double bpm)
{
    juce::MidiMessageSequence sequence;
    // The event carries microseconds per quarter note, cut to a whole number: 120 BPM gives
    // 500000. bpm must be above zero.
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0.0);
    return sequence;
}

void endTrack (juce::MidiMessageSequence& sequence, const HeldKeys& held, double endTick)
{
    for (int midiChannel = 1; midiChannel <= 16; ++midiChannel)
    {
        for (int key = 0; key < 128; ++key)
            if (held[(size_t) midiChannel - 1][(size_t) key])
                sequence.addEvent (
                    juce::MidiMessage::noteOff (midiChannel, key, (juce::uint8) 0).withTimeStamp (endTick));

        sequence.addEvent (juce::MidiMessage::pitchWheel (midiChannel, 8192).withTimeStamp (endTick + 1.0));
    }
}

bool writeMidiTrack (juce::MidiMessageSequence& sequence, const juce::File& file, juce::String& error)
{
    // Links each note-on to its note-off, so it has to run after the last event is added.
    sequence.updateMatchedPairs();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (sequence);

    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "Could not open MIDI export file.";
        return false;
    }

    // The stream opens at the end of an existing file: replace it, and count
    // the final flush, where a full disk shows, as part of the writing.
    const auto written = stream->setPosition (0) && stream->truncate().wasOk() && midiFile.writeTo (*stream, 1)
                         && (stream->flush(), stream->getStatus().wasOk());
    if (! written)
    {
        error = "Could not write MIDI file.";
        return false;
    }

    error.clear();
    return true;
}

// At 120 BPM a second is 120 * 960 / 60 = 1920 ticks.
TakeTrack::TakeTrack (double bpm) : ticksPerSecond (bpm * ticksPerQuarterNote / 60.0), sequence (trackAtTempo (bpm)) {}

void TakeTrack::add (const juce::MidiMessage& message, double seconds)
{
    // A message without a channel reports 0; the limit keeps the index within the 16 rows.
    const auto channel = (size_t) juce::jlimit (1, 16, message.getChannel()) - 1;
    // JUCE counts a note-on of velocity 0 as a note-off, so it releases the key.
    if (message.isNoteOn())
        held[channel][(size_t) message.getNoteNumber()] = true;
    else if (message.isNoteOff())
        held[channel][(size_t) message.getNoteNumber()] = false;

    // Time never runs backwards in the file, even if the take did.
    latestTick = juce::jmax (latestTick, ticksPerSecond * seconds);
    // At 120 BPM, a message at 0.9 s that follows one at 1.0 s also lands on tick 1920, behind it.
    sequence.addEvent (message.withTimeStamp (latestTick));
}

bool TakeTrack::write (double takeEndSeconds, const juce::File& file, juce::String& error)
{
    endTrack (sequence, held, juce::jmax (latestTick + 1.0, ticksPerSecond * takeEndSeconds));
    return writeMidiTrack (sequence, file, error);
}
} // namespace fretlark
