#include "RenderOptions.h"

#include "FactorySounds.h"

#include <cmath>
#include <cstdlib>

namespace fretlark::render
{
namespace
{
constexpr int largestBlock = 65536;

bool wholeNumber (const juce::String& text, double minimum, double maximum, int& result)
{
    const auto value = parseNumber (text);
    if (! value.has_value() || ! juce::exactlyEqual (*value, std::floor (*value)) || *value < minimum
        || *value > maximum)
        return false;

    result = (int) *value;
    return true;
}

// The file given on the command line, taken relative to the current folder.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// "take.wav" and "take.mid" name the same pair of outputs as "take".
juce::File withoutOutputExtension (const juce::File& file)
{
    if (file.hasFileExtension ("wav;mid"))
        return file.getSiblingFile (file.getFileNameWithoutExtension());
    return file;
}
} // namespace

bool parseArguments (const juce::StringArray& arguments, RenderOptions& options, juce::String& error)
{
    std::optional<juce::File> output;
    juce::StringArray inputs;
    bool rateGiven = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        const auto value = [&] (juce::String& result)
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value (see --help)";
                return false;
            }
            result = arguments[++i];
            return true;
        };

        juce::String text;

        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
        }
        else if (argument == "--parameters")
        {
            options.listParameters = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            if (! value (text))
                return false;
            output = withoutOutputExtension (fileArgument (text));
        }
        else if (argument == "--picture")
        {
            if (! value (text))
                return false;
            options.picture = fileArgument (text);
            if (! options.picture.hasFileExtension ("png"))
            {
                error = "--picture writes a PNG file; give it a name ending in .png, not '" + text + "'";
                return false;
            }
        }
        else if (argument == "--sound")
        {
            if (! value (text))
                return false;
            options.sound = findFactorySound (text);
            if (! options.sound.has_value())
            {
                error =
                    "unknown sound '" + text + "'; the sounds are 1 to 5: " + factorySoundNames().joinIntoString (", ");
                return false;
            }
        }
        else if (argument == "--set")
        {
            if (! value (text))
                return false;
            const auto identifier = text.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! text.containsChar ('=') || identifier.isEmpty())
            {
                error = "--set takes ID=VALUE, for example --set cutoff=900, not '" + text + "'";
                return false;
            }
            options.settings.emplace_back (identifier, text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--state")
        {
            if (! value (text))
                return false;
            options.state = fileArgument (text);
        }
        else if (argument == "--input-channel")
        {
            if (! value (text))
                return false;
            const auto index = juce::StringArray{ "left", "right", "sum" }.indexOf (text.trim(), true);
            if (index < 0)
            {
                error = "--input-channel is left, right or sum, not '" + text + "'";
                return false;
            }
            options.inputChannel = index;
        }
        else if (argument == "--block")
        {
            int size = 0;
            if (! value (text))
                return false;
            if (! wholeNumber (text, 1, largestBlock, size))
            {
                error = "--block takes a whole number of samples from 1 to " + juce::String (largestBlock) + ", not '"
                        + text + "'";
                return false;
            }
            options.blockSize = size;
        }
        else if (argument == "--midi-in")
        {
            if (! value (text))
                return false;
            options.midiInput = true;
            inputs.add (text);
        }
        else if (argument == "--rate")
        {
            int rate = 0;
            if (! value (text))
                return false;
            if (! wholeNumber (text, 8000, 384000, rate))
            {
                error = "--rate takes a sample rate in Hz from 8000 to 384000, not '" + text + "'";
                return false;
            }
            options.midiSampleRate = (double) rate;
            rateGiven = true;
        }
        else if (argument.startsWith ("-") && argument != "-")
        {
            error = "unknown option '" + argument + "' (see --help)";
            return false;
        }
        else
        {
            inputs.add (argument);
        }
    }

    if (options.showHelp || options.listParameters)
        return true;

    if (inputs.isEmpty())
    {
        error = "no input file given (see --help)";
        return false;
    }

    if (inputs.size() > 1)
    {
        error = "one input file at a time, not " + juce::String (inputs.size()) + " ('" + inputs.joinIntoString ("', '")
                + "')";
        return false;
    }

    if (rateGiven && ! options.midiInput)
    {
        error = "--rate is for --midi-in; an audio input is rendered at its own sample rate";
        return false;
    }

    options.input = fileArgument (inputs[0]);
    options.outputBase = output.value_or (juce::File::getCurrentWorkingDirectory().getChildFile (
        options.input.getFileNameWithoutExtension() + "-fretlark"));
    return true;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto digits = text.trim().toStdString();
    if (digits.empty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String helpText()
{
    juce::String sounds;
    for (int i = 0; i < factorySoundNames().size(); ++i)
        sounds << "                          " << (i + 1) << "  " << factorySoundNames()[i] << "\n";

    return "Usage: fretlark-render [options] INPUT.wav|INPUT.aiff\n"
           "       fretlark-render [options] --midi-in INPUT.mid\n"
           "\n"
           "Runs a recording of a clean (DI) guitar, mono or stereo, through Fretlark as the\n"
           "plug-in would run it, and writes the output audio (synth plus dry guitar) and the\n"
           "MIDI that Fretlark generated, as its MIDI export writes it.\n"
           "\n"
           "Options:\n"
           "  -o, --output BASE       write BASE.wav and BASE.mid (default: the input's name\n"
           "                          plus \"-fretlark\", in the current folder)\n"
           "  --picture FILE.png      also draw the input waveform and the generated notes\n"
           "  --sound NAME|NUMBER     start from a factory sound:\n"
           + sounds
           + "  --set ID=VALUE          set a parameter, after the sound; may be repeated.\n"
             "                          Choices take their number or their text, switches\n"
             "                          on/off or 1/0. --parameters lists them all\n"
             "  --state FILE            start from a saved Fretlark state (applied first)\n"
             "  --input-channel left|right|sum\n"
             "                          the channel of a stereo input that Fretlark tracks\n"
             "                          (default left)\n"
             "  --block N               samples per processed block, 1 to 65536 (default 512)\n"
             "  --midi-in FILE.mid      play a MIDI file's notes on the synth instead of\n"
             "                          tracking audio; the output runs to the last event\n"
             "                          plus the synth's release tail\n"
             "  --rate HZ               the output sample rate with --midi-in (default 48000)\n"
             "  --parameters            list every parameter with its range and default\n"
             "  -h, --help              show this text\n"
             "\n"
             "The MIDI file holds the notes at the free-running tempo (--set tempo=BPM,\n"
             "default 120). Outputs appear only when everything has been written; on any\n"
             "error nothing is written and the exit status is 1.\n";
}
} // namespace fretlark::render
