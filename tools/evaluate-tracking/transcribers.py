"""The note finders under test: each turns a WAV file into notes.

A note is (onset s, offset s, MIDI pitch). A finder that is not built says so
through `missing`, and its column reads "not built".
"""

import os
import subprocess
import tempfile

import mido
import numpy as np

import wavfiles


def midi_notes(path):
    """Note-ons paired with their note-offs, in seconds, from a Standard MIDI File."""
    notes, sounding, now = [], {}, 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            sounding.setdefault((message.channel, message.note), []).append(now)
        elif message.type in ("note_off", "note_on"):
            starts = sounding.get((message.channel, message.note))
            if starts:
                notes.append((starts.pop(0), now, message.note))
    for (_, pitch), starts in sounding.items():
        notes += [(start, max(now, start + 0.001), pitch) for start in starts]
    return sorted(notes)


class Renderer:
    """fretlark-render on a recording, as a user runs it; `options` choose the path."""

    def __init__(self, name, tool, options=(), needs=None):
        self.name, self.tool, self.options, self.needs = name, tool, list(options), needs
        self.setting = " ".join(self.options) or "defaults"

    @property
    def missing(self):
        if not os.access(self.tool, os.X_OK):
            return True
        if self.needs is None:
            return False
        help_text = subprocess.run([self.tool, "--help"], capture_output=True, text=True).stdout
        return self.needs not in help_text

    def notes(self, wav):
        with tempfile.TemporaryDirectory(prefix="fretlark-evaluate-") as folder:
            base = os.path.join(folder, "out")
            run = subprocess.run([self.tool, wav, *self.options, "--quiet", "--output", base], capture_output=True,
                                 text=True)
            if run.returncode != 0:
                raise RuntimeError(f"{self.tool} on {wav}: {run.stderr.strip()}")
            # A render that finds no note writes its audio and no MIDI file.
            if not os.path.exists(base + ".mid"):
                return []
            return midi_notes(base + ".mid")


class Stages:
    """What each stage of the transcription finds (fretlark-transcription-stages): the onset candidates, the
    note segments' parts, and the notes, so each stage can be scored alone. It is fed the file's first channel,
    as the renderer's --transcribe is by default."""

    def __init__(self, tool):
        self.name, self.tool = "transcription stages", tool

    @property
    def missing(self):
        return not os.access(self.tool, os.X_OK)

    def stages(self, wav):
        samples, rate = wavfiles.read(wav)
        run = subprocess.run([self.tool, str(rate)], input=np.clip(samples, -4.0, 4.0).astype(np.float32).tobytes(),
                             capture_output=True)
        if run.returncode != 0:
            raise RuntimeError(f"{self.tool} on {wav}: {run.stderr.decode().strip()}")
        found = {"onset": [], "part": [], "note": []}
        for line in run.stdout.decode().splitlines():
            kind, *values = line.split()
            times = [int(v) / rate for v in values[:2]]
            found[kind].append(tuple(times) + tuple(int(v) for v in values[2:]))
        return {"onsets": [on for on, in found["onset"]], "parts": [on for on, _ in found["part"]],
                "notes": [(on, max(off, on + 0.001), pitch) for on, off, pitch in found["note"]]}


class NoteModel:
    """The transcription's learned note model (fretlark-transcription-features ... notes), the second finder
    beside the hand-set rules until it replaces them: the same features, its odds decoded over the take. It is
    fed the file's first channel, as the renderer's --transcribe is by default."""

    def __init__(self, tool):
        self.name, self.tool, self.setting = "note model", tool, "defaults"

    @property
    def missing(self):
        return not os.access(self.tool, os.X_OK)

    def notes(self, wav):
        samples, rate = wavfiles.read(wav)
        run = subprocess.run([self.tool, str(rate), "notes"],
                             input=np.clip(samples, -4.0, 4.0).astype(np.float32).tobytes(), capture_output=True)
        if run.returncode != 0:
            raise RuntimeError(f"{self.tool} on {wav}: {run.stderr.decode().strip()}")
        notes = []
        for line in run.stdout.decode().splitlines():
            _, start, end, pitch = line.split()
            on, off = int(start) / rate, int(end) / rate
            notes.append((on, max(off, on + 0.001), int(pitch)))
        return notes


class Aubionotes:
    """aubio's note tracker at one setting. Debian's aubionotes (0.4.9) keeps
    its onset and pitch methods and its onset threshold fixed whatever -O, -p
    and -t say; it honours the analysis sizes, the silence threshold and the
    release drop, so those are what a setting chooses."""

    def __init__(self, buffer=512, hop=128, silence=-90, release_drop=10):
        self.name = "aubionotes"
        self.setting = f"-B {buffer} -H {hop} -s {silence} -d {release_drop}"
        self.missing = subprocess.run(["which", "aubionotes"], capture_output=True).returncode != 0

    def notes(self, wav):
        run = subprocess.run(["aubionotes", "-i", wav, *self.setting.split()], capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"aubionotes on {wav}: {run.stderr.strip()}")
        notes = []
        for line in run.stdout.splitlines():
            words = line.split()
            # "PITCH ON OFF" is a note; a lone time ends a note that had no pitch.
            if len(words) == 3:
                pitch, onset, offset = (float(w) for w in words)
                notes.append((onset, max(offset, onset + 0.001), round(pitch)))
        return notes


# The settings tried for aubionotes; the best by F on the tuning part is used.
AUBIO_GRID = [Aubionotes(b, h, s, d) for b in (256, 512) for h in (64, 128, 256) if h <= b
              for s in (-55, -45, -35) for d in (3, 8)]


def columns(render_tool, features_tool=""):
    """The live path, the transcription, its note model and the peer, in the table's order."""
    return [
        Renderer("live path", render_tool),
        Renderer("transcription", render_tool, ["--transcribe"], needs="--transcribe"),
        NoteModel(features_tool),
    ]
