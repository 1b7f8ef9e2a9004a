#include "fretlark/transcription/FeatureAnalyser.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// Decimated samples kept: a power of two, so the ring wraps by a mask, over
// the longest analysis span (20 ms and the lowest note's period at 22 kHz).
constexpr int ringSize = 2048;
// The first normalised dip under this is the period: YIN's usual threshold,
// kept where the tuning group put it.
constexpr float periodicThreshold = 0.15f;
// A dip this deep is the fundamental itself, which no harmonic's period
// reaches; the octave check leaves it (set on the tuning group).
constexpr float certainPeriod = 0.04f;
// A multiple of the period is the fundamental where its difference is under
// a quarter of the period's: four times the better match (tuning group).
constexpr double multipleMatch = 0.25;

// An analysis rate of 11 to 22 kHz keeps a high E's harmonics and makes the
// difference function cheap; an integer factor needs no interpolation.
int decimationFor (double sampleRate) { return std::max (1, (int) std::floor (sampleRate / 11000.0)); }

// About 20 ms, but a little less where that keeps the window and the longest
// lag within one 512-point transform, which halves an analysis's cost.
int windowFor (double analysisRate, int longestLag)
{
    const int preferred = (int) std::lround (0.020 * analysisRate);
    const int fitting = 512 - longestLag;
    return preferred > fitting && fitting >= (int) std::lround (0.016 * analysisRate) ? fitting : preferred;
}

int longestLagFor (double analysisRate, int lowestNote)
{
    return (int) std::ceil (analysisRate / noteFrequency (lowestAllowed (lowestNote) - 1));
}

// A Butterworth low-pass as two biquads, 0.7 of the way to the analysis rate's Nyquist.
void designLowpass (double sampleRate, double analysisRate, double stages[2][5])
{
    const double qs[2] { 0.54119610, 1.30656296 };
    const double w = 2.0 * M_PI * 0.35 * analysisRate / sampleRate;
    for (int s = 0; s < 2; ++s)
    {
        const double alpha = std::sin (w) / (2.0 * qs[s]), c = std::cos (w), a0 = 1.0 + alpha;
        stages[s][0] = (1.0 - c) * 0.5 / a0;
        stages[s][1] = (1.0 - c) / a0;
        stages[s][2] = (1.0 - c) * 0.5 / a0;
        stages[s][3] = -2.0 * c / a0;
        stages[s][4] = (1.0 - alpha) / a0;
    }
}
} // namespace

FeatureAnalyser::FeatureAnalyser (double sampleRate, int lowestNote, int highestNote, bool withBands)
    : FeatureAnalyser (sampleRate, lowestNote, highestNote, own)
{
    keepBands = withBands;
}

FeatureAnalyser::FeatureAnalyser (double sampleRate, int lowestNote, int highestNote, Features& destination)
    : features (destination),
      decimation (decimationFor (sampleRate)),
      ring ((size_t) ringSize, 0.0f),
      fftDifference (windowFor (sampleRate / decimationFor (sampleRate),
                                longestLagFor (sampleRate / decimationFor (sampleRate), lowestNote)),
                     longestLagFor (sampleRate / decimationFor (sampleRate), lowestNote)),
      cues (sampleRate / decimationFor (sampleRate), fftDifference.transformSize(), fftDifference.span(),
            (double) features.framesPerPitch * std::max (1, (int) std::lround (sampleRate / 1000.0))
                / decimationFor (sampleRate),
            noteRange (lowestNote, highestNote)),
      pooling (sampleRate / decimationFor (sampleRate) / fftDifference.transformSize(),
               fftDifference.transformSize() / 2 + 1, fftDifference.span()),
      analysisRate (sampleRate / decimation)
{
    features.sampleRate = sampleRate;
    features.frameLength = std::max (1, (int) std::lround (sampleRate / 1000.0));
    features.pitchDelay = (int64_t) fftDifference.span() * decimation / 2;
    designLowpass (sampleRate, analysisRate, stages);

    const auto range = noteRange (lowestNote, highestNote);
    shortestLag = std::max (2, (int) std::floor (analysisRate / noteFrequency (range.highest + 1)));
    span.resize ((size_t) fftDifference.span());
    difference.resize ((size_t) fftDifference.maxLag() + 1);
    normalised.resize (difference.size());
}

double FeatureAnalyser::refined (int lag) const
{
    // Parabolic interpolation of the normalised dip.
    const float a = normalised[(size_t) lag - 1], b = normalised[(size_t) lag], e = normalised[(size_t) lag + 1];
    const float curvature = a - 2.0f * b + e;
    return lag + (std::abs (curvature) > 1e-9f ? std::clamp (0.5f * (a - e) / curvature, -0.5f, 0.5f) : 0.0f);
}

int FeatureAnalyser::descend (int lag, int longest) const
{
    while (lag + 1 < longest && normalised[(size_t) lag + 1] < normalised[(size_t) lag])
        ++lag;
    return lag;
}

float FeatureAnalyser::lowpassed (float x)
{
    double y = x;
    for (int s = 0; s < 2; ++s)
    {
        const double* c = stages[s];
        const double out = c[0] * y + states[s][0];
        states[s][0] = c[1] * y - c[3] * out + states[s][1];
        states[s][1] = c[2] * y - c[4] * out;
        y = out;
    }
    return (float) y;
}

void FeatureAnalyser::push (const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        framePeak = std::max (framePeak, std::abs (x));
        const float step = x - previous;
        frameSharpness += step * step;
        const float bend = step - previousStep;
        frameBrightness += bend * bend;
        previous = x;
        previousStep = step;

        const float y = decimation > 1 ? lowpassed (x) : x;
        if (++decimationPhase >= decimation)
        {
            decimationPhase = 0;
            ring[(size_t) (decimated & (ringSize - 1))] = y;
            ++decimated;
        }

        if (++inFrame == features.frameLength)
            endFrame();
    }
}

void FeatureAnalyser::endFrame()
{
    features.peaks.push_back (framePeak);
    features.sharpness.push_back (frameSharpness / (float) features.frameLength);
    features.brightness.push_back (frameBrightness / (float) features.frameLength);
    inFrame = 0;
    framePeak = frameSharpness = frameBrightness = 0.0f;

    if (features.peaks.size() % (size_t) features.framesPerPitch == 0)
        analysePitch();
}

void FeatureAnalyser::analysePitch()
{
    Features::PitchFrame frame;
    // From the first frame on: the ring's zeros are the silence before the
    // recording, so a note picked at once is analysed as picked from silence.
    const int n = fftDifference.span();
    {
        for (int i = 0; i < n; ++i)
            span[(size_t) i] = ring[(size_t) ((decimated - n + i) & (ringSize - 1))];

        const double energy = fftDifference.compute (span.data(), difference.data());
        fftDifference.spanSpectrum (spectrum);
        cues.analyse (spectrum, frame);
        if (keepBands)
        {
            features.bands.emplace_back();
            pooling.pool (spectrum, features.bands.back());
        }
        const int longest = fftDifference.maxLag();
        if (energy > 1e-9 * fftDifference.window() && longest > shortestLag + 2)
        {
            // Cumulative-mean normalisation.
            double sum = 0.0;
            normalised[0] = 1.0f;
            for (int tau = 1; tau <= longest; ++tau)
            {
                sum += difference[(size_t) tau];
                normalised[(size_t) tau] = sum > 1e-20 ? (float) (difference[(size_t) tau] * tau / sum) : 1.0f;
            }

            int best = -1;
            for (int tau = shortestLag; tau < longest; ++tau)
            {
                if (normalised[(size_t) tau] < periodicThreshold)
                {
                    best = tau;
                    break;
                }
            }
            if (best < 0)
            {
                // No clear period: the shortest lag within the threshold of
                // the deepest dip. Under noise a note's period and its
                // multiples match about as well, and the deepest of them
                // would read the note an octave or more down.
                const auto deepest = *std::min_element (normalised.begin() + shortestLag, normalised.begin() + longest);
                best = shortestLag;
                while (normalised[(size_t) best] > deepest + periodicThreshold)
                    ++best;
            }
            best = descend (best, longest);

            // Octave check against the harmonics: a string whose second or
            // third harmonic outweighs its fundamental also repeats, closer,
            // at a fraction of its period. Where two or three of those lags
            // match four times better, the fundamental is there. Compared at
            // each dip's own bottom between whole samples, since a bright
            // string's dip is narrower than a sample.
            auto period = refined (best);
            for (int multiple : { 2, 3 })
            {
                const int candidate = multiple * best;
                if (candidate + 1 >= longest || normalised[(size_t) best] < certainPeriod)
                    break;
                const int bottom = descend (candidate - 1, longest);
                const auto longer = refined (bottom);
                if (fftDifference.at (longer) < multipleMatch * fftDifference.at (period))
                {
                    best = bottom;
                    period = longer;
                    break;
                }
            }

            frame.pitch = (float) (69.0 + 12.0 * std::log2 (analysisRate / period / 440.0));
            frame.aperiodicity = std::clamp (normalised[(size_t) best], 0.0f, 1.0f);
            frame.periodRise = cues.risenApart ((int) std::lround (frame.pitch), (int) frame.added, false);
            frame.addedApart = cues.risenApart ((int) frame.added, (int) std::lround (frame.pitch), true);

            // A string above the range repeats at half this lag too; it is no
            // note an octave down but no note of ours at all.
            const int half = (best + 1) / 2;
            if (half < shortestLag && half >= 2
                && std::min ({ normalised[(size_t) half - 1], normalised[(size_t) half], normalised[(size_t) half + 1] })
                       < periodicThreshold)
                frame.aperiodicity = 1.0f;
        }
    }
    features.pitch.push_back (frame);
}

void FeatureAnalyser::pushAll (std::FILE* samples)
{
    std::vector<float> block (8192);
    for (;;)
    {
        const auto count = std::fread (block.data(), sizeof (float), block.size(), samples);
        if (count == 0)
            return;
        push (block.data(), (int) count);
    }
}

Features FeatureAnalyser::take() { return std::move (features); }
} // namespace fretlark::transcription
