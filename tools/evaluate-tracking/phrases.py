"""The evaluation's guitar phrases: what is played, note by note, as plain data.

Every phrase is made from a fixed seed, so the corpus is the same on every
machine. A note's pitch is the fretted note as picked: a bend, slide or
vibrato inside it leaves its pitch alone, and a hammer-on or pull-off is a
note of its own where the new fret sounds.
"""

import dataclasses
import random

# Open strings, low to high.
OPEN_STRINGS = {"E2": 40, "A2": 45, "D3": 50, "G3": 55, "B3": 59, "E4": 64}

E_MAJOR = [0, 2, 4, 5, 7, 9, 11]
E_MINOR = [0, 2, 3, 5, 7, 8, 10]
LOWEST, HIGHEST = 40, 88  # E2 to E6


@dataclasses.dataclass
class Note:
    onset: float  # seconds
    duration: float  # seconds the note is held
    pitch: int  # MIDI note number
    strength: float  # pick strength, 0 to 1
    legato: bool = False  # hammered on or pulled off, not picked
    muted: bool = False  # palm-muted
    bend: float = 0.0  # semitones reached by a bend inside the note
    slide: int = 0  # frets slid inside the note
    vibrato: float = 0.0  # vibrato depth, semitones


@dataclasses.dataclass
class Phrase:
    name: str
    notes: list
    techniques: bool = False  # uses what only our string model plays

    @property
    def seconds(self):
        last = self.notes[-1]
        return last.onset + last.duration


def _scale_notes(root, steps, low, high):
    return [n for n in range(low, high + 1) if (n - root) % 12 in steps]


def _line(pitches, step, rng, start=0.3, hold=0.9, low=0.35, high=1.0, jitter=0.004):
    """Notes one after another, each `step` seconds on, with picked strengths
    and a player's small timing wobble."""
    notes = []
    for i, pitch in enumerate(pitches):
        onset = start + i * step + rng.uniform(-jitter, jitter)
        notes.append(Note(round(max(0.0, onset), 4), round(step * hold, 4), pitch, round(rng.uniform(low, high), 2)))
    return notes


def chromatic(string, rng):
    root = OPEN_STRINGS[string]
    frets = list(range(0, 13)) + list(range(11, -1, -1))
    return Phrase(f"chromatic-{string}", _line([root + f for f in frets], 0.23, rng))


def scale(rng):
    up = _scale_notes(40, E_MAJOR, LOWEST, HIGHEST)
    return Phrase("scale-E2-E6", _line(up + up[-2::-1], 0.27, rng))


def sixteenths(bpm, rng):
    # Four-note scale cells climbing through three positions, low, middle and high.
    step = 60.0 / bpm / 4
    scale_notes = _scale_notes(40, E_MINOR, LOWEST, HIGHEST)
    pitches = []
    for base in (0, 10, 19):
        for cell in range(4):
            pitches += [scale_notes[base + cell + k] for k in (0, 1, 2, 1)]
    return Phrase(f"sixteenths-{bpm}bpm", _line(pitches, step, rng, hold=0.95))


def legato(rng):
    # Picked, then two hammer-ons up, then pull-offs back: low, middle and high.
    notes, t = [], 0.3
    for root in (43, 50, 57, 64, 71):
        for k, (offset, is_legato) in enumerate([(0, False), (2, True), (4, True), (2, True), (0, True)]):
            strength = rng.uniform(0.6, 1.0) if not is_legato else rng.uniform(0.4, 0.7)
            notes.append(Note(round(t, 4), 0.2, root + offset, round(strength, 2), legato=is_legato))
            t += 0.2
        notes[-1].duration = 0.35
        t += 0.25
    return Phrase("legato", notes)


def repeated(rng):
    # The same note re-picked, as eighths and then sixteenths, at 120 BPM.
    notes, t = [], 0.3
    for pitch in (40, 47, 57, 66, 76):
        for step, count in ((0.25, 4), (0.125, 8)):
            for _ in range(count):
                notes.append(Note(round(t, 4), round(step * 0.9, 4), pitch, round(rng.uniform(0.3, 1.0), 2)))
                t += step
        t += 0.2
    return Phrase("repeated", notes)


def jumps(rng):
    # Wide leaps: octaves, tenths and two octaves, up and down the neck.
    pitches = []
    for _ in range(16):
        low = rng.randint(40, 64)
        pitches += [low, min(HIGHEST, low + rng.choice([12, 15, 16, 19, 24]))]
    return Phrase("jumps", _line(pitches, 0.32, rng))


def sustained(rng):
    notes, t = [], 0.3
    for pitch in (40, 52, 55, 62, 69, 76, 83):
        notes.append(Note(round(t, 4), 2.4, pitch, round(rng.uniform(0.5, 1.0), 2)))
        t += 2.7
    return Phrase("sustained", notes)


def melody(rng):
    # A tune in E minor from E3 to E5 with a varied rhythm, at 96 BPM.
    beat = 60.0 / 96
    pool = _scale_notes(40, E_MINOR, 52, 76)
    index, notes, t = len(pool) // 2, [], 0.3
    for _ in range(40):
        index = min(len(pool) - 1, max(0, index + rng.choice([-2, -1, -1, 1, 1, 2, 3, -3])))
        length = beat * rng.choice([0.5, 0.5, 1.0, 1.0, 1.5, 2.0])
        notes.append(Note(round(t, 4), round(length * 0.92, 4), pool[index], round(rng.uniform(0.4, 1.0), 2)))
        t += length + (beat * 0.5 if rng.random() < 0.1 else 0.0)
    return Phrase("melody", notes)


def bends(rng):
    notes, t = [], 0.3
    for pitch in (47, 55, 62, 67, 71, 74, 79, 84):
        notes.append(Note(round(t, 4), 1.1, pitch, round(rng.uniform(0.6, 1.0), 2), bend=rng.choice([1.0, 2.0])))
        t += 1.3
    return Phrase("bends", notes, techniques=True)


def vibrato(rng):
    notes, t = [], 0.3
    for pitch in (45, 52, 57, 64, 69, 76, 81):
        notes.append(Note(round(t, 4), 1.6, pitch, round(rng.uniform(0.5, 1.0), 2), vibrato=round(rng.uniform(0.15, 0.4), 2)))
        t += 1.8
    return Phrase("vibrato", notes, techniques=True)


def slides(rng):
    notes, t = [], 0.3
    for pitch in (43, 50, 55, 60, 64, 69, 74):
        notes.append(Note(round(t, 4), 0.9, pitch, round(rng.uniform(0.6, 1.0), 2), slide=rng.choice([-3, -2, 2, 3, 5])))
        t += 1.1
    return Phrase("slides", notes, techniques=True)


def palm_mutes(rng):
    # Chugged eighths on the low strings with an open accent now and then.
    notes, t = [], 0.3
    for bar in range(4):
        root = (40, 45, 43, 40)[bar]
        for k in range(8):
            open_note = k == 7
            notes.append(Note(round(t, 4), 0.22 if not open_note else 0.45, root + (7 if open_note else 0),
                              round(rng.uniform(0.5, 1.0), 2), muted=not open_note))
            t += 0.25 if not open_note else 0.5
    return Phrase("palm-mutes", notes, techniques=True)


def dynamics(rng):
    # One line from a feather-light touch to the hardest pick, and back.
    pitches = _scale_notes(40, E_MINOR, 45, 69)
    notes = _line(pitches + pitches[-2::-1], 0.3, rng)
    for i, note in enumerate(notes):
        note.strength = round(0.12 + 0.88 * (1 - abs(2 * i / (len(notes) - 1) - 1)), 2)
    return Phrase("pick-strengths", notes, techniques=True)


def all_phrases(seed):
    """Every phrase, each from its own seed drawn from `seed`."""
    makers = [lambda r, s=s: chromatic(s, r) for s in OPEN_STRINGS]
    makers += [scale] + [lambda r, b=b: sixteenths(b, r) for b in (120, 140, 160)]
    makers += [legato, repeated, jumps, sustained, melody, bends, vibrato, slides, palm_mutes, dynamics]
    return [make(random.Random(seed * 1000 + i)) for i, make in enumerate(makers)]


# How each note ends: stopped at the next pick (as the phrase is written), or
# let ring under the next, by 100 ms or to its natural end, as open strings
# and fingerstyle do. A string still sounds one note at a time: a note stops
# when its own string is played again, and at a hammer-on or pull-off.
STYLES = ("stopped", "ring 100 ms", "let ring")
NATURAL_RING = 4.0  # seconds a let-ring note is held at most; the sound decays long before


def strings_played(notes):
    """The string each note is played on, as an index into OPEN_STRINGS: the
    lowest fret up to the 15th on a string other than the last note's, so that
    the last note can ring on where the hand allows it."""
    opens = list(OPEN_STRINGS.values())
    strings, last = [], None
    for note in notes:
        playable = [i for i, o in enumerate(opens) if o <= note.pitch <= o + 15] or [0]
        if last is not None and len(playable) > 1 and not note.legato:
            playable = [i for i in playable if i != last] or playable
        if note.legato and last is not None:
            playable = [last]
        last = max(playable, key=lambda i: opens[i])
        strings.append(last)
    return strings


def in_style(notes, style, strings=None):
    """The notes with their durations as the style plays them; onsets and pitches stay.
    `strings` gives the string each note is played on where the phrase knows
    it: a note then stops where its own string is played again in both
    styles, and where its pitch is picked again on another string, since one
    MIDI key cannot sound twice."""
    if style == "stopped":
        return list(notes)
    known = strings is not None
    if not known:
        strings = strings_played(notes)
    out = []
    for i, note in enumerate(notes):
        later = notes[i + 1:]
        if known:
            stops = [n for n, s in zip(later, strings[i + 1:]) if s == strings[i] or n.pitch == note.pitch]
        elif style == "ring 100 ms":
            stops = [n for n in later if n.pitch == note.pitch]
        else:
            stops = [n for n, s in zip(later, strings[i + 1:]) if s == strings[i]]
        if style == "ring 100 ms":
            end = later[0].onset + 0.1 if later else note.onset + note.duration
        else:
            end = note.onset + NATURAL_RING
        if later and later[0].legato:
            stops.insert(0, later[0])
        if stops:
            end = min(end, stops[0].onset)
        out.append(dataclasses.replace(note, duration=round(max(end, note.onset + 0.05) - note.onset, 4)))
    return out


# Which string a note would be played on in the lower positions, for the
# figures per string range.
STRING_RANGES = [("E/A strings (E2-C#3)", 40, 49), ("D/G strings (D3-A#3)", 50, 58), ("B/high E (B3-E6)", 59, 200)]


def string_range(pitch):
    for name, low, high in STRING_RANGES:
        if low <= round(pitch) <= high:
            return name
    return STRING_RANGES[0][0] if pitch < 59 else STRING_RANGES[-1][0]
