/*
 * Turns the command line into a RenderOptions, or into a one-line reason why it cannot be used.
 * The arguments are walked once; settings that stand alone go straight into the options, while
 * inputs, output and picture wait in locals because their meaning depends on how many inputs there
 * are. Once the walk is done, rules between options are checked, and then each input is paired
 * with its output files. The help text is built here too, so an option's parsing and its
 * description have to be changed together.
 */
#include "RenderOptions.h"

#include "FactorySounds.h"
#include "SampleRates.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace fretlark::render
{
namespace
{
// Both ends of a range are allowed, so --block 65536 passes and 65537 does not. The error message
// is built from this constant, but helpText spells the number out, so a change here needs one
// there.
constexpr int largestBlock = 65536;
constexpr double longestTailSeconds = 600.0;
constexpr int mostJobs = 256;

// Reads through parseNumber, so "512.0" and "5.12e2" both count as 512 while "512.5" is refused.
// The range is tested before the cast to int, which keeps the cast defined as long as the caller's
// limits fit an int. On failure result keeps its old value.
bool wholeNumber (const juce::String& text, double minimum, double maximum, int& result)
{
    const auto value = parseNumber (text);
    if (! value.has_value() || ! juce::exactlyEqual (*value, std::floor (*value)) || *value < minimum
        || *value > maximum)
        return false;

    result = (int) *value;
    return true;
}

// Every argument that starts with a dash is an option, except a lone "-".
bool isOption (const juce::String& argument) { return argument.startsWith ("-") && argument != "-"; }

// The file given on the command line, taken relative to the current folder.
juce::File fileArgument (const juce::String& path)
{
    // An absolute path comes back as it is; only a relative one is joined to the current folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Several inputs write into one folder (--output, or the current one), each
// under its own name.
bool targetsForSeveral (const juce::StringArray& inputs,
                        const std::optional<juce::File>& output,
                        const juce::File& picture,
                        bool pictures,
                        std::vector<FileTargets>& files,
                        juce::String& error)
{
    const auto folder = output.value_or (juce::File::getCurrentWorkingDirectory());
    // The folder must already exist here, even when --output ended in a slash; a single input does
    // not go through this test.
    if (! folder.isDirectory())
    {
        error = "with several inputs, --output names the folder for their outputs, and " + folder.getFullPathName()
                + " is no folder";
        return false;
    }

    for (const auto& text : inputs)
    {
        const auto input = fileArgument (text);
        files.push_back ({ input, defaultOutputs (input, folder, pictures) });
    }

    // An empty juce::File stands for "--picture was not given". The targets have already been
    // added by now, so after a false return the list of files is not to be used.
    if (picture != juce::File())
    {
        error = "--picture names one picture; with several inputs, --pictures draws each beside its outputs";
        return false;
    }
    return true;
}
} // namespace

// Expects options in their default state: only what the arguments mention is overwritten, and
// settings and files are appended to. The first problem ends the parsing with false and a reason
// in error, leaving options partly filled.
bool parseArguments (const juce::StringArray& arguments, RenderOptions& options, juce::String& error)
{
    std::optional<juce::File> output;
    juce::File picture;
    bool pictures = false;
    juce::StringArray inputs;
    bool rateGiven = false;
    bool outputIsFolder = false;
    std::set<juce::String> given;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Only --set adds up; any other option given twice is a slip, and
        // which of the two was meant cannot be told.
        if (isOption (argument) && argument != "--set")
        {
            // Short and long spellings are folded into one name, so "-o a --output b" is caught as
            // a repeat. The same rule covers --midi-in: several MIDI files go after a single
            // --midi-in, not after one each.
            const auto name = argument == "-o" ? juce::String ("--output") : argument == "-h" ? "--help" : argument;
            if (! given.insert (name).second)
            {
                error = name + " is given twice; give each option once (only --set may repeat)";
                return false;
            }
        }

        // Takes the next argument whatever it looks like, so "--tail -1" reaches the range check
        // instead of being read as an option. Moving i on keeps the loop from seeing the value
        // again. The reference argument stays bound to the option itself, so later messages still
        // name it.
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
            // The walk goes on after this, so a mistake further along, such as an unknown option,
            // is still reported instead of the help.
            options.showHelp = true;
        }
        else if (argument == "--version")
        {
            options.showVersion = true;
        }
        else if (argument == "--parameters")
        {
            options.listParameters = true;
        }
        else if (argument == "--markdown")
        {
            options.markdown = true;
        }
        else if (argument == "--quiet")
        {
            options.quiet = true;
        }
        else if (argument == "--transcribe")
        {
            options.transcribe = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            if (! value (text))
                return false;
            output = fileArgument (text);
            // The trailing slash has to be looked for in the text, because juce::File drops it.
            // "-o out/" therefore means a folder whether or not it exists, and "-o out" does only
            // when out is already one.
            outputIsFolder = text.endsWithChar ('/') || output->isDirectory();
        }
        else if (argument == "--picture")
        {
            if (! value (text))
                return false;
            picture = fileArgument (text);
            if (! picture.hasFileExtension ("png"))
            {
                error = "--picture writes a PNG file; give it a name ending in .png, not '" + text + "'";
                return false;
            }
        }
        else if (argument == "--pictures")
        {
            pictures = true;
        }
        else if (argument == "--sound")
        {
            if (! value (text))
                return false;
            options.sound = findFactorySound (text);
            if (! options.sound.has_value())
            {
                // The names come from factorySoundNames, but "1 to 5" is fixed text and must be
                // changed by hand if the number of sounds changes.
                error =
                    "unknown sound '" + text + "'; the sounds are 1 to 5: " + factorySoundNames().joinIntoString (", ");
                return false;
            }
        }
        else if (argument == "--set")
        {
            if (! value (text))
                return false;
            // Split at the first "=", so a value may hold further ones, and spaces around either
            // half are dropped: "cutoff = 900" gives "cutoff" and "900". Without any "=" the whole
            // text would come back as the identifier, hence the separate test for the sign.
            const auto identifier = text.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! text.containsChar ('=') || identifier.isEmpty())
            {
                error = "--set takes ID=VALUE, for example --set cutoff=900, not '" + text + "'";
                return false;
            }
            // Kept in the order given, repeats included. Neither the identifier nor the value is
            // checked against the parameters here, and "cutoff=" is passed on with an empty value.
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
            // The position in this list is the stored value: left is 0, right 1 and sum 2, so the
            // order must not change. Case is ignored.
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
        else if (argument == "--tail")
        {
            if (! value (text))
                return false;
            const auto seconds = parseNumber (text);
            if (! seconds.has_value() || *seconds < 0.0 || *seconds > longestTailSeconds)
            {
                error =
                    "--tail takes seconds from 0 to " + juce::String (longestTailSeconds, 0) + ", not '" + text + "'";
                return false;
            }
            // Zero is a real choice, distinct from no value: the renderer works out a tail from
            // the synth's release only when this is left unset.
            options.tailSeconds = *seconds;
        }
        else if (argument == "--jobs")
        {
            if (! value (text))
                return false;
            // Writing straight into options.jobs is fine because wholeNumber touches its result
            // only on success.
            if (! wholeNumber (text, 1, mostJobs, options.jobs))
            {
                error = "--jobs takes a whole number from 1 to " + juce::String (mostJobs) + ", not '" + text + "'";
                return false;
            }
        }
        else if (argument == "--midi-in")
        {
            // It names its file, or, followed by another option or by nothing,
            // only says that the inputs given elsewhere are MIDI files.
            options.midiInput = true;
            // With "--midi-in a.mid b.mid", a.mid is taken here and b.mid by the last branch as an
            // ordinary input; both end up in the same list and are treated as MIDI.
            if (i + 1 < arguments.size() && ! isOption (arguments[i + 1]))
                inputs.add (arguments[++i]);
        }
        else if (argument == "--rate")
        {
            int rate = 0;
            if (! value (text))
                return false;
            if (! wholeNumber (text, lowestSampleRate, highestSampleRate, rate))
            {
                error = "--rate takes a sample rate in Hz from " + juce::String (lowestSampleRate) + " to "
                        + juce::String (highestSampleRate) + ", not '" + text + "'";
                return false;
            }
            options.midiSampleRate = (double) rate;
            // Remembered apart because midiSampleRate holds a number either way and cannot show
            // whether the user asked for it.
            rateGiven = true;
        }
        else if (isOption (argument))
        {
            // Has to stay below every known option, since it catches whatever begins with a dash.
            // A file whose name begins with one can be given as ./-name.wav.
            error = "unknown option '" + argument + "' (see --help)";
            return false;
        }
        else
        {
            inputs.add (argument);
        }
    }

    // Tested before the early return below, so --markdown without --parameters is refused even
    // beside --help.
    if (options.markdown && ! options.listParameters)
    {
        error = "--markdown is for --parameters";
        return false;
    }

    // These requests need no input, so the remaining rules are skipped and the list of files stays
    // empty.
    if (options.showHelp || options.showVersion || options.listParameters)
        return true;

    if (inputs.isEmpty())
    {
        error = "no input file given (see --help)";
        return false;
    }

    // Rules between options wait until the whole line has been read, because either option may
    // come first.
    if (options.transcribe && options.midiInput)
    {
        error = "--transcribe reads guitar recordings; it cannot be used with --midi-in";
        return false;
    }

    if (rateGiven && ! options.midiInput)
    {
        error = "--rate is for --midi-in; an audio input is rendered at its own sample rate";
        return false;
    }

    if (inputs.size() == 1)
    {
        if (pictures && picture != juce::File())
        {
            error = "--picture names the picture and --pictures draws it beside the outputs; give one of them";
            return false;
        }

        // An output that names a folder takes the outputs inside it, named as
        // several inputs' outputs are.
        const auto input = fileArgument (inputs[0]);
        auto outputs = ! output.has_value() ? defaultOutputs (input, juce::File::getCurrentWorkingDirectory(), pictures)
                       : outputIsFolder     ? defaultOutputs (input, *output, pictures)
                                            : namedOutputs (*output, pictures);
        // Without --pictures, the --picture file is used, or an empty juce::File, which the
        // renderer takes to mean that nothing is drawn. With --pictures, the name chosen along
        // with the other outputs is kept.
        if (! pictures)
            outputs.picture = picture;
        options.files.push_back ({ input, outputs });
        return true;
    }

    return targetsForSeveral (inputs, output, picture, pictures, options.files, error);
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto digits = text.trim().toStdString();
    // Needed because strtod reads nothing from an empty text and leaves end at its start, which is
    // also its end; the test below would then accept it as 0.
    if (digits.empty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (digits.c_str(), &end);
    // The whole text must have been used, so "512x" is refused. The finite test turns away "inf",
    // "nan" and numbers too large for a double, such as "1e999".
    if (end != digits.c_str() + digits.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String helpText()
{
    juce::String sounds;
    // Numbered from 1, as --sound takes them, and indented to line up with the descriptions in the
    // text below.
    for (int i = 0; i < factorySoundNames().size(); ++i)
        sounds << "                          " << (i + 1) << "  " << factorySoundNames()[i] << "\n";

    // Neighbouring literals are joined before any + applies, so the sounds must stand between two
    // such runs with a + on each side. Defaults and limits in this text are typed by hand and do
    // not follow the constants above.
    return "Usage: fretlark-render [options] INPUT.wav|INPUT.aiff...\n"
           "       fretlark-render [options] --midi-in INPUT.mid...\n"
           "       fretlark-render --parameters [--markdown]\n"
           "\n"
           "Runs a recording of a clean (DI) guitar, mono or stereo, through Fretlark as the\n"
           "plug-in would run it, and writes the output audio and the MIDI that Fretlark\n"
           "generated, as its MIDI export writes it. Several inputs render at once, each to\n"
           "its own outputs.\n"
           "\n"
           "Options:\n"
           "  -o, --output NAME       write NAME.wav and NAME.mid; every dot in NAME stays,\n"
           "                          and only a .wav or .mid at its end is read as the\n"
           "                          extension. An existing folder, or a name ending in /,\n"
           "                          gets the default names inside it; with several inputs\n"
           "                          it is always that folder\n"
           "  --picture FILE.png      also draw the input waveform and the generated notes\n"
           "  --pictures              draw each input's picture beside its outputs, as .png\n"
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
             "  --tail SECONDS          run the output on past the input's end, so the synth's\n"
             "                          release rings out (default: long enough for the\n"
             "                          release at the current settings, at least 2 s;\n"
             "                          --tail 0 ends the output with the input)\n"
             "  --midi-in [FILE.mid]    play MIDI files' notes on the synth instead of\n"
             "                          tracking audio; every input is then a MIDI file\n"
             "  --rate HZ               the output sample rate with --midi-in (default 48000)\n"
             "  --transcribe            find the notes offline, with the whole recording at\n"
             "                          hand: each dated to its pick and named from its\n"
             "                          steady part; then the synth plays them (MIDI-input\n"
             "                          mode) over the guitar as mix says\n"
             "  --jobs N                inputs rendered at once (default: one per core)\n"
             "  --quiet                 print only warnings and errors\n"
             "  --parameters            list every parameter with its range and default;\n"
             "                          with --markdown as a Markdown table\n"
             "  --version               print the version\n"
             "  -h, --help              show this text\n"
             "\n"
             "What is written where: by default each input's outputs go to the current\n"
             "folder under the input's whole name, less its extension, plus \"-fretlark\":\n"
             "guitar.v2.wav gives guitar.v2-fretlark.wav, guitar.v2-fretlark.mid (and\n"
             "guitar.v2-fretlark.png). Nothing else is written. Before anything is\n"
             "rendered, a run is refused in which an output would be an input, two inputs\n"
             "would write the same file, or an output would replace a file that is not an\n"
             "earlier output of the same input (one of its default names, or a WAV file\n"
             "the renderer wrote from it, with the MIDI file and picture beside it).\n"
             "\n"
             "Each option is given once, except --set. The MIDI file holds the notes at the\n"
             "free-running tempo (--set tempo=BPM, default 120). A file's outputs appear only\n"
             "when all of them have been written; on any error that file writes nothing.\n"
             "A render that generates no MIDI writes its audio (and picture), says why, and\n"
             "counts as done. Ctrl-C stops the run: files already finished stay, a file\n"
             "being rendered leaves nothing. The exit status is 1 when any input failed, 130\n"
             "when interrupted.\n";
}
} // namespace fretlark::render
