#include "NoMidiReason.h"

namespace fretlark::render
{
namespace
{
bool isOn (const QuillonProcessor& processor, QuillonProcessor::Parameter parameter)
{
    return processor.parameters.getRawParameterValue (QuillonProcessor::id (parameter))->load() >= 0.5f;
}
} // namespace

juce::String noMidiReason (const QuillonProcessor& processor, const juce::String& inputName, NoteSource source)
{
    const auto start = "no MIDI was generated from " + inputName;

    if (! isOn (processor, QuillonProcessor::midiOut))
        return start + " (MIDI output is off, so no notes are sent or recorded: --set midiOut=on)";
    if (source == NoteSource::midiFile)
        return start + " (with --midi-in the synth plays the file's notes, and it holds none)";
    if (source == NoteSource::transcribed)
        return start + " (the transcription found no notes: try a lower --set threshold or a higher inputGain)";
    if (isOn (processor, QuillonProcessor::source))
        return start
               + " (the control source is MIDI input, so the guitar is not tracked: --set source=0, or --midi-in "
                 "FILE.mid to play a MIDI file)";
    return start + " (no notes found: try a lower --set threshold or a higher inputGain, and keep midiOut on)";
}
} // namespace fretlark::render
