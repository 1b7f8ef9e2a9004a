/*
 * Feeds phrase text to parsePhrase and checks the plucks, noise levels or error text that come
 * back, without rendering any audio. Accepted and refused lines stand in tables, and a loop parses
 * them row by row into a fresh Phrase and error, so no row depends on another. The assertions in
 * those loops print the row's text, because the source line alone would not tell which row failed.
 */
#include "Phrase.h"

#include <gtest/gtest.h>

namespace
{
using namespace fretlark::pluck;

struct GoodLine
{
    const char* text;
    PitchMove::Kind move;
    double vibratoSemitones;
    bool legato, muted;
};

TEST (PhraseFormat, EveryPlayingWordReadsInAnyOrderAfterThePick)
{
    const GoodLine lines[] = {
        { "0.5 A2 0.4 0.8", PitchMove::none, 0.0, false, false },
        { "0.5 A2 0.4 0.8 bend +2 after 0.3 over 0.25", PitchMove::bend, 0.0, false, false },
        { "0.5 A2 0.4 0.8 mute", PitchMove::none, 0.0, false, true },
        { "0.5 A2 0.4 0.8 legato", PitchMove::none, 0.0, true, false },
        { "0.5 A2 0.4 0.8 vibrato 0.3 at 5.5 after 0.2 slide -2 after 0.1 over 0.2 legato",
          PitchMove::slide,
          0.3,
          true,
          false },
        { "0.5 A2 0.4 0.8 mute bend +1 after 0.1 over 0.1 vibrato 0.2 at 6 after 0",
          PitchMove::bend,
          0.2,
          false,
          true },
    };

    for (const auto& line : lines)
    {
        Phrase phrase;
        juce::String error;
        // The E2 pluck goes in front because a legato line is refused when no note comes before
        // it. The line under test is therefore the second one, and its pluck is the last in the
        // list.
        ASSERT_TRUE (parsePhrase (juce::String ("0.0 E2 0.4 0.8\n") + line.text, phrase, error))
            << line.text << ": " << error;
        const auto& pluck = phrase.plucks.back();
        EXPECT_EQ (pluck.move.kind, line.move) << line.text;
        EXPECT_DOUBLE_EQ (pluck.vibrato.semitones, line.vibratoSemitones) << line.text;
        EXPECT_EQ (pluck.legato, line.legato) << line.text;
        EXPECT_EQ (pluck.muted, line.muted) << line.text;
    }
}

TEST (PhraseFormat, NoiseLinesSetTheirLevelsAndLeaveThePlucksAlone)
{
    Phrase phrase;
    juce::String error;
    ASSERT_TRUE (parsePhrase ("hum 60 0.002\npicknoise 0.5  # clicks\nfretnoise 0.25\n0.1 E2 0.5 0.7\n", phrase, error))
        << error;
    EXPECT_DOUBLE_EQ (phrase.noises.humHz, 60.0);
    EXPECT_FLOAT_EQ (phrase.noises.humLevel, 0.002f);
    EXPECT_FLOAT_EQ (phrase.noises.pickNoise, 0.5f);
    EXPECT_FLOAT_EQ (phrase.noises.fretNoise, 0.25f);
    ASSERT_EQ (phrase.plucks.size(), 1u);
    // A single pluck shows that the three noise lines add none of their own. E2 is MIDI note 40,
    // counting C4 as 60.
    EXPECT_EQ (phrase.plucks[0].note, 40);
}

struct BadPhrase
{
    const char* text;
    const char* problem; // part of the error text
};

TEST (PhraseFormat, WrongLinesAreRefusedWithTheirLineAndWhatIsWrong)
{
    // Some rows sit just beside accepted text: a vibrato may start after 0 but not swing at 0, and
    // hum 50 is read at level 0.01 but refused at level 2.
    const BadPhrase phrases[] = {
        { "0.0 E2 0.4 0.8 wobble", "line 1: \"wobble\" is none of" },
        { "0.0 E2 0.4 0.8\n0.5 A2 0.4 0.8 vibrato 0.3 at 0 after 0.1", "line 2: vibrato reads" },
        { "0.0 E2 0.4 0.8 vibrato 0.3 at 5", "vibrato reads" },
        { "0.0 E2 0.4 0.8 bend +2 after 0.1 over 0.1 slide +1 after 0.2 over 0.1", "once a pluck" },
        { "0.0 E2 0.4 0.8 legato", "line 1: a legato note needs a note before it" },
        { "hum 50 2\n0.0 E2 0.4 0.8", "line 1: a noise reads" },
        { "hum 0 0.1\n0.0 E2 0.4 0.8", "a noise reads" },
        { "picknoise 0.2\npicknoise 0.3\n0.0 E2 0.4 0.8", "line 2: picknoise is set twice" },
        { "fretnoise\n0.0 E2 0.4 0.8", "a noise reads" },
        { "hum 50 0.01\n", "the phrase has no plucks" },
    };

    for (const auto& bad : phrases)
    {
        Phrase phrase;
        juce::String error;
        EXPECT_FALSE (parsePhrase (bad.text, phrase, error)) << bad.text;
        EXPECT_TRUE (error.contains (bad.problem))
            << bad.text << " gave \"" << error << "\", not \"" << bad.problem << "\"";
    }
}
} // namespace
