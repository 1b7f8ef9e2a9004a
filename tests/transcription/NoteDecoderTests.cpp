/*
 * Feeds a note decoder made-up log-odds, frame by frame, and checks which notes come out.
 * Scenarios are written as stretches of frames, which a helper expands into one pair of per-note
 * arrays per frame, pushed in time order before the decoder is finished. The costs are fixed here,
 * so whether a pick is accepted follows from numbers visible in the tests.
 */
#include "fretlark/transcription/NoteDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fretlark::transcription::test
{
namespace
{
// Four notes keep the arrays short. They are indexed by note minus the lowest, so note 41 is at
// index 1.
constexpr NoteRange range{ 40, 43 };
constexpr int notes = range.highest - range.lowest + 1;

// A stretch of frames with the model's odds for one note: a pick in its
// first frame, then that note sounding (or none, for silence).
struct Stretch
{
    int frames;
    int note; // 0: nothing sounds
    float pickOdds = 0.0f; // in the first frame
};

std::vector<DecodedNote> decode (const std::vector<Stretch>& stretches, const DecodingCosts& costs)
{
    NoteDecoder decoder (range, costs);
    for (const auto& stretch : stretches)
        for (int f = 0; f < stretch.frames; ++f)
        {
            // Start with no pick put to the model and every note unlikely to sound; only the
            // stretch's own note is then raised.
            std::vector<float> picked (notes, NoteDecoder::unasked), sounding (notes, -3.0f);
            if (stretch.note > 0)
            {
                sounding[(size_t) (stretch.note - range.lowest)] = 3.0f;
                if (f == 0)
                    picked[(size_t) (stretch.note - range.lowest)] = stretch.pickOdds;
            }
            decoder.push (picked.data(), sounding.data());
        }
    return decoder.finish();
}

std::string describe (const std::vector<DecodedNote>& found)
{
    std::string text;
    for (const auto& note : found)
        text +=
            std::to_string (note.note) + " [" + std::to_string (note.pick) + ", " + std::to_string (note.end) + ")  ";
    return text;
}

// Fields not set here, such as the pick floor, keep their defaults.
DecodingCosts costs()
{
    DecodingCosts chosen;
    chosen.pick = 8.0f;
    chosen.end = 2.0f;
    chosen.absent = -3.0f;
    chosen.pickApart = 3;
    chosen.pickWeight = 1.0f;
    return chosen;
}
} // namespace

TEST (NoteDecoder, PicksAndSoundingNotesGiveTheNotesPickedWhereThePickPaysForItself)
{
    struct Case
    {
        const char* name;
        std::vector<Stretch> stretches;
        std::vector<DecodedNote> expected;
    };
    // Expected notes read pick frame, end frame, note, with the end exclusive: 10 silent frames
    // and 20 of note 41 give { 10, 30, 41 }. A re-pick at odds 12 beats the pick cost of 8, while
    // one at 4 does not and leaves a single note. Odds of -80 outweigh 20 sounding frames at 3,
    // which add up to only 60.
    const Case cases[] = {
        { "a pick out of silence, sounding until silence",
          { { 10, 0 }, { 20, 41, 4.0f }, { 10, 0 } },
          { { 10, 30, 41 } } },
        { "a pick over a sounding note ends it",
          { { 20, 40, 4.0f }, { 20, 42, 4.0f } },
          { { 0, 20, 40 }, { 20, 40, 42 } } },
        { "a re-pick the model is sure of is a second note",
          { { 20, 43, 4.0f }, { 20, 43, 12.0f } },
          { { 0, 20, 43 }, { 20, 40, 43 } } },
        { "a re-pick that costs more than the model's odds is none",
          { { 20, 43, 4.0f }, { 20, 43, 4.0f } },
          { { 0, 40, 43 } } },
        { "a pick the model doubts more than the note sounds gives none",
          { { 10, 0 }, { 20, 41, -80.0f }, { 10, 0 } },
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = decode (c.stretches, costs());
        // Stops on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ (found.size(), c.expected.size()) << describe (found);
        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ (found[i].note, c.expected[i].note) << describe (found);
            EXPECT_NEAR ((double) found[i].pick, (double) c.expected[i].pick, 1.0) << describe (found);
            EXPECT_NEAR ((double) found[i].end, (double) c.expected[i].end, 1.0) << describe (found);
        }
    }
}

TEST (NoteDecoder, APickUnderTheLeastOddsIsNoneHoweverLongTheNoteSounds)
{
    const std::vector<Stretch> doubted{ { 10, 0 }, { 40, 41, -1.0f }, { 10, 0 } };
    auto withFloor = costs();
    // Forty frames at 3 give 120, far more than the pick's cost of 8 and its odds of -1.
    EXPECT_EQ (decode (doubted, withFloor).size(), 1u) << "without a floor the sounding odds pay for the pick";
    // The floor of 0 lies above the pick's -1, so the sounding frames can no longer make up for
    // it.
    withFloor.pickFloor = 0.0f;
    const auto found = decode (doubted, withFloor);
    EXPECT_TRUE (found.empty()) << describe (found);
}

TEST (NoteDecoder, APickSeenOverSeveralFramesIsOnePick)
{
    NoteDecoder decoder (range, costs());
    for (int f = 0; f < 40; ++f)
    {
        std::vector<float> picked (notes, NoteDecoder::unasked), sounding (notes, -3.0f);
        // The note sounds from frame 0, so the pick's place must come from the pick odds at frames
        // 10 to 13, not from where sounding begins.
        sounding[1] = 3.0f;
        if (f >= 10 && f < 14)
            picked[1] = f == 12 ? 5.0f : 4.0f;
        decoder.push (picked.data(), sounding.data());
    }
    const auto found = decoder.finish();
    ASSERT_EQ (found.size(), 1u) << describe (found);
    EXPECT_EQ (found[0].pick, 12) << "the pick is placed where its odds peak";
}
} // namespace fretlark::transcription::test
