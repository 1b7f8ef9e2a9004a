/*
 * Settles the command line from the argument count and the first argument alone. A known option
 * writes to the out stream and gives 0, while a refusal writes its reason and the usage text to
 * the error stream and gives 2. With no argument the result is empty, and main goes on to start
 * the application.
 */
#include "CommandLine.h"

#include <string_view>

namespace fretlark::standalone
{
namespace
{
constexpr auto help = "Usage: Fretlark [--help | --version]\n"
                      "\n"
                      "Fretlark tracks the single notes of a clean guitar and plays them on its synth and as MIDI.\n"
                      "Started without options it opens its window. The audio input starts muted: open \"Options\",\n"
                      "then \"Audio/MIDI Settings...\" to choose the device, untick \"Mute audio input\" and enable\n"
                      "MIDI inputs and outputs. While a JACK server runs, a first start uses JACK, with the ports\n"
                      "Fretlark:in_1, in_2, out_1, out_2, midi_in and midi_out. The settings are kept in\n"
                      "~/.config/Fretlark.settings.\n"
                      "\n"
                      "  --help     show this and exit\n"
                      "  --version  show the version and exit\n";
} // namespace

std::optional<int> answerCommandLine (int argc, const char* const* argv, std::ostream& out, std::ostream& errors)
{
    if (argc < 2)
        return std::nullopt;

    const std::string_view option (argv[1]);
    if (argc == 2 && (option == "--help" || option == "-h"))
    {
        out << help;
        return 0;
    }
    if (argc == 2 && option == "--version")
    {
        out << JucePlugin_Name " " JucePlugin_VersionString "\n";
        return 0;
    }

    // The count is tested before the option's name matters, so "--version --help" (argc 3) is
    // refused although each is known by itself.
    if (argc == 2)
        errors << "Fretlark: unknown option \"" << option << "\"\n\n" << help;
    else
        errors << "Fretlark: takes one option at most\n\n" << help;
    return 2;
}
} // namespace fretlark::standalone
