/*
 * Chooses one explanation for a run that gave no MIDI. ChannelPeaks::add gathers the input's
 * loudness while blocks go by; afterwards noMidiReason goes through the settings, then the peaks,
 * and returns at the first reason that fits.
 */
#include "NoMidiReason.h"

#include "OtherInput.h"
#include "ProcessorSetup.h"

namespace fretlark::render
{
namespace
{
bool isOn (const QuillonProcessor& processor, QuillonProcessor::Parameter parameter)
{
    return currentValue (processor, parameter) >= 0.5f;
}

// For a stereo input tracked on one channel that never reaches the gate while
// the other does: what to tell the user to track the other one instead.
juce::String otherChannelAdvice (const QuillonProcessor& processor, const ChannelPeaks& input)
{
    const auto selected = juce::roundToInt (currentValue (processor, QuillonProcessor::inputChannel));
    const auto other = untrackedChannel (selected);
    // Has to come before peak is indexed: a negative other means there is no second channel to
    // suggest.
    if (input.channels != 2 || other < 0)
        return {};

    const auto controls = processor.controls();
    // The peaks were taken from the input as it came in, so the input gain is applied here before
    // the comparison with the gate.
    const auto heard = [&controls] (float peak)
    { return heardByTracking (peak * controls.inputGain, controls.gateLevel); };
    if (heard (input.peak[selected]) || ! heard (input.peak[other]))
        return {};

    const char* const names[] = { "left", "right" };
    return juce::String ("the ") + names[selected] + " channel, which Fretlark tracks, is silent and the "
           + names[other] + " is not: --set inputChannel=" + juce::String (other) + " tracks the " + names[other];
}
} // namespace

void ChannelPeaks::add (const juce::AudioBuffer<float>& block)
{
    // Channels past the second are ignored, since peak has two entries; each entry only grows from
    // block to block.
    channels = juce::jmin (2, block.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
        peak[channel] = juce::jmax (peak[channel], block.getMagnitude (channel, 0, block.getNumSamples()));
}

juce::String noMidiReason (const QuillonProcessor& processor,
                           const juce::String& inputName,
                           NoteSource source,
                           const ChannelPeaks& input)
{
    const auto start = "no MIDI was generated from " + inputName;

    // The order goes from certain causes to guesses: with MIDI output off nothing could be
    // recorded, whatever the input held, so that is asked first.
    if (! isOn (processor, QuillonProcessor::midiOut))
        return start + " (MIDI output is off, so no notes are sent or recorded: --set midiOut=on)";
    if (source == NoteSource::midiFile)
        return start + " (with --midi-in the synth plays the file's notes, and it holds none)";
    // Asked for the live path alone; a transcription goes on to the advice about channels.
    if (source == NoteSource::tracked && isOn (processor, QuillonProcessor::source))
        return start
               + " (the control source is MIDI input, so the guitar is not tracked: --set source=0, or --midi-in "
                 "FILE.mid to play a MIDI file)";
    if (const auto advice = otherChannelAdvice (processor, input); advice.isNotEmpty())
        return start + " (" + advice + ")";
    if (source == NoteSource::transcribed)
        return start + " (the transcription found no notes: try a lower --set threshold or a higher inputGain)";
    return start + " (no notes found: try a lower --set threshold or a higher inputGain, and keep midiOut on)";
}
} // namespace fretlark::render
