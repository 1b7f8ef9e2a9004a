/*
 * Converts between the plug-in and the transcription: engine controls to settings, found notes to
 * a time-ordered MIDI sequence, and seconds to readable text. The functions keep no state between
 * calls. The order of messages that share a sample matters most, since it decides whether a synth
 * gets a new pick or a legato change.
 */
#include "TranscribedMidi.h"

#include <algorithm>
#include <cmath>

namespace fretlark
{
transcription::Settings transcriptionSettings (const quillon::Engine::Controls& controls)
{
    transcription::Settings settings;
    // TakeCapture::transcribe replaces this note range with each stretch's own.
    settings.lowestNote = controls.lowestNote;
    settings.highestNote = controls.highestNote;
    settings.gateLevel = controls.gateLevel;
    settings.sensitivity = controls.sensitivity;
    settings.bends = controls.bends;
    settings.bendRange = controls.bendRange;
    return settings;
}

juce::MidiMessageSequence midiForNotes (const std::vector<transcription::Note>& notes,
                                        double sampleRate,
                                        bool bends,
                                        int channel)
{
    // At one sample: a note let go for a new pick, the new note's centred
    // wheel and its note-on, the note it takes over from, then its bends.
    enum Order
    {
        letGo,
        centre,
        press,
        handOver,
        bend
    };
    struct Timed
    {
        juce::int64 sample;
        Order order;
        juce::MidiMessage message;
    };
    std::vector<Timed> events;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        if (bends)
            events.push_back ({ note.start, centre, juce::MidiMessage::pitchWheel (channel, 8192) });
        events.push_back ({ note.start, press, juce::MidiMessage::noteOn (channel, note.note, (juce::uint8) note.velocity) });
        for (const auto& wheel : note.wheel)
            events.push_back ({ wheel.sample, bend, juce::MidiMessage::pitchWheel (channel, wheel.value) });

        // If sample 48000 ends note 40 and starts note 42, the note-on for 42 comes first, then
        // the note-off for 40. Were both 40, the note-off has to come first, or it would silence
        // the new note.
        const bool legato = i + 1 < notes.size() && notes[i + 1].start == note.end && notes[i + 1].note != note.note;
        events.push_back ({ note.end, legato ? handOver : letGo, juce::MidiMessage::noteOff (channel, note.note) });
    }

    // Stable, so bends on one sample keep the order they have in note.wheel.
    std::stable_sort (events.begin(),
                      events.end(),
                      [] (const Timed& a, const Timed& b)
                      { return a.sample != b.sample ? a.sample < b.sample : a.order < b.order; });

    juce::MidiMessageSequence sequence;
    for (auto& event : events)
    {
        event.message.setTimeStamp ((double) event.sample / sampleRate);
        sequence.addEvent (event.message);
    }
    return sequence;
}

juce::String durationText (double seconds)
{
    if (seconds < 60.0)
        return juce::String (seconds, 1) + " s";
    // Rounded up before the split, so the seconds shown stay below 60: 119.4 becomes 120 and reads
    // 2 min 0 s.
    const auto whole = (juce::int64) std::ceil (seconds);
    const auto minutes = juce::String ((whole / 60) % 60) + " min " + juce::String (whole % 60) + " s";
    return whole < 3600 ? minutes : juce::String (whole / 3600) + " h " + minutes;
}
} // namespace fretlark
