#include "fretlark/transcription/MainsHum.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// The mains' first three harmonics (those a DI's ground loop carries), whose
// level over 40 ms blocks (two mains periods and more) stays within this
// share of its most, where a string decays by more (set on the tuning group).
constexpr int humHarmonics = 3, humBlock = 40; // humBlock: envelope frames
constexpr float humSteadiness = 0.7f;
constexpr int humBlocks = 3; // blocks a note needs after its attack before its level can tell
constexpr double humSemitones = 0.5; // a note within half a semitone of a mains harmonic is that harmonic
} // namespace

bool isHum (const FeatureView& view, const Note& note)
{
    const double hz = noteFrequency (note.note);
    bool mains = false;
    for (const double supply : { 50.0, 60.0 })
        for (int harmonic = 1; harmonic <= humHarmonics; ++harmonic)
            mains = mains || std::abs (12.0 * std::log2 (hz / (supply * harmonic))) < humSemitones;
    if (! mains)
        return false;

    const auto& features = view.features;
    const int64_t first = note.start / features.frameLength + attackFrames, last = note.end / features.frameLength;
    if (last - first < humBlocks * humBlock)
        return false;
    float lowest = 1e9f, highest = 0.0f;
    for (auto block = first; block + humBlock <= last; block += humBlock)
    {
        const float most = FeatureView::largest (features.peaks, block, block + humBlock);
        lowest = std::min (lowest, most);
        highest = std::max (highest, most);
    }
    return lowest >= humSteadiness * highest;
}
} // namespace fretlark::transcription
