// The synth voice: oscillators, envelope, glide, filter and drive.

#include "EngineTestSupport.h"

namespace quillon::test
{
namespace
{

// Calls the engine's oscillator and synthSample directly and compares the results with values
// worked out by hand. The oscillator tests pass in their own phase, which a call advances before
// it computes the sample. The voice tests set engine fields such as envelope, frequency and filter
// state, run synthSample and read the output or the changed fields. An engine that was not
// prepared runs at 48 kHz, which the expected numbers rely on.
class EngineOscillator : public ::testing::Test
{
protected:
    // Runs the oscillator until its phase wraps; returns the samples before,
    // at and after the wrap with the phases they were computed at.
    struct Wrap
    {
        double phaseBefore, phaseAt;
        float before, at, after;
    };

    // Keeps the last value and phase while stepping, and sees the wrap as the phase getting
    // smaller. One further call supplies the sample after it. A tone slower than about 4.8 Hz
    // would not wrap within the 10000 samples and makes the test fail.
    Wrap findWrap (float hz, int shape)
    {
        double phase = 0.0;
        float previous = engine.oscillator (phase, hz, shape);

        for (int n = 0; n < 10000; ++n)
        {
            const double previousPhase = phase;
            const float value = engine.oscillator (phase, hz, shape);

            if (phase < previousPhase)
            {
                // Copied because the call in the return statement advances the phase once more.
                const double wrapPhase = phase;
                return { previousPhase, wrapPhase, previous, value, engine.oscillator (phase, hz, shape) };
            }

            previous = value;
        }

        ADD_FAILURE() << "the phase never wrapped";
        return {};
    }

    Engine engine;
};

TEST_F (EngineOscillator, SawStartsOneStepIn)
{
    double phase = 0.0;
    // The step is 480 / 48000 = 0.01, so the first value is 2 * 0.01 - 1.
    EXPECT_FLOAT_EQ (engine.oscillator (phase, 480.0f, 0), -0.98f) << "the phase advances before the sample";
    EXPECT_DOUBLE_EQ (phase, 0.01);
}

TEST_F (EngineOscillator, SawSpreadsItsStepOverTheTwoSamplesAroundTheWrap)
{
    for (const float hz : { 480.0f, 470.0f, 1234.5f })
    {
        const double dt = hz / 48000.0;
        const auto w = findWrap (hz, 0);

        // Distances from the wrap in samples: -1 to 0 for the sample before it, 0 to 1 for the one
        // at it. The corrections are then (v + 1) squared, taken away before the wrap, and (1 - v)
        // squared, added after it; both shrink to zero one full sample away.
        const double vBefore = (w.phaseBefore - 1.0) / dt;
        const double vAt = w.phaseAt / dt;
        EXPECT_NEAR (w.before, (2.0 * w.phaseBefore - 1.0) - (vBefore * vBefore + 2.0 * vBefore + 1.0), 1e-6)
            << hz << " Hz: the sample before the wrap should be corrected toward the step";
        EXPECT_NEAR (w.at, (2.0 * w.phaseAt - 1.0) - (2.0 * vAt - vAt * vAt - 1.0), 1e-6)
            << hz << " Hz: the sample past the wrap should be corrected toward the step";
        EXPECT_LT (w.before, 2.0 * w.phaseBefore - 1.0 + 1e-6) << hz << " Hz";
        EXPECT_GT (w.at, 2.0 * w.phaseAt - 1.0 - 1e-6) << hz << " Hz";
        EXPECT_NEAR (w.after, 2.0 * (w.phaseAt + dt) - 1.0, 1e-6) << hz << " Hz: one sample later the saw is plain";
    }
}

TEST_F (EngineOscillator, SawWrapOnASampleLandsHalfwayUpTheStep)
{
    const auto w = findWrap (480.0f, 0);
    // At 0.01 per sample the phase reaches 0.99, 0 and 0.01. The middle sample has the full
    // correction, -1 + 1 = 0, and its neighbours have none.
    EXPECT_NEAR (w.before, 0.98f, 1e-6f);
    EXPECT_NEAR (w.at, 0.0f, 1e-6f);
    EXPECT_NEAR (w.after, -0.98f, 1e-6f);
}

TEST_F (EngineOscillator, SineAtAQuarterOfTheRateGivesOneZeroMinusOneZero)
{
    double phase = 0.0;
    // The phase moves by 0.25 and does so before the sample, so the series starts at the sine's
    // peak, not at zero.
    const float expected[] { 1.0f, 0.0f, -1.0f, 0.0f, 1.0f };

    for (size_t n = 0; n < std::size (expected); ++n)
        EXPECT_NEAR (engine.oscillator (phase, 12000.0f, 2), expected[n], 1e-6f) << "sample " << n;
}

TEST_F (EngineOscillator, PulseIsHighForTheFirstHalfAndLowForTheSecond)
{
    const float hz = 470.0f;
    const double dt = hz / 48000.0;
    double phase = 0.0;
    int corrected = 0;

    for (int n = 0; n < 2000; ++n)
    {
        const float value = engine.oscillator (phase, hz, 1);
        // The edges lie at phases 0, 0.5 and 1. The phase is read after the call and so belongs to
        // the value just returned.
        const double distanceToEdge = std::min ({ phase, std::abs (phase - 0.5), 1.0 - phase });

        if (distanceToEdge >= dt)
        {
            EXPECT_EQ (value, phase < 0.5 ? 1.0f : -1.0f) << "at phase " << phase;
        }
        else
        {
            ++corrected;
            EXPECT_GT (value, -1.0f) << "at phase " << phase << " next to an edge";
            EXPECT_LT (value, 1.0f) << "at phase " << phase << " next to an edge";
        }
    }

    // Makes sure that the branch for corrected samples was really taken. The 2000 samples cover
    // about 19.6 cycles.
    EXPECT_GT (corrected, 30) << "both edges of every cycle should be corrected";
}

TEST_F (EngineOscillator, UnknownShapesPlayTheSaw)
{
    // Two phases are needed because each call advances the one it is given.
    double sawPhase = 0.0, otherPhase = 0.0;

    for (int n = 0; n < 300; ++n)
        EXPECT_EQ (engine.oscillator (otherPhase, 300.0f, 7), engine.oscillator (sawPhase, 300.0f, 0));
}

//==============================================================================
class EngineSynthVoice : public ::testing::Test
{
protected:
    // Coefficients are recomputed on every 16th sample, so 16 samples make
    // sure they describe the present settings.
    void runFilterInterval()
    {
        for (int n = 0; n < 16; ++n)
            engine.synthSample (controls);
    }

    // A note that keeps the envelope fully open.
    void holdEnvelopeOpen()
    {
        // Both the gate and a playing note are needed: with playingNote at -1 the envelope would
        // start to fall.
        engine.gate = true;
        engine.playingNote = 60;
        engine.envelope = 1.0f;
    }

    // Undoes g = tan (pi * cutoff / rate), so a coefficient can be compared in Hz. For 1200 Hz at
    // 48 kHz, g is about 0.0787.
    static double cutoffOf (double g, double rate) { return std::atan (g) * rate / pi; }

    Engine engine;
    Controls controls;
};

TEST_F (EngineSynthVoice, OscillatorFrequenciesAreLimited)
{
    struct Case
    {
        float hz;
        int interval;
        double expectedF1, expectedF2;
    };

    // The low limit is 15 Hz for both oscillators; the high ones are 9600 and 10560 Hz, 0.2 and
    // 0.22 of the rate. An interval of 12 semitones doubles the second frequency and -12 halves
    // it.
    for (const auto& [hz, interval, f1, f2] : { Case { 8.175798f, 0, 15.0, 15.0 },
                                                Case { 20000.0f, 12, 9600.0, 10560.0 },
                                                Case { 440.0f, 12, 440.0, 880.0 },
                                                Case { 440.0f, -12, 440.0, 220.0 } })
    {
        controls.detuneCents = 0.0f;
        controls.intervalSemitones = interval;
        // From phase zero, one sample leaves exactly frequency / 48000 in the phase, so
        // multiplying by 48000 gives the frequency back.
        engine.phase1 = engine.phase2 = 0.0;
        // With both values equal the glide has nothing to move.
        engine.currentHz = engine.targetHz = hz;
        engine.synthSample (controls);

        EXPECT_NEAR (engine.phase1 * 48000.0, f1, 1e-3) << "oscillator 1 for a target of " << hz << " Hz";
        EXPECT_NEAR (engine.phase2 * 48000.0, f2, 1e-3) << "oscillator 2 for " << hz << " Hz and interval " << interval;
    }
}

TEST_F (EngineSynthVoice, DetuneRaisesTheSecondOscillatorInCents)
{
    controls.detuneCents = 30.0f;
    engine.currentHz = engine.targetHz = 440.0f;
    engine.synthSample (controls);
    // After one step from zero the phases are in the ratio of the frequencies: 30 cents make about
    // 1.0175, or 447.7 Hz over 440 Hz.
    EXPECT_NEAR (engine.phase2 / engine.phase1, std::pow (2.0, 30.0 / 1200.0), 1e-6);
}

TEST_F (EngineSynthVoice, FilterCutoffOpensFourOctavesWithTheEnvelopeWithinItsLimits)
{
    struct Case
    {
        double rate;
        float cutoff, filterEnv, envelope;
        double expected;
    };

    // The cutoff is multiplied by 2 to the power 4 * amount * envelope: 1200 Hz at half amount
    // gives 1200 * 4 = 4800. The upper limit is 0.4 of the rate, 17640 Hz at 44.1 kHz, and the
    // lower one is 40 Hz.
    for (const auto& [rate, cutoff, amount, envelope, expected] :
         { Case { 48000.0, 1200.0f, 0.5f, 1.0f, 4800.0 },
           Case { 48000.0, 1200.0f, 1.0f, 1.0f, 19200.0 },
           Case { 48000.0, 1200.0f, 1.0f, 0.0f, 1200.0 },
           Case { 44100.0, 14000.0f, 1.0f, 1.0f, 17640.0 },
           Case { 48000.0, 10.0f, 1.0f, 0.0f, 40.0 } })
    {
        engine.prepare (rate);
        controls.cutoffHz = cutoff;
        controls.filterEnv = amount;

        // Cases with envelope 0 skip this and count on prepare to have cleared the note that the
        // case before held open.
        if (envelope > 0.0f)
            holdEnvelopeOpen();

        runFilterInterval();
        EXPECT_NEAR (cutoffOf (engine.filterG, rate), expected, expected * 1e-5)
            << cutoff << " Hz with envelope amount " << amount << " and envelope " << envelope << " at " << rate << " Hz";
        EXPECT_NEAR (engine.filterA1, 1.0 / (1.0 + engine.filterG * (engine.filterG + engine.filterK)), 1e-12);
    }
}

TEST_F (EngineSynthVoice, FilterCoefficientsChangeOnlyEvery16thSample)
{
    // A whole interval brings the counter back to where it started, so the count below begins at
    // the start of an interval.
    runFilterInterval();
    const double g = engine.filterG;
    controls.cutoffHz = 3000.0f;
    int unchanged = 0;

    // The limit of 100 keeps the loop from running forever if the coefficient never changes.
    while (engine.filterG == g && unchanged < 100)
    {
        engine.synthSample (controls);
        ++unchanged;
    }

    EXPECT_EQ (unchanged, 16) << "the new cutoff should take effect on the 16th sample";
}

TEST_F (EngineSynthVoice, ResonanceSetsTheDamping)
{
    // The damping is 2 - 1.9 * resonance, with resonance limited to 0..0.95. Without the limit,
    // 1.5 would give -0.85, a negative damping that makes the filter's output grow.
    for (const auto& [resonance, k] : { std::pair { 0.0f, 2.0 }, std::pair { 0.25f, 1.525 }, std::pair { 0.95f, 0.195 },
                                        std::pair { 1.5f, 0.195 }, std::pair { -1.0f, 2.0 } })
    {
        controls.resonance = resonance;
        runFilterInterval();
        EXPECT_NEAR (engine.filterK, k, 1e-6) << "resonance " << resonance;
    }
}

TEST_F (EngineSynthVoice, DriveGainsAndTamesTheFilterOutput)
{
    for (const auto& [drive, low] : { std::pair { 0.0f, 0.3 }, std::pair { 1.0f, 0.3 }, std::pair { 0.5f, -0.05 } })
    {
        // With a zero filter coefficient the low-pass output is its state alone.
        controls.drive = drive;
        // Places the next recomputation beyond the one sample taken here; it would replace the
        // coefficients set by hand.
        engine.filterCounter = 0;
        engine.filterG = 0.0;
        engine.filterA1 = 1.0;
        engine.filterS1 = 0.0;
        engine.filterS2 = low;
        engine.noteLevel = 1.0f;
        holdEnvelopeOpen();

        // For drive 0.5 and -0.05 this is tanh (7 * -0.05) / 1.9, about -0.177. Drive 0 leaves the
        // plain tanh.
        const float expected = std::tanh ((1.0f + 12.0f * drive) * (float) low) / (1.0f + 1.8f * drive);
        EXPECT_NEAR (engine.synthSample (controls), expected, 1e-6f) << "drive " << drive << ", filter output " << low;
    }
}

TEST_F (EngineSynthVoice, NoteLevelScalesTheSample)
{
    engine.filterCounter = 0;
    engine.filterG = 0.0;
    engine.filterA1 = 1.0;
    engine.filterS2 = 0.2;
    engine.noteLevel = 0.25f;
    holdEnvelopeOpen();
    controls.drive = 0.0f;

    // The level is applied after the tanh: tanh (0.2) * 0.25 is 0.04934, while tanh (0.2 * 0.25)
    // would be 0.04996.
    EXPECT_NEAR (engine.synthSample (controls), std::tanh (0.2f) * 0.25f, 1e-6f);
}

TEST_F (EngineSynthVoice, ANonFiniteFilterStateIsClearedAndGivesSilence)
{
    holdEnvelopeOpen();
    // A NaN in the state would feed back into later samples for good, so both states have to be
    // cleared, although only one was spoiled.
    engine.filterS1 = std::nan ("");
    EXPECT_EQ (engine.synthSample (controls), 0.0f);
    EXPECT_EQ (engine.filterS1, 0.0);
    EXPECT_EQ (engine.filterS2, 0.0);
    EXPECT_TRUE (std::isfinite (engine.synthSample (controls))) << "the voice should recover at once";
}

TEST_F (EngineSynthVoice, IsSilentWithoutANote)
{
    // A sounding frequency is set, so the silence has to come from the closed envelope.
    engine.currentHz = engine.targetHz = 220.0f;

    for (int n = 0; n < 4800; ++n)
        ASSERT_EQ (engine.synthSample (controls), 0.0f) << "sample " << n;
}

//==============================================================================
// One-pole followers checked against the analytic exponential.
class EngineTimeConstants : public EngineSynthVoice
{
protected:
    // The share of the way covered after a number of samples: 63 % after one time constant, 99.3 %
    // after five.
    static double settled (double samples, double seconds) { return 1.0 - std::exp (-samples / (48000.0 * seconds)); }
};

TEST_F (EngineTimeConstants, EnvelopeRisesWithAttackAndFallsWithRelease)
{
    controls.attackMs = 5.0f;
    controls.releaseMs = 180.0f;
    engine.gate = true;
    engine.playingNote = 60;

    for (int n = 1; n <= 1200; ++n)
    {
        engine.synthSample (controls);

        // 240 samples are 5 ms, so the checks fall at one to five attack time constants.
        if (n % 240 == 0)
            EXPECT_NEAR (engine.envelope, settled (n, 0.005), 1e-4) << "attack after " << n << " samples";
    }

    // The attack comes close to 1 without reaching it, so the release is measured from where it
    // really starts.
    const float top = engine.envelope;
    engine.playingNote = -1; // an arpeggio gap releases the envelope like the end of a note

    for (int n = 1; n <= 9600; ++n)
    {
        engine.synthSample (controls);

        if (n % 2400 == 0)
            EXPECT_NEAR (engine.envelope, top * (1.0 - settled (n, 0.18)), 1e-4) << "release after " << n << " samples";
    }
}

TEST_F (EngineTimeConstants, EnvelopeTimesHaveAOneMillisecondFloor)
{
    controls.attackMs = 0.0f;
    engine.gate = true;
    engine.playingNote = 60;

    // 48 samples are 1 ms, exactly one time constant if the floor replaces the attack of 0.
    for (int n = 0; n < 48; ++n)
        engine.synthSample (controls);

    EXPECT_NEAR (engine.envelope, settled (48, 0.001), 1e-4);
}

TEST_F (EngineTimeConstants, GlideLagsTheFrequencyInHz)
{
    // A glide time of 0 still takes 0.5 ms, or 24 samples.
    for (const auto& [glideMs, seconds] : { std::pair { 300.0f, 0.3 }, std::pair { 20.0f, 0.02 }, std::pair { 0.0f, 0.0005 } })
    {
        controls.glideMs = glideMs;
        // Set again for each pair, because the engine is shared and the last glide has moved the
        // frequency.
        engine.currentHz = 100.0f;
        engine.targetHz = 200.0f;
        const int samples = (int) (seconds * 48000.0);

        for (int n = 0; n < samples; ++n)
            engine.synthSample (controls);

        // Expects about 163.2 Hz. A glide that moved evenly in semitones would be at about 155 Hz
        // by then.
        EXPECT_NEAR (engine.currentHz, 100.0 + 100.0 * settled (samples, seconds), 0.02)
            << "after one time constant of " << glideMs << " ms the glide should cover 63 % of the interval";
    }
}

} // namespace
} // namespace quillon::test
