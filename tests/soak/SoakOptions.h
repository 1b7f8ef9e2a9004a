#pragma once

#include <string>

// How long the soak runs: seconds of audio per seed and the seeds, from the
// command line (--seconds-per-seed=N --seeds=A..B) or, failing that, from
// FRETLARK_SOAK_SECONDS_PER_SEED and FRETLARK_SOAK_SEEDS.
struct SoakOptions
{
    double secondsPerSeed = 20.0;
    unsigned firstSeed = 1;
    unsigned lastSeed = 3;
};

// False with the reason when an option cannot be read.
bool readSoakOptions (int argc, char** argv, SoakOptions& options, std::string& error);
