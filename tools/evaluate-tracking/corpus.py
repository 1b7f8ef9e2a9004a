"""Renders the phrases as guitar audio, each file beside its ground truth.

Three sets: the guitar programs of the TimGM6mb soundfont (fluidsynth) and of
freepats (timidity), both from Debian, and our own plucked-string model
(fretlark-pluck), which alone plays the techniques a soundfont cannot. A
file is rendered again only when what it was made from changed.
"""

import dataclasses
import hashlib
import os
import random
import re
import subprocess

import mido

import phrases as ph

RATES = (44100, 48000)
TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2"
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


@dataclasses.dataclass
class Item:
    """One file of the corpus: its audio, its truth and where it came from."""

    set: str
    instrument: str
    phrase: str
    rate: int
    wav: str
    truth: str  # onset, offset (s) and MIDI pitch, a note a line
    seconds: float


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


def pluck_text(phrase, notes, seed, pluck_build):
    """The phrase as fretlark-pluck reads it, with its own noises and hum. It
    names the build of the tool, so a changed string model plays it again."""
    rng = random.Random(seed)
    lines = [f"# {phrase.name}, made by tools/evaluate-tracking for fretlark-pluck {pluck_build}",
             f"hum {rng.choice([50, 60])} {rng.uniform(0.0005, 0.003):.4f}",
             f"picknoise {rng.uniform(0.2, 0.8):.2f}",
             f"fretnoise {rng.uniform(0.1, 0.6):.2f}"]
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


def _render_command(set_name, rate, source, wav, pluck_tool):
    if set_name == "timgm6mb":
        return ["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", str(rate), "-F", wav,
                TIMGM6MB, source]
    if set_name == "freepats":
        return ["timidity", "-c", FREEPATS_CONFIG, "-idq", "-Ow", "-s", str(rate), "-EFreverb=d", "-EFchorus=d",
                "--preserve-silence", "-o", wav, source]
    return [pluck_tool, "--rate", str(rate), source, wav]


def plan(folder, seed, smoke, pluck_tool):
    """Writes every file's truth and sources; returns the items and the
    commands that render the audio which is missing or out of date."""
    all_phrases = ph.all_phrases(seed)
    if smoke:
        all_phrases = [p for p in all_phrases if p.name in ("chromatic-A2", "melody", "legato")]
    sets = [("timgm6mb", GUITAR_PROGRAMS), ("freepats", GUITAR_PROGRAMS), ("pluck", {None: "string model"})]
    if smoke:
        sets = [(name, dict(list(programs.items())[:1])) for name, programs in sets]

    with open(pluck_tool, "rb") as tool:
        pluck_build = hashlib.sha256(tool.read()).hexdigest()[:12]

    items, commands = [], []
    for set_name, programs in sets:
        for program, instrument in programs.items():
            place = os.path.join(folder, set_name, instrument.replace(" ", "-"))
            os.makedirs(place, exist_ok=True)
            if set_name == "freepats":
                check_freepats_patch(program, place)
            for phrase in all_phrases:
                if phrase.techniques and set_name != "pluck":
                    continue
                notes = quantised(phrase)
                for rate in (RATES[:1] if smoke else RATES):
                    stem = os.path.join(place, f"{phrase.name}-{rate}")
                    truth = truth_text(notes)
                    if set_name == "pluck":
                        source, text = stem + ".txt", pluck_text(phrase, notes, seed * 7919 + len(items), pluck_build)
                    else:
                        source, text = stem + ".mid", None
                    stale = not _unchanged(stem + ".notes", truth) or not os.path.exists(stem + ".wav")
                    if text is not None and not _unchanged(source, text):
                        _write(source, text)
                        stale = True
                    if stale:
                        midi_file(notes, program).save(stem + ".mid")
                        commands.append((_render_command(set_name, rate, source, stem + ".wav", pluck_tool),
                                         stem + ".notes", truth))
                    row_set = "pluck techniques" if phrase.techniques else set_name
                    items.append(Item(row_set, instrument, phrase.name, rate, stem + ".wav", stem + ".notes",
                                      phrase.seconds))
    return items, commands


def render(command):
    """Runs one render; the truth is written last, so a broken run renders again."""
    arguments, truth_path, truth = command
    run = subprocess.run(arguments, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(arguments)} failed: {run.stderr.strip()[-400:]}")
    _write(truth_path, truth)
