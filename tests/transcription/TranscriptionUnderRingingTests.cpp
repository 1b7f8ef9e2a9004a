#include "RenderTestSupport.h"

#include "fretlark/transcription/Transcriber.h"

#include <string>

#include <gtest/gtest.h>

namespace fretlark::transcription::test
{
namespace
{
using render::test::pluckedPhrase;

// Pushes the whole recording as one block, with the default settings.
std::vector<Note> transcribe (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    Transcriber transcriber (sampleRate, Settings {});
    transcriber.push (audio.getReadPointer (0), audio.getNumSamples());
    return transcriber.finish();
}

std::string describe (const std::vector<Note>& notes, double sampleRate)
{
    std::string text;
    for (const auto& note : notes)
        text += std::to_string (note.note) + "@" + std::to_string (note.start / sampleRate).substr (0, 5) + "  ";
    return text;
}

// A plucked note that rings under the ones after it: a decaying sum of
// partials (a string's, falling with their number, the upper ones dying
// faster) with a pick's click, damped after `rings` seconds.
struct Pluck
{
    double start;
    int note;
    // Damping begins this long after the start; the sound then fades out instead of stopping dead.
    double rings;
    float strength = 0.8f;
};

// Mains hum: the mains frequency and its second harmonic, each at `level`.
struct Hum
{
    double hz = 0.0;
    float level = 0.0f;
};

// Mixes the plucks into one mono buffer of the given length; whatever would ring past its end is
// cut off. The default hum has level zero and adds nothing.
juce::AudioBuffer<float> play (const std::vector<Pluck>& plucks, double seconds, double sampleRate, Hum hum = {})
{
    juce::AudioBuffer<float> audio (1, (int) (seconds * sampleRate));
    audio.clear();
    auto* out = audio.getWritePointer (0);
    juce::Random noise (3);
    for (const auto& pluck : plucks)
    {
        // Equal temperament from A4: note 57 is twelve semitones below 69, so it gives 220 Hz.
        const double frequency = 440.0 * std::exp2 ((pluck.note - 69.0) / 12.0);
        const int first = (int) (pluck.start * sampleRate);
        const int damped = (int) ((pluck.start + pluck.rings) * sampleRate);
        for (int n = first; n < audio.getNumSamples(); ++n)
        {
            const double t = (n - first) / sampleRate;
            // The fade has a time constant of 10 ms, so it falls below 1e-4 and ends the loop
            // about 92 ms after damping starts.
            const double damping = n < damped ? 1.0 : std::exp (-(n - damped) / (0.01 * sampleRate));
            if (damping < 1e-4)
                break;
            double x = 0.0;
            // Partials stay below 0.45 of the sample rate so that none aliases. The first decays
            // at 1.5 per second and the eighth at 5, which leaves an old note duller than a fresh
            // one.
            for (int h = 1; h <= 8 && h * frequency < 0.45 * sampleRate; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * frequency * t) * std::exp (-t * (1.0 + 0.5 * h)) / h;
            if (n - first < (int) (0.002 * sampleRate))
                x += 1.5 * (noise.nextFloat() - 0.5f);
            // Added, not assigned, so that a new pluck leaves the older ones sounding beneath it.
            out[n] += (float) (0.25 * pluck.strength * damping * x);
        }
    }
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int h = 1; h <= 2; ++h)
            out[n] += hum.level * (float) std::sin (juce::MathConstants<double>::twoPi * h * hum.hz * n / sampleRate);
    return audio;
}

void expectNotes (const std::vector<Note>& found, const std::vector<Pluck>& played, double sampleRate)
{
    // The sizes must agree before the loop indexes both lists; a failure here leaves only this
    // helper, not the test that called it.
    ASSERT_EQ (found.size(), played.size()) << "found: " << describe (found, sampleRate);
    for (size_t i = 0; i < played.size(); ++i)
    {
        EXPECT_EQ (found[i].note, played[i].note) << "note " << i << "; found: " << describe (found, sampleRate);
        EXPECT_NEAR ((double) found[i].start / sampleRate, played[i].start, 0.01)
            << "note " << i << "; found: " << describe (found, sampleRate);
    }
}
} // namespace

TEST (TranscriptionUnderRinging, AHighNoteOverARingingLowOneIsNamedAtItsOwnPitchNotTheirCommonPeriod)
{
    struct Case
    {
        const char* name;
        int low, high;
    };
    const Case cases[] = {
        { "an octave and a fifth above E2 (their common period is E2's)", 40, 59 },
        { "an octave and a fifth above A2", 45, 64 },
        { "an octave above D3", 50, 62 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double sampleRate = 48000.0;
        // The low note would ring until 2.1 s, past the end of the 2 s buffer, so it sounds under
        // the whole of the softer high one. For notes 40 and 59 that is about 82.4 Hz under 246.9
        // Hz, close to one to three.
        const std::vector<Pluck> played { { 0.1, c.low, 2.0 }, { 0.6, c.high, 1.0, 0.6f } };
        expectNotes (transcribe (play (played, 2.0, sampleRate), sampleRate), played, sampleRate);
    }
}

TEST (TranscriptionUnderRinging, ARepickOfARingingNoteAfterAShortGapIsANewNote)
{
    // A3 damped for 20 ms and picked again.
    constexpr double sampleRate = 48000.0;
    // Damping starts at 0.6 s and the second pick comes at 0.62 s, when the first note is still at
    // about 14 percent of its undamped level: the gap is a dip, not silence.
    const std::vector<Pluck> played { { 0.1, 57, 0.5 }, { 0.62, 57, 0.8, 0.7f } };
    expectNotes (transcribe (play (played, 1.8, sampleRate), sampleRate), played, sampleRate);
}

TEST (TranscriptionUnderRinging, AWholeToneStepWithTheOldNoteSoundingIsNamedAtTheNewNoteNotBetween)
{
    constexpr double sampleRate = 48000.0;
    for (int low : { 50, 62 })
    {
        SCOPED_TRACE (low);
        // The old note rings until 1.6 s and the new one until 1.5 s, so the two overlap for the
        // new note's whole length. A blend of them would read as low + 1.
        const std::vector<Pluck> played { { 0.1, low, 1.5 }, { 0.5, low + 2, 1.0, 0.7f } };
        expectNotes (transcribe (play (played, 1.8, sampleRate), sampleRate), played, sampleRate);
    }
}

TEST (TranscriptionUnderRinging, SixteenthsThatRingOnUnderTheNextOnesAreEachFoundAtTheirPitch)
{
    // E4 G4 A4 B4 A4 G4 E4 D4, each note sounding on under the next ones, as
    // on strings of their own: picks with no level burst over what rings.
    struct Case
    {
        const char* name;
        double beatsPerMinute;
        int ringingSixteenths;
    };
    const Case cases[] = {
        { "at 160 BPM, each ringing under the next", 160.0, 2 },
        { "at 120 BPM, each ringing under the next two", 120.0, 3 },
    };
    const int line[] = { 64, 67, 69, 71, 69, 67, 64, 62 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double sampleRate = 48000.0;
        // At 160 BPM a sixteenth lasts 0.09375 s and each note rings 0.1875 s; at 120 BPM it is
        // 0.125 s and 0.375 s.
        const double sixteenth = 60.0 / c.beatsPerMinute / 4.0;
        std::vector<Pluck> played;
        // Strengths alternate between 0.8 and 0.6, so every second pick is softer than the note
        // still ringing from before it.
        for (size_t i = 0; i < std::size (line); ++i)
            played.push_back ({ 0.2 + (double) i * sixteenth, line[i], c.ringingSixteenths * sixteenth,
                                i % 2 ? 0.6f : 0.8f });
        expectNotes (transcribe (play (played, 2.0, sampleRate), sampleRate), played, sampleRate);
    }
}

TEST (TranscriptionUnderRinging, MainsHumIsNoNoteAloneOrUnderAPhrase)
{
    constexpr double sampleRate = 48000.0;
    const float level = juce::Decibels::decibelsToGain (-36.0f);
    for (double hz : { 50.0, 60.0 })
    {
        SCOPED_TRACE (hz);
        const auto alone = transcribe (play ({}, 4.0, sampleRate, { hz, level }), sampleRate);
        EXPECT_TRUE (alone.empty()) << "hum alone gave: " << describe (alone, sampleRate);

        const std::vector<Pluck> played { { 0.5, 52, 0.5 }, { 1.2, 55, 0.5 }, { 1.9, 47, 0.5 }, { 2.6, 64, 0.5 } };
        expectNotes (transcribe (play (played, 4.0, sampleRate, { hz, level }), sampleRate), played, sampleRate);
    }
}

// Each string its own single-note line on the string model, the strings
// mixed as one pickup hears them; a note rings until its string is played
// again or its time is up.
juce::AudioBuffer<float> playStrings (const std::vector<std::string>& strings, double sampleRate)
{
    juce::AudioBuffer<float> mixed;
    for (const auto& phrase : strings)
    {
        const auto string = pluckedPhrase (phrase, sampleRate);
        if (string.getNumSamples() > mixed.getNumSamples())
            mixed.setSize (1, string.getNumSamples(), true, true);
        mixed.addFrom (0, 0, string, 0, 0, string.getNumSamples());
    }
    return mixed;
}

struct StringsCase
{
    const char* name;
    std::vector<std::string> strings; // phrases, one per string
    std::vector<Pluck> expected; // start and note of each pick, in time order
};

void expectStringsCase (const StringsCase& c)
{
    SCOPED_TRACE (c.name);
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        expectNotes (transcribe (playStrings (c.strings, sampleRate), sampleRate), c.expected, sampleRate);
    }
}

TEST (TranscriptionUnderRinging, AnArpeggioAcrossFourStringsLetRingGivesEachPick)
{
    expectStringsCase ({ "C3 E3 G3 C4, each on its own string, let ring",
                         { "0.20 C3 2.6 0.80\n", "0.45 E3 2.3 0.70\n", "0.70 G3 2.0 0.75\n", "0.95 C4 1.8 0.70\n" },
                         { { 0.20, 48, 0 }, { 0.45, 52, 0 }, { 0.70, 55, 0 }, { 0.95, 60, 0 } } });
}

// Picks over a ringing bass note that neither the hand-set rules nor the
// note model get right yet, kept here to run by name
// (--gtest_also_run_disabled_tests): the rules read A-flat 4 an octave up at
// 44.1 kHz and miss it at 48 kHz, and name the first G2 a subharmonic (G1) or
// the second two octaves up (G4); the note model names two of the melody's
// picks as the bass note and misses the second G2 (at 44.1 kHz both).
TEST (TranscriptionUnderRinging, DISABLED_PicksOverARingingBassNoteAreEachFoundAtTheirPitch)
{
    const StringsCase cases[] = {
        { "a soft, dark melody from F#4 to G#5 over a ringing bass note",
          { "0.20 E2 3.0 0.70\n",
            "picknoise 0\n0.60 Gb4 0.30 0.35\n0.90 Ab4 0.30 0.35\n1.20 A4 0.30 0.35\n1.50 B4 0.30 0.35\n"
            "1.80 Db5 0.30 0.35\n2.10 E5 0.30 0.35\n2.40 Ab5 0.40 0.35\n" },
          { { 0.20, 40, 0 }, { 0.60, 66, 0 }, { 0.90, 68, 0 }, { 1.20, 69, 0 }, { 1.50, 71, 0 }, { 1.80, 73, 0 },
            { 2.10, 76, 0 }, { 2.40, 80, 0 } } },
        { "16ths G2 A2 B2 picked over an open E2 that rings on",
          { "0.20 E2 2.5 0.80\n",
            "0.600 G2 0.12 0.70\n0.725 A2 0.12 0.65\n0.850 B2 0.12 0.70\n"
            "1.100 G2 0.12 0.70\n1.225 A2 0.12 0.65\n1.350 B2 0.40 0.70\n" },
          { { 0.20, 40, 0 }, { 0.600, 43, 0 }, { 0.725, 45, 0 }, { 0.850, 47, 0 }, { 1.100, 43, 0 },
            { 1.225, 45, 0 }, { 1.350, 47, 0 } } },
    };
    for (const auto& c : cases)
        expectStringsCase (c);
}
} // namespace fretlark::transcription::test
