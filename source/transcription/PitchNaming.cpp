#include "fretlark/transcription/PitchNaming.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// Slips come in the attack and while the last note dies away under the new
// one; the steady part after them names the note: a later run needs only
// half the weight of an earlier one (set on the tuning group).
constexpr float laterRunShare = 0.5f;
// A run this long (120 ms) is the note, no slip: a later run must outweigh it,
// as hum under a ringing string can make the tracker read a subharmonic.
constexpr int slipRun = 30; // pitch frames
// Of the attack's peak: a later run starting under it reads the tail's
// mixture with what lies under it, and names nothing (set on the tuning group).
constexpr float tailShare = 0.25f;
constexpr int tailLevelFrames = 5; // envelope frames up to a run's first pitch frame whose level is read

// Naming a note picked while the last one rings: what the pick added.
constexpr int addedFrames = 3; // pitch frames after the click whose rise is read
// The 10 ms before the pick against the new note's level after its 5 ms
// click: 0.2 or more, and the last note rings into the pick (tuning group).
constexpr float ringingIntoPick = 0.2f;
constexpr int ringingFrames = 10, clickFrames = 5; // envelope frames
constexpr float addedShareNeeded = 0.15f; // the added note's rise against the strongest note of the span
// How much the period's own partials (apart from the added note's) may have
// risen against the added note, and how much the added note's own must have
// (set on the tuning group).
constexpr float periodOwnShare = 0.5f;
constexpr float addedOwnShare = 0.5f;
// The added note rose to half the span's strongest note, the period's own
// partials to under 0.02 of that: the period is the mixture's (tuning group).
constexpr float clearlyAddedShare = 0.5f, silentPeriodShare = 0.02f;
// A common period lies a whole multiple under the ringing note, so at least
// an octave (a semitone less for a flat reading) below it.
constexpr int commonPeriodBelow = 11; // semitones
// Over the ringing note's own subharmonic the added note must have risen this
// strongly, the period's own partials this little (set on the tuning group).
constexpr float repickedShare = 0.6f, repickedOwnShare = 0.25f;
// A tone apart, most partials are close to both notes: the added note's own
// must have risen twice the period's, and noticeably at all (tuning group).
constexpr float ownOverOwn = 2.0f, ownAtAll = 0.05f;
constexpr int betweenReach = 3; // semitones: a pitch named between two notes this close is neither

// The analyses of the 40 ms after the click whose period holds a mixture of
// notes, loosely periodic (a normalised difference under 0.6), where a
// voiced one needs 0.25 (both set on the tuning group).
constexpr int looseFrames = 10; // pitch frames
constexpr float mixtureAperiodicity = 0.6f;
constexpr int agreeingFrames = 2; // of those, reading the added note, that confirm it

float weightOf (const FeatureView& view, const Run& run)
{
    float weight = 0.0f;
    for (auto i = run.first; i <= run.last; ++i)
        if (view.settled (i, run.semitone))
            weight += 1.0f - view.features.pitch[i].aperiodicity;
    return weight;
}

// The loosely periodic analyses after the pick.
std::vector<float> loosePeriods (const FeatureView& view, size_t first)
{
    const auto& pitch = view.features.pitch;
    std::vector<float> periods;
    for (auto i = first; i < std::min (pitch.size(), first + looseFrames); ++i)
        if (pitch[i].aperiodicity < mixtureAperiodicity)
            periods.push_back (pitch[i].pitch);
    return periods;
}

// The added note an octave, a twelfth, two octaves or two octaves and a third above this one.
bool harmonicAbove (int added, int note)
{
    const int step = added - note;
    return step == 12 || step == 19 || step == 24 || step == 28;
}
} // namespace

// Of the first steady run and the runs a harmonic slip away from it, the one
// with the most clearly periodic frames, where a later run needs only
// laterRunShare of an earlier one's weight; a bend's target is never among them.
int nameOf (const FeatureView& view, const std::vector<Run>& runs, float attackPeak)
{
    const auto& features = view.features;
    const Run* chosen = &runs.front();
    float heaviest = weightOf (view, *chosen);
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const Run& run = runs[r];
        // A run that begins deep in the note's tail reads what lies under
        // it (hum, the tail's mixture with it), not the string.
        const auto envelopeFrame = (int64_t) (run.first + 1) * features.framesPerPitch - 1;
        if (r > 0
            && FeatureView::largest (features.peaks, envelopeFrame - tailLevelFrames + 1, envelopeFrame + 1)
                   < tailShare * attackPeak)
            continue;
        const float weight = weightOf (view, run);
        const float share = chosen->frames < slipRun ? laterRunShare : 1.0f;
        if (harmonicallyRelated (run.semitone - runs.front().semitone) && weight > share * heaviest)
        {
            chosen = &run;
            heaviest = weight;
        }
    }

    std::vector<float> pitches;
    for (auto i = chosen->first; i <= chosen->last; ++i)
        if (view.voiced (i) && std::abs (features.pitch[i].pitch - (float) chosen->semitone) <= runTolerance)
            pitches.push_back (features.pitch[i].pitch);
    return std::clamp ((int) std::lround (median (pitches)), 0, 127);
}

Added addedBy (const FeatureView& view, size_t first)
{
    const auto& pitch = view.features.pitch;
    const auto end = std::min (pitch.size(), first + addedFrames);
    for (auto i = first; i < end; ++i)
    {
        Added sum;
        int votes = 0;
        for (auto j = first; j < end; ++j)
        {
            const auto& frame = pitch[j];
            if (frame.added == pitch[i].added && frame.added > 0.0f && frame.addedShare >= addedShareNeeded)
            {
                ++votes;
                sum.share += frame.addedShare;
                sum.addedOwn += frame.addedApart;
                sum.periodOwn += frame.periodRise;
            }
        }
        if (2 * votes > addedFrames)
            return { (int) pitch[i].added,
                     sum.share / (float) votes,
                     sum.addedOwn / (float) votes,
                     sum.periodOwn / (float) votes };
    }
    return {};
}

bool mixtureAfter (const FeatureView& view, size_t first)
{
    const auto& pitch = view.features.pitch;
    const auto end = std::min (pitch.size(), first + addedFrames);
    int periods = 0;
    for (auto i = first; i < end; ++i)
        periods += pitch[i].aperiodicity < 1.0f ? 1 : 0;
    return 2 * periods > addedFrames;
}

bool ringsIntoPick (const FeatureView& view, const NoteSegment& segment)
{
    const auto& peaks = view.features.peaks;
    const auto onset = segment.onsetFrame;
    return FeatureView::largest (peaks, onset - ringingFrames, onset)
           >= ringingIntoPick * FeatureView::largest (peaks, onset + clickFrames, onset + attackFrames);
}

bool periodIsSubharmonic (int named, const Added& added)
{
    return named > 0 && added.note > named && harmonicallyRelated (added.note - named)
           && added.share >= clearlyAddedShare && added.periodOwn <= silentPeriodShare * added.share;
}

// The added one where the period names a mixture. Between the two notes
// (a tone apart) the period names a pitch of neither; the pair's common
// period is a subharmonic of the new note, whose own odd partials never
// rose, and lies under the ringing note too; the last note read again
// did not rise either, where the new one's own partials did. A re-pick of
// the ringing note refreshes its own partials, so it keeps its name;
// where the added note is a harmonic of the ringing one, a re-pick may
// refresh only the upper partials, so the added note must be the span's
// strongest by far.
int nameUnder (int named, int last, const Added& added)
{
    if (named <= 0)
        return std::max (0, added.note);
    if (added.note <= 0 || named == added.note)
        return named;
    const bool between = std::abs (added.note - last) <= betweenReach && std::min (last, added.note) < named
                         && named < std::max (last, added.note);
    if (between)
        return added.addedOwn >= std::max (ownOverOwn * added.periodOwn, ownAtAll * added.share) ? added.note : named;
    if (added.note > named && harmonicallyRelated (added.note - named))
    {
        // Whatever the last note was named (under let-ring that name may be
        // a subharmonic too).
        if (periodIsSubharmonic (named, added))
            return added.note;
        // A common period lies under both notes, the ringing one too; a
        // lower note picked a fifth under the last is no such period.
        if (named != last)
            return last - named >= commonPeriodBelow && added.periodOwn < periodOwnShare * added.share ? added.note
                                                                                                       : named;
        return added.share >= repickedShare && added.periodOwn < repickedOwnShare * added.share ? added.note : named;
    }
    if (named == last && added.periodOwn < periodOwnShare * added.share
        && added.addedOwn >= addedOwnShare * added.share)
        return added.note;
    return named;
}

int nameAfterPick (const FeatureView& view, size_t first, int named, int last, const Added& added)
{
    const int name = nameUnder (named, last, added);
    if (added.note <= 0)
        return name;
    const auto periods = loosePeriods (view, first);
    if (named <= 0)
    {
        // With no steady period, the added note may be a harmonic of the new
        // one, whose lower partials lay under the ringing note's and never
        // rose; the mixture's period still holds the new note's.
        const int loose = periods.empty() ? 0 : (int) std::lround (median (periods));
        return loose > 0 && harmonicAbove (name, loose) ? loose : name;
    }
    // The period read the ringing note again; where the mixture's period
    // reads the added note too, two cues agree on the new one.
    if (named == last && name == last && added.note != last)
    {
        const auto agreeing = std::count_if (
            periods.begin(), periods.end(), [&added] (float p) { return std::abs (p - (float) added.note) < 0.5f; });
        if (agreeing >= agreeingFrames)
            return added.note;
    }
    return name;
}
} // namespace fretlark::transcription
