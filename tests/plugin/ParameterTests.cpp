/*
 * Pins down the processor's parameters as a host sees them: identity, order, range, default, text
 * and the curve between plain and normalised values. One table holds the expected definitions, and
 * both the parameter set test and the skew test walk through it, while the other tests carry small
 * case tables of their own. Values go in through the processor's setters or the parameter objects
 * and are read back as plain values from the parameter state. Tests build fresh processors, so a
 * parameter that was not set is expected at its default.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using P = QuillonProcessor;

// Stands for the four JUCE parameter classes, which hasKind tells apart by their dynamic type.
enum class Kind
{
    floating,
    integer,
    choice,
    boolean
};

// The rows are filled by position, so a change in the order of the fields must be made in the
// table too.
struct ParameterRow
{
    P::Parameter parameter;
    const char* identifier;
    const char* name;
    Kind kind;
    // Plain values, not normalised ones. For a choice they are indexes, so the maximum is the
    // number of texts minus one; a boolean runs from 0 to 1.
    float minimum, maximum, skew, defaultValue;
};

// The host-facing parameter set: saved states and automation rely on every field.
const ParameterRow parameterTable[] = {
    { P::inputGain, "inputGain", "Input gain (dB)", Kind::floating, -18, 36, 1, 0 },
    { P::threshold, "threshold", "Tracking gate (dB)", Kind::floating, -70, -18, 1, -48 },
    { P::confidence, "confidence", "Tracking confidence", Kind::floating, 0.65f, 0.99f, 1, 0.88f },
    { P::sensitivity, "sensitivity", "Pick velocity sensitivity", Kind::floating, 0.25f, 4, 1, 1.5f },
    { P::lowest, "lowest", "Lowest tracked MIDI note", Kind::integer, 24, 72, 1, 28 },
    { P::highest, "highest", "Highest tracked MIDI note", Kind::integer, 48, 96, 1, 88 },
    { P::inputChannel, "inputChannel", "Tracking input", Kind::choice, 0, 2, 1, 0 },
    { P::source, "source", "Control source", Kind::choice, 0, 1, 1, 0 },
    { P::midiOut, "midiOut", "Send MIDI", Kind::boolean, 0, 1, 1, 1 },
    { P::channel, "channel", "MIDI output channel", Kind::integer, 1, 16, 1, 1 },
    { P::transpose, "transpose", "Transpose (semitones)", Kind::integer, -24, 24, 1, 0 },
    { P::bends, "bends", "Send pitch bends", Kind::boolean, 0, 1, 1, 0 },
    { P::bendRange, "bendRange", "Pitch bend range (semitones)", Kind::integer, 2, 12, 1, 2 },
    { P::shape, "shape", "Oscillator shape", Kind::choice, 0, 2, 1, 0 },
    { P::blend, "blend", "Oscillator blend", Kind::floating, 0, 1, 1, 0.5f },
    { P::detune, "detune", "Oscillator detune (cents)", Kind::floating, 0, 30, 1, 8 },
    { P::interval, "interval", "Oscillator 2 interval", Kind::choice, 0, 3, 1, 1 },
    { P::cutoff, "cutoff", "Filter cutoff (Hz)", Kind::floating, 70, 14000, 0.3f, 1200 },
    { P::resonance, "resonance", "Filter resonance", Kind::floating, 0, 0.95f, 1, 0.25f },
    { P::filterEnv, "filterEnv", "Filter envelope", Kind::floating, 0, 1, 1, 0.5f },
    { P::attack, "attack", "Synth attack (ms)", Kind::floating, 1, 500, 0.4f, 5 },
    { P::release, "release", "Synth release (ms)", Kind::floating, 20, 2000, 0.4f, 180 },
    { P::drive, "drive", "Synth drive", Kind::floating, 0, 1, 1, 0.2f },
    { P::glide, "glide", "Glide (ms)", Kind::floating, 0, 300, 0.5f, 20 },
    { P::mix, "mix", "Guitar / synth mix", Kind::floating, 0, 1, 1, 1 },
    { P::output, "output", "Output (dB)", Kind::floating, -30, 6, 1, -6 },
    { P::arp, "arp", "Arpeggiator", Kind::boolean, 0, 1, 1, 0 },
    { P::rate, "rate", "Arpeggiator division", Kind::choice, 0, 2, 1, 1 },
    { P::tempo, "tempo", "Free-running tempo (BPM)", Kind::floating, 30, 300, 1, 120 },
    { P::hold, "hold", "Hold note", Kind::boolean, 0, 1, 1, 0 },
    { P::record, "record", "Record generated MIDI", Kind::boolean, 0, 1, 1, 0 },
    { P::ccX, "ccX", "ccX", Kind::integer, -1, 127, 1, -1 },
    { P::ccY, "ccY", "ccY", Kind::integer, -1, 127, 1, -1 },
    { P::ccHold, "ccHold", "ccHold", Kind::integer, -1, 127, 1, -1 },
    { P::ccPanic, "ccPanic", "ccPanic", Kind::integer, -1, 127, 1, -1 },
};

// The four JUCE classes do not derive from one another, so a parameter matches one kind at most,
// and a null pointer matches none.
bool hasKind (juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::floating: return dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;
        case Kind::integer: return dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr;
        case Kind::choice: return dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        case Kind::boolean: return dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
    }
    return false;
}

// Reads the atomic that the parameter state keeps for the audio code, which holds the plain value:
// 1200 for a cutoff of 1200 Hz, not its position from 0 to 1.
float plainValue (const QuillonProcessor& processor, P::Parameter parameter)
{
    return processor.parameters.getRawParameterValue (P::id (parameter))->load();
}

// The lookup gives null for an unknown identifier, so the parameter must be registered before it
// is dereferenced here.
juce::RangedAudioParameter& parameterObject (QuillonProcessor& processor, P::Parameter parameter)
{
    return *processor.parameters.getParameter (P::id (parameter));
}

TEST (ParameterSet, HostSeesAllParametersInEnumeratorOrderWithTheirRangesAndDefaults)
{
    QuillonProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // These two counts make the table complete: a new parameter needs a new row and a new number
    // in both lines, otherwise it could go in without its definition being checked.
    ASSERT_EQ (hostParameters.size(), 35);
    ASSERT_EQ (std::size (parameterTable), 35u);

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.identifier);
        // The enumerator serves as the host's index, so a parameter registered out of enumerator
        // order shows up here as a wrong identifier. The order of the table's rows does not
        // matter.
        auto* hostParameter = hostParameters[(int) row.parameter];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (hostParameter);
        ASSERT_NE (ranged, nullptr);

        EXPECT_STREQ (P::id (row.parameter), row.identifier);
        EXPECT_EQ (ranged->getParameterID(), row.identifier);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // The argument is the maximum length; 100 leaves room for the longest name to come back
        // uncut.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_TRUE (hasKind (hostParameter, row.kind)) << "wrong parameter kind";
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), "");

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // An interval of 0 means a continuous range, while the other kinds move in whole steps.
        EXPECT_FLOAT_EQ (range.interval, row.kind == Kind::floating ? 0.0f : 1.0f);
        // The default is checked twice: as the live value of a new processor, and as the default
        // the parameter declares, which JUCE gives normalised and which is therefore converted
        // back.
        EXPECT_FLOAT_EQ (plainValue (processor, row.parameter), row.defaultValue);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
    }
}

TEST (ParameterSet, ChoiceParametersOfferTheirTextsInOrder)
{
    // The position of a text is the parameter's value, so reordering the texts changes what a
    // stored number means. Interval 1, the default, is "Unison", and its four texts go with the
    // maximum of 3 in the table above.
    const std::pair<P::Parameter, juce::StringArray> choiceTable[] = {
        { P::inputChannel, { "Left / mono guitar", "Right", "Stereo sum" } },
        { P::source, { "Guitar audio", "MIDI input" } },
        { P::shape, { "Saw", "Pulse", "Sine" } },
        { P::interval, { "Sub octave", "Unison", "Fifth", "Octave" } },
        { P::rate, { "Quarter notes", "Eighth notes", "Sixteenth notes" } },
    };

    QuillonProcessor processor;
    for (const auto& [parameter, texts] : choiceTable)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameterObject (processor, parameter));
        ASSERT_NE (choice, nullptr) << P::id (parameter);
        EXPECT_EQ (choice->choices, texts) << P::id (parameter);
    }
}

TEST (ParameterText, FloatValuesShowWithTheirDecimalsAndNoUnit)
{
    // The cases show three styles: cutoff, attack and tempo drop trailing zeros (250.5 stays
    // "250.5", 1200 has no point), the levels and detune keep one decimal (12.34 becomes "12.3"),
    // and confidence, mix and drive keep two.
    const struct
    {
        P::Parameter parameter;
        float value;
        const char* text;
    } cases[] = {
        { P::cutoff, 1200.0f, "1200" },
        { P::cutoff, 250.25f, "250.25" },
        { P::cutoff, 250.5f, "250.5" },
        { P::attack, 5.0f, "5" },
        { P::tempo, 120.0f, "120" },
        { P::output, -6.0f, "-6.0" },
        { P::detune, 8.0f, "8.0" },
        { P::inputGain, 12.34f, "12.3" },
        { P::confidence, 0.88f, "0.88" },
        { P::mix, 1.0f, "1.00" },
        { P::drive, 0.2f, "0.20" },
    };

    QuillonProcessor processor;
    for (const auto& c : cases)
    {
        auto& parameter = parameterObject (processor, c.parameter);
        // The 3 is a maximum text length, yet "250.25" is expected whole, so the parameter's text
        // must not be cut to it.
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.value), 3), c.text)
            << P::id (c.parameter) << " at " << c.value;
    }
}

TEST (ParameterText, TypedTextReadsItsLeadingNumberAndIsLimitedToTheRange)
{
    // Text without a leading number reads as 0, and whatever follows the number is dropped, as in
    // "440Hz". The limit comes after the reading: "20000" ends at 14000 and "-5" at the attack's
    // minimum of 1.
    const struct
    {
        P::Parameter parameter;
        const char* text;
        float expected;
    } cases[] = {
        { P::inputGain, "loud", 0.0f },
        { P::inputGain, "", 0.0f },
        { P::inputGain, "12.5 dB", 12.5f },
        { P::cutoff, "20000", 14000.0f },
        { P::cutoff, "440Hz", 440.0f },
        { P::attack, "-5", 1.0f },
        { P::threshold, "-80", -70.0f },
        { P::tempo, "96.5", 96.5f },
    };

    QuillonProcessor processor;
    for (const auto& c : cases)
    {
        auto& parameter = parameterObject (processor, c.parameter);
        // The text is turned into a normalised position first, so the result makes a round trip
        // through the skew; the tolerance allows for its rounding.
        const auto plain = parameter.convertFrom0to1 (parameter.getValueForText (c.text));
        EXPECT_NEAR (plain, c.expected, 1e-3f) << P::id (c.parameter) << " given \"" << c.text << "\"";
    }
}

TEST (ParameterText, WholeNumberChoiceAndSwitchParametersUseTheFrameworkTexts)
{
    QuillonProcessor processor;
    processor.set (P::transpose, -7.0f);
    processor.set (P::interval, 2.0f);
    // Transpose and interval were set above, and index 2 picks the third text. The parameters
    // after them are read at their defaults.
    EXPECT_EQ (parameterObject (processor, P::transpose).getCurrentValueAsText(), "-7");
    EXPECT_EQ (parameterObject (processor, P::interval).getCurrentValueAsText(), "Fifth");
    EXPECT_EQ (parameterObject (processor, P::midiOut).getCurrentValueAsText(), "On");
    EXPECT_EQ (parameterObject (processor, P::bends).getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameterObject (processor, P::ccX).getCurrentValueAsText(), "-1");
}

TEST (ParameterSkew, NormalisedPositionIsThePowerOfTheLinearProportion)
{
    QuillonProcessor processor;
    for (const auto& row : parameterTable)
    {
        // The other kinds have a skew of 1 and whole steps, so they have no curve to check.
        if (row.kind != Kind::floating)
            continue;

        auto& parameter = parameterObject (processor, row.parameter);
        for (const auto proportion : { 0.0, 0.1, 0.37, 0.5, 0.9, 1.0 })
        {
            // The value is placed linearly in the range and its position must be the proportion
            // raised to the skew. For the cutoff, 0.1 gives 1463 Hz, which sits at 0.1^0.3, about
            // 0.50, so the low frequencies get most of the travel.
            const auto value = row.minimum + (row.maximum - row.minimum) * proportion;
            EXPECT_NEAR (parameter.convertTo0to1 ((float) value), std::pow (proportion, (double) row.skew), 1e-5)
                << row.identifier << " at " << value;
        }
    }

    // Both are the positions of the defaults: 1200 Hz is (1130 / 13930)^0.3, about 0.471, and 5 ms
    // is (4 / 499)^0.4, about 0.145.
    EXPECT_NEAR (processor.normalized (P::cutoff), 0.47, 0.005);
    EXPECT_NEAR (processor.normalized (P::attack), 0.15, 0.005);
}

TEST (ParameterAccess, PlainAndNormalisedValuesLandOnValidValues)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

    // Finite and infinite input is limited to the range, and stepped parameters round to the
    // nearest step: 3.4 becomes 3 and 2.6 becomes 3. Not-a-number has no nearest valid value and
    // would slip through plain comparisons, so it must leave the parameter at its default, such as
    // 1200 for the cutoff.
    const struct
    {
        P::Parameter parameter;
        bool normalised;
        float given;
        float expectedPlain;
    } cases[] = {
        { P::cutoff, false, 20000.0f, 14000.0f },
        { P::cutoff, false, -1.0e9f, 70.0f },
        { P::cutoff, false, infinity, 14000.0f },
        { P::cutoff, false, -infinity, 70.0f },
        { P::cutoff, false, notANumber, 1200.0f },
        { P::transpose, false, 3.4f, 3.0f },
        { P::transpose, false, 100.0f, 24.0f },
        { P::channel, false, 0.0f, 1.0f },
        { P::interval, false, 2.6f, 3.0f },
        { P::bends, false, 0.7f, 1.0f },
        { P::bends, false, notANumber, 0.0f },
        { P::record, false, 0.0f, 0.0f },
        { P::drive, true, -0.5f, 0.0f },
        { P::drive, true, 1.7f, 1.0f },
        { P::drive, true, notANumber, 0.2f },
        { P::drive, true, infinity, 1.0f },
        { P::ccPanic, true, 1.0f, 127.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case means that the not-a-number rows start from the default
        // they expect to find.
        QuillonProcessor processor;
        if (c.normalised)
            processor.setNormalized (c.parameter, c.given);
        else
            processor.set (c.parameter, c.given);

        EXPECT_FLOAT_EQ (plainValue (processor, c.parameter), c.expectedPlain)
            << P::id (c.parameter) << (c.normalised ? " normalised " : " plain ") << c.given;
    }
}

// Keeps a count and the last notification. The starting values of -1 are neither a valid index nor
// a normalised value, so they cannot pass for a real call.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        lastIndex = index;
        lastValue = newValue;
        ++changes;
    }

    // Pure virtual in the base class, so it has to be defined even though these changes are not
    // counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int changes = 0;
    int lastIndex = -1;
    float lastValue = -1.0f;
};

TEST (ParameterAccess, SettingAParameterTellsTheHost)
{
    QuillonProcessor processor;
    // Record is off by default, so it is switched on before the listener is added; the later 0 is
    // then a real change, and this first one is not counted.
    processor.set (P::record, 1.0f);

    ParameterChangeCounter host;
    processor.addListener (&host);
    processor.set (P::record, 0.0f);
    // The listener is destroyed before the processor, which holds a bare pointer to it, so it must
    // be taken off first.
    processor.removeListener (&host);

    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.lastIndex, (int) P::record);
    EXPECT_EQ (host.lastValue, 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, P::record), 0.0f);
}

} // namespace
