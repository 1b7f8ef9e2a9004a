"""Makes the training corpus of the transcription's note model: seeded guitar
phrases from the tuning group's sources (our string model, TimGM6mb) and the
tone synthesiser, each a WAV file beside its truth, listed in manifest.json.
scripts/make-transcription-corpus runs it.

The same seed and minutes give the same files, byte for byte. Phrase i is
drawn from its own seed alone, so a shorter corpus is the start of a longer one.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "evaluate-tracking"))

import corpus  # noqa: E402
import phrases as ph  # noqa: E402
import rendering  # noqa: E402

# Bump when what the generator makes changes.
VERSION = "2"
# Three phrases in twenty, spread out, are kept for validation.
VALIDATION = (0, 7, 13)
PHRASE_SECONDS = (6.0, 16.0)
TAIL_SECONDS = 0.6


def jobs_for(folder, seed, minutes, pluck_tool, pluck_build):
    """The phrases until their audio reaches `minutes`: sources in turn and
    styles in turn, every pairing in nine phrases, the rate and length drawn
    per phrase."""
    jobs, total, index = [], 0.0, 0
    while total < 60.0 * minutes:
        rng = random.Random(seed * 1000003 + index)
        job = rendering.Job(index=index, seed=rng.getrandbits(48), source=rendering.SOURCES[index % 3],
                            style=ph.STYLES[(index + index // 3) % 3], rate=rng.choice(corpus.RATES),
                            seconds=rng.uniform(*PHRASE_SECONDS), folder=folder, pluck_tool=pluck_tool,
                            pluck_build=pluck_build)
        _, notes, _ = rendering.phrase_of(job)
        total += max(n.onset + n.duration for n in notes) + TAIL_SECONDS
        jobs.append(job)
        index += 1
    return jobs


def split_of(index):
    return "validation" if index % 20 in VALIDATION else "train"


def clear(folder):
    """Empties a folder that holds an earlier corpus, whole or cut short; refuses one that holds anything else.

    An earlier corpus has its manifest, or its work folder where a run was cut
    short: names alone could be a user's own folders of the same names."""
    if not os.path.isdir(folder):
        return
    ours = {"manifest.json", ".work", *rendering.SOURCES}
    names = set(os.listdir(folder))
    if names and (not names <= ours or not names & {"manifest.json", ".work"}):
        raise SystemExit(f"{folder} holds files that are not a corpus; give an empty or new folder")
    for name in names:
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--pluck-tool", required=True)
    args = parser.parse_args()

    folder = os.path.abspath(args.out)
    clear(folder)
    os.makedirs(folder, exist_ok=True)
    with open(args.pluck_tool, "rb") as tool:
        pluck_build = hashlib.sha256(tool.read()).hexdigest()[:12]
    jobs = jobs_for(folder, args.seed, args.minutes, os.path.abspath(args.pluck_tool), pluck_build)
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        items = list(pool.map(rendering.render, jobs))
    os.rmdir(os.path.join(folder, ".work"))
    for item in items:
        item["split"] = split_of(item["phrase"])
    minutes = int(args.minutes) if args.minutes == int(args.minutes) else args.minutes
    manifest = {"version": VERSION, "seed": args.seed, "minutes": minutes, "items": items}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    seconds = sum(item["seconds"] for item in items)
    notes = sum(item["notes"] for item in items)
    print(f"{len(items)} phrases, {seconds / 60:.1f} minutes, {notes} notes in {folder}", file=sys.stderr)


if __name__ == "__main__":
    main()
