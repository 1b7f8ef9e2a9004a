// The note engine's reading of the input level, each against its exact
// figures: the fast and slow followers and the pick peak, the conditions of a
// pick attack, and how long a panic waits for quiet.

#include "EngineTestSupport.h"

#include <cmath>

namespace quillon::test
{
namespace
{

//==============================================================================
enum class Follower
{
    fast,
    slow,
    peak
};

struct FollowerCase
{
    const char* behaviour;
    double rate;
    Follower follower;
    float before; // held for a second
    float after; // then held for milliseconds
    double milliseconds;
    double expected;
};

std::ostream& operator<< (std::ostream& os, const FollowerCase& c)
{
    return os << c.behaviour << " at " << c.rate << " Hz";
}

class EngineInputFollower : public ::testing::TestWithParam<FollowerCase>
{
};

TEST_P (EngineInputFollower, ReachesItsLevelInItsTime)
{
    const auto& c = GetParam();
    EngineRig rig (c.rate);
    rig.controls.source = 1; // the levels alone, without the tracker
    rig.run (rig.samples (1000.0), [&c] (int) { return c.before; });
    rig.run (rig.samples (c.milliseconds), [&c] (int) { return c.after; });

    const auto& engine = rig.engine;
    const float level = c.follower == Follower::fast   ? engine.fastLevel
                        : c.follower == Follower::slow ? engine.slowLevel
                                                       : engine.peakLevel;
    // Within the float rounding of thousands of steps; a time constant off by
    // 2 % is ten times further.
    EXPECT_NEAR (level, c.expected, 1.0e-3 * c.expected) << c.behaviour << " at " << c.rate << " Hz";
}

// Where a follower stands one time constant after a step up or down.
const double risen = 1.0 - std::exp (-1.0), fallen = std::exp (-1.0);

const FollowerCase followerCases[]{
    { "the fast level rises with a 1 ms time constant", 48000.0, Follower::fast, 0.0f, 1.0f, 1.0, risen },
    { "the fast level falls with a 12 ms time constant", 48000.0, Follower::fast, 1.0f, 0.0f, 12.0, fallen },
    { "the fast level falls in the same time at 96 kHz", 96000.0, Follower::fast, 1.0f, 0.0f, 12.0, fallen },
    { "the slow level rises with a 45 ms time constant", 48000.0, Follower::slow, 0.0f, 1.0f, 45.0, risen },
    { "the slow level falls with a 45 ms time constant", 96000.0, Follower::slow, 1.0f, 0.0f, 45.0, fallen },
    { "the peak falls by 0.05 percent a sample", 48000.0, Follower::peak, 1.0f, 0.0f, 10.0, std::pow (0.9995, 480) },
    { "the peak falls per sample at 96 kHz too", 96000.0, Follower::peak, 1.0f, 0.0f, 10.0, std::pow (0.9995, 960) },
};

INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineInputFollower,
                          ::testing::ValuesIn (followerCases),
                          [] (const auto& info)
                          { return testName (info.param.behaviour) + std::to_string ((int) info.param.rate); });

//==============================================================================
struct AttackCase
{
    const char* behaviour;
    float fastLevel, slowLevel; // as the attack's sample finds them
    bool attack;
};

std::ostream& operator<< (std::ostream& os, const AttackCase& c) { return os << c.behaviour; }

class EngineAttack : public EngineTest, public ::testing::WithParamInterface<AttackCase>
{
};

TEST_P (EngineAttack, NeedsARiseAboveTwiceTheGateAnd26TimesTheSlowLevel)
{
    const auto& c = GetParam();
    rig.play (rig.samples (100), 0.0f, 0.0f, false); // past the first 75 ms, in which no attack counts
    ASSERT_FALSE (rig.engine.onset);

    // Input at the fast level leaves it there for this sample.
    rig.engine.fastLevel = c.fastLevel;
    rig.engine.slowLevel = c.slowLevel;
    rig.play (1, c.fastLevel, 0.0f, false);

    EXPECT_EQ (rig.engine.onset, c.attack) << c.behaviour << " (gate " << rig.controls.gateLevel << ")";
}

INSTANTIATE_TEST_SUITE_P (
    Engine,
    EngineAttack,
    ::testing::Values (AttackCase{ "2.65 times the slow level is an attack", 0.0265f, 0.01f, true },
                       AttackCase{ "2.55 times the slow level is none", 0.0255f, 0.01f, false },
                       AttackCase{ "out of silence 2.03 times the gate is an attack", 0.0081f, 0.0f, true },
                       AttackCase{ "out of silence 1.98 times the gate is none", 0.0079f, 0.0f, false }),
    [] (const auto& info) { return testName (info.param.behaviour); });

//==============================================================================
class EnginePanicWait : public ::testing::TestWithParam<double>
{
};

TEST_P (EnginePanicWait, EndsMoreThan25MillisecondsAfterTheInputFellQuiet)
{
    EngineRig rig (GetParam());
    rig.play (rig.samples (100), 0.3f, 60.0f);
    rig.engine.reset (rig.sink(), true);
    rig.play (rig.samples (100), 0.3f, 60.0f); // the string still rings
    ASSERT_TRUE (rig.engine.awaitQuiet);

    while (rig.engine.fastLevel >= 0.65f * rig.controls.gateLevel)
        rig.play (1, 0.0f, 0.0f, false);

    const int firstQuiet = rig.now - 1;

    while (rig.engine.awaitQuiet && rig.now < firstQuiet + rig.samples (100))
        rig.play (1, 0.0f, 0.0f, false);

    EXPECT_EQ (rig.now - 1 - firstQuiet, (int) (0.025 * GetParam()))
        << "the wait should end at the first sample more than 25 ms after the input fell quiet";
    EXPECT_EQ (rig.eventsOfType (Event::noteOn).size(), 1u) << "nothing should start while the panic waits";
}

INSTANTIATE_TEST_SUITE_P (Engine, EnginePanicWait, ::testing::Values (44100.0, 48000.0, 96000.0));

} // namespace
} // namespace quillon::test
