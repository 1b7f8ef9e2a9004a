"""Renders one training phrase from one source into a WAV file beside its truth.

The string model and TimGM6mb are played as the evaluation plays them
(corpus.pluck_text, corpus.midi_file and its fluidsynth command); the tone
synthesiser sums the strings itself. Every file is 24-bit mono at a level
drawn for the phrase, so a source's own loudness teaches nothing.
"""

import dataclasses
import os
import random
import shutil
import subprocess

import numpy as np

import corpus
import phrases as ph
import playing
import tone
import wavfiles

SOURCES = ("pluck", "timgm6mb", "synth")


@dataclasses.dataclass
class Job:
    index: int
    seed: int  # the phrase's own, from which everything about it is drawn
    source: str
    style: str
    rate: int
    seconds: float  # how long the phrase is asked to play
    folder: str  # the corpus folder
    pluck_tool: str
    pluck_build: str

    @property
    def stem(self):
        return os.path.join(self.source, f"{self.index:05d}-{self.style.replace(' ', '-')}-{self.rate}")


def phrase_of(job):
    """The phrase as written and as the style plays it, its notes on the MIDI clock."""
    rng = random.Random(job.seed)
    played = playing.phrase(rng, f"phrase {job.index}", job.source != "timgm6mb", job.seconds)
    notes = ph.in_style(corpus.quantised(played), job.style, played.strings)
    return played, notes, rng


def _pluck(job, played, notes, work):
    """Each string of the guitar on a string of the model, as a voice of its own."""
    parts = []
    for string in sorted(set(played.strings)):
        voice = [n for n, s in zip(notes, played.strings) if s == string]
        text = os.path.join(work, f"string{string + 1}.txt")
        with open(text, "w") as f:
            f.write(corpus.pluck_text(played, voice, job.seed + string, job.pluck_build, len(parts)))
        wav = text[:-4] + ".wav"
        run = subprocess.run([job.pluck_tool, "--rate", str(job.rate), text, wav], capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"fretlark-pluck failed on phrase {job.index}: {run.stderr.strip()[-400:]}")
        parts.append(wavfiles.read(wav)[0])
    mix = np.zeros(max(len(p) for p in parts))
    for part in parts:
        mix[:len(part)] += part
    return mix, None


def _timgm6mb(job, notes, rng, work):
    program = rng.choice(sorted(corpus.GUITAR_PROGRAMS))
    midi = os.path.join(work, "phrase.mid")
    wav = os.path.join(work, "phrase.wav")
    corpus.midi_file(notes, program).save(midi)
    corpus._soundfont_render("timgm6mb", job.rate, midi, wav)()
    return wavfiles.read(wav)[0], corpus.GUITAR_PROGRAMS[program]


def _synth(job, played, notes, rng):
    numbers = np.random.default_rng(job.seed)
    guitar = tone.guitar(numbers)
    return tone.play(notes, played.strings, guitar, job.rate, numbers), guitar.kind


def render(job):
    """Writes the phrase's audio and truth; returns its manifest entry without the split."""
    played, notes, rng = phrase_of(job)
    work = os.path.join(job.folder, ".work", f"{job.index:05d}")
    os.makedirs(work, exist_ok=True)
    try:
        if job.source == "pluck":
            audio, instrument = _pluck(job, played, notes, work)
        elif job.source == "timgm6mb":
            audio, instrument = _timgm6mb(job, notes, rng, work)
        else:
            audio, instrument = _synth(job, played, notes, rng)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if job.source != "synth":
        audio = audio * (10 ** rng.uniform(-1.0, -0.05) / max(np.max(np.abs(audio)), 1e-12))
    os.makedirs(os.path.join(job.folder, job.source), exist_ok=True)
    wavfiles.write(os.path.join(job.folder, job.stem + ".wav"), audio, job.rate)
    with open(os.path.join(job.folder, job.stem + ".notes"), "w") as f:
        f.write(corpus.truth_text(notes))
    entry = {"wav": job.stem + ".wav", "truth": job.stem + ".notes", "source": job.source, "style": job.style,
             "rate": job.rate, "phrase": job.index, "kinds": played.kind, "notes": len(notes),
             "seconds": round(len(audio) / job.rate, 3)}
    if instrument:
        entry["instrument"] = instrument
    return entry
