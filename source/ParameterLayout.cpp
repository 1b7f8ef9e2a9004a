/*
 * Declares the plug-in's parameters for a JUCE value tree state: their ids, names, ranges,
 * defaults and text conversion. layout() builds each one through a small helper for its type, and
 * the helpers fetch the id from identifiers by way of parameterId. The Parameter enum, the
 * identifiers array and the order of the add call must agree, since one enum value serves as the
 * index into both the ids and the host's parameter list. ParameterTable's constructor finds the
 * parameters by the same ids and asserts that order.
 */
#include "ParameterTable.h"

namespace
{
// Entry n is the id of the Parameter with value n. Saved states and hosts know a parameter by this
// text, so changing a string cuts it off from values stored earlier, and swapping two strings
// exchanges their meanings.
constexpr const char* identifiers[ParameterTable::parameterCount] = {
    "inputGain", "threshold", "confidence", "sensitivity", "lowest", "highest", "inputChannel",
    "source", "midiOut", "channel", "transpose", "bends", "bendRange", "shape", "blend", "detune",
    "interval", "cutoff", "resonance", "filterEnv", "attack", "release", "drive", "glide", "mix",
    "output", "arp", "rate", "tempo", "hold", "record", "ccX", "ccY", "ccHold", "ccPanic"
};

juce::ParameterID parameterId (ParameterTable::Parameter parameter)
{
    // The 1 is JUCE's version hint, which Audio Unit hosts use to order parameters added in later
    // releases.
    return { ParameterTable::id (parameter), 1 };
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter (ParameterTable::Parameter parameter,
                                                           const char* name,
                                                           float minimum,
                                                           float maximum,
                                                           float skew,
                                                           float defaultValue,
                                                           int decimals)
{
    // decimals shapes only the text shown: the parameter itself keeps the unrounded value. Typed
    // text is read as far as it forms a number, so "12.5 Hz" gives 12.5 and text with no leading
    // number gives 0, which the parameter's range then limits.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([decimals] (float value, int)
                                                        { return juce::String (value, decimals); })
                          .withValueFromStringFunction ([] (const juce::String& text)
                                                        { return text.getFloatValue(); });

    // The interval of 0 means no snapping. A skew below 1 gives the low end of the range more of
    // the control's travel: with the cutoff's 0.3, the halfway position gives 70 + 13930 * 0.5^(1
    // / 0.3), about 1452 Hz, where a skew of 1 would give 7035 Hz.
    return std::make_unique<juce::AudioParameterFloat> (parameterId (parameter),
                                                        name,
                                                        juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew),
                                                        defaultValue,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterInt> intParameter (ParameterTable::Parameter parameter,
                                                       const char* name,
                                                       int minimum,
                                                       int maximum,
                                                       int defaultValue)
{
    // Both ends are included and values snap to whole numbers. Hosts see them spread over 0..1: a
    // transpose of -12 in -24..24 is 12 / 48 = 0.25.
    return std::make_unique<juce::AudioParameterInt> (parameterId (parameter), name, minimum, maximum, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (ParameterTable::Parameter parameter,
                                                             const char* name,
                                                             const juce::StringArray& choices,
                                                             int defaultIndex)
{
    // The value is the position in choices, spread over 0..1 for the host: with three choices,
    // index 1 is 0.5. Adding a fourth would move it to a third, so automation recorded as 0..1
    // would then select differently.
    return std::make_unique<juce::AudioParameterChoice> (parameterId (parameter), name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> boolParameter (ParameterTable::Parameter parameter,
                                                         const char* name,
                                                         bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (parameterId (parameter), name, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ParameterTable::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;

    // The factory sounds store shape and interval as positions in these lists, so reordering the
    // choices changes those sounds: shape 2 is "Sine" and interval 0 is "Sub octave". Narrowing a
    // range that a sound sets would likewise limit that sound's value. A new parameter needs its
    // place here, in the enum and in identifiers alike.
    result.add (floatParameter (inputGain, "Input gain (dB)", -18.0f, 36.0f, 1.0f, 0.0f, 1),
                floatParameter (threshold, "Tracking gate (dB)", -70.0f, -18.0f, 1.0f, -48.0f, 1),
                floatParameter (confidence, "Tracking confidence", 0.65f, 0.99f, 1.0f, 0.88f, 2),
                floatParameter (sensitivity, "Pick velocity sensitivity", 0.25f, 4.0f, 1.0f, 1.5f, 2),
                intParameter (lowest, "Lowest tracked MIDI note", 24, 72, 28),
                intParameter (highest, "Highest tracked MIDI note", 48, 96, 88),
                choiceParameter (inputChannel, "Tracking input", { "Left / mono guitar", "Right", "Stereo sum" }, 0),
                choiceParameter (source, "Control source", { "Guitar audio", "MIDI input" }, 0),
                boolParameter (midiOut, "Send MIDI", true),
                intParameter (channel, "MIDI output channel", 1, 16, 1),
                intParameter (transpose, "Transpose (semitones)", -24, 24, 0),
                boolParameter (bends, "Send pitch bends", false),
                intParameter (bendRange, "Pitch bend range (semitones)", 2, 12, 2),
                choiceParameter (shape, "Oscillator shape", { "Saw", "Pulse", "Sine" }, 0),
                floatParameter (blend, "Oscillator blend", 0.0f, 1.0f, 1.0f, 0.5f, 2),
                floatParameter (detune, "Oscillator detune (cents)", 0.0f, 30.0f, 1.0f, 8.0f, 1),
                choiceParameter (interval, "Oscillator 2 interval", { "Sub octave", "Unison", "Fifth", "Octave" }, 1),
                floatParameter (cutoff, "Filter cutoff (Hz)", 70.0f, 14000.0f, 0.3f, 1200.0f, 0),
                floatParameter (resonance, "Filter resonance", 0.0f, 0.95f, 1.0f, 0.25f, 2),
                floatParameter (filterEnv, "Filter envelope", 0.0f, 1.0f, 1.0f, 0.5f, 2),
                floatParameter (attack, "Synth attack (ms)", 1.0f, 500.0f, 0.4f, 5.0f, 0),
                floatParameter (release, "Synth release (ms)", 20.0f, 2000.0f, 0.4f, 180.0f, 0),
                floatParameter (drive, "Synth drive", 0.0f, 1.0f, 1.0f, 0.2f, 2),
                floatParameter (glide, "Glide (ms)", 0.0f, 300.0f, 0.5f, 20.0f, 0),
                floatParameter (mix, "Guitar / synth mix", 0.0f, 1.0f, 1.0f, 1.0f, 2),
                floatParameter (output, "Output (dB)", -30.0f, 6.0f, 1.0f, -6.0f, 1),
                boolParameter (arp, "Arpeggiator", false),
                choiceParameter (rate, "Arpeggiator division", { "Quarter notes", "Eighth notes", "Sixteenth notes" }, 1),
                floatParameter (tempo, "Free-running tempo (BPM)", 30.0f, 300.0f, 1.0f, 120.0f, 0),
                boolParameter (hold, "Hold note", false),
                boolParameter (record, "Record generated MIDI", false),
                intParameter (ccX, "ccX", -1, 127, -1),
                intParameter (ccY, "ccY", -1, 127, -1),
                intParameter (ccHold, "ccHold", -1, 127, -1),
                intParameter (ccPanic, "ccPanic", -1, 127, -1));

    // The layout owns the parameters until the value tree state built from it hands them to the
    // processor.
    return result;
}

const char* ParameterTable::id (Parameter parameter)
{
    // A value outside the enum yields the first or last id instead of reading past the array.
    return identifiers[juce::jlimit (0, parameterCount - 1, (int) parameter)];
}
