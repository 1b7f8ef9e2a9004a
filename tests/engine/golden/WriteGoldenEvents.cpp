// Writes the golden phrases' event lists into a folder, one file a phrase:
//   engine_golden_events tests/engine/golden
// Only for a deliberate change of the note engine's behaviour, whose commit
// says why the events changed; no test runs it.

#include "GoldenEventFile.h"
#include "GoldenPhrases.h"

#include <cstdio>
#include <fstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    for (const auto& phrase : quillon::test::goldenPhrases())
    {
        const auto events = quillon::test::engineEvents (phrase);
        const auto path = std::string (argv[1]) + "/" + phrase.name + ".events";
        std::ofstream file (path, std::ios::binary);
        file << quillon::test::formatEvents (events,
                                             "The note engine's events for the golden phrase " + phrase.name + " at "
                                                 + std::to_string ((int) phrase.rate) + " Hz");

        if (! file.flush())
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }

        std::printf ("%s: %zu events\n", path.c_str(), events.size());
    }

    return 0;
}
