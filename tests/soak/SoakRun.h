#pragma once

#include <cstdint>
#include <string>

// What one seed's run went through, for the printed report.
struct SoakReport
{
    uint32_t seed = 0;
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    int calls = 0;
    int bypassedCalls = 0;
    int prepares = 0;
    int releases = 0;
    int validStateLoads = 0;
    int corruptStateLoads = 0;
    int presets = 0;
    int midiBursts = 0;
    int largestBurst = 0;
    long generatedEvents = 0;
    int fullTakes = 0;
    double lowestRate = 0.0;
    double highestRate = 0.0;
    double slowestCallSeconds = 0.0;

    std::string summary() const;
};

// Drives the real processor for secondsOfAudio of randomised host life, all
// chosen from the seed, checking every audio call. Failures are reported to
// the running test with the seed and call that reproduce them.
SoakReport runSoak (uint32_t seed, double secondsOfAudio);
