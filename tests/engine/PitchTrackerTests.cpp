/*
 * Feeds synthetic sines, plucked strings, noise, offsets and silence to a pitch tracker one sample
 * at a time and checks when results come, how close they are and when they count as voiced. Small
 * generators build the signals, and track() runs one through a prepared tracker and keeps the
 * ready results with their sample numbers. Where the right answer is another run's answer, two
 * trackers get the same samples in lockstep and are compared after each one. Some tests also read
 * the tracker's ring, filter state and difference table directly. A tracker carries its history
 * from call to call, so prepare() or reset() has to come before a run that should start from
 * nothing.
 */
#include "PlainDifferenceFunction.h"
#include "RingingString.h"
#include "fretlark/engine/PitchTracker.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using quillon::PitchTracker;
using Result = PitchTracker::Result;
using Signal = std::vector<float>;

constexpr double twoPi = 6.283185307179586;

// The arguments process() takes with each sample. Notes are numbered as in noteOf(), so the
// default range runs from 28, 41.2 Hz, to 88, 1318.5 Hz.
struct Settings
{
    int lowestNote = 28;
    int highestNote = 88;
    float confidence = 0.88f;
};

// A ready result with the 1-based number of the input sample that gave it.
struct Analysis
{
    int sampleNumber;
    Result result;
};

// Rounds to the nearest sample, so a product that lands just under a whole number in floating
// point doesn't lose one.
int samplesIn (double seconds, double sampleRate)
{
    return (int) std::lround (seconds * sampleRate);
}

// Equal-tempered note number with 440 Hz at 69 and 12 to the octave, fractions kept: 110 Hz is two
// octaves down, so 69 - 24 = 45.
double noteOf (double frequency)
{
    return 69.0 + 12.0 * std::log2 (frequency / 440.0);
}

// The inverse of noteOf(): note 40 gives 440 * 2^(-29/12), about 82.41 Hz.
double frequencyOf (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

double centsBetween (float pitch, double note)
{
    return 100.0 * ((double) pitch - note);
}

// Silence is still a ready result, with pitch and confidence at exactly zero. That sets it apart
// from an unvoiced result that carries a pitch, as a tone just outside the allowed range gives.
bool isSilentResult (const Result& r)
{
    return r.ready && ! r.voiced && r.pitch == 0.0f && r.confidence == 0.0f;
}

std::string describe (const Result& r)
{
    std::ostringstream text;
    text << "{ready " << r.ready << ", voiced " << r.voiced << ", pitch " << r.pitch << ", confidence " << r.confidence << "}";
    return text.str();
}

Signal sine (double frequency, double sampleRate, int length, double amplitude = 0.5)
{
    Signal signal ((size_t) length);

    // The phase is worked out afresh from n, so no rounding error builds up over a long signal.
    // The sine starts at zero phase, and amplitude is its peak.
    for (int n = 0; n < length; ++n)
        signal[(size_t) n] = (float) (amplitude * std::sin (twoPi * frequency * n / sampleRate));

    return signal;
}

// Our string model, picked within ±0.5 and left to ring.
Signal pluck (double frequency, double sampleRate, int length, unsigned seed = 1)
{
    fretlark::test::RingingString string (frequency, 0.5f, sampleRate, 0.996f, seed);
    Signal signal ((size_t) length);

    for (auto& sample : signal)
        sample = string.next();

    return signal;
}

// Adds uniform noise between -amplitude and amplitude. The generator starts from the seed on each
// call, so a run can be repeated with the same standard library; the distribution's exact values
// may differ between libraries.
void addNoise (Signal& signal, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);

    for (auto& sample : signal)
        sample += noise (random);
}

void append (Signal& signal, const Signal& more)
{
    signal.insert (signal.end(), more.begin(), more.end());
}

// Runs the whole signal through and keeps the ready results only. The tracker isn't reset here, so
// a second call goes on from the history of the first, while sample numbers start again at 1.
std::vector<Analysis> track (PitchTracker& tracker, const Signal& signal, Settings settings = {})
{
    std::vector<Analysis> analyses;

    for (size_t n = 0; n < signal.size(); ++n)
    {
        const auto result = tracker.process (signal[n], settings.lowestNote, settings.highestNote, settings.confidence);

        if (result.ready)
            analyses.push_back ({ (int) n + 1, result });
    }

    return analyses;
}

PitchTracker preparedTracker (double sampleRate)
{
    PitchTracker tracker;
    tracker.prepare (sampleRate);
    return tracker;
}

//==============================================================================
struct TimingCase
{
    // The first result needs 288 samples at the analysis rate, and the input sample that completes
    // them is the one expected. At 44.1 kHz that is 288 * 3.675 = 1058.4, so sample 1059; at 48
    // kHz it is 288 * 4 = 1152.
    double sampleRate;
    int firstReadySample;
    int shortestHop;
    int longestHop;
};

// GoogleTest prints a parameter through this operator. Without one, the message for a failed case
// would show the raw bytes of the struct.
std::ostream& operator<< (std::ostream& stream, const TimingCase& c)
{
    return stream << c.sampleRate << " Hz";
}

class PitchTrackerTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P (PitchTrackerTiming, FirstReadyResultAndHopFollowTheInputRateAfterPrepareAndReset)
{
    const auto& c = GetParam();
    auto tracker = preparedTracker (c.sampleRate);
    const auto signal = sine (220.0, c.sampleRate, samplesIn (1.0, c.sampleRate));

    // Every 48th decimated sample is analysed, whatever the input rate.
    const double meanHop = 48.0 * std::max (1.0, c.sampleRate / 12000.0);

    // The same signal runs twice through one tracker. The reset at the end of the first round has
    // to bring the second to the same first result, so history left behind would show as a result
    // that comes too early.
    for (const char* after : { "prepare", "reset" })
    {
        const auto analyses = track (tracker, signal);
        ASSERT_GT (analyses.size(), 40u) << "too few results after " << after;

        EXPECT_EQ (analyses.front().sampleNumber, c.firstReadySample) << "first ready result after " << after << " comes at the wrong input sample";

        for (size_t i = 1; i < analyses.size(); ++i)
        {
            const int hop = analyses[i].sampleNumber - analyses[i - 1].sampleNumber;
            EXPECT_GE (hop, c.shortestHop) << "hop before result " << i << " after " << after << " too short";
            EXPECT_LE (hop, c.longestHop) << "hop before result " << i << " after " << after << " too long";
        }

        // The hops add up to the distance between the last and first result, so only the rounding
        // at the two ends is left. At 44.1 kHz that is under one sample over some 244 hops, about
        // 0.004, well within the tolerance.
        const double averageHop = double (analyses.back().sampleNumber - analyses.front().sampleNumber) / double (analyses.size() - 1);
        EXPECT_NEAR (averageHop, meanHop, 0.02) << "average hop after " << after << " is not 4 ms of decimated signal";

        tracker.reset();
    }
}

// At 44.1 kHz a hop of 48 decimated samples is 176.4 input samples, so the
// decimator takes 176 and 177 in turn.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerTiming,
                          ::testing::Values (TimingCase { 8000.0, 288, 48, 48 },
                                             TimingCase { 44100.0, 1059, 176, 177 },
                                             TimingCase { 48000.0, 1152, 192, 192 },
                                             TimingCase { 96000.0, 2304, 384, 384 }));

//==============================================================================
struct SineCase
{
    const char* name;
    double sampleRate;
    double frequency;
    // Sets the shortest lag tried. A tone above this note has its own period out of reach, and the
    // first match is then at twice the period.
    int highestNote;
    // Kept apart from the frequency because the two need not agree: 1000 Hz with a highest note of
    // 72 is expected to read as 500 Hz.
    double expectedNote;
    // Must be 288 plus a multiple of 48, as results come nowhere else. Comparing 256 samples at
    // some lag takes 256 + lag samples of history, so 110 Hz at 12 kHz, a period of 109.1 lags, is
    // out of reach at 288 and 336 samples and found at 384.
    int firstVoicedDecimatedSample;
    double budgetCents;
    float minimumConfidence;
};

std::ostream& operator<< (std::ostream& stream, const SineCase& c)
{
    return stream << c.name;
}

class PitchTrackerSine : public ::testing::TestWithParam<SineCase> {};

TEST_P (PitchTrackerSine, VoicedFromTheFirstLagRangeThatHoldsThePeriodWithinBudgetAndConfident)
{
    const auto& c = GetParam();
    auto tracker = preparedTracker (c.sampleRate);
    const auto analyses = track (tracker, sine (c.frequency, c.sampleRate, samplesIn (0.5, c.sampleRate)), { 28, c.highestNote, 0.88f });

    // Results come at decimated samples 288, 336, 384, ...
    const auto firstVoiced = (size_t) ((c.firstVoicedDecimatedSample - 288) / 48);
    // Guarantees that 40 results and more are checked as voiced. With too short a signal the loop
    // below would pass having looked only at the unvoiced start.
    ASSERT_GT (analyses.size(), firstVoiced + 40);

    for (size_t i = 0; i < analyses.size(); ++i)
    {
        const auto& r = analyses[i].result;

        // The early results have to be unvoiced, not merely inaccurate: a voiced one here would be
        // a note read from a lag other than the period.
        if (i < firstVoiced)
        {
            EXPECT_FALSE (r.voiced) << "result " << i << " voiced before the lag range reaches the period: " << describe (r);
            continue;
        }

        // Stops the test at the first unvoiced result, since its pitch and confidence would only
        // add failures that follow from this one.
        ASSERT_TRUE (r.voiced) << "result " << i << " at decimated sample " << 288 + 48 * i << " not voiced: " << describe (r);
        EXPECT_LE (std::abs (centsBetween (r.pitch, c.expectedNote)), c.budgetCents)
            << "result " << i << " pitch " << r.pitch << " is off note " << c.expectedNote;
        EXPECT_GT (r.confidence, c.minimumConfidence) << "result " << i << " not confident enough on a pure sine";
    }
}

// Long periods interpolate to within 2 cents. At 96 kHz the first voiced
// result is 2.0 cents off while the DC estimate settles (its corner is 15 Hz
// there, 7.6 Hz at 48 kHz). A period that falls between lags leaves the dip
// short of zero (E4 is 36.4 lags: confidence 0.9976), and over short periods
// (18, 12 and 24 lags) the parabola is a few cents off.
// Below 12 kHz the input is analysed at its own rate, so the window spans
// more time and a period fewer lags (110 Hz: 72.7 lags at 8 kHz, E5 12.1).
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerSine,
                          ::testing::Values (SineCase { "A2at48k", 48000.0, 110.0, 88, 45.0, 384, 2.0, 0.998f },
                                             SineCase { "A2at44k1", 44100.0, 110.0, 88, 45.0, 384, 2.0, 0.998f },
                                             SineCase { "A2at96k", 96000.0, 110.0, 88, 45.0, 384, 2.5, 0.998f },
                                             SineCase { "E2at48k", 48000.0, frequencyOf (40.0), 88, 40.0, 432, 2.0, 0.998f },
                                             SineCase { "E4at48k", 48000.0, frequencyOf (64.0), 88, 64.0, 336, 2.0, 0.997f },
                                             SineCase { "E5at96k", 96000.0, frequencyOf (76.0), 88, 76.0, 288, 3.0, 0.997f },
                                             SineCase { "OneKilohertzInRange", 48000.0, 1000.0, 88, noteOf (1000.0), 288, 7.0, 0.998f },
                                             SineCase { "OneKilohertzAboveRangeReadsOctaveBelow", 48000.0, 1000.0, 72, noteOf (500.0), 288, 7.0, 0.998f },
                                             SineCase { "A2at8k", 8000.0, 110.0, 88, 45.0, 336, 2.0, 0.998f },
                                             SineCase { "E2at8k", 8000.0, frequencyOf (40.0), 88, 40.0, 384, 2.0, 0.998f },
                                             SineCase { "E4at8k", 8000.0, frequencyOf (64.0), 88, 64.0, 288, 3.0, 0.997f },
                                             SineCase { "A2at11k025", 11025.0, 110.0, 88, 45.0, 384, 2.0, 0.998f },
                                             SineCase { "D2at11k025", 11025.0, frequencyOf (38.0), 88, 38.0, 432, 2.0, 0.998f },
                                             SineCase { "E4at11k025", 11025.0, frequencyOf (64.0), 88, 64.0, 336, 3.0, 0.996f },
                                             SineCase { "E5at8k", 8000.0, frequencyOf (76.0), 88, 76.0, 288, 7.0, 0.997f }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class PitchTrackerPluck : public ::testing::TestWithParam<std::tuple<double, double>> {};

TEST_P (PitchTrackerPluck, PluckedStringTracksWithinBudgetThenFallsSilent)
{
    const auto [sampleRate, nominalFrequency] = GetParam();
    const double expectedNote = noteOf (nominalFrequency);
    auto tracker = preparedTracker (sampleRate);

    // One second of string, then the string is stopped dead.
    auto signal = pluck (nominalFrequency, sampleRate, samplesIn (1.0, sampleRate));
    // Taken before the resize below, which pads the signal with zeros. Sample numbers count from
    // 1, so this is also the number of the last sample of string.
    const auto stopSample = (int) signal.size();
    signal.resize ((size_t) samplesIn (1.2, sampleRate), 0.0f);

    // Short periods interpolate a few cents off; 6 cents is the budget.
    constexpr double budgetCents = 6.0;
    // Results before this are not judged, as the history is still filling. At 8 kHz 0.05 s is 400
    // samples, enough for a 256-sample window and the 97 lags of 82.41 Hz.
    const int settledSample = samplesIn (0.05, sampleRate);
    // Between the stop and this point a window can hold both string and zeros, so those results
    // are left unjudged as well.
    const int silentSample = stopSample + samplesIn (0.025, sampleRate);

    for (const auto& [sampleNumber, r] : track (tracker, signal))
    {
        // The upper end is inclusive because a result at stopSample has seen string samples only;
        // the first zero arrives with the sample after it.
        if (sampleNumber >= settledSample && sampleNumber <= stopSample)
        {
            ASSERT_TRUE (r.voiced) << "string not tracked at sample " << sampleNumber << ": " << describe (r);
            EXPECT_LE (std::abs (centsBetween (r.pitch, expectedNote)), budgetCents)
                << "at sample " << sampleNumber << " pitch " << r.pitch << " is off note " << expectedNote;
        }
        else if (sampleNumber >= silentSample)
        {
            EXPECT_TRUE (isSilentResult (r)) << "not silent " << sampleNumber - stopSample << " samples after the stop: " << describe (r);
        }
    }
}

// GoogleTest allows only letters, digits and underscores in the name of a case, so the decimals
// are cut off: 82.41 Hz at 44100 becomes 82HzAt44100. Frequencies in one suite must therefore
// differ in their whole part, or two cases would share a name.
std::string pluckCaseName (const ::testing::TestParamInfo<std::tuple<double, double>>& info)
{
    return std::to_string ((int) std::get<1> (info.param)) + "HzAt" + std::to_string ((int) std::get<0> (info.param));
}

// Open strings and the 12th fret of the top string, at the usual rates. At
// 96 kHz the same loop damps its harmonics only half as fast, and so bright a
// string can be read an octave low when its period falls between lags.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerPluck,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0),
                                              ::testing::Values (82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 659.26)),
                          pluckCaseName);

// Below 12 kHz the input is analysed at its own rate. The 12th fret is left
// out there: at 8 kHz its period is 12.5 lags, where the parabola alone is
// 6 cents off (see the sines above).
INSTANTIATE_TEST_SUITE_P (PitchTrackerLowRate, PitchTrackerPluck,
                          ::testing::Combine (::testing::Values (8000.0, 11025.0),
                                              ::testing::Values (82.41, 110.0, 146.83, 196.0, 246.94, 329.63)),
                          pluckCaseName);

//==============================================================================
struct SilenceCase
{
    double sampleRate;
    double amplitude;
    // The two faint tones lie on either side of the floor: amplitude 1e-7 gives an energy of about
    // 1.3e-12, below 1e-10, and 1e-5 gives about 1.3e-8, above it.
    bool silent;
};

std::ostream& operator<< (std::ostream& stream, const SilenceCase& c)
{
    return stream << "amplitude " << c.amplitude << " at " << c.sampleRate << " Hz";
}

class PitchTrackerSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P (PitchTrackerSilence, WindowBelowTheEnergyFloorGivesSilentResults)
{
    const auto& c = GetParam();
    auto tracker = preparedTracker (c.sampleRate);
    const auto analyses = track (tracker, sine (110.0, c.sampleRate, samplesIn (0.3, c.sampleRate), c.amplitude));
    ASSERT_GT (analyses.size(), 10u);

    // From the third result on the lag range holds the 110 Hz period.
    for (size_t i = 2; i < analyses.size(); ++i)
    {
        const auto& r = analyses[i].result;

        // The confidence asked of the faint tone is as high as for a loud one, because the
        // normalised difference is a ratio in which the amplitude cancels out. Only the energy
        // floor depends on level.
        if (c.silent)
            EXPECT_TRUE (isSilentResult (r)) << "result " << i << " of amplitude " << c.amplitude << " is not silent: " << describe (r);
        else
            EXPECT_TRUE (r.voiced && r.confidence > 0.99f) << "result " << i << " of amplitude " << c.amplitude << " was taken for silence: " << describe (r);
    }
}

// A 256-sample window of a sine of amplitude a holds an energy of about 128 a²,
// so the floor of 1e-10 lies near a = 9e-7.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerSilence,
                          ::testing::Values (SilenceCase { 8000.0, 0.0, true },
                                             SilenceCase { 44100.0, 0.0, true },
                                             SilenceCase { 48000.0, 0.0, true },
                                             SilenceCase { 96000.0, 0.0, true },
                                             SilenceCase { 48000.0, 1.0e-7, true },
                                             SilenceCase { 48000.0, 1.0e-5, false }));

//==============================================================================
void expectSameState (const PitchTracker& a, const PitchTracker& b, const std::string& what)
{
    // The assertion leaves this helper at the first slot that differs, so one fault doesn't report
    // the whole ring. It returns from the helper only, not from the calling test.
    for (int i = 0; i < PitchTracker::ringSize; ++i)
        ASSERT_EQ (a.ring[i], b.ring[i]) << what << ": ring differs at " << i;

    // The filters remember beyond the samples in the ring. A difference here may not have reached
    // a result yet, but it would shape the ones to come.
    EXPECT_EQ (a.dcLevel, b.dcLevel) << what;
    EXPECT_EQ (a.lowpass1, b.lowpass1) << what;
    EXPECT_EQ (a.lowpass2, b.lowpass2) << what;
}

// Compares with plain equality and no tolerance, for runs that should do the very same arithmetic.
// A NaN in either result fails too, as it equals nothing.
void expectSameResult (const Result& a, const Result& b, const std::string& what)
{
    EXPECT_TRUE (a.ready == b.ready && a.voiced == b.voiced && a.pitch == b.pitch && a.confidence == b.confidence)
        << what << ": " << describe (a) << " against " << describe (b);
}

// Pairs an extreme input with the ordinary value it must act as. Finite values stop at 4 or -4,
// while the infinities and NaN count as 0, not as the nearest limit.
struct InputLimitCase
{
    const char* name;
    float input;
    float limited;
};

std::ostream& operator<< (std::ostream& stream, const InputLimitCase& c)
{
    return stream << c.name;
}

class PitchTrackerInputLimits : public ::testing::TestWithParam<InputLimitCase> {};

TEST_P (PitchTrackerInputLimits, ExtremeInputBehavesAsItsLimitedValue)
{
    const auto& c = GetParam();
    // Two trackers hear the same string, one with the extreme value mixed in and one with its
    // limited value. If the extreme got into the filters unlimited, the two would part from there
    // on.
    auto extreme = preparedTracker (48000.0);
    auto limited = preparedTracker (48000.0);
    const auto string = pluck (110.0, 48000.0, samplesIn (0.3, 48000.0));

    // Ends at the first failure: the trackers keep their state, so once they differ nearly every
    // later sample could report it again.
    for (size_t n = 0; n < string.size() && ! HasFailure(); ++n)
    {
        // Every fifth sample is replaced, often enough to shape each window.
        const bool replaced = n % 5 == 0;
        const auto a = extreme.process (replaced ? c.input : string[n], 28, 88, 0.88f);
        const auto b = limited.process (replaced ? c.limited : string[n], 28, 88, 0.88f);
        expectSameResult (a, b, std::string (c.name) + " at sample " + std::to_string (n + 1));
    }

    // Checked once at the end, to catch a difference in the stored history that never showed in a
    // result.
    expectSameState (extreme, limited, c.name);
}

INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerInputLimits,
                          ::testing::Values (InputLimitCase { "Ten", 10.0f, 4.0f },
                                             InputLimitCase { "MinusTen", -10.0f, -4.0f },
                                             InputLimitCase { "Huge", 1.0e30f, 4.0f },
                                             InputLimitCase { "Infinity", std::numeric_limits<float>::infinity(), 0.0f },
                                             InputLimitCase { "MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f },
                                             InputLimitCase { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ArgumentLimitCase
{
    const char* name;
    // What the test passes in, against the settings it must be equal to in effect. Both go through
    // the whole sweep and have to give the same results at the same samples.
    Settings given;
    Settings limited;
};

std::ostream& operator<< (std::ostream& stream, const ArgumentLimitCase& c)
{
    return stream << c.name;
}

// Noisy plucks across and beyond the whole range, so that every limit is
// visible somewhere in the results.
Signal noisyPluckSweep()
{
    Signal sweep;
    unsigned seed = 1;

    // The notes gather around the limits: 21 and 23.3 lie below 24, 79 and 81 on either side of
    // 80, 95 and 97 on either side of 96, and 47 to 52 around the single-note range at 50.
    for (double note : { 21.0, 23.3, 27.0, 33.0, 47.0, 50.0, 51.0, 52.0, 61.0, 79.0, 81.0, 90.0, 95.0, 97.0, 100.0 })
    {
        // The string and its noise take a seed each, 1 and 2 for the first note, 3 and 4 for the
        // next, so no seed is used twice in the sweep.
        auto string = pluck (frequencyOf (note), 48000.0, samplesIn (0.2, 48000.0), seed++);
        addNoise (string, 0.03f, seed++);
        append (sweep, string);
    }

    return sweep;
}

class PitchTrackerArgumentLimits : public ::testing::TestWithParam<ArgumentLimitCase> {};

TEST_P (PitchTrackerArgumentLimits, OutOfRangeArgumentsBehaveAsTheirLimits)
{
    const auto& c = GetParam();
    const auto sweep = noisyPluckSweep();
    auto given = preparedTracker (48000.0);
    auto limited = preparedTracker (48000.0);
    const auto a = track (given, sweep, c.given);
    const auto b = track (limited, sweep, c.limited);

    // Has to stop the test, because the loop below uses one index for both lists and would read
    // past the end of the shorter.
    ASSERT_EQ (a.size(), b.size()) << c.name << ": a different number of results";

    for (size_t i = 0; i < a.size() && ! HasFailure(); ++i)
    {
        EXPECT_EQ (a[i].sampleNumber, b[i].sampleNumber) << c.name << ", result " << i;
        expectSameResult (a[i].result, b[i].result, std::string (c.name) + ", result " + std::to_string (i));
    }
}

// The lowest note is held to 24..80 first, and the highest then to at least one above that limited
// value and at most 96. The order matters for 90 and 70: the lowest becomes 80, so the highest
// becomes 81, not 91. Confidence is held to 0.65..0.995.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerArgumentLimits,
                          ::testing::Values (ArgumentLimitCase { "Lowest20AndHighest120", { 20, 120, 0.88f }, { 24, 96, 0.88f } },
                                             ArgumentLimitCase { "LowestNegative", { -5, 88, 0.88f }, { 24, 88, 0.88f } },
                                             ArgumentLimitCase { "LowestAbove80", { 85, 90, 0.88f }, { 80, 90, 0.88f } },
                                             ArgumentLimitCase { "HighestEqualToLowest", { 50, 50, 0.88f }, { 50, 51, 0.88f } },
                                             ArgumentLimitCase { "HighestBelowLowest", { 60, 40, 0.88f }, { 60, 61, 0.88f } },
                                             ArgumentLimitCase { "LowestAbove80HighestBetween", { 90, 85, 0.88f }, { 80, 85, 0.88f } },
                                             ArgumentLimitCase { "HighestBelowLimitedLowest", { 90, 70, 0.88f }, { 80, 81, 0.88f } },
                                             ArgumentLimitCase { "ConfidenceTooLow", { 28, 88, 0.2f }, { 28, 88, 0.65f } },
                                             ArgumentLimitCase { "ConfidenceTooHigh", { 28, 88, 1.0f }, { 28, 88, 0.995f } }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RangeCase
{
    const char* name;
    int lowestNote;
    int highestNote;
    double toneNote;
    // Whether the tone's period lies among the lags tried, so that its pitch is reported at all.
    // If not, the result has to be fully silent.
    bool found;
    // Whether the pitch found also lies within half a semitone of the range. With a lowest note of
    // 24 the edge is 23.5, so 23.3 is found but unvoiced, and 23.6 is voiced.
    bool voiced;
};

std::ostream& operator<< (std::ostream& stream, const RangeCase& c)
{
    return stream << c.name;
}

class PitchTrackerRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P (PitchTrackerRange, VoicedOnlyWithinHalfASemitoneOfTheAllowedRange)
{
    const auto& c = GetParam();
    auto tracker = preparedTracker (48000.0);
    const auto analyses = track (tracker, sine (frequencyOf (c.toneNote), 48000.0, samplesIn (0.3, 48000.0)), { c.lowestNote, c.highestNote, 0.88f });

    // Once the ring is full the lag range is all there is to it.
    const int settledSample = samplesIn (0.1, 48000.0);
    constexpr double budgetCents = 3.0;

    for (const auto& [sampleNumber, r] : analyses)
    {
        // The wait of 0.1 s is 4800 input samples, or 1200 after decimation by 4, more than the
        // 1024 the ring holds.
        if (sampleNumber < settledSample)
            continue;

        EXPECT_EQ (r.voiced, c.voiced) << "at sample " << sampleNumber << ": " << describe (r);

        // The pitch is checked even where the result is unvoiced: a tone just past the edge must
        // still be reported at its true pitch.
        if (c.found)
            EXPECT_LE (std::abs (centsBetween (r.pitch, c.toneNote)), budgetCents) << "at sample " << sampleNumber << ": " << describe (r);
        else
            EXPECT_TRUE (isSilentResult (r)) << "a tone outside the lag range was found at sample " << sampleNumber << ": " << describe (r);
    }
}

// With highest not above lowest the range is lowest alone, voiced from
// lowest - 0.5 to lowest + 1.5; its shortest lag sits a semitone above that,
// so 54.5 is never examined at its period. Lowest 20 counts as 24.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerRange,
                          ::testing::Values (RangeCase { "JustBelowSingleNote", 50, 50, 49.3, true, false },
                                             RangeCase { "LowEdgeOfSingleNote", 50, 50, 49.6, true, true },
                                             RangeCase { "HighEdgeOfSingleNote", 50, 45, 51.4, true, true },
                                             RangeCase { "JustAboveSingleNote", 50, 50, 51.6, true, false },
                                             RangeCase { "BeyondShortestLagOfSingleNote", 50, 50, 54.5, false, false },
                                             RangeCase { "BelowLowest20CountedAs24", 20, 88, 23.3, true, false },
                                             RangeCase { "AboveLowest20CountedAs24", 20, 88, 23.6, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PrepareCase
{
    double sampleRate;
    double coefficient; // 1 - exp (-2 pi 2600 / rate), worked out independently
};

std::ostream& operator<< (std::ostream& stream, const PrepareCase& c)
{
    return stream << c.sampleRate << " Hz";
}

class PitchTrackerPrepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P (PitchTrackerPrepare, SetsTheAntiAliasCoefficientForTheRateAndClearsTheHistory)
{
    const auto& c = GetParam();
    PitchTracker tracker;
    EXPECT_EQ (tracker.sampleRate, 48000.0) << "an unprepared tracker runs at 48 kHz";
    // The default isn't what the formula gives for 48 kHz, which is 0.288, so a tracker needs
    // prepare() even at its default rate to get the derived coefficient.
    EXPECT_EQ (tracker.lowpassCoefficient, 0.2) << "an unprepared tracker has the default coefficient";

    // Only there to fill the ring and the filters; the results are dropped. Without it the checks
    // for cleared history below would pass on a tracker that never had one.
    track (tracker, pluck (110.0, 48000.0, 20000));
    tracker.prepare (c.sampleRate);

    EXPECT_EQ (tracker.sampleRate, c.sampleRate);
    EXPECT_NEAR (tracker.lowpassCoefficient, c.coefficient, 1.0e-9) << "wrong anti-alias coefficient at " << c.sampleRate;
    // A count of zero makes the tracker gather its first 288 samples again before it gives a
    // result. The reset test goes through the rest of the state.
    EXPECT_EQ (tracker.filled, 0) << "prepare left history behind";
    EXPECT_EQ (tracker.lowpass2, 0.0) << "prepare left filter state behind";
}

INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerPrepare,
                          ::testing::Values (PrepareCase { 8000.0, 0.8702356576670356 },
                                             PrepareCase { 44100.0, 0.30956761242570374 },
                                             PrepareCase { 48000.0, 0.28847107173349285 },
                                             PrepareCase { 96000.0, 0.15647825856916575 }));

TEST (PitchTrackerReset, ClearsHistoryAndFiltersButKeepsTheRateAndCoefficient)
{
    // 96 kHz and not the default 48 kHz, so that a reset which fell back to the default rate or
    // coefficient would be noticed.
    auto tracker = preparedTracker (96000.0);
    track (tracker, pluck (110.0, 96000.0, 30000));
    tracker.reset();

    for (int i = 0; i < PitchTracker::ringSize; ++i)
        ASSERT_EQ (tracker.ring[i], 0.0f) << "ring not cleared at " << i;

    // These three set the timing of the results. If the hop count were left over, the first result
    // after a reset would come at a different sample from the first after prepare.
    EXPECT_TRUE (tracker.writeIndex == 0 && tracker.filled == 0 && tracker.hopCounter == 0) << "indices not cleared";
    EXPECT_TRUE (tracker.decimationPhase == 0.0 && tracker.dcLevel == 0.0 && tracker.lowpass1 == 0.0 && tracker.lowpass2 == 0.0) << "filters not cleared";
    EXPECT_EQ (tracker.sampleRate, 96000.0);
    EXPECT_NEAR (tracker.lowpassCoefficient, 0.15647825856916575, 1.0e-9);
}

//==============================================================================
// The plain definition, straight from the ring with a modulo per sample and a
// single running sum per lag.
std::vector<float> referenceNormalisedDifference (const PitchTracker& tracker, int longestLag)
{
    // The write index points at the next slot to fill, so j = 0 is the slot before it. The
    // remainder of a negative number is negative in C++, hence the second one: with the write
    // index at 0 and j = 0, -1 becomes 1023.
    const auto newest = [&] (int j) { return tracker.ring[((tracker.writeIndex - 1 - j) % 1024 + 1024) % 1024]; };
    // Entry 0 is never written below and keeps the value 1, which the comparison expects of the
    // tracker's table as well.
    std::vector<float> result ((size_t) longestLag + 1, 1.0f);
    double runningSum = 0.0;

    for (int lag = 1; lag <= longestLag; ++lag)
    {
        double difference = 0.0;

        for (int j = 0; j < 256; ++j)
        {
            const float step = newest (j) - newest (j + lag);
            // The product is formed from two floats before it joins the double sum, which matters
            // to the last digit when this is held against a sum built another way.
            difference += step * step;
        }

        // The sum takes in the current lag before the division, so the ratio compares this lag
        // with the mean of all lags up to and including it.
        runningSum += difference;
        // For differences of 4, 4 and 1 the third lag gives 1 * 3 / 9 = 0.33, a dip; equal
        // differences give 1 throughout. A sum of next to nothing, as in silence, also gives 1,
        // which avoids 0 / 0 and reads as no match.
        result[(size_t) lag] = runningSum > 1.0e-20 ? (float) (difference * lag / runningSum) : 1.0f;
    }

    return result;
}

struct DifferenceCase
{
    const char* name;
    Settings settings;
    // In numbers, for a lowest note of 28: note 27 is 38.89 Hz, and 12000 / 38.89 = 308.6 lags,
    // rounded up to 309. It has to be changed along with the lowest note in settings.
    int longestLag; // once the ring is full: a semitone below the lowest note
    Signal signal;
};

std::ostream& operator<< (std::ostream& stream, const DifferenceCase& c)
{
    return stream << c.name;
}

class PitchTrackerDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P (PitchTrackerDifference, FastDifferenceFunctionMatchesThePlainDefinition)
{
    const auto& c = GetParam();
    auto tracker = preparedTracker (48000.0);
    int compared = 0;
    int straddling = 0;

    for (const float sample : c.signal)
    {
        const auto r = tracker.process (sample, c.settings.lowestNote, c.settings.highestNote, c.settings.confidence);

        // Until the ring is full the lags tried are fewer than longestLag, so the table has no
        // fresh values at its far end to compare.
        if (! r.ready || tracker.filled < PitchTracker::ringSize)
            continue;

        ++compared;
        // Counts the analyses whose samples run back past slot 0 to the end of the ring. With a
        // longest lag of 309 they need 256 + 309 = 565 samples, so at write index 500 the oldest
        // 65 come from the end.
        straddling += tracker.writeIndex < PitchTracker::windowSize + c.longestLag ? 1 : 0;
        // Worked out before the next sample goes in, while the ring still holds just what this
        // analysis saw.
        const auto reference = referenceNormalisedDifference (tracker, c.longestLag);

        for (int lag = 0; lag <= c.longestLag; ++lag)
        {
            const float fast = tracker.normalisedDifference[lag];
            const float plain = reference[(size_t) lag];
            // The tolerance scales with the plain value, so a deep dip, where the pitch is read,
            // is held as closely in proportion as the values around 1. A plain value of exactly
            // zero allows no difference.
            ASSERT_LE (std::abs (fast - plain), 2.0f * FLT_EPSILON * std::abs (plain))
                << "d' at lag " << lag << " is " << fast << ", the plain definition gives " << plain
                << " (analysis " << compared << ", write index " << tracker.writeIndex << ")";
        }
    }

    // A signal of 0.8 s gives 195 results at 48 kHz, of which about 180 come after the ring is
    // full. The two counts keep the test from passing with next to nothing compared.
    EXPECT_GT (compared, 100) << "too few analyses compared";
    EXPECT_GT (straddling, 10) << "too few windows straddled the end of the ring";
}

Signal noisySine()
{
    auto signal = sine (frequencyOf (52.0), 48000.0, samplesIn (0.8, 48000.0));
    addNoise (signal, 0.2f, 5);
    return signal;
}

INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerDifference,
                          ::testing::Values (DifferenceCase { "PluckDefaultRange", { 28, 88, 0.88f }, 309, pluck (110.0, 48000.0, samplesIn (0.8, 48000.0)) },
                                             DifferenceCase { "NoisySineWidestRange", { 24, 96, 0.88f }, 389, noisySine() },
                                             DifferenceCase { "SineNarrowRange", { 40, 76, 0.88f }, 155, sine (300.0, 48000.0, samplesIn (0.8, 48000.0)) }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The tracker's own difference function against the plain direct sums, through
// the whole tracker, at every rate a host may run.
// The two sums differ by the rounding of each squared difference to float,
// which the plain sums keep and the tracker's decomposition does not, so a
// normalised difference may be a float step away. Readiness and voicing must
// agree exactly; pitch and confidence may differ by two float steps (about
// 1e-5 semitones at note 45, 2.4e-7 in confidence), and nearly all results
// are identical.
constexpr float pitchSteps = 2.0f;
constexpr float confidenceSteps = 2.0f;

struct EquivalenceSignal
{
    const char* name;
    // A function and not a finished signal, because each one is combined with every sample rate
    // and can only be built once the rate is known.
    Signal (*make) (double sampleRate);
};

std::ostream& operator<< (std::ostream& stream, const EquivalenceSignal& c)
{
    return stream << c.name;
}

// Eight strings of 0.15 s joined without a gap, so some windows hold the end of one string and the
// start of the next. The last, 1318.5 Hz, is note 88, the top of the range the test allows.
Signal pluckedStrings (double sampleRate)
{
    Signal signal;
    unsigned seed = 11;

    for (double hz : { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 659.26, 1318.5 })
        append (signal, pluck (hz, sampleRate, samplesIn (0.15, sampleRate), seed++));

    return signal;
}

Signal noisyPlucks (double sampleRate)
{
    auto signal = pluckedStrings (sampleRate);
    addNoise (signal, 0.05f, 12);
    return signal;
}

// Exact zeros. At 8 kHz 0.3 s gives 45 results, and the test wants more than 40; the 41st needs
// 288 + 40 * 48 = 2208 samples, or 0.276 s, so there is little room to shorten it.
Signal digitalSilence (double sampleRate)
{
    return Signal ((size_t) samplesIn (0.3, sampleRate), 0.0f);
}

// A constant offset that the DC estimate slowly takes away, then a step.
Signal offsetAndStep (double sampleRate)
{
    Signal signal ((size_t) samplesIn (0.6, sampleRate), 0.5f);
    std::fill (signal.begin() + (long) signal.size() / 2, signal.end(), -0.25f);
    return signal;
}

class PitchTrackerEquivalence : public ::testing::TestWithParam<std::tuple<double, EquivalenceSignal>> {};

TEST_P (PitchTrackerEquivalence, ResultsMatchThePlainDirectSumsWithinFloatRounding)
{
    const auto [sampleRate, input] = GetParam();
    const auto signal = input.make (sampleRate);
    auto fast = preparedTracker (sampleRate);
    auto plain = preparedTracker (sampleRate);
    // Swaps only the difference function and leaves decimation, filters and the choice of lag as
    // they are, so whatever gap appears between the two trackers comes from those sums.
    plain.differenceOverride = quillon::reference::plainDifferenceFunction;

    int ready = 0;
    int identical = 0;

    for (size_t n = 0; n < signal.size() && ! HasFailure(); ++n)
    {
        const auto a = fast.process (signal[n], 28, 88, 0.88f);
        const auto b = plain.process (signal[n], 28, 88, 0.88f);
        const auto where = std::string (input.name) + " at sample " + std::to_string (n + 1) + ": " + describe (a) + " against " + describe (b);

        // Readiness and voicing are asserted before the numbers, since a pitch from one result has
        // no fair counterpart when the other is of a different kind.
        ASSERT_EQ (a.ready, b.ready) << where;
        ASSERT_EQ (a.voiced, b.voiced) << where;
        // The bound scales with the plain pitch, so where that is zero, as in silence, the
        // tracker's own must be exactly zero too.
        EXPECT_LE (std::abs (a.pitch - b.pitch), pitchSteps * FLT_EPSILON * std::abs (b.pitch)) << where;
        // Unlike the pitch bound this one doesn't shrink with the value, so a low confidence gets
        // the same absolute margin as one near 1.
        EXPECT_LE (std::abs (a.confidence - b.confidence), confidenceSteps * FLT_EPSILON) << where;

        ready += a.ready ? 1 : 0;
        // Counts only ready results with both numbers equal to the last bit; the condition covers
        // the whole conjunction.
        identical += a.ready && a.pitch == b.pitch && a.confidence == b.confidence ? 1 : 0;
    }

    EXPECT_GT (ready, 40) << "too few analyses compared";
    // The division drops the remainder: of 45 results, 45 / 20 = 2 may differ, so at least 43 must
    // be identical.
    EXPECT_GE (identical, ready - ready / 20) << "more than one result in 20 differs from the plain sums at all";
}

// The tracker keeps work from one analysis to the next, so the same holds
// while the allowed range jumps between analyses (and with it the longest
// lag), across resets, and across silences in which it analyses nothing.
TEST (PitchTrackerEquivalenceOverTime, ResultsMatchThePlainDirectSumsAsTheRangeChangesAndTheTrackerResets)
{
    constexpr double sampleRate = 48000.0;
    auto signal = noisyPlucks (sampleRate);
    // A third of the way in, 0.1 s of zeros is inserted. That is 1200 samples after decimation,
    // more than the ring's 1024, so the gap displaces all the string that was stored before it.
    signal.insert (signal.begin() + (long) signal.size() / 3, (size_t) samplesIn (0.1, sampleRate), 0.0f);
    // With a full ring the longest lag goes from 309 to 389, then down to 49 and up to 155 as
    // these take turns. Sums kept for one range are thus too short or too long for the next. The
    // last entry, 40 and 40, counts as 40 to 41.
    const Settings ranges[] { { 28, 88, 0.88f }, { 24, 96, 0.88f }, { 60, 72, 0.7f }, { 40, 40, 0.95f } };
    // The second reset comes a few analyses after the first.
    const size_t resets[] { signal.size() * 2 / 3, signal.size() * 2 / 3 + 1500 };

    auto fast = preparedTracker (sampleRate);
    auto plain = preparedTracker (sampleRate);
    plain.differenceOverride = quillon::reference::plainDifferenceFunction;
    int ready = 0;

    for (size_t n = 0; n < signal.size() && ! HasFailure(); ++n)
    {
        // The 1500 samples between the resets are 375 after decimation, so results come at 288 and
        // 336 and the second reset then hits a ring only partly filled. Both trackers are reset
        // before the same sample to stay in step.
        if (n == resets[0] || n == resets[1])
        {
            fast.reset();
            plain.reset();
        }

        // A new range every 500 samples, so every few analyses.
        const auto& range = ranges[(n / 500) % std::size (ranges)];
        const auto a = fast.process (signal[n], range.lowestNote, range.highestNote, range.confidence);
        const auto b = plain.process (signal[n], range.lowestNote, range.highestNote, range.confidence);
        const auto where = "at sample " + std::to_string (n + 1) + ": " + describe (a) + " against " + describe (b);

        ASSERT_EQ (a.ready, b.ready) << where;
        ASSERT_EQ (a.voiced, b.voiced) << where;
        EXPECT_LE (std::abs (a.pitch - b.pitch), pitchSteps * FLT_EPSILON * std::abs (b.pitch)) << where;
        EXPECT_LE (std::abs (a.confidence - b.confidence), confidenceSteps * FLT_EPSILON) << where;
        ready += a.ready ? 1 : 0;
    }

    // The signal is 1.3 s long, which leaves room for more than 200 results even though each reset
    // costs the tracker its history and the wait for a new first result.
    EXPECT_GT (ready, 200) << "too few analyses compared";
}

// On x86 the inner loops are built portably and for AVX2; both must give the
// very same normalised differences and results.
TEST (PitchTrackerVectorLoops, PortableAndVectorBuildsGiveIdenticalResults)
{
    // The call reports whether the vector loops can be used. Where they can't, both trackers would
    // run the same loops and the comparison would show nothing.
    if (! quillon::useVectorLoops (true))
        GTEST_SKIP() << "this processor runs the portable build only";

    // One rate that is analysed as it comes and one that is decimated by 4 first.
    for (const double sampleRate : { 8000.0, 48000.0 })
    {
        const auto signal = noisyPlucks (sampleRate);
        auto portable = preparedTracker (sampleRate);
        auto vector = preparedTracker (sampleRate);
        int ready = 0;

        for (size_t n = 0; n < signal.size() && ! HasFailure(); ++n)
        {
            // The switch belongs to neither tracker, so it has to be set again before each
            // process() call. Moving either call out of the loop would run both trackers on the
            // same build.
            quillon::useVectorLoops (false);
            const auto a = portable.process (signal[n], 24, 96, 0.88f);
            quillon::useVectorLoops (true);
            const auto b = vector.process (signal[n], 24, 96, 0.88f);

            // Exact equality, unlike the comparison with the plain sums: the two builds are
            // expected to round alike at each step, not just to come close.
            expectSameResult (a, b, "at " + std::to_string ((int) sampleRate) + " Hz, sample " + std::to_string (n + 1));

            // Results with zero confidence are left out, as the tracker analyses nothing in
            // silence and its table then says nothing about the current sample. Otherwise the
            // table is compared up to maxLag, not just around the lag that was chosen.
            if (a.ready && a.confidence > 0.0f)
                for (int lag = 0; lag <= PitchTracker::maxLag; ++lag)
                    ASSERT_EQ (portable.normalisedDifference[lag], vector.normalisedDifference[lag]) << "d' at lag " << lag << ", sample " << n + 1;

            ready += a.ready ? 1 : 0;
        }

        // At 8 kHz the 1.2 s of plucks are 9600 samples and give 195 results; 48 kHz gives more.
        EXPECT_GT (ready, 150) << "too few analyses compared at " << sampleRate << " Hz";
    }
}

// Six rates by four signals make 24 cases. The two lowest rates are analysed undecimated, 44.1 kHz
// has a ratio that isn't whole, 3.675, and 192 kHz is decimated by 16.
INSTANTIATE_TEST_SUITE_P (PitchTracker, PitchTrackerEquivalence,
                          ::testing::Combine (::testing::Values (8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (EquivalenceSignal { "PluckedStrings", pluckedStrings },
                                                                 EquivalenceSignal { "NoisyPlucks", noisyPlucks },
                                                                 EquivalenceSignal { "DigitalSilence", digitalSilence },
                                                                 EquivalenceSignal { "OffsetAndStep", offsetAndStep })),
                          [] (const auto& info)
                          {
                              // Joins signal and rate without punctuation, as in
                              // NoisyPlucksAt8000, since GoogleTest accepts none but the
                              // underscore.
                              return std::string (std::get<1> (info.param).name) + "At" + std::to_string ((int) std::get<0> (info.param));
                          });

} // namespace
