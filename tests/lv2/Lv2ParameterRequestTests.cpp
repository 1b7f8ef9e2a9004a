// The built LV2 plug-in driven directly through its LV2 entry points, as a host
// does it: it sends no value unasked (its parameters are control ports, which
// hosts read), and it answers a host's patch:Get, for one parameter or for
// all, with patch:Set.
#include "Lv2PluginRig.h"

namespace
{
using namespace fretlark::test::lv2;

using Lv2ParameterRequests = Lv2PluginRig;

TEST_F (Lv2ParameterRequests, SendsNoValueUnaskedAndAnswersARequestWithTheDefaults)
{
    startInput();
    EXPECT_TRUE (runBlock().empty()) << "the first block sent values unasked";
    EXPECT_TRUE (runBlock().empty()) << "a block without requests sent values";

    sendGet();
    const auto answer = runBlock();
    EXPECT_EQ ((int) answer.size(), parameterCount) << "values sent for a request for all";
    EXPECT_FLOAT_EQ (sentValue (answer, "cutoff"), 1200.0f);
    EXPECT_FLOAT_EQ (sentValue (answer, "output"), -6.0f);
    EXPECT_FLOAT_EQ (sentValue (answer, "ccX"), -1.0f);
}

TEST_F (Lv2ParameterRequests, AnswersARequestForOneParameterWithItsCurrentValue)
{
    startInput();
    runBlock();

    sendSet ("cutoff", 3000.0f);
    EXPECT_TRUE (runBlock().empty()) << "a value set by the host is not echoed back";

    sendGet ("cutoff");
    const auto answer = runBlock();
    ASSERT_EQ (answer.size(), 1u);
    EXPECT_FLOAT_EQ (sentValue (answer, "cutoff"), 3000.0f);
}

TEST_F (Lv2ParameterRequests, AnswersARequestForAllParameters)
{
    startInput();
    runBlock();
    sendSet ("transpose", -12.0f);
    runBlock();

    sendGet();
    const auto answer = runBlock();
    EXPECT_EQ ((int) answer.size(), parameterCount);
    EXPECT_FLOAT_EQ (sentValue (answer, "transpose"), -12.0f);
    EXPECT_FLOAT_EQ (sentValue (answer, "mix"), 1.0f);
}
} // namespace

int main (int argc, char** argv) { return runTests (argc, argv, "lv2_parameter_request_tests"); }
