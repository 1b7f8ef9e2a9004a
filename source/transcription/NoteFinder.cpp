#include "MainsHum.h"
#include "NoteSegments.h"
#include "OnsetCandidates.h"
#include "PitchNaming.h"
#include "PitchWheel.h"

namespace fretlark::transcription
{
namespace
{
// The last stage: the named parts of each segment become notes, where a
// burst on a string that rings on at the same pitch, and hum with no pick of
// its own, give none.

// A re-picked note rings at least 60 ms; a burst sooner followed by the next
// is the hand's damping or a click (set on the tuning group's repeated notes).
constexpr double shortestRepick = 0.06; // seconds
// A re-pick raises the level afresh: its attack's peak at least a fifth over
// the level just before (set on the tuning group).
constexpr float repickRise = 1.2f;

void addNotes (const FeatureView& view, const NoteSegment& segment, std::vector<Note>& notes)
{
    const auto& features = view.features;
    const int64_t onsetFrame = segment.onsetFrame;
    const float attackPeak = view.peakFrom (onsetFrame);
    const int velocity = Transcriber::velocityForPeak (attackPeak, view.settings.sensitivity);
    // Only a note still ringing clearly into the pick can mix with the new one.
    const bool lastRings = ! notes.empty() && notes.back().end >= segment.start && ringsIntoPick (view, segment);
    // Where no period held steady, only a mixture of notes in the range can
    // be named from what the pick added.
    const bool unvoiced = segment.parts.front().runs.empty();
    const auto added = ! unvoiced || mixtureAfter (view, segment.first) ? addedBy (view, segment.first) : Added{};
    const size_t notesBefore = notes.size();
    for (size_t p = 0; p < segment.parts.size(); ++p)
    {
        const auto& part = segment.parts[p];
        Note note;
        note.start = part.start;
        note.end = segment.partEnd (p);
        note.note = part.runs.empty() ? 0 : nameOf (view, part.runs, attackPeak);
        note.velocity = velocity;
        if (note.end <= note.start)
            continue;

        // Under a ringing note the period may be the mixture's; the
        // partials the pick added name the new note.
        if (p == 0 && lastRings)
            note.note = nameAfterPick (view, segment.first, note.note, notes.back().note, added);
        // With nothing ringing into the pick, the period may still slip to a
        // subharmonic of the note it added, whose own partials never rose.
        else if (p == 0 && periodIsSubharmonic (note.note, added))
            note.note = added.note;
        if (note.note <= 0)
            continue;
        if (p > 0 && notes.size() > notesBefore && notes.back().note == note.note)
        {
            notes.back().end = note.end;
            continue;
        }

        // A burst on a string that rings on at the same pitch is a click
        // or the fretting hand's damping, not a new pick, unless the
        // level rises afresh and the string rings on after it.
        const bool brief = note.end - note.start < (int64_t) (shortestRepick * features.sampleRate);
        if (p == 0 && ! notes.empty() && notes.back().end == note.start && notes.back().note == note.note
            && (brief
                || (attackPeak < repickRise * features.peaks[(size_t) std::max<int64_t> (0, onsetFrame - 1)]
                    && ! freshAttack (view, onsetFrame))))
        {
            notes.back().end = note.end;
            continue;
        }

        // Hum has no pick of its own: it is what the tracker reads once a
        // note has died away under it, or from the recording's first frame.
        const bool unpicked = p > 0 || onsetFrame < baselineFrames + baselineGap;
        if (unpicked && isHum (view, note))
            continue;
        if (view.settings.bends)
            followWheel (view, note, p == 0 ? segment.first : part.runs.front().first, segment.last);
        notes.push_back (std::move (note));
    }
}
} // namespace

std::vector<Note> findNotes (const Features& features, const Settings& settings)
{
    const FeatureView view (features, settings);
    const auto onsets = findOnsetCandidates (view);
    std::vector<Note> notes;
    for (const auto& segment : findNoteSegments (view, onsets))
        addNotes (view, segment, notes);
    return notes;
}
} // namespace fretlark::transcription
