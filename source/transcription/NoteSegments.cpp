#include "fretlark/transcription/NoteSegments.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// A click this soon before the next onset is the pick's approach, no note of
// its own: the fastest notes played last about 90 ms (the phrases' 16ths at
// 160 BPM; set on the tuning group).
constexpr int shortestNote = 50; // envelope frames
// The string falls quiet: the live release's 22 ms under 0.65 of the gate,
// looked for from 10 ms after the pick, past its attack.
constexpr int quietFrames = 22, quietAfterPick = 10; // envelope frames
constexpr float quietShare = 0.65f;
// Unvoiced pitch frames a run may span: one analysis's worth of the pick or
// a fret noise (set on the tuning group).
constexpr size_t runGap = 3;
constexpr int stableRun = 5; // pitch frames (20 ms) that make a run steady
constexpr int shortRun = 2; // pitch frames: the least a short note's only run holds
// Under this normalised difference a frame holds one note, not a mixture of
// the old note's release with the new one (set on the tuning group's legato).
constexpr float clearAperiodicity = 0.1f;
constexpr int legatoRun = 10; // pitch frames: a legato note holds at least 40 ms
constexpr int maxConfused = 3; // pitch frames between two notes that a hammer-on may leave unclear
// Pitch frames a step may take beyond one analysis span: the string's
// transition itself (set with maxConfused).
constexpr size_t stepSlack = 3;
constexpr int passingRun = 40; // pitch frames: a fret passed over in a slide holds under 160 ms

class Segmenter
{
public:
    explicit Segmenter (const FeatureView& v) : view (v), features (v.features) {}

    bool segment (int64_t onsetFrame, int64_t nextOnsetFrame, NoteSegment& segment) const
    {
        if (nextOnsetFrame - onsetFrame < shortestNote)
            return false;
        const int64_t endOfNote = features.frameStart (endFrame (onsetFrame, nextOnsetFrame));
        const int64_t start = features.frameStart (onsetFrame);
        auto [first, last] = framesInside (start, endOfNote);
        if (first >= last)
        {
            // A short note: settle for frames that at least end inside it.
            first = (size_t) std::max<int64_t> (0, start / features.pitchHop());
            last = std::min (features.pitch.size(), (size_t) std::max<int64_t> (0, endOfNote / features.pitchHop()));
        }

        const auto runs = runsIn (first, last);
        std::vector<const Run*> stable;
        for (const auto& run : runs)
            if (run.frames >= stableRun)
                stable.push_back (&run);
        if (stable.empty())
        {
            for (const auto& run : runs)
                if (run.frames >= shortRun && (stable.empty() || run.frames > stable.front()->frames))
                    stable.assign (1, &run);
        }

        segment.onsetFrame = onsetFrame;
        segment.start = start;
        segment.end = endOfNote;
        segment.first = first;
        segment.last = last;
        if (stable.empty())
        {
            // No steady period: under a note that still rings, the mixture
            // may hide the new one's, which only what the pick added can name.
            segment.parts = { { start, {} } };
            return true;
        }

        // Split where the string is hammered or pulled to a new note: the
        // pitch leaves one steady note and lands on another with nothing in
        // between. A bend glides through the pitches between, and a slide
        // passes over frets on its way; both stay inside their note.
        segment.parts = { { start, { *stable.front() } } };
        const Run* anchor = stable.front();
        for (size_t r = 1; r < stable.size(); ++r)
        {
            const Run& run = *stable[r];
            const bool sameNote = harmonicallyRelated (run.semitone - anchor->semitone);
            const bool passing = r + 1 < stable.size() && isPassingFret (*stable[r - 1], run, *stable[r + 1]);
            if (! sameNote && ! passing && run.frames >= legatoRun && jumps (*anchor, run))
            {
                segment.parts.push_back ({ changeTime (*anchor, run), { run } });
                anchor = &run;
            }
            else
            {
                segment.parts.back().runs.push_back (run);
            }
        }
        return true;
    }

private:
    // The first frame of a quiet stretch after the note has begun, or the limit.
    int64_t endFrame (int64_t start, int64_t limit) const
    {
        int quiet = 0;
        for (auto k = start + quietAfterPick; k < limit; ++k)
        {
            quiet = features.peaks[(size_t) k] < quietShare * view.settings.gateLevel ? quiet + 1 : 0;
            if (quiet >= quietFrames)
                return k - quiet + 1;
        }
        return limit;
    }

    // Pitch frames whose whole analysis span lies inside [start, end) samples
    // after the pick's click.
    std::pair<size_t, size_t> framesInside (int64_t start, int64_t end) const
    {
        const int64_t spanLength = 2 * features.pitchDelay;
        const int64_t click = view.clickLength();
        auto first = (size_t) std::max<int64_t> (0, (start + click + spanLength) / features.pitchHop() - 1);
        while (first < features.pitch.size()
               && features.pitchCentre ((int64_t) first) - features.pitchDelay < start + click)
            ++first;
        size_t last = first;
        while (last < features.pitch.size() && features.pitchCentre ((int64_t) last) + features.pitchDelay <= end)
            ++last;
        return { first, last };
    }

    std::vector<Run> runsIn (size_t first, size_t last) const
    {
        std::vector<Run> runs;
        for (size_t i = first; i < last; ++i)
        {
            if (! view.voiced (i))
                continue;
            const float p = features.pitch[i].pitch;
            if (! runs.empty())
            {
                auto& run = runs.back();
                if (i - run.last <= runGap && std::abs (p - (float) run.semitone) <= runTolerance)
                {
                    run.last = i;
                    ++run.frames;
                    continue;
                }
            }
            runs.push_back ({ i, i, (int) std::lround (p), 1 });
        }
        return runs;
    }

    // Clearly periodic: a frame that mixes the old note's release with the
    // new note is voiced but not clear, and says nothing of a glide.
    bool clear (size_t index) const
    {
        return view.voiced (index) && features.pitch[index].aperiodicity <= clearAperiodicity;
    }

    size_t lastSettled (const Run& run) const
    {
        auto i = run.last;
        while (i > run.first && ! view.settled (i, run.semitone))
            --i;
        return i;
    }

    size_t firstSettled (const Run& run) const
    {
        auto i = run.first;
        while (i < run.last && ! view.settled (i, run.semitone))
            ++i;
        return i;
    }

    // From one steady note straight to another: between them only frames
    // that the change itself confuses (as long as one analysis span).
    bool jumps (const Run& from, const Run& to) const
    {
        const auto a = lastSettled (from), b = firstSettled (to);
        if (b <= a || b - a > view.spanFrames() + stepSlack)
            return false;
        int between = 0;
        for (auto i = a + 1; i < b; ++i)
            if (clear (i) && ! view.settled (i, from.semitone) && ! view.settled (i, to.semitone))
                ++between;
        return between <= maxConfused;
    }

    // A fret that a slide passes over: short, a semitone from the fret
    // before, and the pitch goes on a semitone the same way at once. Fast
    // picked runs step a tone or turn back, so their notes stay apart.
    bool isPassingFret (const Run& before, const Run& run, const Run& next) const
    {
        const int in = run.semitone - before.semitone, out = next.semitone - run.semitone;
        return run.frames < passingRun && std::abs (in) == 1 && in == out
               && next.first - run.last <= view.spanFrames() + stepSlack;
    }

    // Where the pitch moved: an analysis names the pitch that fills most of
    // its span, so the change lies between the centres of the last analysis
    // of the old note and the first of the new.
    int64_t changeTime (const Run& from, const Run& to) const
    {
        return (features.pitchCentre ((int64_t) lastSettled (from))
                + features.pitchCentre ((int64_t) firstSettled (to)))
               / 2;
    }

    const FeatureView& view;
    const Features& features;
};
} // namespace

std::vector<NoteSegment> findNoteSegments (const FeatureView& view, const std::vector<int64_t>& onsets)
{
    const Segmenter segmenter (view);
    std::vector<NoteSegment> segments;
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const int64_t next = i + 1 < onsets.size() ? onsets[i + 1] : (int64_t) view.features.peaks.size();
        NoteSegment segment;
        if (segmenter.segment (onsets[i], next, segment))
            segments.push_back (std::move (segment));
    }
    return segments;
}
} // namespace fretlark::transcription
