#include "RenderTestSupport.h"

#include "fretlark/transcription/Transcriber.h"

#include <gtest/gtest.h>

#include <random>

namespace fretlark::transcription::test
{
namespace
{
using render::test::pluckedPhrase;

std::vector<Note> transcribe (const juce::AudioBuffer<float>& audio, double sampleRate, const Settings& settings = {})
{
    Transcriber transcriber (sampleRate, settings);
    // Odd block lengths, as a file reader's would be.
    const auto* samples = audio.getReadPointer (0);
    for (int start = 0, block = 1; start < audio.getNumSamples(); start += block, block = block * 7 % 1013 + 1)
        transcriber.push (samples + start, juce::jmin (block, audio.getNumSamples() - start));
    return transcriber.finish();
}

std::string describe (const std::vector<Note>& notes, double sampleRate)
{
    std::string text;
    for (const auto& note : notes)
        text += std::to_string (note.note) + "@" + std::to_string (note.start / sampleRate).substr (0, 6) + "-"
                + std::to_string (note.end / sampleRate).substr (0, 6) + " v" + std::to_string (note.velocity)
                + " w" + std::to_string (note.wheel.size()) + "  ";
    return text;
}
} // namespace

// A string made in the test: a sum of harmonics whose pitch follows the
// segments without a break in phase. A picked segment starts with a click of
// noise and the level of its pick; a legato one keeps the decaying level.
struct Segment
{
    double seconds;
    double note; // fractional MIDI note at the segment's end (it glides there over glideSeconds)
    bool picked;
    float strength = 0.8f;
    double glideSeconds = 0.0;
};

juce::AudioBuffer<float> playSegments (const std::vector<Segment>& segments, double sampleRate)
{
    double total = 0.3;
    for (const auto& segment : segments)
        total += segment.seconds;
    juce::AudioBuffer<float> audio (1, (int) (total * sampleRate));
    audio.clear();
    auto* out = audio.getWritePointer (0);

    juce::Random noise (7);
    double phase = 0.0, note = segments.front().note, level = 0.0;
    int n = 0;
    for (const auto& segment : segments)
    {
        const double from = note;
        const int length = (int) (segment.seconds * sampleRate);
        if (segment.picked)
            level = segment.strength;
        for (int i = 0; i < length; ++i, ++n)
        {
            const double glide = segment.glideSeconds > 0.0 ? juce::jmin (1.0, i / (segment.glideSeconds * sampleRate)) : 1.0;
            note = from + (segment.note - from) * glide;
            phase += 440.0 * std::exp2 ((note - 69.0) / 12.0) / sampleRate;
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * phase) / h;
            if (segment.picked && i < (int) (0.002 * sampleRate))
                x += 2.0 * (noise.nextFloat() - 0.5f);
            out[n] = (float) (0.4 * level * x);
            level *= std::exp (-1.5 / sampleRate);
        }
    }
    return audio;
}

struct ExpectedNote
{
    int note;
    double start; // seconds
};

void expectNotes (const std::vector<Note>& found, const std::vector<ExpectedNote>& expected, double sampleRate,
                  double onsetTolerance)
{
    ASSERT_EQ (found.size(), expected.size()) << "found: " << describe (found, sampleRate);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (found[i].note, expected[i].note) << "note " << i << "; found: " << describe (found, sampleRate);
        EXPECT_NEAR ((double) found[i].start / sampleRate, expected[i].start, onsetTolerance)
            << "note " << i << " should start at " << expected[i].start << "; found: " << describe (found, sampleRate);
    }
}

TEST (Transcription, ThePluckedExamplePhraseGivesEveryNoteAtItsPick)
{
    // The bend on G3 and the slide from D4 stay inside their notes; the re-picked B3 is two.
    const std::vector<ExpectedNote> expected { { 40, 0.00 }, { 43, 0.60 }, { 45, 1.20 }, { 48, 1.80 },
                                               { 50, 2.40 }, { 52, 3.00 }, { 55, 3.50 }, { 59, 5.60 },
                                               { 59, 6.00 }, { 62, 6.40 }, { 64, 7.60 }, { 55, 8.20 } };
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto phrase = pluckedPhrase (juce::File (FRETLARK_EXAMPLE_PHRASE).loadFileAsString(), sampleRate);
        const auto notes = transcribe (phrase, sampleRate);
        expectNotes (notes, expected, sampleRate, 0.005);
        for (const auto& note : notes)
            EXPECT_TRUE (note.wheel.empty()) << "no pitch wheel with bends off";
        ASSERT_EQ (notes.size(), expected.size());
        EXPECT_GT (notes[8].velocity, notes[7].velocity) << "the harder re-pick of B3 should be the louder";
    }
}

TEST (Transcription, ALineFallingByFifthsOnTheStringModelKeepsEveryNoteAtItsPitch)
{
    // Each note stopped at the next pick: the bright attack's upper partials
    // rise the most, and a note a fifth under the last is no common period
    // of the two, so none is renamed to one of its harmonics.
    const std::vector<ExpectedNote> expected { { 64, 0.00 }, { 57, 0.25 }, { 50, 0.50 }, { 43, 0.75 }, { 59, 1.00 },
                                               { 52, 1.25 }, { 45, 1.50 }, { 62, 1.75 }, { 55, 2.00 }, { 48, 2.25 },
                                               { 41, 2.50 }, { 60, 2.75 }, { 53, 3.00 }, { 45, 3.25 }, { 52, 3.50 } };
    juce::String phrase;
    for (size_t i = 0; i < expected.size(); ++i)
        phrase << juce::String (expected[i].start, 2) << " "
               << juce::MidiMessage::getMidiNoteName (expected[i].note, true, true, 4) << " "
               << (i + 1 < expected.size() ? "0.25" : "0.50") << " 0.90\n";
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        expectNotes (transcribe (pluckedPhrase (phrase, sampleRate), sampleRate), expected, sampleRate, 0.005);
    }
}

TEST (Transcription, SyntheticPhrasesGiveTheirNotesAndNothingElse)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::vector<ExpectedNote> expected;
    };
    const Case cases[] = {
        { "a legato step up and back", { { 0.4, 52, true }, { 0.4, 54, false }, { 0.4, 52, false } },
          { { 52, 0.0 }, { 54, 0.4 }, { 52, 0.8 } } },
        { "the same note picked four times",
          { { 0.25, 57, true }, { 0.25, 57, true, 0.5f }, { 0.25, 57, true, 0.9f }, { 0.25, 57, true, 0.6f } },
          { { 57, 0.0 }, { 57, 0.25 }, { 57, 0.5 }, { 57, 0.75 } } },
        { "jumps across the range",
          { { 0.3, 40, true }, { 0.3, 88, true }, { 0.3, 45, true }, { 0.3, 76, true }, { 0.3, 64, true } },
          { { 40, 0.0 }, { 88, 0.3 }, { 45, 0.6 }, { 76, 0.9 }, { 64, 1.2 } } },
        { "16th notes at 160 BPM",
          { { 0.09375, 60, true }, { 0.09375, 62, true }, { 0.09375, 64, true }, { 0.09375, 65, true },
            { 0.09375, 67, true }, { 0.09375, 65, true }, { 0.09375, 64, true }, { 0.3, 62, true } },
          { { 60, 0.0 }, { 62, 0.09375 }, { 64, 0.1875 }, { 65, 0.28125 },
            { 67, 0.375 }, { 65, 0.46875 }, { 64, 0.5625 }, { 62, 0.65625 } } },
        { "a whole-tone bend and back", { { 0.3, 55, true }, { 0.3, 57, false, 0.8f, 0.2 }, { 0.4, 55, false, 0.8f, 0.2 } },
          { { 55, 0.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double sampleRate = 48000.0;
        expectNotes (transcribe (playSegments (c.segments, sampleRate), sampleRate), c.expected, sampleRate, 0.015);
    }
}

// Notes that take over from each other without a pick's click or a rise in
// level, as a sampler's do: each note fades in over the first fadeSeconds
// while the one before it dies away in its release. With clicks, each note
// starts at once with a pick's click instead, over the last one's release.
juce::AudioBuffer<float> playOverlapped (const std::vector<int>& notes, double noteSeconds, double fadeSeconds,
                                         double sampleRate, bool clicks = false)
{
    juce::Random noise (11);
    const int length = (int) (noteSeconds * sampleRate), fade = (int) (fadeSeconds * sampleRate);
    juce::AudioBuffer<float> audio (1, (int) ((notes.size() * noteSeconds + 0.3) * sampleRate));
    audio.clear();
    auto* out = audio.getWritePointer (0);
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const double frequency = 440.0 * std::exp2 ((notes[k] - 69.0) / 12.0);
        const int first = (int) k * length;
        const bool last = k + 1 == notes.size();
        const int end = std::min (audio.getNumSamples(), first + length + (last ? 0 : fade));
        for (int n = first; n < end; ++n)
        {
            const int i = n - first;
            const double in = k == 0 || clicks ? 1.0 : std::min (1.0, (double) i / fade);
            const double fadeOut = i < length ? 1.0 : 1.0 - (double) (i - length) / fade;
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * frequency * i / sampleRate) / h;
            out[n] += (float) (0.3 * in * fadeOut * x);
            if (clicks && i < (int) (0.002 * sampleRate))
                out[n] += 0.6f * (noise.nextFloat() - 0.5f);
        }
    }
    return audio;
}

TEST (Transcription, NotesThatFadeInOverTheLastOnesReleaseAreEachFound)
{
    constexpr double sampleRate = 44100.0, noteSeconds = 0.1;
    // 16th notes at 150 BPM that step up a tone, a semitone, a third and back.
    const std::vector<int> played { 45, 47, 48, 52, 50 };
    const auto notes = transcribe (playOverlapped (played, noteSeconds, 0.04, sampleRate), sampleRate);
    std::vector<ExpectedNote> expected;
    for (size_t k = 0; k < played.size(); ++k)
        expected.push_back ({ played[k], (double) k * noteSeconds });
    // Without a click, a change is dated by the pitch, inside an analysis span.
    expectNotes (notes, expected, sampleRate, 0.04);
}

// A sampler's re-pick of a ringing note: the note starts again, softer than
// it rang, with no click; only its overtones, bright for a moment, show it.
juce::AudioBuffer<float> playSoftRepicks (int note, const std::vector<double>& picks, double sampleRate)
{
    juce::AudioBuffer<float> audio (1, (int) ((picks.back() + 0.5) * sampleRate));
    audio.clear();
    auto* out = audio.getWritePointer (0);
    const double frequency = 440.0 * std::exp2 ((note - 69.0) / 12.0);
    for (size_t k = 0; k < picks.size(); ++k)
    {
        const int first = (int) (picks[k] * sampleRate);
        const int end = k + 1 < picks.size() ? (int) (picks[k + 1] * sampleRate) : audio.getNumSamples();
        const double level = k == 0 ? 0.4 : 0.25;
        for (int n = first; n < end; ++n)
        {
            const double t = (n - first) / sampleRate;
            double x = 0.0;
            for (int h = 1; h <= 24; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * frequency * t) / h
                     * (h <= 6 ? 1.0 : std::exp (-t / 0.02));
            out[n] = (float) (level * std::exp (-t / 0.5) * x);
        }
    }
    return audio;
}

TEST (Transcription, ASoftRepickWithFreshOvertonesIsANewNote)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto notes = transcribe (playSoftRepicks (45, { 0.0, 0.4, 0.65 }, sampleRate), sampleRate);
        expectNotes (notes, { { 45, 0.0 }, { 45, 0.4 }, { 45, 0.65 } }, sampleRate, 0.005);
    }
}

TEST (Transcription, ANoisyNoteReadsAtItsOwnPeriodNotAMultiple)
{
    // Under loud noise no lag is clearly periodic, and the note's period and
    // its multiples match about as well; the analysis should keep the period.
    constexpr double sampleRate = 48000.0, frequency = 110.0; // A2
    for (unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        std::mt19937 random (seed);
        std::normal_distribution<float> noise (0.0f, 1.1f);
        std::vector<float> samples ((size_t) (0.8 * sampleRate));
        for (size_t n = 0; n < samples.size(); ++n)
        {
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * frequency * (double) n / sampleRate) / h;
            samples[n] = 0.1f * ((float) x + noise (random));
        }
        transcription::FeatureAnalyser analyser (sampleRate, 28, 88);
        analyser.push (samples.data(), (int) samples.size());
        int atNote = 0, octaveDown = 0, voiced = 0;
        for (const auto& frame : analyser.take().pitch)
        {
            if (frame.pitch <= 0.0f || frame.aperiodicity > 0.25f)
                continue;
            ++voiced;
            atNote += std::abs (frame.pitch - 45.0f) < 0.5f;
            octaveDown += std::abs (frame.pitch - 33.0f) < 0.5f;
        }
        EXPECT_EQ (octaveDown, 0) << "of " << voiced << " voiced frames";
        EXPECT_GT (atNote, voiced * 9 / 10) << "of " << voiced << " voiced frames";
        EXPECT_GT (voiced, 100) << "the note should stay voiced under this noise";
    }
}

TEST (Transcription, APickedNoteOverTheLastOnesReleaseIsNamedByItsOwnPitch)
{
    // E4 rings on under the F#4 picked after it; together they repeat every
    // eight periods of E4, an E1 that no string plays.
    constexpr double sampleRate = 48000.0;
    const auto notes = transcribe (playOverlapped ({ 64, 66, 64 }, 0.3, 0.12, sampleRate, true), sampleRate);
    expectNotes (notes, { { 64, 0.0 }, { 66, 0.3 }, { 64, 0.6 } }, sampleRate, 0.005);
}

TEST (Transcription, ANoteWhoseAttackReadsASubharmonicIsNamedFromItsSteadyPart)
{
    // B3 picked with a third of its frequency loud in its first 120 ms, as a
    // dying note beneath it can make: the tracker reads E2 there, then B3.
    constexpr double sampleRate = 48000.0, frequency = 246.94, seconds = 0.25;
    juce::AudioBuffer<float> audio (1, (int) ((seconds + 0.3) * sampleRate));
    audio.clear();
    juce::Random noise (5);
    for (int n = 0; n < (int) (seconds * sampleRate); ++n)
    {
        const double t = n / sampleRate;
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += std::sin (juce::MathConstants<double>::twoPi * h * frequency * t) / h;
        if (t < 0.12)
            x += 1.5 * std::sin (juce::MathConstants<double>::twoPi * frequency / 3.0 * t);
        if (n < (int) (0.002 * sampleRate))
            x += 2.0 * (noise.nextFloat() - 0.5f);
        audio.setSample (0, n, (float) (0.2 * x));
    }
    expectNotes (transcribe (audio, sampleRate), { { 59, 0.0 } }, sampleRate, 0.005);
}

TEST (Transcription, ABendFollowsThePitchWheelWithBendsOnAndStaysOneNoteEitherWay)
{
    constexpr double sampleRate = 48000.0;
    const auto bend = playSegments ({ { 0.3, 55, true }, { 0.3, 57, false, 0.8f, 0.2 }, { 0.4, 55, false, 0.8f, 0.2 } },
                                    sampleRate);
    for (int bendRange : { 2, 12 })
    {
        SCOPED_TRACE (::testing::Message() << "bend range " << bendRange);
        Settings settings;
        settings.bends = true;
        settings.bendRange = bendRange;
        const auto notes = transcribe (bend, sampleRate, settings);
        ASSERT_EQ (notes.size(), 1u) << describe (notes, sampleRate);
        EXPECT_EQ (notes[0].note, 55);

        // The wheel reaches a whole tone up in the middle and comes back.
        int highest = 8192;
        for (const auto& wheel : notes[0].wheel)
        {
            EXPECT_GE (wheel.sample, notes[0].start);
            EXPECT_LT (wheel.sample, notes[0].end);
            highest = std::max (highest, wheel.value);
        }
        const double cents = (highest - 8192) / 8192.0 * bendRange * 100.0;
        EXPECT_NEAR (cents, 200.0, 15.0) << "the highest bend, in cents";
        ASSERT_FALSE (notes[0].wheel.empty());
        EXPECT_NEAR (notes[0].wheel.back().value, 8192, 8192 / bendRange / 10) << "the bend should come back";
    }
}

TEST (Transcription, SilenceNoiseAndNonsenseGiveNoNotes)
{
    constexpr double sampleRate = 44100.0;
    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();
    EXPECT_TRUE (transcribe (silence, sampleRate).empty());

    juce::AudioBuffer<float> hiss (1, 44100);
    juce::Random random (3);
    for (int i = 0; i < hiss.getNumSamples(); ++i)
        hiss.setSample (0, i, 0.002f * (random.nextFloat() - 0.5f)); // under the gate
    EXPECT_TRUE (transcribe (hiss, sampleRate).empty());

    juce::AudioBuffer<float> dc (1, 44100);
    dc.clear();
    for (int i = 100; i < dc.getNumSamples(); ++i)
        dc.setSample (0, i, 0.5f);
    EXPECT_TRUE (transcribe (dc, sampleRate).empty()) << describe (transcribe (dc, sampleRate), sampleRate);

    Transcriber empty (sampleRate, {});
    EXPECT_TRUE (empty.finish().empty());
}

TEST (Transcription, LowRatesAndTheNoteRangeAreHonoured)
{
    struct Case
    {
        double sampleRate;
        int lowest, highest;
        std::vector<int> expected;
    };
    // 52 and 76 played; a range that leaves out the high note drops it.
    const Case cases[] = {
        { 8000.0, 28, 88, { 52, 76 } }, { 11025.0, 28, 88, { 52, 76 } }, { 22050.0, 28, 88, { 52, 76 } },
        { 96000.0, 28, 88, { 52, 76 } }, { 192000.0, 28, 88, { 52, 76 } }, { 48000.0, 28, 70, { 52 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        Settings settings;
        settings.lowestNote = c.lowest;
        settings.highestNote = c.highest;
        const auto notes = transcribe (playSegments ({ { 0.4, 52, true }, { 0.4, 76, true } }, c.sampleRate),
                                       c.sampleRate, settings);
        std::vector<int> found;
        for (const auto& note : notes)
            found.push_back (note.note);
        EXPECT_EQ (found, c.expected) << describe (notes, c.sampleRate);
    }
}
} // namespace fretlark::transcription::test
