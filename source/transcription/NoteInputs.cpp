#include "fretlark/transcription/NoteInputs.h"

#include "fretlark/transcription/FeatureView.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
constexpr int partials = 8;
// Pitch frames around the one read: a pick's rise within an analysis span
// either side, and the 100 and 200 ms before, where a ringing note was
// already there and a new one was not.
constexpr int contexts[]{ -50, -25, -12, -6, 0, 3, 6, 12 };
constexpr double halfPartials[]{ 0.5, 1.5, 2.5 };
constexpr int halfContexts[]{ 0, 6 };
constexpr int levelContexts[]{ -12, 0, 6 };
constexpr float levelReach = 40.0f; // dB over the floor
constexpr int periodContexts[]{ -6, 0, 6 };
constexpr float periodSteps[]{ 0.0f, 12.0f, -12.0f, 19.0f, -19.0f, 24.0f, -24.0f }; // semitones
// Envelope frames around a pitch frame's centre, in three windows, each
// judged against the 25 ms that end 2 ms before it.
constexpr int envelopeWindows[]{ -12, -4, 4 }, envelopeWidth = 8, baseline = 25, gap = 2;
constexpr int candidateCount = 10, candidatePartials = 5;
constexpr float silentDb = 15.0f; // a frame whose loudest band is this little above the floor holds no note
constexpr float dbScale = 1.0f / 20.0f;

// The band of each partial of each MIDI note, fixed for every rate.
struct PartialBands
{
    PartialBands()
    {
        for (int n = 0; n < 128; ++n)
        {
            for (int h = 0; h < partials; ++h)
                whole[(size_t) n][(size_t) h] = bandOf ((h + 1) * noteFrequency (n));
            for (size_t h = 0; h < std::size (halfPartials); ++h)
                half[(size_t) n][h] = bandOf (halfPartials[h] * noteFrequency (n));
        }
    }
    std::array<std::array<int, partials>, 128> whole{};
    std::array<std::array<int, std::size (halfPartials)>, 128> half{};
};

const PartialBands& partialBands()
{
    static const PartialBands bands;
    return bands;
}

float logRatio (float x, float y) { return std::clamp (std::log10 ((x + 1e-12f) / (y + 1e-12f)), -3.0f, 3.0f); }

constexpr auto largest = FeatureView::largest;
} // namespace

NoteInputs::NoteInputs (const Features& f) : features (f)
{
    tops.resize (f.bands.size());
    for (size_t i = 0; i < tops.size(); ++i)
        tops[i] = bandDb (*std::max_element (f.bands[i].begin(), f.bands[i].end()));
}

float NoteInputs::bandLevel (int64_t frame, int band) const
{
    if (frame < 0 || frame >= (int64_t) frames() || band < 0 || band >= spectrumBands)
        return bandFloorDb;
    return bandDb (features.bands[(size_t) frame][(size_t) band]);
}

float NoteInputs::bandAmplitude (int64_t frame, int band) const
{
    // Each step's amplitude over the floor's, looked up: the candidates weigh every note's partials in every frame.
    static const auto amplitudes = []
    {
        std::array<float, 256> table{};
        for (size_t step = 0; step < table.size(); ++step)
            table[step] = std::pow (10.0f, (bandDb ((uint8_t) step) - bandFloorDb) * dbScale);
        return table;
    }();
    if (frame < 0 || frame >= (int64_t) frames() || band < 0 || band >= spectrumBands)
        return amplitudes[0];
    return amplitudes[features.bands[(size_t) frame][(size_t) band]];
}

float NoteInputs::topLevel (int64_t frame) const
{
    return frame < 0 || frame >= (int64_t) frames() ? bandFloorDb : tops[(size_t) frame];
}

void NoteInputs::envelopeCues (int64_t frame, float* cues) const
{
    const auto centre = features.pitchCentre (frame) / features.frameLength;
    for (const int window : envelopeWindows)
    {
        const auto from = centre + window, to = from + envelopeWidth;
        const auto before = from - gap;
        *cues++ =
            logRatio (largest (features.sharpness, from, to), largest (features.sharpness, before - baseline, before));
        *cues++ = logRatio (largest (features.brightness, from, to),
                            largest (features.brightness, before - baseline, before));
        *cues++ = logRatio (largest (features.peaks, from, to), largest (features.peaks, before - baseline, before));
    }
}

void NoteInputs::fill (size_t frame, int note, float* inputs) const
{
    const auto t = (int64_t) frame;
    const auto& bands = partialBands();
    // Every context against the loudest band of them all, so a note damped
    // while another rings reads as its own fall, not as the other's rise.
    float top = bandFloorDb;
    for (const int context : contexts)
        top = std::max (top, topLevel (t + context));
    const auto relative = [this, top] (int64_t at, int band) { return (bandLevel (at, band) - top) * dbScale; };

    for (const int context : contexts)
        for (int h = 0; h < partials; ++h)
            *inputs++ = relative (t + context, bands.whole[(size_t) note][(size_t) h]);
    for (const int context : halfContexts)
        for (size_t h = 0; h < std::size (halfPartials); ++h)
            *inputs++ = relative (t + context, bands.half[(size_t) note][h]);
    // The level only as far as it tells a note from the noise floor, and
    // its changes, so a louder or softer guitar reads the same.
    *inputs++ = std::min (topLevel (t) - bandFloorDb, levelReach) * dbScale;
    for (const int context : levelContexts)
        *inputs++ = (topLevel (t + context) - top) * dbScale;
    for (const int context : periodContexts)
    {
        const auto at = t + context;
        const bool inside = at >= 0 && at < (int64_t) frames();
        const float pitch = inside ? features.pitch[(size_t) at].pitch : 0.0f;
        for (const float step : periodSteps)
        {
            const float distance = pitch - (float) note - step;
            *inputs++ = pitch > 0.0f ? std::exp (-2.0f * distance * distance) : 0.0f;
        }
        *inputs++ = inside ? features.pitch[(size_t) at].aperiodicity : 1.0f;
    }
    envelopeCues (t, inputs);
    inputs += 3 * std::size (envelopeWindows);
    *inputs = (float) (note - 60) / 24.0f;
}

void NoteInputs::candidates (size_t frame, NoteRange range, std::vector<int>& notes) const
{
    notes.clear();
    const auto t = (int64_t) frame;
    if (std::max (topLevel (t), topLevel (t + 6)) < bandFloorDb + silentDb)
        return;

    const auto& bands = partialBands();
    std::array<std::pair<float, int>, 128> saliences{};
    int count = 0;
    for (int note = range.lowest; note <= range.highest; ++note)
    {
        float sum = 0.0f;
        for (int h = 0; h < candidatePartials; ++h)
        {
            const int band = bands.whole[(size_t) note][(size_t) h];
            sum += std::max (bandAmplitude (t, band), bandAmplitude (t + 6, band)) / (float) (h + 1);
        }
        saliences[(size_t) count++] = { sum, note };
    }
    const auto kept = std::min (count, candidateCount);
    std::partial_sort (saliences.begin(),
                       saliences.begin() + kept,
                       saliences.begin() + count,
                       [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < kept; ++i)
        notes.push_back (saliences[(size_t) i].second);

    for (const int context : { 0, 6 })
    {
        const auto at = t + context;
        if (at >= (int64_t) frames() || features.pitch[(size_t) at].pitch <= 0.0f)
            continue;
        const int named = (int) std::lround (features.pitch[(size_t) at].pitch);
        if (named >= range.lowest && named <= range.highest
            && std::find (notes.begin(), notes.end(), named) == notes.end())
            notes.push_back (named);
    }
    std::sort (notes.begin(), notes.end());
}
} // namespace fretlark::transcription
