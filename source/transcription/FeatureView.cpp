#include "fretlark/transcription/FeatureView.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// The normalised difference at the period under which a frame is voiced: a
// string's period dips far under it, noise and a click's mixture stay above
// (set on the tuning group).
constexpr float voicedAperiodicity = 0.25f;
// Semitones from a steady note within which a frame counts as settled on
// it: a third of the way to the next fret (set on the tuning group's legato).
constexpr float settledTolerance = 0.3f;
} // namespace

FeatureView::FeatureView (const Features& f, const Settings& s)
    : features (f), settings (s), allowed (noteRange (s.lowestNote, s.highestNote))
{
}

float FeatureView::largest (const std::vector<float>& values, int64_t from, int64_t to)
{
    float most = 0.0f;
    for (auto k = std::max<int64_t> (0, from); k < std::min ((int64_t) values.size(), to); ++k)
        most = std::max (most, values[(size_t) k]);
    return most;
}

bool FeatureView::voiced (size_t index) const
{
    // In the range to the nearest semitone: a string tuned a little off its
    // name at the range's ends still counts.
    const auto& frame = features.pitch[index];
    if (frame.aperiodicity > voicedAperiodicity || frame.pitch < (float) allowed.lowest - 0.5f
        || frame.pitch > (float) allowed.highest + 0.5f)
        return false;
    return audible (index);
}

bool FeatureView::audible (size_t index) const
{
    const auto last = (index + 1) * (size_t) features.framesPerPitch;
    for (auto k = last - (size_t) features.framesPerPitch; k < last && k < features.peaks.size(); ++k)
        if (features.peaks[k] >= settings.gateLevel)
            return true;
    return false;
}

bool FeatureView::settled (size_t index, int semitone) const
{
    return voiced (index) && std::abs (features.pitch[index].pitch - (float) semitone) <= settledTolerance;
}

float FeatureView::medianPitch (int64_t first, int64_t last) const
{
    std::vector<float> pitches;
    for (auto i = std::max<int64_t> (0, first); i < std::min (last, (int64_t) features.pitch.size()); ++i)
        if (voiced ((size_t) i))
            pitches.push_back (features.pitch[(size_t) i].pitch);
    return median (pitches);
}

size_t FeatureView::spanFrames() const
{
    return (size_t) (2 * features.pitchDelay / features.frameLength / features.framesPerPitch);
}

float median (std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

bool harmonicallyRelated (int step)
{
    const int size = std::abs (step);
    return size == 0 || size == 12 || size == 19 || size == 24 || size == 28 || size == 31 || size == 34 || size == 36
           || size == 38 || size == 40;
}
} // namespace fretlark::transcription
