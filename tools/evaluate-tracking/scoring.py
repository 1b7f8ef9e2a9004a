"""Scores found notes against the truth with mir_eval's note matching.

Counts are summed over files before any ratio is taken, so long phrases
weigh as much as their notes. A note belongs to a string range by the
pitch of its reference note, or by its own pitch when it matched none.
"""

import collections
import dataclasses
import math

import mir_eval
import numpy as np

import phrases as ph

ONSET_TOLERANCE = 0.05  # seconds
PITCH_TOLERANCE = 50.0  # cents

# Every error (a reference note missed, a found note matching none) is of one
# kind. A wrong name costs two errors, the missed reference note and the found
# note, and both count in its kind; so each kind's count over references plus
# found notes is the F it loses, and the kinds sum to 1 - F.
#   subharmonic: a missed reference with an unmatched found note at its onset
#       whose harmonic it is (an octave, a twelfth, two octaves... below), or
#       that found note;
#   harmonic: the same with the found note at one of the reference's
#       harmonics above it;
#   semitone: the same with the found note one or two semitones away;
#   under a sounding note: any other missed reference picked while an earlier
#       reference note still sounds (its pick fell under a ringing note);
#   other missed: any other missed reference;
#   other at a pick: any other unmatched found note with a reference onset
#       near its own (the attack read as a note, a name of no simple
#       relation);
#   false: an unmatched found note with no reference onset near its own.
# "At its onset" and "near" mean within the onset tolerance; a found note is
# named against the nearest unmatched reference there (the nearest matched one
# when every reference there matched), and a missed reference against the
# nearest unmatched found note. Harmonics count up to the eighth, each within
# the pitch tolerance.
ERROR_KINDS = ("under a sounding note", "subharmonic", "harmonic", "semitone", "other missed", "other at a pick",
               "false")
HARMONICS = range(2, 9)


@dataclasses.dataclass
class Tally:
    references: int = 0
    found: int = 0
    matched: int = 0
    octave: int = 0
    seconds: float = 0.0
    onset_errors: list = dataclasses.field(default_factory=list)  # seconds, found minus reference
    # Where the errors come from:
    late: int = 0  # references missed, but found at their pitch 50 to 150 ms after the pick
    held_over: int = 0  # references missed because a found note of their pitch was still sounding
    swallowed: int = 0  # references missed inside a found note of another pitch, not an octave away
    at_pick: int = 0  # other false notes starting within 60 ms of some pick
    elsewhere: int = 0  # false notes away from any pick: inside notes, in their decay
    onsets_matched: int = 0  # found notes whose onset matches a reference onset, whatever their pitch
    kinds: collections.Counter = dataclasses.field(default_factory=collections.Counter)  # ERROR_KINDS' counts

    def add(self, other):
        self.references += other.references
        self.found += other.found
        self.matched += other.matched
        self.octave += other.octave
        self.seconds += other.seconds
        self.onset_errors += other.onset_errors
        self.late += other.late
        self.held_over += other.held_over
        self.swallowed += other.swallowed
        self.at_pick += other.at_pick
        self.elsewhere += other.elsewhere
        self.onsets_matched += other.onsets_matched
        self.kinds.update(other.kinds)

    @property
    def f_measure(self):
        total = self.references + self.found
        return 2.0 * self.matched / total if total else 0.0

    @property
    def onset_f_measure(self):
        """The notes' onsets alone scored against the picks, pitch ignored."""
        total = self.references + self.found
        return 2.0 * self.onsets_matched / total if total else 0.0

    @property
    def octave_share(self):
        return self.octave / self.references if self.references else 0.0

    @property
    def false_per_minute(self):
        return (self.found - self.matched) / (self.seconds / 60.0) if self.seconds else 0.0

    def f_lost(self, kind):
        """The F this kind of error costs: the kinds' figures sum to 1 - F."""
        total = self.references + self.found
        return self.kinds[kind] / total if total else 0.0

    def onset_ms(self, percentile):
        if not self.onset_errors:
            return float("nan")
        return 1000.0 * float(np.percentile(np.abs(self.onset_errors), percentile))


def _arrays(notes):
    if not notes:
        return np.zeros((0, 2)), np.zeros(0)
    intervals = np.array([[on, max(off, on + 0.001)] for on, off, _ in notes], dtype=float)
    hertz = np.array([mir_eval.util.midi_to_hz(p) for _, _, p in notes], dtype=float)
    return intervals, hertz


def _match(ref_intervals, ref_hz, est_intervals, est_hz):
    if len(ref_hz) == 0 or len(est_hz) == 0:
        return []
    return mir_eval.transcription.match_notes(ref_intervals, ref_hz, est_intervals, est_hz,
                                              onset_tolerance=ONSET_TOLERANCE, pitch_tolerance=PITCH_TOLERANCE,
                                              offset_ratio=None)


def match_onsets(reference_onsets, estimated_onsets):
    """Pairs of (reference, found) indices whose onsets lie within the tolerance, one to one, as mir_eval's
    onset evaluation matches them."""
    if len(reference_onsets) == 0 or len(estimated_onsets) == 0:
        return []
    return mir_eval.util.match_events(np.asarray(reference_onsets, dtype=float),
                                      np.asarray(estimated_onsets, dtype=float), ONSET_TOLERANCE)


def onset_tally(reference, onsets, seconds):
    """A tally of found onsets alone (a stage's candidates) against the reference notes' onsets."""
    tally = Tally(references=len(reference), found=len(onsets), seconds=seconds)
    tally.onsets_matched = len(match_onsets([on for on, _, _ in reference], sorted(onsets)))
    tally.matched = tally.onsets_matched
    return tally


def pitch_relation(found, reference):
    """How a found pitch names a reference pitch (MIDI numbers): "subharmonic", "harmonic", "semitone" or None."""
    tolerance = PITCH_TOLERANCE / 100.0
    above = found - reference
    for k in HARMONICS:
        interval = 12.0 * math.log2(k)
        if abs(-above - interval) <= tolerance:
            return "subharmonic"
        if abs(above - interval) <= tolerance:
            return "harmonic"
    if any(abs(abs(above) - step) <= tolerance for step in (1, 2)):
        return "semitone"
    return None


def _nearest(onset, candidates, notes):
    """The index among candidates (indices into notes) whose onset is nearest onset, within the tolerance."""
    near = [i for i in candidates if abs(notes[i][0] - onset) <= ONSET_TOLERANCE]
    return min(near, key=lambda i: (abs(notes[i][0] - onset), i)) if near else None


def error_kinds(reference, estimate, matches):
    """The kind of every error, as two lists: one per missed reference, one per unmatched found note (each a
    (index, kind) pair, in index order)."""
    free_refs = sorted(set(range(len(reference))) - {r for r, _ in matches})
    free_ests = sorted(set(range(len(estimate))) - {e for _, e in matches})
    missed = []
    for r in free_refs:
        onset, _, pitch = reference[r]
        e = _nearest(onset, free_ests, estimate)
        kind = pitch_relation(estimate[e][2], pitch) if e is not None else None
        if kind is None:
            sounding = any(on < onset and off > onset + 0.001 for on, off, _ in reference)
            kind = "under a sounding note" if sounding else "other missed"
        missed.append((r, kind))
    false = []
    for e in free_ests:
        onset, _, pitch = estimate[e]
        r = _nearest(onset, free_refs, reference)
        if r is None:
            r = _nearest(onset, range(len(reference)), reference)
        if r is None:
            false.append((e, "false"))
        else:
            false.append((e, pitch_relation(pitch, reference[r][2]) or "other at a pick"))
    return missed, false


def score_file(reference, estimate, seconds):
    """Tallies per string range (and "all") for one file."""
    ref_intervals, ref_hz = _arrays(reference)
    est_intervals, est_hz = _arrays(estimate)
    matches = _match(ref_intervals, ref_hz, est_intervals, est_hz)

    # Octave errors: among what did not match, onsets that match when the
    # found pitch is moved an octave either way.
    free_refs = sorted(set(range(len(reference))) - {r for r, _ in matches})
    free_ests = sorted(set(range(len(estimate))) - {e for _, e in matches})
    octave_pairs = []
    for factor in (2.0, 0.5):
        taken_refs = {r for r, _ in octave_pairs}
        taken_ests = {e for _, e in octave_pairs}
        refs = [r for r in free_refs if r not in taken_refs]
        ests = [e for e in free_ests if e not in taken_ests]
        if refs and ests:
            pairs = _match(ref_intervals[refs], ref_hz[refs], est_intervals[ests], est_hz[ests] * factor)
            octave_pairs += [(refs[r], ests[e]) for r, e in pairs]

    ref_range = [ph.string_range(p) for _, _, p in reference]
    est_range = [ph.string_range(p) for _, _, p in estimate]
    for r, e in matches + octave_pairs:
        est_range[e] = ref_range[r]

    tallies = collections.defaultdict(Tally)
    for group in ["all"] + [name for name, _, _ in ph.STRING_RANGES]:
        tallies[group].seconds = seconds
    for r in range(len(reference)):
        tallies["all"].references += 1
        tallies[ref_range[r]].references += 1
    for e in range(len(estimate)):
        tallies["all"].found += 1
        tallies[est_range[e]].found += 1
    for r, e in matches:
        for group in ("all", ref_range[r]):
            tallies[group].matched += 1
            tallies[group].onset_errors.append(estimate[e][0] - reference[r][0])
    for r, _ in octave_pairs:
        for group in ("all", ref_range[r]):
            tallies[group].octave += 1
    # The onsets alone, pitch ignored; a match counts in its reference's range.
    for r, _ in match_onsets([on for on, _, _ in reference], [on for on, _, _ in estimate]):
        for group in ("all", ref_range[r]):
            tallies[group].onsets_matched += 1

    missed_kinds, false_kinds = error_kinds(reference, estimate, matches)
    for r, kind in missed_kinds:
        for group in ("all", ref_range[r]):
            tallies[group].kinds[kind] += 1
    for e, kind in false_kinds:
        for group in ("all", est_range[e]):
            tallies[group].kinds[kind] += 1

    late_ests = set()
    octave_refs = {r for r, _ in octave_pairs}
    for r in free_refs:
        onset, _, pitch = reference[r]
        late = [e for e in free_ests if 0.05 < estimate[e][0] - onset <= 0.15 and abs(estimate[e][2] - pitch) < 0.5]
        spanning = [p for on, off, p in estimate if on < onset < off]
        if r in octave_refs:
            continue
        if late:
            late_ests.add(late[0])
            kind = "late"
        elif any(abs(p - pitch) < 0.5 for p in spanning):
            kind = "held_over"
        elif spanning:
            kind = "swallowed"
        else:
            continue
        for group in ("all", ref_range[r]):
            setattr(tallies[group], kind, getattr(tallies[group], kind) + 1)

    onsets = np.array([on for on, _, _ in reference])
    octave_ests = {e for _, e in octave_pairs}
    for e in free_ests:
        if e in octave_ests or e in late_ests:
            continue
        near_pick = len(onsets) and np.min(np.abs(onsets - estimate[e][0])) < 0.06
        for group in ("all", est_range[e]):
            if near_pick:
                tallies[group].at_pick += 1
            else:
                tallies[group].elsewhere += 1
    return tallies
