/*
 * Reads the soak's settings, first from the environment and then from the command line, so a later
 * source overwrites an earlier one. Every value passes through readOne(), which picks the parser
 * and words the error. The first value that cannot be read ends the reading, even if a later one
 * would have replaced it.
 */
#include "SoakOptions.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool readSeconds (const std::string& text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod (text.c_str(), &end);
    // The end pointer must have reached the terminator, so "20s" is refused. The comparison with
    // zero also turns away "nan".
    return ! text.empty() && *end == 0 && seconds > 0.0;
}

// "7" or "1..40".
bool readSeeds (const std::string& text, unsigned& first, unsigned& last)
{
    // For "1..40" the dots are at 1, giving "1" and the text from 3 on, "40". For "7" there are
    // none, and both ends become 7.
    const auto dots = text.find ("..");
    const auto firstText = text.substr (0, dots);
    const auto lastText = dots == std::string::npos ? firstText : text.substr (dots + 2);
    char* firstEnd = nullptr;
    char* lastEnd = nullptr;
    first = (unsigned) std::strtoul (firstText.c_str(), &firstEnd, 10);
    last = (unsigned) std::strtoul (lastText.c_str(), &lastEnd, 10);
    // A reversed range such as 5..2 is refused here, since the loop in main() would register no
    // test for it.
    return ! firstText.empty() && ! lastText.empty() && *firstEnd == 0 && *lastEnd == 0 && first <= last;
}

// Success is judged by the error text alone, so the caller must pass it in empty. A name that is
// neither option leaves it empty and counts as success. The options may already be changed when
// this returns false.
bool readOne (const std::string& name, const std::string& value, SoakOptions& options, std::string& error)
{
    if (name == "seconds-per-seed" && ! readSeconds (value, options.secondsPerSeed))
        error = "seconds per seed must be a positive number, not \"" + value + "\"";
    else if (name == "seeds" && ! readSeeds (value, options.firstSeed, options.lastSeed))
        error = "seeds must be N or A..B with A <= B, not \"" + value + "\"";
    return error.empty();
}
} // namespace

bool readSoakOptions (int argc, char** argv, SoakOptions& options, std::string& error)
{
    // An unset variable is skipped, but one set to nothing is passed on and refused.
    if (const auto* seconds = std::getenv ("FRETLARK_SOAK_SECONDS_PER_SEED"))
        if (! readOne ("seconds-per-seed", seconds, options, error))
            return false;

    if (const auto* seeds = std::getenv ("FRETLARK_SOAK_SEEDS"))
        if (! readOne ("seeds", seeds, options, error))
            return false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        const auto equals = argument.find ('=');

        // Both the dashes and the equals sign are required, so "--seeds 4" fails at "--seeds".
        // main() lets GoogleTest take its own flags out of argv first, otherwise they would be
        // refused as well.
        if (argument.rfind ("--", 0) != 0 || equals == std::string::npos)
        {
            error = "unknown argument \"" + argument + "\"";
            return false;
        }

        // For "--seeds=1..4" the equals sign is at 7, and the five characters from 2 on are
        // "seeds".
        const auto name = argument.substr (2, equals - 2);
        // Needed because readOne() would let an unknown name through.
        if (name != "seconds-per-seed" && name != "seeds")
        {
            error = "unknown option \"" + argument + "\"";
            return false;
        }

        if (! readOne (name, argument.substr (equals + 1), options, error))
            return false;
    }

    return true;
}
