#include "fretlark/transcription/SpectralCues.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// As many partials for every note, so a low note's many partials in the
// click's noise never outweigh a high note's few (five set on the tuning
// group).
constexpr int largestPartial = 5;
constexpr double highestPartialShare = 0.45; // of the analysis rate: the low-pass leaves nothing above
constexpr float faintest = 1e-7f; // a partial sum under this is silence (far under any string's level)
// Partials closer than this belong to both notes: a Hann window's main lobe
// spreads a partial over its own bin and the next (a fact of the window).
constexpr double apartBins = 1.5;
// A lower note's own partials against the best note's all, over which the
// lower note is the one that rose (set on the tuning group).
constexpr float ownPartialsShare = 0.3f;
// A partial within a bin and a half of another note's is still the note's
// own where the frequency its risen bin turns at lies within this share of
// their distance from it: nearer it than the other's (0.2 to 0.5 score alike
// on the tuning group).
constexpr double ownReading = 0.5;
} // namespace

SpectralCues::SpectralCues (double analysisRate, int transformSize, int spanLength, double hopLength, NoteRange r)
    : bins (transformSize / 2 + 1),
      riseLag (std::max (1, (int) std::ceil (spanLength / hopLength))),
      hop (hopLength), transformLength (transformSize),
      range (r)
{
    history.assign ((size_t) riseLag + 1, std::vector<float> ((size_t) bins, 0.0f));
    spectra.assign (history.size(), std::vector<std::complex<float>> ((size_t) bins));
    strongest = faintest;
    rise.resize ((size_t) bins);

    binHz = analysisRate / transformSize;
    for (int note = range.lowest; note <= range.highest; ++note)
    {
        std::vector<int> lower;
        for (int h = 1; h <= largestPartial; ++h)
        {
            const double hz = h * noteFrequency (note);
            if (hz > highestPartialShare * analysisRate)
                break;
            lower.push_back (std::min (bins - 2, (int) std::floor (hz / binHz)));
        }
        if (weights.size() < lower.size())
            for (size_t h = weights.size(); h < lower.size(); ++h)
                weights.push_back (1.0f / std::sqrt ((float) h + 1.0f));
        partialBins.push_back (std::move (lower));
    }
}

size_t SpectralCues::before (int frames) const { return (newest + history.size() - (size_t) frames) % history.size(); }

float SpectralCues::salience (const std::vector<float>& spectrum, int note) const
{
    // Each partial at the larger of the two bins around it: within a quarter
    // tone at the partials that tell neighbouring notes apart.
    const auto& lower = partialBins[(size_t) (note - range.lowest)];
    float sum = 0.0f;
    for (size_t h = 0; h < lower.size(); ++h)
        sum += std::max (spectrum[(size_t) lower[h]], spectrum[(size_t) lower[h] + 1]) * weights[h];
    return sum;
}

int SpectralCues::withOwnPartials (int best) const
{
    // A note whose partials all sit on every second, third or fourth of a
    // lower note's may be that lower note with a weak fundamental: it is,
    // where the rise holds the lower note's own partials too.
    if (best <= 0)
        return best;
    const float top = salience (rise, best);
    // Two octaves, a twelfth and an octave under: where every fourth, third
    // or second partial of the lower note is one of the higher's (a fact of
    // the harmonic series).
    constexpr int belows[] { 24, 19, 12 }, everies[] { 4, 3, 2 };
    for (int c = 0; c < 3; ++c)
    {
        const int below = belows[c], every = everies[c];
        const int lower = best - below;
        if (lower < range.lowest)
            continue;
        const auto& partials = partialBins[(size_t) (lower - range.lowest)];
        float own = 0.0f;
        for (size_t h = 0; h < partials.size(); ++h)
            if ((h + 1) % (size_t) every != 0)
                own += std::max (rise[(size_t) partials[h]], rise[(size_t) partials[h] + 1]) * weights[h];
        if (own >= ownPartialsShare * top)
            return lower;
    }
    return best;
}

double SpectralCues::frequencyAt (int k) const
{
    // A sinusoid turns its bins by its own frequency from one frame to the
    // next, a hop later: the turn beyond the bin centre's gives the offset.
    const auto turn = spectra[newest][(size_t) k] * std::conj (spectra[before (1)][(size_t) k]);
    const double expected = 2.0 * M_PI * k * hop / transformLength;
    const double offset = std::remainder (std::arg (turn) - expected, 2.0 * M_PI);
    return (k + offset * transformLength / (2.0 * M_PI * hop)) * binHz;
}

float SpectralCues::risenApart (int note, int other, bool readTurns) const
{
    if (note < range.lowest || note > range.highest)
        return 0.0f;
    const auto& partials = partialBins[(size_t) (note - range.lowest)];
    const double hz = noteFrequency (note), otherHz = noteFrequency (other);
    float own = 0.0f;
    for (size_t h = 0; h < partials.size(); ++h)
    {
        const double partial = (double) (h + 1) * hz;
        const double nearest = std::max (1.0, std::round (partial / otherHz)) * otherHz;
        const auto k = (size_t) partials[h];
        const auto risen = rise[k + 1] > rise[k] ? k + 1 : k;
        const double distance = std::abs (partial - nearest);
        if (other > 0 && distance <= apartBins * binHz
            && (! readTurns || distance <= 0.0 || std::abs (frequencyAt ((int) risen) - partial) > ownReading * distance))
            continue;
        own += rise[risen] * weights[h];
    }
    return std::min (1.0f, own / strongest);
}

void SpectralCues::analyse (const std::vector<std::complex<float>>& spectrum, Features::PitchFrame& frame)
{
    newest = (newest + 1) % history.size();
    spectra[newest] = spectrum;
    auto& magnitudes = history[newest];
    for (int k = 0; k < bins; ++k)
        magnitudes[(size_t) k] = std::abs (spectrum[(size_t) k]);

    const auto& riseBase = history[before (riseLag)];
    for (int k = 0; k < bins; ++k)
    {
        const auto lo = (size_t) std::max (0, k - 1), hi = (size_t) std::min (bins - 1, k + 1);
        const float riseMost = std::max ({ riseBase[lo], riseBase[(size_t) k], riseBase[hi] });
        rise[(size_t) k] = std::max (0.0f, magnitudes[(size_t) k] - riseMost);
    }

    int best = 0;
    float bestSalience = faintest;
    strongest = faintest;
    for (int note = range.lowest; note <= range.highest; ++note)
    {
        const float s = salience (rise, note);
        if (s > bestSalience)
        {
            best = note;
            bestSalience = s;
        }
        strongest = std::max (strongest, salience (magnitudes, note));
    }
    best = withOwnPartials (best);
    if (best > 0)
    {
        frame.added = (float) best;
        frame.addedShare = std::min (1.0f, salience (rise, best) / strongest);
    }
}
} // namespace fretlark::transcription
