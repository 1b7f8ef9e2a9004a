// The note engine on the golden phrases gives their committed event lists,
// event for event and sample for sample, with either build of the tracker's
// loops. A deliberate change of note behaviour rewrites the lists with
// engine_golden_events (see golden/WriteGoldenEvents.cpp) and says why in its
// commit.

#include "EngineTestSupport.h"
#include "GoldenEventFile.h"
#include "GoldenPhrases.h"

#include <fstream>
#include <sstream>

namespace quillon::test
{
namespace
{

std::string contentsOf (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string described (const std::vector<TimedEvent>& events, size_t i)
{
    return i < events.size()
               ? ::testing::PrintToString (events[i].event) + " at sample " + std::to_string (events[i].sample)
               : std::string ("none");
}

::testing::AssertionResult sameEvents (const std::vector<TimedEvent>& golden, const std::vector<TimedEvent>& given)
{
    for (size_t i = 0; i < std::max (golden.size(), given.size()); ++i)
        if (i >= golden.size() || i >= given.size() || golden[i].sample != given[i].sample
            || ! (golden[i].event == given[i].event))
            return ::testing::AssertionFailure()
                   << "event " << i << " of " << golden.size() << " differs: the golden list has "
                   << described (golden, i) << ", the engine gives " << described (given, i);

    return ::testing::AssertionSuccess();
}

void PrintTo (const GoldenPhrase& phrase, std::ostream* os) { *os << phrase.name << " at " << phrase.rate << " Hz"; }

class EngineGoldenEvents : public ::testing::TestWithParam<GoldenPhrase>
{
};

TEST_P (EngineGoldenEvents, ArePlayedEventForEvent)
{
    const auto& phrase = GetParam();
    const auto path = std::string (FRETLARK_ENGINE_GOLDEN) + "/" + phrase.name + ".events";
    std::vector<TimedEvent> golden;
    std::string error;
    ASSERT_TRUE (parseEvents (contentsOf (path), golden, error)) << path << ": " << error;
    ASSERT_GT (golden.size(), 4u) << path << " should hold the phrase's notes";

    const auto events = engineEvents (phrase);
    EXPECT_TRUE (sameEvents (golden, events)) << "on " << phrase.name << " (" << path << ")";
    EXPECT_TRUE (followsNoteDiscipline (events)) << "on " << phrase.name;

    // The lists hold on a processor without AVX2 as well.
    if (useVectorLoops (true))
    {
        useVectorLoops (false);
        const auto portable = engineEvents (phrase);
        useVectorLoops (true);
        EXPECT_TRUE (sameEvents (golden, portable)) << "with the tracker's portable loops, on " << phrase.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Phrases,
                          EngineGoldenEvents,
                          ::testing::ValuesIn (goldenPhrases()),
                          [] (const auto& info) { return testName (info.param.name.c_str()); });

//==============================================================================
// The event file's own round trip, so a golden list cannot pass by reading as
// empty or by dropping a field.
TEST (GoldenEventFile, ReadsBackWhatItWrites)
{
    const std::vector<TimedEvent> events{
        { 0, controller (101, 0, 3) }, { 191, bend (8192, 3) }, { 191, noteOn (52, 97, 3) }, { 4000, noteOff (52, 3) }
    };
    std::vector<TimedEvent> read;
    std::string error;
    ASSERT_TRUE (parseEvents (formatEvents (events, "four events"), read, error)) << error;
    EXPECT_TRUE (sameEvents (events, read));
}

TEST (GoldenEventFile, RefusesMalformedLines)
{
    for (const char* text :
         { "12 noteOn 1 40\n", "12 noteOn 1 40 97 5\n", "12 noteUp 1 40 97\n", "x noteOn 1 40 97\n" })
    {
        std::vector<TimedEvent> read;
        std::string error;
        EXPECT_FALSE (parseEvents (text, read, error)) << "should refuse: " << text;
        EXPECT_NE (error.find ("line 1"), std::string::npos) << "the error should name the line: " << error;
    }
}

} // namespace
} // namespace quillon::test
