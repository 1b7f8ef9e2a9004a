#include "ParameterReference.h"

namespace fretlark::render
{
namespace
{
using Parameter = QuillonProcessor::Parameter;

const juce::RangedAudioParameter& parameterAt (const QuillonProcessor& processor, int index)
{
    return *processor.parameters.getParameter (QuillonProcessor::id ((Parameter) index));
}

bool isSwitch (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}

juce::String defaultText (const juce::RangedAudioParameter& parameter)
{
    return parameter.getText (parameter.getDefaultValue(), 64);
}

// The controller assignments that MIDI learn fills in.
bool isLearnAssignment (int index)
{
    return index == QuillonProcessor::ccX || index == QuillonProcessor::ccY || index == QuillonProcessor::ccHold
           || index == QuillonProcessor::ccPanic;
}

// "Synth release (ms)" is in ms; a name without a closing bracket has no unit.
juce::String unitOf (const juce::String& name)
{
    if (! name.endsWithChar (')'))
        return {};
    return name.fromLastOccurrenceOf ("(", false, false).dropLastCharacters (1);
}

juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1);
    if (isSwitch (parameter))
        return "off, on";
    const auto range = parameter.getNormalisableRange();
    return numberText (range.start) + " to " + numberText (range.end);
}

juce::String unitOrTexts (const juce::RangedAudioParameter& parameter, int index)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choiceList (*choice);
    if (isSwitch (parameter))
        return "off or on (0 or 1)";
    if (isLearnAssignment (index))
        return "MIDI controller number; -1: no controller assigned (MIDI learn sets it)";
    return unitOf (parameter.getName (64));
}
} // namespace

juce::String numberText (float value) { return juce::String (value, 0, false); }

juce::String choiceList (const juce::AudioParameterChoice& choice)
{
    juce::StringArray items;
    for (int i = 0; i < choice.choices.size(); ++i)
        items.add (juce::String (i) + " " + choice.choices[i]);
    return items.joinIntoString (", ");
}

juce::String describeParameters (const QuillonProcessor& processor)
{
    juce::String result;

    for (int index = 0; index < QuillonProcessor::parameterCount; ++index)
    {
        const auto identifier = juce::String (QuillonProcessor::id ((Parameter) index));
        const auto& parameter = parameterAt (processor, index);
        const auto range = parameter.getNormalisableRange();

        juce::String values;
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
            values = choiceList (*choice);
        else if (isSwitch (parameter))
            values = "on or off";
        else
            values = numberText (range.start) + " to " + numberText (range.end);

        result << identifier.paddedRight (' ', 14) << parameter.getName (64).paddedRight (' ', 30) << values
               << "  (default " << defaultText (parameter) << ")\n";
    }

    return result;
}

juce::String parameterMarkdown (const QuillonProcessor& processor)
{
    juce::String page;
    page << "# Fretlark's parameters\n"
            "\n"
            "Generated from the plug-in's parameter table by\n"
            "`fretlark-render --parameters --markdown > docs/parameters.md`; do not edit by hand.\n"
            "`fretlark-render --set ID=VALUE` takes the identifiers below; choices take their number or\n"
            "their text, switches on/off or 1/0.\n"
            "\n"
            "The four controller assignments (`ccX`, `ccY`, `ccHold`, `ccPanic`) hold the MIDI controller\n"
            "number that moves the morph pad's X axis, its Y axis, the hold switch and the panic; -1 means\n"
            "that no controller is assigned, which is how they start until MIDI learn fills them in.\n"
            "\n"
            "| id | name | range | default | unit or texts |\n"
            "|----|------|-------|---------|---------------|\n";

    for (int index = 0; index < QuillonProcessor::parameterCount; ++index)
    {
        const auto& parameter = parameterAt (processor, index);
        page << "| `" << QuillonProcessor::id ((Parameter) index) << "` | " << parameter.getName (64) << " | "
             << rangeText (parameter) << " | " << defaultText (parameter) << " | " << unitOrTexts (parameter, index)
             << " |\n";
    }

    return page;
}
} // namespace fretlark::render
