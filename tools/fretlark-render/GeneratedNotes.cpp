/*
 * Turns timed MIDI messages into notes with a start and a length, and pitch bends in semitones. A
 * table holds the open note of each channel and key, so a note-off finds its note; notes still
 * open at the end are closed at endSeconds, which must be on the messages' time scale.
 */
#include "GeneratedNotes.h"

#include <array>

namespace fretlark::render
{
GeneratedNotes collectNotes (const juce::MidiMessageSequence& generated, double endSeconds, int bendRangeSemitones)
{
    constexpr int centre = 8192;

    GeneratedNotes result;
    // The index in result.notes of the note sounding on each channel and key.
    std::array<std::array<int, 128>, 16> sounding{};
    for (auto& channel : sounding)
        channel.fill (-1);

    for (const auto* holder : generated)
    {
        const auto& message = holder->message;
        const auto seconds = message.getTimeStamp();
        const auto channel = message.getChannel();

        if (message.isNoteOn())
        {
            auto& open = sounding[(size_t) channel - 1][(size_t) message.getNoteNumber()];
            // A repeated note-on ends the earlier note, as the table holds one per key: starts at
            // 1.0 and 1.5 give the first a length of 0.5.
            if (open >= 0)
                result.notes[(size_t) open].length = seconds - result.notes[(size_t) open].start;
            open = (int) result.notes.size();
            result.notes.push_back ({ message.getNoteNumber(), channel, (int) message.getVelocity(), seconds, 0.0 });
        }
        else if (message.isNoteOff())
        {
            auto& open = sounding[(size_t) channel - 1][(size_t) message.getNoteNumber()];
            if (open >= 0)
                result.notes[(size_t) open].length = seconds - result.notes[(size_t) open].start;
            open = -1;
        }
        else if (message.isPitchWheel())
        {
            const auto value = message.getPitchWheelValue();
            // With a range of 2, a wheel value of 12288 gives 4096 / 8192 * 2 = 1 semitone up.
            result.bends.push_back ({ seconds, channel, (double) (value - centre) / centre * bendRangeSemitones });
            result.bent = result.bent || value != centre;
        }
    }

    for (const auto& channel : sounding)
        for (const auto open : channel)
            if (open >= 0)
                result.notes[(size_t) open].length = endSeconds - result.notes[(size_t) open].start;

    return result;
}

// Note 60 reads as C4, and 61 as C#4.
juce::String noteName (int number) { return juce::MidiMessage::getMidiNoteName (number, true, true, 4); }
} // namespace fretlark::render
