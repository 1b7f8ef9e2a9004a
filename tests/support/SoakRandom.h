#pragma once

#include <cstdint>
#include <random>

// The soak's only source of chance, so that a seed replays the same run.
class SoakRandom
{
public:
    explicit SoakRandom (uint32_t seed) : engine (seed) {}

    int integer (int lowest, int highest) { return std::uniform_int_distribution<int> (lowest, highest) (engine); }
    double real (double lowest, double highest) { return std::uniform_real_distribution<double> (lowest, highest) (engine); }
    bool chance (double probability) { return real (0.0, 1.0) < probability; }
    uint32_t bits() { return (uint32_t) engine(); }

private:
    std::mt19937 engine;
};
