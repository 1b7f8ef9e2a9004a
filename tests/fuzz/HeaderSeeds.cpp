// Writes the header fuzzer's seeds into the folder given: a small file of
// every encoding the renderer reads, and one whose sizes a streaming writer
// left unset. They come from code so that no binaries are kept.

#include "AudioFileBytes.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: header_fuzz_seeds FOLDER\n");
        return 2;
    }

    auto seeds = fretlark::test::supportedEncodings();
    fretlark::test::AudioFileLayout streamed;
    streamed.dataSize = 0xffffffffu;
    seeds.push_back ({ "streamed.wav", streamed });

    for (auto& [name, layout] : seeds)
    {
        layout.frames = 24; // a few frames reach every check; more only slows each run
        const auto path = std::string (argv[1]) + "/" + name;
        if (! fretlark::test::writeAudioFile (path, layout))
        {
            std::fprintf (stderr, "header_fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
