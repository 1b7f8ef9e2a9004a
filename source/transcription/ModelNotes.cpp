#include "fretlark/transcription/ModelNotes.h"

#include "fretlark/transcription/FeatureView.h"
#include "fretlark/transcription/MainsHum.h"
#include "fretlark/transcription/NoteInputs.h"
#include "fretlark/transcription/PitchWheel.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// The pick's click is looked for from 12 ms before the decoded pick's
// centre to 8 ms after, where a pick decoded without one may be hum; the
// pick is placed at the strongest click from 6 ms before to 4 ms after, or at
// the centre: the decoding alone places a pick within a few milliseconds
// nearly always, and the wider search finds the damping or the click of a
// note beside it (both chosen on the validation split, by F and by the
// median onset error).
constexpr int clickBefore = 12, clickAfter = 8, placedBefore = 6, placedAfter = 4; // envelope frames
// A click: the frame's sharpness this many times the most of the 25 ms that
// end 2 ms before it; its first sample the earliest frame before its peak
// still 3 times that, at most 8 frames back.
constexpr float clickRatio = 2.0f, clickStartRatio = 3.0f;
constexpr int clickReach = 8;
// The click is judged against the most of the 25 ms that end 2 ms before
// it: a few periods of the lowest string, without the burst's own first frames.
constexpr int baselineFrames = 25, baselineGap = 2; // envelope frames

float baselineBefore (const std::vector<float>& values, int64_t frame)
{
    return FeatureView::largest (values, frame - baselineGap - baselineFrames, frame - baselineGap);
}

// The envelope frame where the pick decoded at a pitch frame begins, and whether a click shows near it.
std::pair<int64_t, bool> pickFrame (const FeatureView& view, int64_t pitchFrame)
{
    const auto& features = view.features;
    const auto& sharp = features.sharpness;
    const auto centre =
        std::clamp<int64_t> (features.pitchCentre (pitchFrame) / features.frameLength, 0, (int64_t) sharp.size() - 1);
    int64_t peak = centre;
    float strongest = 0.0f, strongestPlaced = 0.0f;
    for (auto k = std::max<int64_t> (0, centre - clickBefore);
         k < std::min<int64_t> ((int64_t) sharp.size(), centre + clickAfter);
         ++k)
    {
        const float ratio = sharp[(size_t) k] / (baselineBefore (sharp, k) + view.burstFloor());
        strongest = std::max (strongest, ratio);
        if (k >= centre - placedBefore && k < centre + placedAfter && ratio > strongestPlaced)
        {
            peak = k;
            strongestPlaced = ratio;
        }
    }
    const bool clicked = strongest >= clickRatio;
    if (strongestPlaced < clickRatio)
        return { centre, clicked };
    const float baseline = baselineBefore (sharp, peak) + view.burstFloor();
    auto first = peak;
    while (first > 0 && peak - first < clickReach && sharp[(size_t) first - 1] > clickStartRatio * baseline)
        --first;
    return { first, clicked };
}

template <typename Visit>
void forEachFrame (const Features& features,
                   const Settings& settings,
                   const NoteModel& model,
                   const DecodingCosts& costs,
                   Visit&& visit)
{
    const auto range = noteRange (settings.lowestNote, settings.highestNote);
    const auto count = (size_t) (range.highest - range.lowest + 1);
    const NoteInputs inputs (features);
    std::vector<float> picked (count), sounding (count), in ((size_t) noteInputCount), scratch;
    std::vector<int> candidates;
    for (size_t t = 0; t < inputs.frames(); ++t)
    {
        std::fill (picked.begin(), picked.end(), NoteDecoder::unasked);
        std::fill (sounding.begin(), sounding.end(), costs.absent);
        if (model.valid())
        {
            inputs.candidates (t, range, candidates);
            for (const int note : candidates)
            {
                inputs.fill (t, note, in.data());
                const auto odds = model.evaluate (in.data(), scratch);
                picked[(size_t) (note - range.lowest)] = odds.picked;
                sounding[(size_t) (note - range.lowest)] = odds.sounding;
            }
        }
        visit (picked.data(), sounding.data());
    }
}

// Where the decoded note at [index] ends once its glide is followed: the
// model reads a bend away from the note as the note gone, but a pitch
// gliding on, its nearest note within the bend range, with no pick of its
// own is the same note.
int64_t glideEnd (const FeatureView& view, const std::vector<DecodedNote>& decoded, size_t index)
{
    const auto& pitch = view.features.pitch;
    const auto next = index + 1 < decoded.size() ? decoded[index + 1].pick : (int64_t) pitch.size();
    const auto reach = std::max (1, view.settings.bendRange);
    auto end = decoded[index].end;
    while (end < next && end < (int64_t) pitch.size() && view.voiced ((size_t) end)
           && std::abs (std::lround (pitch[(size_t) end].pitch) - decoded[index].note) <= reach)
        ++end;
    return end;
}

// Each decoded note from its pick, placed by the pick's click.
std::vector<Note> placeNotes (const FeatureView& view, const std::vector<DecodedNote>& decoded)
{
    const auto& features = view.features;
    const auto& settings = view.settings;

    std::vector<Note> notes;
    const auto lastFrame = (int64_t) features.pitch.size();
    for (size_t i = 0; i < decoded.size(); ++i)
    {
        const auto& found = decoded[i];
        const auto [onsetFrame, clicked] = pickFrame (view, found.pick);
        Note note;
        note.start = features.frameStart (onsetFrame);
        const auto end = settings.bends ? glideEnd (view, decoded, i) : found.end;
        note.end = features.pitchCentre (std::min (end, lastFrame));
        note.note = found.note;
        note.velocity = Transcriber::velocityForPeak (view.peakFrom (onsetFrame), settings.sensitivity);
        if (! notes.empty() && notes.back().end > note.start)
            notes.back().end = note.start;
        if (! notes.empty() && notes.back().end <= notes.back().start)
            notes.pop_back();
        if (note.end <= note.start)
            continue;
        // Hum has no pick of its own: from the recording's first frame, or
        // with no click where the model read one.
        if ((! clicked || onsetFrame < baselineFrames + baselineGap) && isHum (view, note))
            continue;
        if (settings.bends)
            followWheel (
                view, note, (size_t) found.pick, (size_t) std::min (lastFrame, end + (int64_t) view.spanFrames()));
        notes.push_back (std::move (note));
    }
    return notes;
}
} // namespace

std::vector<Note>
findModelNotes (const Features& features, const Settings& settings, const NoteModel& model, const DecodingCosts& costs)
{
    const FeatureView view (features, settings);
    NoteDecoder decoder (view.allowed, costs);
    forEachFrame (features,
                  settings,
                  model,
                  costs,
                  [&decoder] (const float* picked, const float* sounding) { decoder.push (picked, sounding); });
    return placeNotes (view, decoder.finish());
}
} // namespace fretlark::transcription
