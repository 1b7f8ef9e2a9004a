"""Guitar phrases for training, drawn at random as a guitarist plays them.

Every note is played on a string and fret of a six-string guitar in standard
tuning, so that the styles of the evaluation (phrases.in_style) can let each
note ring until its own string is played again. The notes are the
evaluation's phrases.Note: a bend, slide or vibrato leaves the picked pitch
alone, and a hammer-on or pull-off is a note of its own on the same string.
"""

import dataclasses

import phrases as ph

OPENS = list(ph.OPEN_STRINGS.values())
TOP_FRET = [19, 19, 19, 19, 19, 20]  # the high E reaches C6
SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "pentatonic": [0, 3, 5, 7, 10],
    "blues": [0, 3, 5, 6, 7, 10],
    "harmonic minor": [0, 2, 3, 5, 7, 8, 11],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
}
# Chord shapes as the fret on each string from low E (None: not played),
# relative to the barre; the open shapes sit at the nut.
OPEN_SHAPES = [
    [0, 2, 2, 1, 0, 0], [None, 0, 2, 2, 2, 0], [None, None, 0, 2, 3, 2], [3, 2, 0, 0, 0, 3],
    [None, 3, 2, 0, 1, 0], [None, 0, 2, 2, 1, 0], [0, 2, 2, 0, 0, 0], [None, None, 0, 2, 3, 1],
    [0, 2, 0, 1, 0, 0], [None, 0, 2, 0, 2, 0], [None, 3, 2, 3, 1, 0],
]
BARRE_SHAPES = [[0, 2, 2, 1, 0, 0], [0, 2, 2, 0, 0, 0], [None, 0, 2, 2, 2, 0], [None, 0, 2, 2, 1, 0],
                [0, 2, 0, 1, 0, 0], [None, 0, 2, 0, 2, 0]]


@dataclasses.dataclass
class Played:
    """A training phrase: its notes as written (stopped) and the string of each."""

    name: str
    kind: str
    notes: list
    strings: list
    techniques: bool

    @property
    def seconds(self):
        return max(n.onset + n.duration for n in self.notes)


class Player:
    """Writes notes one after another, keeping time and the strings played."""

    def __init__(self, rng):
        self.rng = rng
        self.t = 0.3
        self.notes, self.strings = [], []
        self.jitter = rng.uniform(0.0, 0.008)

    def play(self, string, fret, step, hold=None, strength=None, **techniques):
        rng = self.rng
        fret = max(0, min(TOP_FRET[string], fret))
        hold = rng.uniform(0.75, 0.97) if hold is None else hold
        strength = rng.uniform(0.3, 1.0) if strength is None else strength
        onset = max(0.0, self.t + rng.uniform(-self.jitter, self.jitter))
        if self.notes and onset < self.notes[-1].onset + 0.03:
            onset = self.notes[-1].onset + 0.03
        self.notes.append(ph.Note(round(onset, 4), round(max(0.04, step * hold), 4), OPENS[string] + fret,
                                  round(strength, 2), **techniques))
        self.strings.append(string)
        self.t += step

    def rest(self, seconds):
        self.t += seconds


def _beat(rng, low=70, high=150):
    return 60.0 / rng.uniform(low, high)


def _position(rng):
    return rng.choice([0, 0, 1, 2, 3, 5, 5, 7, 7, 8, 9, 10, 12, 12, 14, 15])


def _scale_frets(rng, base, width=4):
    """Every (string, fret) of a scale in one position of the neck, low to high."""
    root, steps = rng.randrange(12), rng.choice(list(SCALES.values()))
    spots = []
    for string, open_pitch in enumerate(OPENS):
        for fret in range(base, base + width + 1):
            if fret <= TOP_FRET[string] and (open_pitch + fret - root) % 12 in steps:
                spots.append((string, fret))
    return sorted(spots, key=lambda s: OPENS[s[0]] + s[1])


def _walk(rng, count, size):
    """Indices into a scale: runs up and down, cells of three or four, and leaps."""
    index, out = rng.randrange(size), []
    pattern = rng.choice(["up", "down", "cells", "walk"])
    direction = 1 if pattern != "down" else -1
    while len(out) < count:
        if pattern == "cells":
            for k in rng.choice([(0, 1, 2, 1), (0, 1, 2), (0, 2, 1, 3), (0, 1, 2, 3)]):
                out.append(min(size - 1, max(0, index + direction * k)))
            index += direction
        elif pattern == "walk":
            index += rng.choice([-2, -1, -1, 1, 1, 2, 3, -3, 0])
            out.append(min(size - 1, max(0, index)))
        else:
            index += direction
            out.append(min(size - 1, max(0, index)))
        if index <= 0 or index >= size - 1:
            direction = -direction
            index = min(size - 1, max(0, index))
    return out[:count]


def run(p, techniques, fast=False):
    rng = p.rng
    step = 60.0 / rng.uniform(120, 180) / 4 if fast else _beat(rng) / rng.choice([2, 2, 3, 4])
    spots = _scale_frets(rng, _position(rng), rng.choice([3, 4, 5]))
    for index in _walk(rng, rng.randint(16, 48), len(spots)):
        if rng.random() < 0.06:
            p.rest(step * rng.choice([1, 2]))
        string, fret = spots[index]
        p.play(string, fret, step, **(_technique(rng, fret, string) if techniques else {}))


def repicks(p, techniques):
    rng = p.rng
    for _ in range(rng.randint(2, 5)):
        string = rng.randrange(6)
        fret = rng.randint(0, TOP_FRET[string])
        step = _beat(rng, 90, 180) / rng.choice([2, 4, 4, 3])
        for _ in range(rng.randint(3, 12)):
            p.play(string, fret, step, muted=techniques and rng.random() < 0.1)
        p.rest(rng.choice([0.0, 0.0, 0.2, 0.5]))


def arpeggio(p, techniques):
    rng = p.rng
    beat = _beat(rng, 60, 140)
    step = beat / rng.choice([2, 2, 3, 4])
    for _ in range(rng.randint(2, 5)):
        if rng.random() < 0.5:
            shape, barre = rng.choice(OPEN_SHAPES), 0
        else:
            shape, barre = rng.choice(BARRE_SHAPES), rng.randint(1, 14)
        strings = [s for s, fret in enumerate(shape) if fret is not None]
        order = rng.choice(["up", "down", "updown", "travis", "random"])
        if order == "down":
            strings = strings[::-1]
        elif order == "updown":
            strings = strings + strings[-2:0:-1]
        elif order == "travis":
            strings = [strings[0], strings[-1], strings[1], strings[-2]] * 2
        elif order == "random":
            strings = [rng.choice(strings) for _ in range(len(strings) + 2)]
        for _ in range(rng.choice([1, 1, 2])):
            for string in strings:
                p.play(string, barre + shape[string], step)


def bass_and_melody(p, techniques):
    """Fingerstyle: a bass note on the low strings each beat or two, a tune above it."""
    rng = p.rng
    beat = _beat(rng, 60, 120)
    spots = [s for s in _scale_frets(rng, _position(rng), 4) if s[0] >= 2]
    if not spots:
        spots = [(3, 0), (4, 0), (5, 0)]
    index = len(spots) // 2
    for _ in range(rng.randint(4, 9)):
        bass = rng.choice([0, 0, 1, 1, 2])
        p.play(bass, rng.choice([0, 0, 0, 2, 3, 5, 7]), beat / rng.choice([2, 2, 4]), strength=rng.uniform(0.6, 1.0))
        for _ in range(rng.choice([1, 2, 3, 4])):
            index = min(len(spots) - 1, max(0, index + rng.choice([-2, -1, 1, 1, 2, 0])))
            string, fret = spots[index]
            if string == bass:
                continue
            p.play(string, fret, beat / 2, **(_technique(rng, fret, string) if techniques else {}))


def legato(p, techniques):
    rng = p.rng
    step = _beat(rng, 80, 160) / rng.choice([2, 3, 4])
    for _ in range(rng.randint(3, 7)):
        string, fret = rng.randrange(6), rng.randint(0, 15)
        p.play(string, fret, step, strength=rng.uniform(0.6, 1.0))
        for _ in range(rng.randint(1, 4)):
            fret = max(0, min(TOP_FRET[string], fret + rng.choice([-3, -2, -1, 1, 2, 3])))
            p.play(string, fret, step, strength=rng.uniform(0.3, 0.8), legato=True)
        p.rest(rng.choice([0.0, step, 0.3]))


def palm_mutes(p, techniques):
    rng = p.rng
    step = _beat(rng, 90, 170) / rng.choice([2, 4])
    for _ in range(rng.randint(2, 4)):
        string, fret = rng.choice([0, 0, 1, 1, 2]), rng.choice([0, 0, 1, 2, 3, 5, 7])
        for k in range(8):
            accent = rng.random() < 0.15
            p.play(string if not accent else min(5, string + 1), fret + (2 if accent else 0),
                   step * (2 if accent else 1), strength=rng.uniform(0.5, 1.0), muted=not accent)


def jumps(p, techniques):
    rng = p.rng
    step = _beat(rng, 80, 150) / rng.choice([1, 2])
    for _ in range(rng.randint(10, 24)):
        string = rng.randrange(6)
        fret = rng.randint(0, TOP_FRET[string])
        p.play(string, fret, step, **(_technique(rng, fret, string) if techniques else {}))
        if rng.random() < 0.1:
            p.rest(rng.uniform(0.3, 1.2))


def chromatic(p, techniques):
    rng = p.rng
    step = _beat(rng, 90, 170) / rng.choice([2, 4])
    base = rng.randint(0, 14)
    strings = list(range(6)) if rng.random() < 0.5 else list(range(5, -1, -1))
    for string in strings:
        frets = [base, base + 1, base + 2, base + 3]
        for fret in frets if rng.random() < 0.6 else frets[::-1]:
            p.play(string, fret, step)


def _technique(rng, fret, string):
    """A bend, slide or vibrato on about a third of the notes that can take one."""
    roll = rng.random()
    if roll < 0.12 and string > 0:
        return {"bend": rng.choice([0.5, 1.0, 1.0, 2.0, 2.0])}
    if roll < 0.24:
        return {"vibrato": round(rng.uniform(0.1, 0.45), 2)}
    if roll < 0.32:
        slide = rng.choice([-4, -3, -2, -1, 1, 2, 3, 5])
        if 0 < fret + slide <= TOP_FRET[string] and fret > 0:
            return {"slide": slide}
    return {}


KINDS = {
    "run": run, "sixteenths": lambda p, t: run(p, t, fast=True), "repicks": repicks, "arpeggio": arpeggio,
    "bass-and-melody": bass_and_melody, "legato": legato, "palm-mutes": palm_mutes, "jumps": jumps,
    "chromatic": chromatic,
}
# What a soundfont plays: no bends, slides, vibrato, hammer-ons or palm mutes
# (its muted guitar program stands for those).
PLAIN_KINDS = ("run", "sixteenths", "repicks", "arpeggio", "bass-and-melody", "jumps", "chromatic")


def phrase(rng, name, techniques, seconds):
    """A phrase of about `seconds`, several kinds of playing one after another."""
    p = Player(rng)
    kinds = list(KINDS) if techniques else list(PLAIN_KINDS)
    kind_names = []
    while p.t < seconds:
        kind = rng.choice(kinds)
        kind_names.append(kind)
        KINDS[kind](p, techniques)
        p.rest(rng.choice([0.0, 0.15, 0.4, 1.0]))
    return Played(name, "+".join(kind_names), p.notes, p.strings, techniques)
