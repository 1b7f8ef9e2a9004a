/*
 * Renders short phrases written as text and measures the audio that results. A test hands its text
 * to play, which parses and renders it, then reads pitch with noteAt, loudness with peakBetween,
 * or the hum with a DFT of its own. The helpers take times in seconds from the start of the audio,
 * so the measuring windows follow from the starts and lengths in the phrase text and have to move
 * with them.
 */
#include "Phrase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace fretlark::pluck;

juce::AudioBuffer<float> play (const juce::String& text, double sampleRate)
{
    Phrase phrase;
    juce::String error;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE (parsePhrase (text, phrase, error)) << error;
    return playPhrase (phrase, sampleRate);
}

double noteOf (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

// The pitch of the 40 ms from `seconds`, by the plain autocorrelation's
// highest peak between 60 Hz and 1.2 kHz, refined by a parabola.
double noteAt (const juce::AudioBuffer<float>& audio, double sampleRate, double seconds)
{
    const auto* x = audio.getReadPointer (0);
    const auto start = (int) (seconds * sampleRate);
    const auto span = (int) (0.04 * sampleRate);
    const auto shortest = (int) (sampleRate / 1200.0), longest = (int) (sampleRate / 60.0);

    // The lags run one past either end so that the parabola has both neighbours of any peak. At 48
    // kHz they go from 39 to 801, so the audio must reach about 57 ms beyond the starting point.
    std::vector<double> correlation ((size_t) longest + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
        for (int n = start; n < start + span; ++n)
            correlation[(size_t) lag] += (double) x[n] * x[n + lag];

    auto best = shortest;
    for (int lag = shortest; lag <= longest; ++lag)
        if (correlation[(size_t) lag] > correlation[(size_t) best])
            best = lag;

    const auto before = correlation[(size_t) best - 1], at = correlation[(size_t) best],
               after = correlation[(size_t) best + 1];
    // The vertex of the parabola through the three points, as a fraction of a sample: 8, 10, 9
    // gives 0.5 * -1 / -3, or 0.17 towards the longer lag. At 48 kHz D4 has a period of 163.45
    // samples, so a whole lag of 163 would already be almost 5 cents off.
    const auto shift = 0.5 * (before - after) / (before - 2.0 * at + after);
    return noteOf (sampleRate / (best + shift));
}

double peakBetween (const juce::AudioBuffer<float>& audio, double sampleRate, double from, double to)
{
    return audio.getMagnitude (0, (int) (from * sampleRate), (int) ((to - from) * sampleRate));
}

// Notes are measured in semitones, so the tests divide this by 100.
constexpr double centsBudget = 10.0;

TEST (PlayingTechnique, TheStringSoundsItsNoteAtEitherSampleRate)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto audio = play ("0.0 A2 1.0 0.8\n", rate);
        EXPECT_EQ (audio.getNumSamples(), (int) std::ceil (1.6 * rate)) << rate << " Hz";
        EXPECT_NEAR (noteAt (audio, rate, 0.3), 45.0, centsBudget / 100.0) << rate << " Hz";
    }
}

TEST (PlayingTechnique, AHammerOnMovesTheRingingStringToItsFretWithoutANewPick)
{
    constexpr double rate = 48000.0;
    const auto audio = play ("0.0 G3 0.5 0.8\n0.5 A3 0.5 0.8 legato\n1.0 B3 0.5 0.8\n", rate);

    EXPECT_NEAR (noteAt (audio, rate, 0.7), 57.0, centsBudget / 100.0) << "the hammered fret should sound";
    // The string is compared both with a real pick of the same strength and with its own level
    // just before the hammer-on.
    const auto hammered = peakBetween (audio, rate, 0.5, 0.52);
    const auto picked = peakBetween (audio, rate, 1.0, 1.02);
    const auto ringing = peakBetween (audio, rate, 0.46, 0.5);
    EXPECT_LT (hammered, 0.6 * picked) << "a hammer-on should be no louder than the string already rang";
    EXPECT_LT (hammered, 2.0 * ringing) << "a hammer-on should not strike the string afresh";
}

TEST (PlayingTechnique, VibratoSwingsThePitchByItsDepthEitherWay)
{
    constexpr double rate = 48000.0;
    const auto audio = play ("0.0 D4 2.0 0.9 vibrato 0.4 at 4 after 0.5\n", rate);

    EXPECT_NEAR (noteAt (audio, rate, 0.2), 62.0, centsBudget / 100.0) << "no swing before the vibrato starts";
    // A quarter and three quarters of a cycle into the full swing: its peaks.
    EXPECT_NEAR (noteAt (audio, rate, 1.0 + 0.0625 - 0.02), 62.4, 0.06) << "the swing's top";
    // One cycle at 4 Hz lasts 0.25 s, and 1.0 s is two whole cycles after the vibrato starts.
    // Taking off 0.02 centres the 40 ms window on the peak.
    EXPECT_NEAR (noteAt (audio, rate, 1.0 + 0.1875 - 0.02), 61.6, 0.06) << "the swing's bottom";
}

TEST (PlayingTechnique, APalmMuteDiesAwayFasterThanAnOpenNote)
{
    constexpr double rate = 48000.0;
    const auto open = play ("0.0 E2 1.0 0.8\n", rate);
    const auto muted = play ("0.0 E2 1.0 0.8 mute\n", rate);

    // Each note is measured against its own attack, so a softer start of the muted one does not
    // count as decay.
    const auto openFall = peakBetween (open, rate, 0.4, 0.45) / peakBetween (open, rate, 0.0, 0.05);
    const auto mutedFall = peakBetween (muted, rate, 0.4, 0.45) / peakBetween (muted, rate, 0.0, 0.05);
    EXPECT_GT (openFall, 0.3) << "an open string rings on";
    EXPECT_LT (mutedFall, 0.03) << "a palm-muted string should be 30 dB down within half a second";
}

TEST (PlayingTechnique, HumSoundsAtItsLevelAfterTheStringIsDamped)
{
    constexpr double rate = 48000.0;
    const auto audio = play ("hum 50 0.01\n0.0 E2 0.1 0.8\n", rate);

    // The fundamental's amplitude over the tail, by a plain DFT at 50 Hz; the
    // hum is the mains plus harmonics at half and three tenths, peaking at the level.
    const auto* x = audio.getReadPointer (0);
    // The note ends at 0.1 s, and 0.2 s holds ten whole cycles of 50 Hz, over which the hum's
    // harmonics cancel out.
    const auto from = (int) (0.3 * rate), to = from + (int) (0.2 * rate);
    double re = 0.0, im = 0.0;
    for (int n = from; n < to; ++n)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 50.0 * n / rate;
        re += x[n] * std::cos (phase);
        im += x[n] * std::sin (phase);
    }
    const auto amplitude = 2.0 * std::hypot (re, im) / (to - from);
    // The parts 1, 0.5 and 0.3 add up to 1.8, which leaves the fundamental 0.01 / 1.8, about
    // 0.0056.
    EXPECT_NEAR (amplitude, 0.01 / 1.8, 0.0005) << "the mains fundamental";
}

TEST (PlayingTechnique, PickAndFretNoisesAddToTheStringOnlyWhereThePlayerTouchesIt)
{
    constexpr double rate = 48000.0;
    const juce::String notes = "0.0 E2 0.4 0.8\n0.6 E3 0.4 0.8 slide +2 after 0.2 over 0.1\n";
    const auto plain = play (notes, rate);
    const auto noisy = play ("picknoise 1\nfretnoise 1\n" + notes, rate);

    juce::AudioBuffer<float> difference (noisy);
    // Taking the plain rendering away leaves the noises alone, and the exact zero below holds only
    // if the string itself comes out identical in both.
    difference.addFrom (0, 0, plain, 0, 0, plain.getNumSamples(), -1.0f);
    EXPECT_GT (peakBetween (difference, rate, 0.0, 0.005), 0.01) << "the pick's click";
    EXPECT_GT (peakBetween (difference, rate, 0.55, 0.6), 0.001) << "the finger's squeak on the shift up the neck";
    // The slide runs from 0.6 + 0.2 = 0.8 s to 0.9 s.
    EXPECT_GT (peakBetween (difference, rate, 0.82, 0.9), 0.001) << "the fret clicks of the slide";
    EXPECT_EQ (peakBetween (difference, rate, 0.1, 0.35), 0.0f) << "nothing while the note simply rings";
}
} // namespace
