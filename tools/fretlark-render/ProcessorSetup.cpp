/*
 * Brings a processor to the settings a run asks for and reads them back. setUpProcessor layers its
 * sources so that later ones win: saved state, factory sound, individual settings, then the values
 * the run itself dictates. Each setting goes through applySetting, which finds the parameter, has
 * plainValue turn the text into a value in the parameter's own units, and stores it only if that
 * succeeded. A failure returns false with a reason, and settings applied before it stay in place.
 */
#include "ProcessorSetup.h"

#include "GeneratedNotes.h"
#include "ParameterReference.h"

#include <cmath>
#include <limits>
#include <optional>

namespace fretlark::render
{
namespace
{
using Parameter = QuillonProcessor::Parameter;

std::optional<Parameter> findParameter (const juce::String& identifier)
{
    // The identifier must match exactly, case included; applySetting relies on a match here before
    // it dereferences getParameter.
    for (int index = 0; index < QuillonProcessor::parameterCount; ++index)
        if (identifier == QuillonProcessor::id ((Parameter) index))
            return (Parameter) index;
    return std::nullopt;
}

// The plain value that text means for this parameter, or a reason it means none.
std::optional<float>
plainValue (const juce::RangedAudioParameter& parameter, const juce::String& text, juce::String& error)
{
    const auto identifier = parameter.getParameterID();
    const auto range = parameter.getNormalisableRange();

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The text is tried before the index, so a choice whose text is itself a number is picked
        // by that text. With the choices Saw, Pulse and Sine, both "pulse" and "1" give 1, while
        // "3" and "1.5" are refused.
        const auto byText = choice->choices.indexOf (text.trim(), true);
        if (byText >= 0)
            return (float) byText;

        const auto index = parseNumber (text);
        if (index.has_value() && juce::exactlyEqual (*index, std::floor (*index)) && *index >= 0
            && *index < choice->choices.size())
            return (float) *index;

        error = identifier + " is one of " + choiceList (*choice) + "; '" + text + "' is none of them";
        return std::nullopt;
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "1" || word == "true")
            return 1.0f;
        if (word == "off" || word == "0" || word == "false")
            return 0.0f;

        error = identifier + " is a switch: on or off (1 or 0), not '" + text + "'";
        return std::nullopt;
    }

    const auto value = parseNumber (text);
    const bool whole = dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;

    // Both ends of the range are allowed, and numbers outside it are refused, not clamped. For a
    // whole-number parameter from 0 to 127, "127" passes while "128" and "12.5" fail.
    if (! value.has_value() || (whole && ! juce::exactlyEqual (*value, std::floor (*value))) || *value < range.start
        || *value > range.end)
    {
        error = identifier + " takes " + (whole ? "whole numbers" : "values") + " from " + numberText (range.start)
                + " to " + numberText (range.end) + ", not '" + text + "'";
        return std::nullopt;
    }

    return (float) *value;
}

bool loadState (QuillonProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile())
    {
        error = "state file " + file.getFullPathName() + (file.isDirectory() ? " is a folder" : " does not exist");
        return false;
    }
    // setStateInformation takes its size as an int, so a larger file is turned away before the
    // cast below.
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0
        || bytes.getSize() > (size_t) std::numeric_limits<int>::max())
    {
        error = "cannot read the state file " + file.getFullPathName() + (bytes.isEmpty() ? " (it is empty)" : "");
        return false;
    }

    // The processor ignores any state it cannot apply as a whole; a load that
    // took raises its reset request, which is how we tell.
    processor.resetRequest.store (false);
    // Without the clear above, a request still pending from earlier would make a refused state
    // look loaded.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    if (! processor.resetRequest.load())
    {
        error = file.getFullPathName() + " is not a Fretlark saved state";
        return false;
    }
    return true;
}
} // namespace

bool applySetting (QuillonProcessor& processor,
                   const juce::String& identifier,
                   const juce::String& text,
                   juce::String& error)
{
    const auto parameter = findParameter (identifier);
    if (! parameter.has_value())
    {
        error = "unknown parameter '" + identifier + "' (--parameters lists them)";
        return false;
    }

    // setUpProcessor turns record on after the settings, so a value given here would be overridden
    // without a word; refusing it tells the user why.
    if (*parameter == QuillonProcessor::record)
    {
        error = "record is always on while rendering: the MIDI file is the recorded take";
        return false;
    }

    const auto value = plainValue (*processor.parameters.getParameter (identifier), text, error);
    if (! value.has_value())
        return false;

    processor.set (*parameter, *value);
    return true;
}

float currentValue (const QuillonProcessor& processor, QuillonProcessor::Parameter parameter)
{
    const auto* ranged = processor.parameters.getParameter (QuillonProcessor::id (parameter));
    // getValue is normalised to 0 to 1; on a linear range of 0 to 200, a stored 0.5 comes back as
    // 100.
    return ranged->convertFrom0to1 (ranged->getValue());
}

juce::StringArray settingWarnings (const QuillonProcessor& processor)
{
    const auto whole = [&processor] (Parameter parameter)
    { return juce::roundToInt (currentValue (processor, parameter)); };
    const auto named = [] (int note) { return juce::String (note) + " (" + noteName (note) + ")"; };

    juce::StringArray warnings;
    const auto lowest = whole (QuillonProcessor::lowest), highest = whole (QuillonProcessor::highest);
    // Equal notes count too: 60 and 60 gives a warning that names 60 and 61 as the notes tracked.
    if (lowest >= highest)
        warnings.add ("lowest " + named (lowest) + " is not below highest " + named (highest)
                      + ", so Fretlark tracks only " + noteName (lowest) + " and " + noteName (lowest + 1)
                      + "; set highest above lowest");
    return warnings;
}

bool setUpProcessor (QuillonProcessor& processor, const RenderOptions& options, juce::String& error)
{
    if (options.state != juce::File() && ! loadState (processor, options.state, error))
        return false;

    if (options.sound.has_value())
        processor.preset (*options.sound);

    for (const auto& [identifier, text] : options.settings)
        if (! applySetting (processor, identifier, text, error))
            return false;

    // Coming after the settings, this overrides a --set of the same parameter.
    if (options.inputChannel.has_value())
        processor.set (QuillonProcessor::inputChannel, (float) *options.inputChannel);

    // A transcription's notes play the synth as a MIDI input's would.
    if (options.midiInput || options.transcribe)
        processor.set (QuillonProcessor::source, 1.0f);

    // Set last so that nothing applied above can leave it off; renderBlocks counts events into the
    // take only while it is on.
    processor.set (QuillonProcessor::record, 1.0f);
    return true;
}
} // namespace fretlark::render
