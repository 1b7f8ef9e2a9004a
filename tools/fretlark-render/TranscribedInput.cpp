#include "TranscribedInput.h"

#include "AudioFileInput.h"
#include "Interruption.h"

namespace fretlark::render
{
namespace
{
transcription::Settings settingsOf (const quillon::Engine::Controls& controls)
{
    transcription::Settings settings;
    settings.lowestNote = controls.lowestNote;
    settings.highestNote = controls.highestNote;
    settings.gateLevel = controls.gateLevel;
    settings.sensitivity = controls.sensitivity;
    settings.bends = controls.bends;
    settings.bendRange = controls.bendRange;
    return settings;
}
} // namespace

bool transcribeRecording (const QuillonProcessor& processor,
                          const juce::File& file,
                          int blockSize,
                          const std::function<void (double fractionDone)>& progress,
                          juce::MidiMessageSequence& notes,
                          juce::String& error)
{
    AudioFileInput input;
    if (! input.open (file, error))
        return false;

    const auto controls = processor.controls();
    transcription::Transcriber transcriber (input.sampleRate(), settingsOf (controls));

    const auto channels = input.numChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<float> tracked ((size_t) blockSize);
    const auto expected = (double) juce::jmax ((juce::int64) 1, input.expectedLength());
    for (juce::int64 done = 0;;)
    {
        if (interrupted())
        {
            error = "interrupted";
            return false;
        }
        const auto samples = input.read (block, blockSize);
        if (samples <= 0)
            break;
        const auto* left = block.getReadPointer (0);
        const auto* right = block.getReadPointer (channels > 1 ? 1 : 0);
        for (int n = 0; n < samples; ++n)
        {
            // What the live tracker is fed: the selected channel, gained and limited.
            const auto guitar = processor.selectedInput (left[n], right[n]);
            tracked[(size_t) n] = std::isfinite (guitar) ? juce::jlimit (-4.0f, 4.0f, guitar * controls.inputGain) : 0.0f;
        }
        transcriber.push (tracked.data(), samples);
        done += samples;
        if (progress)
            progress ((double) done / expected);
    }

    notes = midiForNotes (transcriber.finish(), input.sampleRate(), controls.bends);
    return true;
}

juce::MidiMessageSequence midiForNotes (const std::vector<transcription::Note>& notes, double sampleRate, bool bends)
{
    constexpr int channel = 1;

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

        const bool legato = i + 1 < notes.size() && notes[i + 1].start == note.end && notes[i + 1].note != note.note;
        events.push_back ({ note.end, legato ? handOver : letGo, juce::MidiMessage::noteOff (channel, note.note) });
    }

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
} // namespace fretlark::render
