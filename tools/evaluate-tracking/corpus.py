"""Renders the phrases as guitar audio, each file beside its ground truth.

The sets: the guitar programs of three Debian soundfonts, TimGM6mb and
csound's GM bank (fluidsynth) and freepats (timidity); our own plucked-string
model (fretlark-pluck), which alone plays the techniques a soundfont cannot;
and two recorded plucked strings from the npm registry, played as a sampler
(sampler.py). Every phrase is played in every style of phrases.STYLES. A
file is rendered again only when what it was made from changed.

The sets fall in two groups: the tuning group, on which every threshold of
the transcription is set, and the held-out group, which predicts how it does
on guitars it has never heard.
"""

import dataclasses
import hashlib
import os
import random
import re
import subprocess
import zlib

import mido
import numpy as np

import phrases as ph
import sampler
import wavfiles

RATES = (44100, 48000)
TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2"
CSOUND_BANK = "/usr/share/sounds/sf2/sf_GMbank.sf2"
FREEPATS_CONFIG = "/etc/timidity/freepats.cfg"
FREEPATS_FOLDER = "/usr/share/midi/freepats/"

# The clean guitars of General MIDI; overdrive, distortion and harmonics are
# not what a DI tracker is for.
GUITAR_PROGRAMS = {24: "nylon", 25: "steel", 26: "jazz", 27: "clean", 28: "muted"}

# The MIDI clock of the ground truth: 960 ticks a beat at 125 beats a
# minute, so one tick is exactly half a millisecond.
TICKS_PER_BEAT, TEMPO = 960, 480000
TICKS_PER_SECOND = TICKS_PER_BEAT * 1000000 / TEMPO

# Flats, since "#" starts a comment in a phrase.
NAMES = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]


# Tuning on the string model and TimGM6mb; the rest is held out.
TUNING_SETS = ("timgm6mb", "pluck", "pluck techniques")
HELD_OUT_SETS = ("freepats", "csound", "bass", "harp")
SOUNDFONTS = {"timgm6mb": TIMGM6MB, "csound": CSOUND_BANK}


def group_of(set_name):
    return "tuning" if set_name in TUNING_SETS else "held out"


@dataclasses.dataclass
class Item:
    """One file of the corpus: its audio, its truth and where it came from."""

    set: str
    instrument: str
    phrase: str
    style: str
    rate: int
    wav: str
    truth: str  # onset, offset (s) and MIDI pitch, a note a line
    seconds: float

    @property
    def group(self):
        return group_of(self.set)


def note_name(pitch):
    return f"{NAMES[pitch % 12]}{pitch // 12 - 1}"


def quantised(phrase):
    """The phrase's notes with times on the MIDI clock, so audio and truth agree."""
    notes = []
    for note in phrase.notes:
        on = round(note.onset * TICKS_PER_SECOND)
        off = max(on + 1, round((note.onset + note.duration) * TICKS_PER_SECOND))
        notes.append(dataclasses.replace(note, onset=on / TICKS_PER_SECOND, duration=(off - on) / TICKS_PER_SECOND))
    return notes


def midi_file(notes, program):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=TEMPO, time=0))
    if program is not None:
        track.append(mido.Message("program_change", program=program, time=0))
    events = []
    for note in notes:
        velocity = max(1, min(127, round(20 + 107 * note.strength)))
        events.append((round(note.onset * TICKS_PER_SECOND), 1, note.pitch, velocity))
        events.append((round((note.onset + note.duration) * TICKS_PER_SECOND), 0, note.pitch, 0))
    now = 0
    for tick, is_on, pitch, velocity in sorted(events):
        kind = "note_on" if is_on else "note_off"
        track.append(mido.Message(kind, note=pitch, velocity=velocity, time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=int(TICKS_PER_SECOND)))
    midi = mido.MidiFile(ticks_per_beat=TICKS_PER_BEAT)
    midi.tracks.append(track)
    return midi


def pluck_voices(notes):
    """The notes spread over as few strings of the model as keep each note
    sounding its full length: fretlark-pluck plays one string, each pluck
    cutting the one before. A hammer-on stays on the string it sounds on."""
    voices, ends = [], []
    for note in notes:
        free = [v for v, end in enumerate(ends) if end <= note.onset + 1e-6]
        if note.legato and voices:
            voice = next(v for v in range(len(voices)) if voices[v] and voices[v][-1] is previous)
        elif free:
            voice = free[0]
        else:
            voices.append([])
            ends.append(0.0)
            voice = len(voices) - 1
        voices[voice].append(note)
        ends[voice] = note.onset + note.duration
        previous = note
    return voices


def pluck_text(phrase, notes, seed, pluck_build, voice=0):
    """The phrase (one string's notes of it) as fretlark-pluck reads it, with
    its own noises; the first string carries the hum. It names the build of
    the tool, so a changed string model plays it again."""
    rng = random.Random(seed)
    hum = f"hum {rng.choice([50, 60])} {rng.uniform(0.0005, 0.003):.4f}"
    lines = [f"# {phrase.name}, string {voice + 1}, made by tools/evaluate-tracking for fretlark-pluck {pluck_build}"
             if voice else f"# {phrase.name}, made by tools/evaluate-tracking for fretlark-pluck {pluck_build}",
             f"picknoise {rng.uniform(0.2, 0.8):.2f}",
             f"fretnoise {rng.uniform(0.1, 0.6):.2f}"]
    if voice == 0:
        lines.insert(1, hum)
    for i, note in enumerate(notes):
        words = [f"{note.onset:.4f}", note_name(note.pitch), f"{note.duration:.4f}", f"{note.strength:.2f}"]
        if note.bend:
            words += ["bend", f"{note.bend:+g}", "after", f"{0.25 * note.duration:.3f}", "over", "0.2"]
        if note.slide:
            words += ["slide", f"{note.slide:+d}", "after", f"{0.35 * note.duration:.3f}",
                      "over", f"{0.1 + 0.05 * abs(note.slide):.3f}"]
        if note.vibrato:
            words += ["vibrato", f"{note.vibrato:g}", "at", f"{5.0 + 0.7 * (i % 3):.1f}", "after", "0.25"]
        if note.legato:
            words.append("legato")
        if note.muted:
            words.append("mute")
        lines.append(" ".join(words))
    return "\n".join(lines) + "\n"


def truth_text(notes):
    return "".join(f"{n.onset:.6f}\t{n.onset + n.duration:.6f}\t{n.pitch}\n" for n in notes)


def read_truth(path):
    notes = []
    with open(path) as f:
        for line in f:
            onset, offset, pitch = line.split()
            notes.append((float(onset), float(offset), int(pitch)))
    return notes


def _unchanged(path, text):
    if not os.path.exists(path):
        return False
    with open(path) as f:
        return f.read() == text


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def check_freepats_patch(program, folder):
    """Fails unless timidity loads this program's patch from freepats itself,
    whatever else its system configuration names."""
    probe = os.path.join(folder, f"probe-{program}.mid")
    midi_file([ph.Note(0.1, 0.2, 52, 0.8)], program).save(probe)
    run = subprocess.run(["timidity", "-c", FREEPATS_CONFIG, "-idvv", "-Ow", "-o", os.devnull, probe],
                         capture_output=True, text=True)
    opened = re.findall(r"Trying to open (/\S+\.pat)", run.stdout + run.stderr)
    if run.returncode != 0 or not opened or not all(p.startswith(FREEPATS_FOLDER) for p in opened):
        raise RuntimeError(f"timidity did not play program {program} from {FREEPATS_FOLDER}: {opened}")


def _run(arguments):
    run = subprocess.run(arguments, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(arguments)} failed: {run.stderr.strip()[-400:]}")


def _soundfont_render(set_name, rate, midi, wav):
    if set_name == "freepats":
        arguments = ["timidity", "-c", FREEPATS_CONFIG, "-idq", "-Ow", "-s", str(rate), "-EFreverb=d",
                     "-EFchorus=d", "--preserve-silence", "-o", wav, midi]
    else:
        arguments = ["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", str(rate), "-F", wav,
                     SOUNDFONTS[set_name], midi]
    return lambda: _run(arguments)


def _pluck_render(pluck_tool, rate, texts, wav):
    """One string's text straight into the file; several strings each into a
    file of its own, then mixed."""
    if len(texts) == 1:
        return lambda: _run([pluck_tool, "--rate", str(rate), texts[0], wav])

    def mixed():
        parts = []
        for text in texts:
            _run([pluck_tool, "--rate", str(rate), text, text[:-4] + ".wav"])
            parts.append(wavfiles.read(text[:-4] + ".wav")[0])
            os.remove(text[:-4] + ".wav")
        mix = np.zeros(max(len(p) for p in parts))
        for part in parts:
            mix[:len(part)] += part
        wavfiles.write(wav, mix, rate)

    return mixed


def _sampler_render(samples, notes, rate, wav):
    return lambda: wavfiles.write(wav, sampler.play(notes, samples, rate), rate)


def _rates(set_name, style, stem_name, smoke):
    """Both rates for the stopped style on the first three sets, as the
    corpus always had; one each elsewhere, chosen by name, to keep the run short."""
    if smoke:
        return RATES[:1]
    if style == "stopped" and set_name in ("timgm6mb", "freepats", "pluck"):
        return RATES
    return (RATES[zlib.crc32(stem_name.encode()) % 2],)


def plan(folder, seed, smoke, pluck_tool, npm_cache, wanted=None, sources=None):
    """Writes every file's truth and sources; returns the items, the renders of
    the audio which is missing or out of date, and notes for the report.
    With `wanted` (a test of an item), only the items it passes are made and
    returned; the rest are still counted, so every item keeps the seed it has
    in the whole corpus. With `sources`, only those sets' sound sources are
    loaded or checked (`wanted` then passes no item of another set)."""
    all_phrases = ph.all_phrases(seed)
    if smoke:
        all_phrases = [p for p in all_phrases if p.name in ("chromatic-A2", "melody", "legato")]
    sets = [("timgm6mb", GUITAR_PROGRAMS), ("freepats", GUITAR_PROGRAMS), ("csound", GUITAR_PROGRAMS),
            ("pluck", {None: "string model"})]
    notes_for_report = []
    for set_name, (_, _, instrument) in sampler.PACKAGES.items():
        if sampler.present(npm_cache, set_name):
            sets.append((set_name, {None: instrument}))
        else:
            notes_for_report.append(f"{instrument} ({set_name}): not installed, left out")
    if smoke:
        sets = [(name, dict(list(programs.items())[:1])) for name, programs in sets]
    styles = ph.STYLES[:2] if smoke else ph.STYLES

    with open(pluck_tool, "rb") as tool:
        pluck_build = hashlib.sha256(tool.read()).hexdigest()[:12]

    items, commands, counted = [], [], 0
    for set_name, programs in sets:
        samples = None
        if set_name in sampler.PACKAGES and (sources is None or set_name in sources):
            samples = sampler.load_samples(npm_cache, set_name)
            notes_for_report += [f"{programs[None]}: sample {line}" for line in sampler.samples_report(samples)]
        for program, instrument in programs.items():
            place = os.path.join(folder, set_name, instrument.replace(" ", "-"))
            os.makedirs(place, exist_ok=True)
            if set_name == "freepats" and (sources is None or set_name in sources):
                check_freepats_patch(program, place)
            for phrase in all_phrases:
                if phrase.techniques and set_name != "pluck":
                    continue
                for style in styles:
                    if phrase.techniques and style != "stopped":
                        continue
                    notes = ph.in_style(quantised(phrase), style)
                    name = phrase.name if style == "stopped" else f"{phrase.name}-{style.replace(' ', '-')}"
                    for rate in _rates(set_name, style, f"{set_name}/{instrument}/{name}", smoke):
                        stem = os.path.join(place, f"{name}-{rate}")
                        row_set = "pluck techniques" if phrase.techniques else set_name
                        item = Item(row_set, instrument, phrase.name, style, rate, stem + ".wav", stem + ".notes",
                                    phrase.seconds)
                        counted += 1
                        if wanted is not None and not wanted(item):
                            continue
                        truth = truth_text(notes)
                        stale = not _unchanged(stem + ".notes", truth) or not os.path.exists(stem + ".wav")
                        if set_name == "pluck":
                            voices = pluck_voices(notes)
                            voice_seed = seed * 7919 + counted - 1
                            texts = [stem + (f"-string{v + 1}" if len(voices) > 1 else "") + ".txt"
                                     for v in range(len(voices))]
                            for v, (text_path, voice) in enumerate(zip(texts, voices)):
                                text = pluck_text(phrase, voice, voice_seed, pluck_build, v)
                                if not _unchanged(text_path, text):
                                    _write(text_path, text)
                                    stale = True
                            make = _pluck_render(pluck_tool, rate, texts, stem + ".wav")
                        elif samples is not None:
                            make = _sampler_render(samples, notes, rate, stem + ".wav")
                        else:
                            make = _soundfont_render(set_name, rate, stem + ".mid", stem + ".wav")
                        if stale:
                            midi_file(notes, program).save(stem + ".mid")
                            commands.append((make, stem + ".notes", truth))
                        items.append(item)
    return items, commands, notes_for_report


def render(command):
    """Runs one render; the truth is written last, so a broken run renders again."""
    make, truth_path, truth = command
    make()
    _write(truth_path, truth)
