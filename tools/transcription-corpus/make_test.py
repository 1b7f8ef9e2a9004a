"""Makes a tiny training corpus and checks what the note model relies on: the
same seed gives the same bytes, each truth onset sits where the audio rises,
the validation split holds whole phrases, and no held-out source is in it.

CTest runs it with FRETLARK_PLUCK naming the fretlark-pluck build; it is
skipped (exit 77) where the evaluation's packages are not installed.
"""

import hashlib
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def missing():
    wanted = [m for m in ("numpy", "mido") if importlib.util.find_spec(m) is None]
    wanted += [t for t in ("fluidsynth",) if shutil.which(t) is None]
    return wanted + ([TIMGM6MB] if not os.path.exists(TIMGM6MB) else [])


if __name__ == "__main__" and missing():
    print(f"skipped: {', '.join(missing())} missing (scripts/setup --evaluation installs them)")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "evaluate-tracking"))

import numpy as np  # noqa: E402

import corpus  # noqa: E402
import make as corpus_maker  # noqa: E402
import phrases as ph  # noqa: E402
import wavfiles  # noqa: E402

MINUTES = "0.6"  # three phrases: one of each source, each in another style
# Where the truth as a whole lines up best with the audio, in ms: a
# soundfont's sample may take some milliseconds to speak.
BEST_LAG = {"pluck": (-1, 2), "synth": (-1, 3), "timgm6mb": (-1, 10)}
HELD_OUT_NAMES = ("freepats", "csound", "sf_gmbank", "bass", "harp", "fluidr3", "musescore", "tonejs", "alphatab")


def make(folder, seed):
    run = subprocess.run([sys.executable, "-B", os.path.join(HERE, "make.py"), "--out", folder, "--seed", str(seed),
                          "--minutes", MINUTES, "--jobs", "2", "--pluck-tool", os.environ["FRETLARK_PLUCK"]],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"make.py failed: {run.stderr[-1000:]}")
    with open(os.path.join(folder, "manifest.json")) as f:
        return json.load(f)


def read(path):
    with open(path) as f:
        return f.read()


def digests(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return out


def rise_per_millisecond(audio, rate):
    """How many dB the next 3 ms are above the 5 ms before, at each millisecond."""
    count = int(len(audio) * 1000 / rate) - 1
    energy = np.cumsum(np.concatenate([[0.0], audio ** 2]))
    edges = np.round(np.arange(count + 1) * rate / 1000).astype(int)
    level = 10 * np.log10(np.diff(energy[edges]) + 1e-10)
    padded = np.concatenate([np.full(5, level[0]), level, np.full(3, level[-1])])
    ahead = np.mean([padded[5 + k:5 + k + count] for k in range(3)], axis=0)
    before = np.mean([padded[k:k + count] for k in range(5)], axis=0)
    return ahead - before


class TinyCorpus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="fretlark-corpus-test-")
        os.environ["HOME"] = cls.scratch  # fluidsynth reads no settings of the user's
        cls.folder = os.path.join(cls.scratch, "a")
        cls.manifest = make(cls.folder, 1)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_same_seed_makes_the_same_bytes_and_another_seed_other_phrases(self):
        again = os.path.join(self.scratch, "again")
        make(again, 1)
        first, second = digests(self.folder), digests(again)
        self.assertEqual([], sorted(n for n in first.keys() | second.keys() if first.get(n) != second.get(n)),
                         "files that differ between two runs with one seed")
        other = make(os.path.join(self.scratch, "other"), 2)
        ours = {read(os.path.join(self.folder, i["truth"])) for i in self.manifest["items"]}
        theirs = {read(os.path.join(self.scratch, "other", i["truth"])) for i in other["items"]}
        self.assertFalse(ours & theirs, "seed 2 played a phrase of seed 1")

    def test_the_manifest_lists_every_source_in_24_bit_mono_and_truth_in_the_evaluations_format(self):
        items = self.manifest["items"]
        self.assertEqual((self.manifest["seed"], self.manifest["minutes"]), (1, float(MINUTES)))
        self.assertEqual({i["source"] for i in items}, {"pluck", "timgm6mb", "synth"})
        self.assertEqual({i["style"] for i in items}, set(ph.STYLES))
        for item in items:
            with self.subTest(item=item["wav"]):
                self.assertIn(item["style"], ph.STYLES)
                self.assertIn(item["rate"], corpus.RATES)
                with wave.open(os.path.join(self.folder, item["wav"])) as w:
                    self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (1, 3, item["rate"]))
                text = read(os.path.join(self.folder, item["truth"]))
                notes = corpus.read_truth(os.path.join(self.folder, item["truth"]))
                self.assertTrue(notes)
                self.assertEqual(text, "".join(f"{a:.6f}\t{b:.6f}\t{p}\n" for a, b, p in notes))
                self.assertEqual(notes, sorted(notes, key=lambda n: n[0]), "truth not sorted by onset")
                self.assertTrue(all(b > a and 40 <= p <= 84 for a, b, p in notes), "an offset before its onset "
                                "or a note off the guitar's E2 to C6")

    def test_every_pick_in_the_truth_is_where_the_audio_rises(self):
        for item in self.manifest["items"]:
            with self.subTest(item=item["wav"]):
                audio, rate = wavfiles.read(os.path.join(self.folder, item["wav"]))
                rise = rise_per_millisecond(audio, rate)
                onsets = [round(on * 1000) for on, _, _ in corpus.read_truth(os.path.join(self.folder, item["truth"]))]
                lags = range(-30, 31)
                fit = [sum(rise[o + lag] for o in onsets if 0 <= o + lag < len(rise)) for lag in lags]
                best = lags[fit.index(max(fit))]
                low, high = BEST_LAG[item["source"]]
                self.assertTrue(low <= best <= high, f"the truth lines up with the audio {best} ms off")
                # Most picks themselves, under ringing strings and hammer-ons included, raise the level.
                risen = [max(rise[max(0, o - 2):o + high + 3]) > 3.0 for o in onsets]
                self.assertGreater(sum(risen) / len(risen), 0.6,
                                   f"{risen.count(False)} of {len(risen)} onsets with no rise of the audio")

    def test_validation_holds_whole_phrases(self):
        splits = {}
        for item in self.manifest["items"]:
            splits.setdefault(item["phrase"], set()).add(item["split"])
        self.assertTrue(all(len(s) == 1 for s in splits.values()), f"a phrase in both splits: {splits}")
        self.assertEqual(set().union(*splits.values()), {"train", "validation"})

    def test_no_file_names_a_held_out_source(self):
        names = [os.path.relpath(os.path.join(root, n), self.folder).lower()
                 for root, dirs, files in os.walk(self.folder) for n in dirs + files]
        names += [json.dumps(item).lower() for item in self.manifest["items"]]
        for held_out in HELD_OUT_NAMES:
            self.assertFalse([n for n in names if held_out in n], f"{held_out} is named in the corpus")

    def test_only_an_earlier_corpus_is_cleared_for_a_new_one(self):
        earlier = os.path.join(self.scratch, "earlier")
        shutil.copytree(self.folder, earlier)
        corpus_maker.clear(earlier)
        self.assertEqual([], os.listdir(earlier), "an earlier corpus is cleared")
        for name, user_files in [("a user's file beside", ["notes.txt", "manifest.json"]),
                                 ("a user's folder named as a source", ["synth/my take.wav"])]:
            folder = os.path.join(self.scratch, name)
            for user_file in user_files:
                os.makedirs(os.path.dirname(os.path.join(folder, user_file)), exist_ok=True)
                with open(os.path.join(folder, user_file), "w") as f:
                    f.write("the user's")
            with self.assertRaises(SystemExit, msg=f"a folder holding {name} is refused"):
                corpus_maker.clear(folder)
            for user_file in user_files:
                self.assertTrue(os.path.exists(os.path.join(folder, user_file)), f"{user_file} is left as it was")


if __name__ == "__main__":
    unittest.main()
