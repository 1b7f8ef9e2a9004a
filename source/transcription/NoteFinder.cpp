#include "Transcriber.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
// Onsets: a pick or a fret click is a burst of sharpness (squared first
// difference) well above the most the ringing string had just before.
constexpr int baselineFrames = 25, baselineGap = 2; // the 25 ms that end 2 ms before
constexpr float onsetRatio = 4.0f;
constexpr float softOnsetRatio = 1.5f, onsetRise = 1.5f; // a softer click where the level jumps too
constexpr float clickRise = 1.1f;
constexpr int onsetSpacing = 30; // frames; closer bursts belong to one pick
constexpr int onsetReach = 8; // frames back from a burst's peak to its first sample
// A click this soon before the next onset is the pick's approach, no note of
// its own: the fastest notes played last about 90 ms.
constexpr int shortestNote = 50; // frames
// A sampler's re-pick may come with neither a click nor a louder string, but
// its fresh overtones lift the second difference: a frame twice the most of
// the baseline, and the 8 ms from it on average as bright as that most, where
// a click's lift lasts one or two.
constexpr float overtoneRatio = 2.0f;
constexpr int overtoneHold = 8; // frames
constexpr float overtoneHoldRatio = 1.0f; // their mean against the most before
constexpr int lastingFrames = 20; // a new note's overtones keep, over 20 ms, a fifth of their top
constexpr float lastingShare = 0.2f;
constexpr int repickFrames = 5; // pitch frames (20 ms) each side that name the re-picked note
constexpr float ringingShare = 0.3f; // of the level before, which a damped string falls under

// Notes: voiced pitch frames group into runs that stay near one semitone.
constexpr float voicedAperiodicity = 0.25f;
constexpr float clearAperiodicity = 0.1f; // under this a frame holds one note, not a mixture
constexpr float runTolerance = 0.6f; // semitones, so vibrato stays inside a run
constexpr int stableRun = 5; // pitch frames (20 ms)
constexpr float settledTolerance = 0.3f; // semitones from a steady note
constexpr int legatoRun = 10; // a legato note holds at least 40 ms
constexpr int maxConfused = 3; // frames between two notes that a hammer-on may leave unclear
constexpr int passingRun = 40; // a fret passed over in a slide holds under 160 ms
// Slips come in the attack and while the last note dies away under the new
// one; the steady part after them names the note.
constexpr float laterRunShare = 0.5f;
// A run this long (120 ms) is the note, no slip: a later run must outweigh it,
// as hum under a ringing string can make the tracker read a subharmonic.
constexpr int slipRun = 30;
constexpr float tailShare = 0.25f; // of the attack's peak: a later run starting under it names nothing
constexpr int quietFrames = 22; // the live release's 22 ms under 0.65 of the gate
constexpr double shortestRepick = 0.06; // seconds a re-picked note rings at least
constexpr int attackFrames = 30; // the pick's peak is looked for in its first 30 ms
// Hum: the mains' first three harmonics, whose level over 40 ms blocks stays
// within this share of its most.
constexpr int humHarmonics = 3, humBlock = 40;
constexpr float humSteadiness = 0.7f;
// Naming a note picked while the last one rings: what the pick added.
constexpr int addedFrames = 3; // pitch frames after the click whose rise is read
constexpr float ringingIntoPick = 0.2f; // the 10 ms before the pick against the new note's peak
constexpr float addedShareNeeded = 0.15f; // the added note's rise against the strongest note of the span
// How much the period's own partials (apart from the added note's) may have
// risen against the added note, and how much the added note's own must have.
constexpr float periodOwnShare = 0.5f;
constexpr float addedOwnShare = 0.5f;
constexpr float clearlyAddedShare = 0.5f, silentPeriodShare = 0.02f; // set on the tuning group
constexpr int commonPeriodBelow = 11; // semitones under the ringing note, set on the tuning group
constexpr float repickedShare = 0.6f, repickedOwnShare = 0.25f; // over the ringing note's own subharmonic
// A tone apart, most partials are close to both notes: the added note's own
// must have risen twice the period's, and noticeably at all.
constexpr float ownOverOwn = 2.0f, ownAtAll = 0.05f;

struct Run
{
    size_t first, last; // pitch frame indices
    int semitone;
    int frames;
};

float median (std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

class Finder
{
public:
    Finder (const Features& f, const Settings& s)
        : features (f), settings (s), allowed (noteRange (s.lowestNote, s.highestNote))
    {
    }

    std::vector<Note> run()
    {
        const auto onsets = findOnsets();
        std::vector<Note> notes;
        for (size_t i = 0; i < onsets.size(); ++i)
        {
            const int64_t nextFrame = i + 1 < onsets.size() ? onsets[i + 1] : (int64_t) features.peaks.size();
            addNotes (onsets[i], nextFrame, notes);
        }
        return notes;
    }

private:
    std::vector<int64_t> findOnsets() const
    {
        const auto& sharp = features.sharpness;
        const auto frames = (int64_t) sharp.size();
        std::vector<int64_t> onsets;

        int64_t lastPeak = -onsetSpacing - 1;
        float lastRatio = 0.0f;
        for (int64_t k = 0; k < frames; ++k)
        {
            // Against the largest of the frames before, so the steep edge that
            // a low string's wave has once a period never counts as a pick.
            const float baseline = mostBefore (sharp, k) + burstFloor();
            const float ratio = sharp[(size_t) k] / baseline;
            // A pick raises the level; a fret's squeak in a slide or the
            // hand's damping clicks without raising it.
            const float rise = levelRise (k);
            const bool picked = (ratio >= onsetRatio && rise >= clickRise) || (ratio >= softOnsetRatio && rise >= onsetRise);
            // Fresh overtones alone re-pick the note that rings; where the
            // pitch moves, only if they last as a new note's attack does,
            // since a slide's fret clicks as brightly but briefly.
            const bool burst = picked || (freshOvertones (k) && (samePitchAround (k) || lastingOvertones (k)));
            if (! burst || ! loudAfter (k))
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
            while (first > 0 && k - first < onsetReach && sharp[(size_t) first - 1] > 3.0f * baseline)
                --first;
            onsets.push_back (first);
            lastPeak = k;
            lastRatio = ratio;
        }
        return onsets;
    }

    // The largest of values[from, to), within the recording; 0 for none.
    static float largest (const std::vector<float>& values, int64_t from, int64_t to)
    {
        float most = 0.0f;
        for (auto k = std::max<int64_t> (0, from); k < std::min ((int64_t) values.size(), to); ++k)
            most = std::max (most, values[(size_t) k]);
        return most;
    }

    // The largest value of the baseline frames that end a little before frame.
    static float mostBefore (const std::vector<float>& values, int64_t frame)
    {
        return largest (values, frame - baselineGap - baselineFrames, frame - baselineGap);
    }

    // Under this a burst is too faint to judge against silence.
    float burstFloor() const { return 1e-12f + 1e-4f * settings.gateLevel * settings.gateLevel; }

    // Input samples of a pick's click, which no pitch analysis should see.
    int64_t clickLength() const { return features.frameLength * 3; }

    bool freshOvertones (int64_t frame) const
    {
        const auto& bright = features.brightness;
        const float baseline = mostBefore (bright, frame) + burstFloor();
        if (bright[(size_t) frame] < overtoneRatio * baseline)
            return false;
        const auto end = std::min ((int64_t) bright.size(), frame + overtoneHold);
        float sum = 0.0f;
        for (auto k = frame; k < end; ++k)
            sum += bright[(size_t) k];
        return sum >= overtoneHoldRatio * baseline * (float) overtoneHold && ringsOn (frame);
    }

    // A sampler's attack stays bright for a while; a fret's click dies away.
    bool lastingOvertones (int64_t frame) const
    {
        const auto& bright = features.brightness;
        const auto size = (int64_t) bright.size();
        const float top = largest (bright, frame, frame + 5);
        float sum = 0.0f;
        for (auto k = frame; k < std::min (size, frame + lastingFrames); ++k)
            sum += bright[(size_t) k];
        return sum >= lastingShare * top * (float) lastingFrames;
    }

    // The median pitch of the voiced pitch frames in [first, last).
    float medianPitch (int64_t first, int64_t last) const
    {
        std::vector<float> pitches;
        for (auto i = std::max<int64_t> (0, first); i < std::min (last, (int64_t) features.pitch.size()); ++i)
            if (voiced ((size_t) i))
                pitches.push_back (features.pitch[(size_t) i].pitch);
        return median (pitches);
    }

    // The same note in the analyses that end before frame and in those that
    // begin after its click.
    bool samePitchAround (int64_t frame) const
    {
        const int64_t start = features.frameStart (frame);
        const int64_t lastBefore = start / features.pitchHop() - 1;
        const int64_t firstAfter = (start + clickLength() + 2 * features.pitchDelay) / features.pitchHop();
        const float before = medianPitch (lastBefore - repickFrames + 1, lastBefore + 1);
        const float after = medianPitch (firstAfter, firstAfter + repickFrames);
        return before > 0.0f && after > 0.0f && std::abs (before - after) < 0.5f;
    }

    // A new note rings on after its attack; a damping hand's click ends the
    // note, and a click in silence dies away at once.
    bool ringsOn (int64_t frame) const
    {
        const auto& peaks = features.peaks;
        return largest (peaks, frame + 10, frame + 30) >= ringingShare * largest (peaks, frame - 15, frame + 5);
    }

    // The level over the next 5 ms against the most of the 15 ms before.
    float levelRise (int64_t frame) const
    {
        const auto& peaks = features.peaks;
        return largest (peaks, frame, frame + 5) / (largest (peaks, frame - 15, frame) + 1e-9f);
    }

    bool loudAfter (int64_t frame) const
    {
        const auto end = std::min ((int64_t) features.peaks.size(), frame + 15);
        for (auto k = frame; k < end; ++k)
            if (features.peaks[(size_t) k] >= settings.gateLevel)
                return true;
        return false;
    }

    // The first frame of a quiet stretch after the note has begun, or the limit.
    int64_t endFrame (int64_t start, int64_t limit) const
    {
        int quiet = 0;
        for (auto k = start + 10; k < limit; ++k)
        {
            quiet = features.peaks[(size_t) k] < 0.65f * settings.gateLevel ? quiet + 1 : 0;
            if (quiet >= quietFrames)
                return k - quiet + 1;
        }
        return limit;
    }

    // A clear period in the range, above the gate: mains hum under it is no note.
    bool voiced (size_t index) const
    {
        const auto& frame = features.pitch[index];
        if (frame.aperiodicity > voicedAperiodicity || frame.pitch < (float) allowed.lowest - 0.5f
            || frame.pitch > (float) allowed.highest + 0.5f)
            return false;
        const auto last = (index + 1) * (size_t) features.framesPerPitch;
        for (auto k = last - (size_t) features.framesPerPitch; k < last && k < features.peaks.size(); ++k)
            if (features.peaks[k] >= settings.gateLevel)
                return true;
        return false;
    }

    // Pitch frames whose whole analysis span lies inside [start, end) samples
    // after the pick's click.
    std::pair<size_t, size_t> framesInside (int64_t start, int64_t end) const
    {
        const int64_t spanLength = 2 * features.pitchDelay;
        const int64_t click = clickLength();
        auto first = (size_t) std::max<int64_t> (0, (start + click + spanLength) / features.pitchHop() - 1);
        while (first < features.pitch.size() && features.pitchCentre ((int64_t) first) - features.pitchDelay < start + click)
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
            if (! voiced (i))
                continue;
            const float p = features.pitch[i].pitch;
            if (! runs.empty())
            {
                auto& run = runs.back();
                if (i - run.last <= 3 && std::abs (p - (float) run.semitone) <= runTolerance)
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
    bool clear (size_t index) const { return voiced (index) && features.pitch[index].aperiodicity <= clearAperiodicity; }

    bool settled (size_t index, int semitone) const
    {
        return voiced (index) && std::abs (features.pitch[index].pitch - (float) semitone) <= settledTolerance;
    }

    size_t lastSettled (const Run& run) const
    {
        auto i = run.last;
        while (i > run.first && ! settled (i, run.semitone))
            --i;
        return i;
    }

    size_t firstSettled (const Run& run) const
    {
        auto i = run.first;
        while (i < run.last && ! settled (i, run.semitone))
            ++i;
        return i;
    }

    // Pitch frames that one analysis span covers.
    size_t spanFrames() const
    {
        return (size_t) (2 * features.pitchDelay / features.frameLength / features.framesPerPitch);
    }

    // From one steady note straight to another: between them only frames
    // that the change itself confuses (as long as one analysis span).
    bool jumps (const Run& from, const Run& to) const
    {
        const auto a = lastSettled (from), b = firstSettled (to);
        if (b <= a || b - a > spanFrames() + 3)
            return false;
        int between = 0;
        for (auto i = a + 1; i < b; ++i)
            if (clear (i) && ! settled (i, from.semitone) && ! settled (i, to.semitone))
                ++between;
        return between <= maxConfused;
    }

    // A fret that a slide passes over: short, a semitone from the fret
    // before, and the pitch goes on a semitone the same way at once. Fast
    // picked runs step a tone or turn back, so their notes stay apart.
    bool isPassingFret (const Run& before, const Run& run, const Run& next) const
    {
        const int in = run.semitone - before.semitone, out = next.semitone - run.semitone;
        return run.frames < passingRun && std::abs (in) == 1 && in == out && next.first - run.last <= spanFrames() + 3;
    }

    // Where the pitch moved: an analysis names the pitch that fills most of
    // its span, so the change lies between the centres of the last analysis
    // of the old note and the first of the new.
    int64_t changeTime (const Run& from, const Run& to) const
    {
        return (features.pitchCentre ((int64_t) lastSettled (from)) + features.pitchCentre ((int64_t) firstSettled (to))) / 2;
    }

    // Fresh overtones anywhere in a burst's first frames.
    bool freshAttack (int64_t onsetFrame) const
    {
        const auto end = std::min ((int64_t) features.brightness.size(), onsetFrame + onsetReach + 4);
        for (auto k = onsetFrame; k < end; ++k)
            if (freshOvertones (k))
                return true;
        return false;
    }

    float peakFrom (int64_t frame) const { return largest (features.peaks, frame, frame + attackFrames); }

    // What the pick added, read from the first analyses that lie wholly after
    // its click: the note most of them name with most of its partials new,
    // and how strongly its own partials and the period's own rose.
    struct Added
    {
        int note = 0; // 0 where no note rose clearly
        float share = 0.0f, addedOwn = 0.0f, periodOwn = 0.0f;
    };

    Added addedBy (size_t first) const
    {
        const auto end = std::min (features.pitch.size(), first + addedFrames);
        for (auto i = first; i < end; ++i)
        {
            Added sum;
            int votes = 0;
            for (auto j = first; j < end; ++j)
            {
                const auto& frame = features.pitch[j];
                if (frame.added == features.pitch[i].added && frame.added > 0.0f && frame.addedShare >= addedShareNeeded)
                {
                    ++votes;
                    sum.share += frame.addedShare;
                    sum.addedOwn += frame.addedApart;
                    sum.periodOwn += frame.periodRise;
                }
            }
            if (2 * votes > addedFrames)
                return { (int) features.pitch[i].added, sum.share / (float) votes, sum.addedOwn / (float) votes,
                         sum.periodOwn / (float) votes };
        }
        return {};
    }

    // The note to name where the period names `named` while `last` rings:
    // the added one where the period names a mixture. Between the two notes
    // (a tone apart) the period names a pitch of neither; the pair's common
    // period is a subharmonic of the new note, whose own odd partials never
    // rose, and lies under the ringing note too; the last note read again
    // did not rise either, where the new one's own partials did. A re-pick of
    // the ringing note refreshes its own partials, so it keeps its name;
    // where the added note is a harmonic of the ringing one, a re-pick may
    // refresh only the upper partials, so the added note must be the span's
    // strongest by far.
    static int nameUnder (int named, int last, const Added& added)
    {
        if (added.note <= 0 || named == added.note)
            return named;
        const bool between = std::abs (added.note - last) <= 3 && std::min (last, added.note) < named
                             && named < std::max (last, added.note);
        if (between)
            return added.addedOwn >= std::max (ownOverOwn * added.periodOwn, ownAtAll * added.share) ? added.note : named;
        if (added.note > named && harmonicallyRelated (added.note - named))
        {
            // Where the added note rose strongly and the period's own partials
            // not at all, the period is the mixture's, whatever the last note
            // was named (under let-ring that name may be a subharmonic too).
            if (added.share >= clearlyAddedShare && added.periodOwn <= silentPeriodShare * added.share)
                return added.note;
            // A common period lies under both notes, the ringing one too.
            // That period is a whole multiple under the ringing note, so at
            // least an octave (a semitone less for a flat reading) below it;
            // a lower note picked a fifth under the last is no such period.
            if (named != last)
                return last - named >= commonPeriodBelow && added.periodOwn < periodOwnShare * added.share ? added.note : named;
            return added.share >= repickedShare && added.periodOwn < repickedOwnShare * added.share ? added.note : named;
        }
        if (named == last && added.periodOwn < periodOwnShare * added.share
            && added.addedOwn >= addedOwnShare * added.share)
            return added.note;
        return named;
    }

    void addNotes (int64_t onsetFrame, int64_t nextOnsetFrame, std::vector<Note>& notes) const
    {
        if (nextOnsetFrame - onsetFrame < shortestNote)
            return;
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
                if (run.frames >= 2 && (stable.empty() || run.frames > stable.front()->frames))
                    stable.assign (1, &run);
            if (stable.empty())
                return;
        }

        // Split where the string is hammered or pulled to a new note: the
        // pitch leaves one steady note and lands on another with nothing in
        // between. A bend glides through the pitches between, and a slide
        // passes over frets on its way; both stay inside their note.
        std::vector<std::pair<int64_t, std::vector<const Run*>>> parts { { start, { stable.front() } } };
        const Run* anchor = stable.front();
        for (size_t r = 1; r < stable.size(); ++r)
        {
            const Run& run = *stable[r];
            const bool sameNote = harmonicallyRelated (run.semitone - anchor->semitone);
            const bool passing = r + 1 < stable.size() && isPassingFret (*stable[r - 1], run, *stable[r + 1]);
            if (! sameNote && ! passing && run.frames >= legatoRun && jumps (*anchor, run))
            {
                parts.push_back ({ changeTime (*anchor, run), { &run } });
                anchor = &run;
            }
            else
            {
                parts.back().second.push_back (&run);
            }
        }

        const int velocity = Transcriber::velocityForPeak (peakFrom (onsetFrame), settings.sensitivity);
        // Only a note still ringing clearly into the pick can mix with the
        // new one: its level against the new note's after the click.
        const bool lastRings = ! notes.empty() && notes.back().end >= start
                               && largest (features.peaks, onsetFrame - 10, onsetFrame)
                                      >= ringingIntoPick * largest (features.peaks, onsetFrame + 5, onsetFrame + attackFrames);
        const auto added = lastRings ? addedBy (first) : Added {};
        const size_t notesBefore = notes.size();
        for (size_t p = 0; p < parts.size(); ++p)
        {
            Note note;
            note.start = parts[p].first;
            note.end = p + 1 < parts.size() ? parts[p + 1].first : endOfNote;
            note.note = nameOf (parts[p].second, peakFrom (onsetFrame));
            note.velocity = velocity;
            if (note.end <= note.start)
                continue;

            // Under a ringing note the period may be the mixture's; the
            // partials the pick added name the new note.
            if (p == 0 && lastRings)
                note.note = nameUnder (note.note, notes.back().note, added);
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
                    || (peakFrom (onsetFrame) < 1.2f * features.peaks[(size_t) std::max<int64_t> (0, onsetFrame - 1)]
                        && ! freshAttack (onsetFrame))))
            {
                notes.back().end = note.end;
                continue;
            }

            // Hum has no pick of its own: it is what the tracker reads once a
            // note has died away under it, or from the recording's first frame.
            const bool unpicked = p > 0 || onsetFrame < baselineFrames + baselineGap;
            if (unpicked && isHum (note))
                continue;
            if (settings.bends)
                followWheel (note, p == 0 ? first : parts[p].second.front()->first, last);
            notes.push_back (std::move (note));
        }
    }

    // Mains hum: a pitch at 50 or 60 Hz or a low harmonic of either, at a
    // level that neither decays as a string's nor swells as a player's.
    bool isHum (const Note& note) const
    {
        const double hz = noteFrequency (note.note);
        bool mains = false;
        for (const double supply : { 50.0, 60.0 })
            for (int harmonic = 1; harmonic <= humHarmonics; ++harmonic)
                mains = mains || std::abs (12.0 * std::log2 (hz / (supply * harmonic))) < 0.5;
        if (! mains)
            return false;

        const int64_t first = note.start / features.frameLength + attackFrames, last = note.end / features.frameLength;
        if (last - first < 3 * humBlock)
            return false;
        float lowest = 1e9f, highest = 0.0f;
        for (auto block = first; block + humBlock <= last; block += humBlock)
        {
            const float most = largest (features.peaks, block, block + humBlock);
            lowest = std::min (lowest, most);
            highest = std::max (highest, most);
        }
        return lowest >= humSteadiness * highest;
    }

    // The tracker can slip to a harmonic or a subharmonic of the string,
    // mostly in the attack, and a note ringing on under the next one makes
    // their common period, up to ten of the new note's; a legato step is
    // never one of these.
    static bool harmonicallyRelated (int step)
    {
        const int size = std::abs (step);
        return size == 0 || size == 12 || size == 19 || size == 24 || size == 28 || size == 31 || size == 34
               || size == 36 || size == 38 || size == 40;
    }

    float weightOf (const Run& run) const
    {
        float weight = 0.0f;
        for (auto i = run.first; i <= run.last; ++i)
            if (settled (i, run.semitone))
                weight += 1.0f - features.pitch[i].aperiodicity;
        return weight;
    }

    // The steady pitch of a note: of the first steady run and the runs a
    // harmonic slip away from it, the one with the most clearly periodic
    // frames, where a later run needs only laterRunShare of an earlier one's
    // weight; a bend's target is never among them.
    int nameOf (const std::vector<const Run*>& runs, float attackPeak) const
    {
        const Run* chosen = runs.front();
        float heaviest = weightOf (*chosen);
        for (const Run* run : runs)
        {
            // A run that begins deep in the note's tail reads what lies under
            // it (hum, the tail's mixture with it), not the string.
            const auto envelopeFrame = (int64_t) (run->first + 1) * features.framesPerPitch - 1;
            if (run != runs.front() && largest (features.peaks, envelopeFrame - 4, envelopeFrame + 1) < tailShare * attackPeak)
                continue;
            const float weight = weightOf (*run);
            const float share = chosen->frames < slipRun ? laterRunShare : 1.0f;
            if (harmonicallyRelated (run->semitone - runs.front()->semitone) && weight > share * heaviest)
            {
                chosen = run;
                heaviest = weight;
            }
        }

        std::vector<float> pitches;
        for (auto i = chosen->first; i <= chosen->last; ++i)
            if (voiced (i) && std::abs (features.pitch[i].pitch - (float) chosen->semitone) <= runTolerance)
                pitches.push_back (features.pitch[i].pitch);
        return std::clamp ((int) std::lround (median (pitches)), 0, 127);
    }

    void followWheel (Note& note, size_t first, size_t last) const
    {
        const float range = (float) std::max (1, settings.bendRange);
        int lastValue = 8192;
        std::vector<float> window;
        for (size_t i = first; i < last; ++i)
        {
            const auto centre = features.pitchCentre ((int64_t) i);
            if (centre < note.start || centre >= note.end)
                continue;
            window.clear();
            for (size_t j = i > 0 ? i - 1 : i; j <= i + 1 && j < last; ++j)
                if (voiced (j))
                    window.push_back (features.pitch[j].pitch - (float) note.note);
            if (window.empty() || ! voiced (i))
                continue;
            const float offset = std::clamp (median (window), -range, range);
            const int value = std::clamp ((int) std::lround (8192.0f + offset / range * 8192.0f), 0, 16383);
            // Changes under about two cents are left out.
            if (std::abs (value - lastValue) * range * 100.0f / 8192.0f >= 2.0f)
            {
                note.wheel.push_back ({ centre, value });
                lastValue = value;
            }
        }
    }

    const Features& features;
    const Settings& settings;
    const NoteRange allowed; // the notes looked for
};
} // namespace

std::vector<Note> findNotes (const Features& features, const Settings& settings)
{
    return Finder (features, settings).run();
}

Transcriber::Transcriber (double sampleRate, const Settings& s)
    : settings (s), analyser (sampleRate, s.lowestNote, s.highestNote)
{
}

std::vector<Note> Transcriber::finish() { return findNotes (analyser.take(), settings); }

int Transcriber::velocityForPeak (float peak, float sensitivity)
{
    return quillon::Engine::velocityOf (quillon::Engine::pickStrength (sensitivity, peak));
}
} // namespace fretlark::transcription
