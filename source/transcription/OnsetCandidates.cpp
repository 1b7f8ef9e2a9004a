#include "fretlark/transcription/OnsetCandidates.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// A pick's click: sharpness 4 times the most of the baseline with the level
// not falling, or 1.5 times where the level rises by half as well (both set
// on the tuning group).
constexpr float onsetRatio = 4.0f, clickRise = 1.1f;
constexpr float softOnsetRatio = 1.5f, onsetRise = 1.5f;
constexpr int onsetSpacing = 30; // envelope frames; closer bursts belong to one pick (the tuning group's 16ths)
constexpr int onsetReach = 8; // envelope frames back from a burst's peak to its first sample
// A burst's first sample: the earliest frame before its peak still 3 times
// the baseline (set on the tuning group's onset errors).
constexpr float burstStartRatio = 3.0f;
// A sampler's re-pick may come with neither a click nor a louder string, but
// its fresh overtones lift the second difference: a frame twice the most of
// the baseline, and the 8 ms from it on average as bright as that most, where
// a click's lift lasts one or two (set on the tuning group's TimGM6mb).
constexpr float overtoneRatio = 2.0f;
constexpr int overtoneHold = 8; // envelope frames
constexpr float overtoneHoldRatio = 1.0f; // their mean against the most before
// A new note's overtones keep, over 20 ms, a fifth of their top in the first
// 5 ms; a fret's click dies at once (set on the string model's slides).
constexpr int lastingFrames = 20, lastingTopFrames = 5;
constexpr float lastingShare = 0.2f;
constexpr int repickFrames = 5; // pitch frames (20 ms) each side that name the re-picked note
constexpr float samePitch = 0.5f; // semitones: the same note on either side of a burst
// A string rings on when the 10 to 30 ms after the burst hold 0.3 of the
// 15 ms before to 5 ms after; a damped string falls well under (tuning group).
constexpr float ringingShare = 0.3f;
constexpr int levelBefore = 15, levelAfter = 5; // envelope frames around a burst whose level is compared
constexpr int ringingFrom = 10, ringingTo = 30;
// A burst names a note only if the string is above the gate within 15 ms.
constexpr int loudFrames = 15;
// A pick found by its partials: the added note's rise at 0.6 of the span's
// strongest note or more, over three analyses in a row (12 ms), where a
// click's noise lifts one or two (both set on the tuning group).
constexpr float risenShare = 0.6f;
constexpr int risenFrames = 3;
// Analysis spans around a risen pick in which a burst's pick is the same one
// (set on the tuning group).
constexpr float pickSeenLate = 1.5f;

// The largest value of the baseline frames that end a little before frame.
float mostBefore (const std::vector<float>& values, int64_t frame)
{
    return FeatureView::largest (values, frame - baselineGap - baselineFrames, frame - baselineGap);
}

// A new note rings on after its attack; a damping hand's click ends the
// note, and a click in silence dies away at once.
bool ringsOn (const FeatureView& view, int64_t frame)
{
    const auto& peaks = view.features.peaks;
    return FeatureView::largest (peaks, frame + ringingFrom, frame + ringingTo)
           >= ringingShare * FeatureView::largest (peaks, frame - levelBefore, frame + levelAfter);
}

bool freshOvertones (const FeatureView& view, int64_t frame)
{
    const auto& bright = view.features.brightness;
    const float baseline = mostBefore (bright, frame) + view.burstFloor();
    if (bright[(size_t) frame] < overtoneRatio * baseline)
        return false;
    const auto end = std::min ((int64_t) bright.size(), frame + overtoneHold);
    float sum = 0.0f;
    for (auto k = frame; k < end; ++k)
        sum += bright[(size_t) k];
    return sum >= overtoneHoldRatio * baseline * (float) overtoneHold && ringsOn (view, frame);
}

// A sampler's attack stays bright for a while; a fret's click dies away.
bool lastingOvertones (const FeatureView& view, int64_t frame)
{
    const auto& bright = view.features.brightness;
    const auto size = (int64_t) bright.size();
    const float top = FeatureView::largest (bright, frame, frame + lastingTopFrames);
    float sum = 0.0f;
    for (auto k = frame; k < std::min (size, frame + lastingFrames); ++k)
        sum += bright[(size_t) k];
    return sum >= lastingShare * top * (float) lastingFrames;
}

// The same note in the analyses that end before frame and in those that
// begin after its click.
bool samePitchAround (const FeatureView& view, int64_t frame)
{
    const auto& features = view.features;
    const int64_t start = features.frameStart (frame);
    const int64_t lastBefore = start / features.pitchHop() - 1;
    const int64_t firstAfter = (start + view.clickLength() + 2 * features.pitchDelay) / features.pitchHop();
    const float before = view.medianPitch (lastBefore - repickFrames + 1, lastBefore + 1);
    const float after = view.medianPitch (firstAfter, firstAfter + repickFrames);
    return before > 0.0f && after > 0.0f && std::abs (before - after) < samePitch;
}

// The level over the burst's first frames against the most of those before.
float levelRise (const FeatureView& view, int64_t frame)
{
    const auto& peaks = view.features.peaks;
    return FeatureView::largest (peaks, frame, frame + levelAfter)
           / (FeatureView::largest (peaks, frame - levelBefore, frame) + 1e-9f); // from silence: a rise
}

bool loudAfter (const FeatureView& view, int64_t frame)
{
    const auto& peaks = view.features.peaks;
    const auto end = std::min ((int64_t) peaks.size(), frame + loudFrames);
    for (auto k = frame; k < end; ++k)
        if (peaks[(size_t) k] >= view.settings.gateLevel)
            return true;
    return false;
}

// Picks the bursts miss: a note picked while another rings may neither
// click above the ringing string's steep edges nor raise the level, but its
// partials rise afresh against the spectrum a span before, which held only
// the last note's tail. Dated to the strongest click in the span of the
// first analysis that shows the rise.
void addRisenPicks (const FeatureView& view, std::vector<int64_t>& onsets)
{
    const auto& features = view.features;
    const auto& pitch = features.pitch;
    const auto& sharp = features.sharpness;
    const auto spanFrames = (int64_t) (2 * features.pitchDelay / features.frameLength);
    const auto reach = (int64_t) (pickSeenLate * (float) spanFrames);
    // Above the gate: as a note dies away the span's strongest note falls
    // too, and what little rises in the noise is a large share of it.
    const auto shows = [&pitch, &view] (size_t i, float note)
    { return pitch[i].added == note && pitch[i].addedShare >= risenShare && view.audible (i); };

    const auto bursts = onsets;
    for (size_t i = 1; i + (size_t) risenFrames <= pitch.size(); ++i)
    {
        const float note = pitch[i].added;
        if (note <= 0.0f || shows (i - 1, note))
            continue;
        bool holds = true;
        for (size_t j = i; j < i + (size_t) risenFrames; ++j)
            holds = holds && shows (j, note);
        // The note the period read just before rings on: its partials rise
        // with a bend's or a swell's, no pick.
        const auto ringing = view.medianPitch ((int64_t) i - repickFrames, (int64_t) i);
        if (! holds || (ringing > 0.0f && std::abs (ringing - note) < samePitch))
            continue;

        const int64_t end = std::min (((int64_t) i + 1) * features.framesPerPitch, (int64_t) sharp.size());
        int64_t pick = -1;
        float strongest = 0.0f;
        for (auto k = std::max<int64_t> (0, end - spanFrames); k < end; ++k)
        {
            const float ratio = sharp[(size_t) k] / (mostBefore (sharp, k) + view.burstFloor());
            if (ratio > strongest)
            {
                pick = k;
                strongest = ratio;
            }
        }
        // A damping hand's click ends the note whose rise was a bend's.
        if (pick < 0 || ! loudAfter (view, pick) || ! ringsOn (view, pick))
            continue;
        // A burst's pick this close is this one, which the spectrum shows late.
        const auto nearBurst = std::lower_bound (bursts.begin(), bursts.end(), pick - reach);
        if (nearBurst != bursts.end() && *nearBurst <= pick + reach)
            continue;
        if (! onsets.empty() && onsets.back() >= pick - reach && onsets.size() > bursts.size())
            continue;
        onsets.push_back (pick);
    }
    std::sort (onsets.begin(), onsets.end());
}
} // namespace

std::vector<int64_t> findOnsetCandidates (const FeatureView& view)
{
    const auto& sharp = view.features.sharpness;
    const auto frames = (int64_t) sharp.size();
    std::vector<int64_t> onsets;

    int64_t lastPeak = -onsetSpacing - 1;
    float lastRatio = 0.0f;
    for (int64_t k = 0; k < frames; ++k)
    {
        // Against the largest of the frames before, so the steep edge that
        // a low string's wave has once a period never counts as a pick.
        const float baseline = mostBefore (sharp, k) + view.burstFloor();
        const float ratio = sharp[(size_t) k] / baseline;
        // A pick raises the level; a fret's squeak in a slide or the
        // hand's damping clicks without raising it.
        const float rise = levelRise (view, k);
        const bool picked =
            (ratio >= onsetRatio && rise >= clickRise) || (ratio >= softOnsetRatio && rise >= onsetRise);
        // Fresh overtones alone re-pick the note that rings; where the
        // pitch moves, only if they last as a new note's attack does,
        // since a slide's fret clicks as brightly but briefly.
        const bool burst =
            picked || (freshOvertones (view, k) && (samePitchAround (view, k) || lastingOvertones (view, k)));
        if (! burst || ! loudAfter (view, k))
            continue;

        if (k - lastPeak <= onsetSpacing && ! onsets.empty())
        {
            // Part of the same burst: keep the stronger frame as its peak.
            if (ratio > lastRatio && k - onsets.back() <= onsetReach)
            {
                lastPeak = k;
                lastRatio = ratio;
            }
            continue;
        }

        int64_t first = k;
        while (first > 0 && k - first < onsetReach && sharp[(size_t) first - 1] > burstStartRatio * baseline)
            --first;
        onsets.push_back (first);
        lastPeak = k;
        lastRatio = ratio;
    }
    addRisenPicks (view, onsets);
    return onsets;
}

bool freshAttack (const FeatureView& view, int64_t onsetFrame)
{
    // From the burst's first sample through its peak (at most onsetReach on)
    // and the few frames of the pick's click after it.
    const auto end = std::min ((int64_t) view.features.brightness.size(), onsetFrame + onsetReach + 4);
    for (auto k = onsetFrame; k < end; ++k)
        if (freshOvertones (view, k))
            return true;
    return false;
}
} // namespace fretlark::transcription
