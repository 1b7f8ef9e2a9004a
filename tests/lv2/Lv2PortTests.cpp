// The built LV2 plug-in's ports, driven as a host drives them: every parameter
// is a control input port that dsp.ttl describes, a value the host changes on
// a port reaches the parameter, an unchanged port leaves alone what was set
// another way, a restored state outweighs the ports set with it, and a second
// audio input that the host feeds nothing but zeros (as Ardour does on a mono
// track) is heard as the first on both sides, as is one left unconnected.
#include "Lv2ControlPortRig.h"

#include <cmath>

namespace
{
using namespace fretlark::test::lv2;

TEST_F (Lv2ControlPorts, AValueTheHostSetsOnAPortReachesItsParameter)
{
    controls["cutoff"] = 3000.0f;
    controls["transpose"] = -12.0f;
    controls["shape"] = 2.0f;
    EXPECT_TRUE (runBlock().empty()) << "a value the host set on a port is not sent back";

    EXPECT_NEAR (pluginValue ("cutoff"), 3000.0f, closeTo (3000.0f));
    EXPECT_NEAR (pluginValue ("transpose"), -12.0f, closeTo (-12.0f));
    EXPECT_NEAR (pluginValue ("shape"), 2.0f, closeTo (2.0f));
    EXPECT_NEAR (pluginValue ("mix"), 1.0f, closeTo (1.0f)) << "a port the host left alone changed its parameter";
}

TEST_F (Lv2ControlPorts, AnUnchangedPortLeavesAValueThatWasSetAnotherWay)
{
    sendSet ("cutoff", 5000.0f);
    for (int block = 0; block < 3; ++block)
        runBlock();
    EXPECT_NEAR (pluginValue ("cutoff"), 5000.0f, closeTo (5000.0f))
        << "the port, still at its default, set the value back";

    controls["cutoff"] = 800.0f;
    runBlock();
    EXPECT_NEAR (pluginValue ("cutoff"), 800.0f, closeTo (800.0f)) << "a change of the port after it";
}

// As on reloading a session: the host sets the ports it saved, and restores
// the state it saved, which holds a value the plug-in changed itself.
TEST_F (Lv2ControlPorts, AStateRestoredWithThePortsIsWhatPlays)
{
    sendSet ("cutoff", 5000.0f);
    runBlock();
    SavedState state;
    state.storeFrom (*descriptor, handle);
    ASSERT_FALSE (state.isEmpty()) << "the plug-in saved nothing";

    controls["cutoff"] = 2000.0f;
    state.restoreInto (*descriptor, handle);
    runBlock();
    EXPECT_NEAR (pluginValue ("cutoff"), 5000.0f, closeTo (5000.0f))
        << "the port set along with the state outweighed it";

    controls["cutoff"] = 800.0f;
    runBlock();
    EXPECT_NEAR (pluginValue ("cutoff"), 800.0f, closeTo (800.0f)) << "a change of the port after the restore";
}

TEST_F (Lv2ControlPorts, APortValueOutOfRangeIsLimitedAndOneThatIsNoNumberIgnored)
{
    struct Case
    {
        const char* id;
        float portValue, pluginValue;
    };

    const Case cases[] = {
        { "cutoff", 1.0e6f, 14000.0f },
        { "transpose", -100.0f, -24.0f },
        { "mix", std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { "output", std::numeric_limits<float>::infinity(), -6.0f },
    };

    for (const auto& test : cases)
    {
        controls[test.id] = test.portValue;
        runBlock();
        EXPECT_NEAR (pluginValue (test.id), test.pluginValue, closeTo (test.pluginValue))
            << test.id << " from a port at " << test.portValue;
    }
}

// With the synth silent (MIDI input, and no MIDI) and the mix at 0.5, each
// output carries half its side's dry input at the output level of -6 dB.
class Lv2MonoInput : public Lv2ControlPorts
{
protected:
    void SetUp() override
    {
        Lv2ControlPorts::SetUp();
        controls["source"] = 1.0f;
        controls["mix"] = 0.5f;
    }

    static float dry (float input) { return input * 0.5f * std::pow (10.0f, -6.0f / 20.0f); }

    void runGuitar (float rightScale, int block)
    {
        for (uint32_t n = 0; n < blockSize; ++n)
        {
            const auto guitar = 0.5f * std::sin (0.05f * (float) (n + block * blockSize));
            audio[0][n] = guitar;
            audio[1][n] = rightScale * guitar;
        }
        runBlock();
    }

    // The largest distance of an output from what it should carry.
    float error (int output, float inputScale, int input) const
    {
        float largest = 0.0f;
        for (uint32_t n = 0; n < blockSize; ++n)
            largest =
                std::max (largest, std::abs (audio[(size_t) output][n] - inputScale * dry (audio[(size_t) input][n])));
        return largest;
    }
};

TEST_F (Lv2MonoInput, ASecondInputFedNothingButZerosIsHeardAsTheFirstOnBothSides)
{
    for (int block = 0; block < 3; ++block)
    {
        runGuitar (0.0f, block);
        EXPECT_LT (error (2, 1.0f, 0), 1.0e-6f) << "left output, block " << block;
        EXPECT_LT (error (3, 1.0f, 0), 1.0e-6f)
            << "right output, block " << block << ": the dry guitar is not on both sides";
    }
}

TEST_F (Lv2MonoInput, ASecondInputThatCarriesASignalKeepsItsSideEvenWhenItFallsSilent)
{
    runGuitar (-0.5f, 0);
    EXPECT_LT (error (2, 1.0f, 0), 1.0e-6f) << "left output";
    EXPECT_LT (error (3, 1.0f, 1), 1.0e-6f) << "right output: the right input is not its own";

    runGuitar (0.0f, 1);
    EXPECT_LT (error (3, 0.0f, 0), 1.0e-6f) << "the right input fell silent and the right output took the left";
}

// A host starts the plug-in afresh by deactivating and activating it; the
// track it plays on may have become mono meanwhile.
TEST_F (Lv2MonoInput, AfterTheHostActivatesThePlugInAgainASecondInputOfZerosIsHeardAsTheFirstAgain)
{
    runGuitar (-0.5f, 0);
    ASSERT_LT (error (3, 1.0f, 1), 1.0e-6f) << "right output: the right input is not its own";

    descriptor->deactivate (handle);
    descriptor->activate (handle);
    runGuitar (0.0f, 1);
    EXPECT_LT (error (3, 1.0f, 0), 1.0e-6f)
        << "right output after activating again: the dry guitar is not on both sides";
}

TEST_F (Lv2MonoInput, AnInputPortLeftUnconnectedIsHeardAsSilence)
{
    descriptor->connect_port (handle, 1, nullptr);
    runGuitar (0.0f, 0);
    EXPECT_LT (error (2, 1.0f, 0), 1.0e-6f) << "left output";
    EXPECT_LT (error (3, 1.0f, 0), 1.0e-6f) << "right output: the unconnected right input is not heard as unfed";
}
} // namespace

int main (int argc, char** argv) { return runTests (argc, argv, "lv2_port_tests"); }
