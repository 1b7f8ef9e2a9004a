#include "SoakOptions.h"
#include "SoakRun.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

// One test per seed, registered from the options, so that a failing seed is
// named on its own and can be run alone.
namespace
{
class SoakSeed : public testing::Test
{
public:
    SoakSeed (uint32_t s, double seconds) : seed (s), secondsPerSeed (seconds) {}

    void TestBody() override { std::cout << runSoak (seed, secondsPerSeed).summary() << std::endl; }

private:
    uint32_t seed;
    double secondsPerSeed;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);

    SoakOptions options;
    std::string error;
    if (! readSoakOptions (argc, argv, options, error))
    {
        std::cerr << "soak_tests: " << error << "\nusage: soak_tests [--seconds-per-seed=N] [--seeds=A..B]" << std::endl;
        return 2;
    }

    for (auto seed = options.firstSeed; seed <= options.lastSeed; ++seed)
    {
        const auto seconds = options.secondsPerSeed;
        testing::RegisterTest ("Soak", ("Seed" + std::to_string (seed)).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                               [seed, seconds]() -> testing::Test* { return new SoakSeed (seed, seconds); });
        if (seed == options.lastSeed)
            break; // the last seed may be the largest unsigned value
    }

    return RUN_ALL_TESTS();
}
