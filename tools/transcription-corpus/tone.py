"""A synthesiser of guitar-like tones that varies what differs between guitars.

Each note is a sum of partials (additive synthesis). What one guitar, player
and rig do differently from the next is drawn per phrase (Guitar) and moved
a little per note: where the string is picked and where the pickup or
microphone hears it (each a comb over the partials), the body's resonances
and the pickup's treble peak, brightness, inharmonicity, each partial's own
decay, detuning, the noise floor and mains hum. The strings are summed here,
each note ringing for the duration the style gave it, then damped.
"""

import dataclasses
import math

import numpy as np

import phrases as ph

OPENS = list(ph.OPEN_STRINGS.values())
MAX_PARTIAL_HZ = 12000.0
QUIET = 1e-4  # a partial is computed until it decays to this part of its start


@dataclasses.dataclass
class Guitar:
    kind: str  # "electric", "steel" or "nylon"
    pluck: float  # distance of the pick from the bridge, as a part of the open string
    pickup: float  # the same for the pickup or microphone
    comb_depth: float  # how deep the pickup's comb is: 1 for a pickup, less for a microphone
    body: list  # (hz, q, gain) resonance peaks
    treble_hz: float  # the pickup's resonance, where the treble rolls off
    treble_q: float
    tilt: float  # extra fall of the partials with their number
    inharmonicity: list  # B of each open string
    sustain: float  # seconds the fundamental of a low string takes to fall by 1/e
    damping: float  # how much faster high partials die
    detune: float  # cents the guitar is out of tune
    pick_noise: float
    fret_noise: float
    noise_level: float  # the noise floor, of full scale
    noise_colour: float  # 0 white, 1 pink
    hum_hz: float
    hum: list  # levels of the hum's harmonics, of full scale
    peak: float  # the phrase's peak level


def guitar(rng):
    """One guitar, drawn from a numpy Generator."""
    kind = rng.choice(["electric", "electric", "steel", "nylon"])
    electric = kind == "electric"
    body = []
    if not electric:
        body = [(rng.uniform(85, 125), rng.uniform(8, 20), rng.uniform(1.0, 4.0)),
                (rng.uniform(170, 260), rng.uniform(8, 25), rng.uniform(1.0, 5.0)),
                (rng.uniform(350, 650), rng.uniform(5, 15), rng.uniform(0.5, 2.5)),
                (rng.uniform(900, 3000), rng.uniform(2, 6), rng.uniform(0.0, 1.5))]
    wound = rng.uniform(0.2e-4, 1.2e-4) * (0.4 if kind == "nylon" else 1.0)
    plain = rng.uniform(0.3e-4, 3e-4) * (0.5 if kind == "nylon" else 1.0)
    hum_level = 10 ** rng.uniform(-4.5, -2.0) if rng.random() < 0.7 else 0.0
    return Guitar(
        kind=kind,
        pluck=rng.uniform(0.06, 0.3),
        pickup=rng.uniform(0.04, 0.25) if electric else rng.uniform(0.1, 0.45),
        comb_depth=rng.uniform(0.8, 1.0) if electric else rng.uniform(0.2, 0.7),
        body=body,
        treble_hz=rng.uniform(1800, 7000) if electric else rng.uniform(5000, 12000),
        treble_q=rng.uniform(0.7, 3.5) if electric else rng.uniform(0.5, 1.0),
        tilt=rng.uniform(-0.2, 0.7) + (0.5 if kind == "nylon" else 0.0),
        inharmonicity=[wound * rng.uniform(0.7, 1.3) for _ in range(4)] + [plain * rng.uniform(0.7, 1.3) for _ in range(2)],
        sustain=rng.uniform(1.5, 4.0) if not electric else rng.uniform(3.0, 9.0),
        damping=rng.uniform(0.3, 3.0) * (2.0 if kind == "nylon" else 1.0),
        detune=rng.uniform(-12.0, 12.0),
        pick_noise=rng.uniform(0.0, 0.6),
        fret_noise=rng.uniform(0.0, 0.5),
        noise_level=10 ** rng.uniform(-5.0, -2.7),
        noise_colour=rng.uniform(0.0, 1.0),
        hum_hz=float(rng.choice([50.0, 60.0])) * rng.uniform(0.998, 1.002),
        hum=[hum_level * rng.uniform(0.1, 1.0) / (h if rng.random() < 0.5 else 1.0) for h in range(1, 8)],
        peak=10 ** rng.uniform(-1.0, -0.05),
    )


def _pitch_path(note, seconds, rate, rng):
    """Semitones away from the picked note at each sample: a bend glides up
    and may come back, a slide steps fret by fret, vibrato grows in."""
    t = np.arange(int(seconds * rate)) / rate
    path = np.zeros(len(t))
    if note.bend:
        after, over = rng.uniform(0.05, 0.4) * note.duration, rng.uniform(0.08, 0.3)
        progress = np.clip((t - after) / over, 0.0, 1.0)
        path += note.bend * 0.5 * (1.0 - np.cos(np.pi * progress))
    if note.slide:
        after, over = rng.uniform(0.2, 0.5) * note.duration, 0.04 * abs(note.slide) + rng.uniform(0.03, 0.12)
        progress = np.clip((t - after) / over, 0.0, 1.0)
        path += np.copysign(np.floor(progress * abs(note.slide) + 0.5), note.slide)
    if note.vibrato:
        after, hz = rng.uniform(0.1, 0.4), rng.uniform(4.5, 7.0)
        since = np.maximum(0.0, t - after)
        path += np.minimum(1.0, since * hz) * note.vibrato * np.sin(2 * np.pi * hz * since)
    return path


def _filter_gain(g, hz):
    """The body's resonances and the pickup's treble peak, as gains at `hz`."""
    gain = np.ones_like(hz)
    for centre, q, peak in g.body:
        gain += peak / (1.0 + (q * (hz / centre - centre / hz)) ** 2)
    ratio = hz / g.treble_hz
    gain /= np.sqrt((1.0 - ratio ** 2) ** 2 + (ratio / g.treble_q) ** 2)
    return gain


def _burst(rng, seconds, rate, bright):
    """A short noise burst: the pick's click when bright, a finger's knock when not."""
    n = max(2, int(seconds * rate))
    noise = rng.standard_normal(n) * np.hanning(n)
    if not bright:
        noise = np.cumsum(noise)
        noise -= np.linspace(noise[0], noise[-1], n)
    return noise / max(np.max(np.abs(noise)), 1e-12)


def note_audio(g, note, string, damped, rate, rng):
    """One note from its start to the end of its damping, and whether it ends with the hand's knock."""
    fret = note.pitch - OPENS[string]
    shorter = 2.0 ** (fret / 12.0)  # the open string over the sounding part
    cents = float(np.clip(g.detune + rng.normal(0.0, 3.0), -15.0, 15.0))
    f0 = 440.0 * 2.0 ** ((note.pitch - 69 + cents / 100.0) / 12.0)
    release = rng.uniform(0.008, 0.06) if damped else rng.uniform(0.004, 0.015)
    seconds = note.duration + release
    n = int(seconds * rate)
    t = np.arange(n) / rate

    moves = note.bend or note.slide or note.vibrato
    if moves:
        ratio = 2.0 ** (_pitch_path(note, seconds, rate, rng)[:n] / 12.0)
        phase = 2 * np.pi * f0 * np.cumsum(ratio) / rate
    else:
        phase = 2 * np.pi * f0 * t
    top = 1.15 * (2 ** (max(note.bend, note.slide, 0) / 12.0)) + 2 * note.vibrato / 12.0

    pluck = min(0.49, (g.pluck + rng.normal(0.0, 0.015)) * shorter)
    pickup = min(0.49, g.pickup * shorter)
    b = g.inharmonicity[string] * shorter ** 2
    count = int(min(MAX_PARTIAL_HZ, 0.45 * rate) / (f0 * top))
    k = np.arange(1, max(1, count) + 1)
    stretch = np.sqrt(1.0 + b * k ** 2)
    hz = k * f0 * stretch
    hardness = 0.35 + 0.65 * note.strength
    amplitude = (np.abs(np.sin(np.pi * k * pluck)) / k
                 * ((1.0 - g.comb_depth) + g.comb_depth * np.abs(np.sin(np.pi * k * pickup)))
                 * k ** -(g.tilt + (1.0 - hardness) * 0.8 + (1.2 if note.muted else 0.0))
                 * _filter_gain(g, hz))
    amplitude *= np.exp(rng.normal(0.0, 0.25, len(k)))
    sustain = g.sustain * (110.0 / f0) ** 0.35 * rng.uniform(0.8, 1.25)
    if note.muted:
        sustain = rng.uniform(0.05, 0.25)
    decay = 1.0 / sustain + g.damping * (hz / 1000.0) ** 1.5 * rng.uniform(0.7, 1.4, len(k))
    if note.muted:
        decay += 8.0 * (hz / 1000.0)

    off = int(note.duration * rate)
    tail = np.ones(n)
    tail[off:] = np.exp(-(np.arange(n - off) / rate) * 6.9 / release)
    attack = rng.uniform(0.0003, 0.002) if not note.legato else rng.uniform(0.002, 0.006)
    ramp = np.minimum(1.0, t / attack)
    out = np.zeros(n)
    loudest = float(np.max(amplitude))
    for i in range(len(k)):
        if amplitude[i] < 1e-3 * loudest:
            continue
        lasts = min(n, int(rate * math.log(amplitude[i] / (QUIET * loudest)) / decay[i]) + 1)
        envelope = np.exp(-decay[i] * t[:lasts])
        if rng.random() < 0.3:  # a partial that beats as the string's two planes drift apart
            envelope *= 1.0 + rng.uniform(0.05, 0.3) * np.cos(2 * np.pi * rng.uniform(0.3, 3.0) * t[:lasts])
        out[:lasts] += amplitude[i] * envelope * np.sin(k[i] * stretch[i] * phase[:lasts] + rng.uniform(0, 2 * np.pi))
    out *= ramp * tail * (note.strength ** 1.3 if not note.legato else 0.6 * note.strength) / max(loudest, 1e-12)

    scale = max(np.max(np.abs(out[:min(n, int(0.05 * rate))])), 1e-9)
    if not note.legato and g.pick_noise > 0:
        click = _burst(rng, rng.uniform(0.0008, 0.003), rate, True) * g.pick_noise * scale * note.strength
        out[:len(click)] += click[:n]
    if note.legato and g.fret_noise > 0:
        knock = _burst(rng, rng.uniform(0.002, 0.006), rate, False) * g.fret_noise * 0.3 * scale
        out[:len(knock)] += knock[:n]
    if damped and off < n and rng.random() < 0.7:
        knock = _burst(rng, rng.uniform(0.003, 0.008), rate, False) * g.fret_noise * 0.2 * scale
        end = min(n, off + len(knock))
        out[off:end] += knock[:end - off]
    return out


def noise_floor(g, n, rate, rng):
    """The rig's hiss, white to pink, and mains hum with its harmonics."""
    white = rng.standard_normal(n)
    spectrum = np.fft.rfft(white)
    hz = np.maximum(np.fft.rfftfreq(n, 1.0 / rate), 20.0)
    coloured = np.fft.irfft(spectrum * hz ** (-0.5 * g.noise_colour), n)
    noise = coloured * g.noise_level / max(np.std(coloured), 1e-12)
    t = np.arange(n) / rate
    for h, level in enumerate(g.hum, start=1):
        if level > 0:
            noise += level * np.sin(2 * np.pi * h * g.hum_hz * t + rng.uniform(0, 2 * np.pi))
    return noise


def play(notes, strings, g, rate, rng):
    """The notes (phrases.Note in a style, each on its string) summed, peak at g.peak, over the noise floor."""
    length = int((max(n.onset + n.duration for n in notes) + 0.6) * rate)
    mix = np.zeros(length)
    for i, (note, string) in enumerate(zip(notes, strings)):
        end = note.onset + note.duration
        # Damped by the hand, unless the string's next note (a pick or a hammer-on) stops it.
        restruck = any(abs(later.onset - end) < 1e-4 and s == string for later, s in zip(notes[i + 1:], strings[i + 1:]))
        audio = note_audio(g, note, string, not restruck, rate, rng)
        start = int(round(note.onset * rate))
        stop = min(length, start + len(audio))
        mix[start:stop] += audio[:stop - start]
    mix *= g.peak / max(np.max(np.abs(mix)), 1e-12)
    return mix + noise_floor(g, length, rate, rng)
