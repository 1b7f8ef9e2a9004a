#include "fretlark/transcription/PitchWheel.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// Changes under about two cents are left out: below what an ear follows,
// and they would only fill the MIDI file.
constexpr float smallestChangeCents = 2.0f;
} // namespace

void followWheel (const FeatureView& view, Note& note, size_t first, size_t last)
{
    const auto& features = view.features;
    const float range = (float) std::max (1, view.settings.bendRange);
    int lastValue = 8192;
    std::vector<float> window;
    for (size_t i = first; i < last; ++i)
    {
        const auto centre = features.pitchCentre ((int64_t) i);
        if (centre < note.start || centre >= note.end)
            continue;
        // The median of the frame and its neighbours, so one slipped frame
        // never jerks the wheel.
        window.clear();
        for (size_t j = i > 0 ? i - 1 : i; j <= i + 1 && j < last; ++j)
            if (view.voiced (j))
                window.push_back (features.pitch[j].pitch - (float) note.note);
        if (window.empty() || ! view.voiced (i))
            continue;
        const float offset = std::clamp (median (window), -range, range);
        const int value = std::clamp ((int) std::lround (8192.0f + offset / range * 8192.0f), 0, 16383);
        if (std::abs (value - lastValue) * range * 100.0f / 8192.0f >= smallestChangeCents)
        {
            note.wheel.push_back ({ centre, value });
            lastValue = value;
        }
    }
}
} // namespace fretlark::transcription
