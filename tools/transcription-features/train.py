"""Trains the transcription's note model and writes it into the library.

Reads each recording through fretlark-transcription-features, so training
sees exactly the inputs the transcription computes; labels every pitch frame
from the truth; trains a small network, the same for every note, on the
training split; chooses the decoding's costs on the validation split; writes
the weights, the costs and a fixture of fixed inputs with the model's
outputs for the library's test.
"""

import argparse
import json
import multiprocessing
import os
import subprocess
import sys
import time
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "evaluate-tracking"))
import corpus as evaluation_corpus  # noqa: E402
import scoring  # noqa: E402
import wavfiles  # noqa: E402

INPUTS = 108
LOWEST, HIGHEST = 28, 88  # the default settings' note range
STYLE_SUFFIXES = ("-let-ring", "-ring-100-ms")
NEAR_PICK = 15  # pitch frames either side of a pick where every candidate is a sample
FAR_KEEP = 0.15  # share of the other frames kept
RELATIVES = (12, -12, 24, -24, 19, -19, 1, -1, 2, -2, 7, -7, 5, -5)


def phrase_of(path):
    stem = os.path.basename(path)[:-len(".wav")]
    stem = stem.rsplit("-", 1)[0]  # the rate
    for suffix in STYLE_SUFFIXES:
        if stem.endswith(suffix):
            stem = stem[:-len(suffix)]
    return stem


def evaluation_items(folder):
    """The evaluation's tuning group: the string model and TimGM6mb, a phrase's
    files all in one split."""
    items = []
    for set_name in ("pluck", "timgm6mb"):
        for root, _, files in os.walk(os.path.join(folder, set_name)):
            for name in sorted(files):
                if name.endswith(".wav") and os.path.exists(os.path.join(root, name[:-4] + ".notes")):
                    wav = os.path.join(root, name)
                    split = "validation" if zlib.crc32(phrase_of(wav).encode()) % 4 == 0 else "train"
                    items.append({"wav": wav, "truth": wav[:-4] + ".notes", "split": split, "source": set_name,
                                  "origin": "evaluation"})
    return sorted(items, key=lambda item: item["wav"])


def manifest_items(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        manifest = json.load(f)
    items = []
    for item in manifest["items"]:
        item = dict(item, origin="corpus")
        for key in ("wav", "truth"):
            if not os.path.isabs(item[key]):
                item[key] = os.path.join(folder, item[key])
        items.append(item)
    return items, manifest.get("version", "unknown")


def samples_of(wav):
    samples, rate = wavfiles.read(wav)
    return np.clip(samples, -4.0, 4.0).astype(np.float32).tobytes(), rate


def run_tool(tool, rate, arguments, samples):
    run = subprocess.run([tool, str(rate)] + arguments, input=samples, capture_output=True)
    if run.returncode != 0:
        raise RuntimeError(f"{tool} {arguments}: {run.stderr.decode().strip()}")
    return run.stdout.decode()


def labels_for(truth, centres, hop_seconds):
    """Per frame: the sounding note (0 for none), and per frame the notes picked within a frame of it."""
    sounding = np.zeros(len(centres), dtype=np.int32)
    picked = [[] for _ in centres]
    notes = sorted(truth)
    for i, (onset, offset, pitch) in enumerate(notes):
        following = notes[i + 1][0] if i + 1 < len(notes) else float("inf")
        end = min(offset, following)
        sounding[(centres >= onset) & (centres < end)] = pitch
        for f in np.nonzero(np.abs(centres - onset) <= hop_seconds)[0]:
            picked[f].append(pitch)
    return sounding, picked


def extract(job):
    """One file's sampled (frame, note) pairs, their inputs and labels."""
    item, tool, scratch, seed = job
    rng = np.random.default_rng([seed, zlib.crc32(item["wav"].encode())])
    samples, rate = samples_of(item["wav"])
    lines = run_tool(tool, rate, ["frames"], samples).splitlines()
    _, count, hop, delay = lines[0].split()
    count, hop, delay = int(count), int(hop), int(delay)
    candidates = [[int(n) for n in line.split()[1:]] for line in lines[1:1 + count]]
    centres = ((np.arange(count) + 1) * hop - delay) / rate
    truth = evaluation_corpus.read_truth(item["truth"])
    sounding, picked = labels_for(truth, centres, hop / rate)
    onsets = np.array(sorted(on for on, _, _ in truth))
    near = np.zeros(count, dtype=bool)
    for on in onsets:
        f = int(round((on * rate + delay) / hop)) - 1
        near[max(0, f - NEAR_PICK):f + NEAR_PICK + 1] = True

    pairs, covered, positives = [], 0, 0
    previous = 0
    for t in range(count):
        if sounding[t] and t > 0 and sounding[t - 1] and sounding[t - 1] != sounding[t]:
            previous = sounding[t - 1]
        wanted = set(candidates[t])
        positive = ({int(sounding[t])} if sounding[t] else set()) | set(picked[t])
        positives += len(positive)
        covered += len(positive & wanted)
        if not wanted:
            continue  # the model is never asked in a silent frame
        if not near[t] and rng.random() > FAR_KEEP:
            continue
        chosen = set(wanted) | positive
        for base in (int(sounding[t]), previous):
            if base:
                chosen |= {base + r for r in RELATIVES if rng.random() < 0.5}
        chosen |= {int(n) for n in rng.integers(LOWEST, HIGHEST + 1, size=2)}
        pairs += [(t, n) for n in sorted(chosen) if LOWEST <= n <= HIGHEST]
    pairs = np.array(pairs, dtype=np.int32).reshape(-1, 2)

    stem = os.path.join(scratch, f"{zlib.crc32(item['wav'].encode()):08x}")
    pairs.tofile(stem + ".pairs")
    run_tool(tool, rate, ["inputs", stem + ".pairs", stem + ".inputs"], samples)
    inputs = np.fromfile(stem + ".inputs", dtype=np.float32).reshape(-1, INPUTS)
    os.remove(stem + ".pairs")
    os.remove(stem + ".inputs")
    frames, notes = pairs[:, 0], pairs[:, 1]
    y_sound = (sounding[frames] == notes).astype(np.float32)
    y_pick = np.array([n in picked[f] for f, n in pairs], dtype=np.float32)
    return inputs.astype(np.float16), y_pick, y_sound, covered, positives


class Model:
    """The network as the library runs it: rectified hidden layers, two log-odds out."""

    def __init__(self, torch, widths):
        layers = []
        for i in range(len(widths) - 1):
            layers.append(torch.nn.Linear(widths[i], widths[i + 1]))
            if i + 2 < len(widths):
                layers.append(torch.nn.ReLU())
        self.net = torch.nn.Sequential(*layers)


def train(x, y_pick, y_sound, widths, seed, epochs, threads):
    import torch

    torch.manual_seed(seed)
    torch.use_deterministic_algorithms(True)
    torch.set_num_threads(threads)
    # In chunks: a float64 copy of every sample would not fit in memory.
    total, squares = np.zeros(x.shape[1]), np.zeros(x.shape[1])
    for start in range(0, len(x), 1 << 20):
        chunk = x[start:start + (1 << 20)].astype(np.float64)
        total += chunk.sum(axis=0)
        squares += (chunk * chunk).sum(axis=0)
    mean = total / len(x)
    std = (np.sqrt(np.maximum(squares / len(x) - mean * mean, 0.0)) + 1e-3).astype(np.float32)
    mean = mean.astype(np.float32)
    net = Model(torch, widths).net
    xs = torch.from_numpy(x)
    ys = torch.from_numpy(np.stack([y_pick, y_sound], axis=1))
    mean_t, std_t = torch.from_numpy(mean), torch.from_numpy(std)
    pick_weight = float((1.0 - y_pick.mean()) / max(y_pick.mean(), 1e-6)) ** 0.5
    weights = torch.tensor([pick_weight, 1.0])
    optimiser = torch.optim.Adam(net.parameters(), lr=3e-3)
    generator = torch.Generator().manual_seed(seed)
    batch = 4096
    steps = epochs * ((len(x) + batch - 1) // batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=3e-3, total_steps=steps)
    for epoch in range(epochs):
        order = torch.randperm(len(x), generator=generator)
        total = 0.0
        for start in range(0, len(x), batch):
            index = order[start:start + batch]
            inputs = (xs[index].float() - mean_t) / std_t
            targets = ys[index]
            logits = net(inputs)
            loss = torch.nn.functional.binary_cross_entropy_with_logits(
                logits, targets, pos_weight=weights)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            schedule.step()
            total += float(loss) * len(index)
        print(f"train: epoch {epoch + 1}/{epochs}, loss {total / len(x):.4f}", flush=True)

    # The inputs' normalisation folded into the first layer.
    linears = [m for m in net if isinstance(m, torch.nn.Linear)]
    values = [len(linears)] + widths
    with torch.no_grad():
        for i, layer in enumerate(linears):
            w = layer.weight.double().numpy()
            b = layer.bias.double().numpy()
            if i == 0:
                b = b - (w * (mean / std)).sum(axis=1)
                w = w / std
            values += list(w.reshape(-1)) + list(b)
    return np.array(values, dtype=np.float32)


def run_model(values, x):
    """The exported network on inputs, in numpy (float64), as the fixture's reference."""
    at = 0
    layers = int(values[at]); at += 1
    widths = [int(v) for v in values[at:at + layers + 1]]; at += layers + 1
    out = x.astype(np.float64)
    for i in range(layers):
        w = values[at:at + widths[i] * widths[i + 1]].reshape(widths[i + 1], widths[i]).astype(np.float64)
        at += widths[i] * widths[i + 1]
        b = values[at:at + widths[i + 1]].astype(np.float64); at += widths[i + 1]
        out = out @ w.T + b
        if i + 1 < layers:
            out = np.maximum(out, 0.0)
    return out


def decode_job(job):
    item, tool, weights_path, costs = job
    samples, rate = samples_of(item["wav"])
    text = run_tool(tool, rate, ["notes", weights_path] + [str(c) for c in costs], samples)
    notes = []
    for line in text.splitlines():
        _, start, end, pitch = line.split()
        on, off = int(start) / rate, int(end) / rate
        notes.append((on, max(off, on + 0.001), int(pitch)))
    return notes, len(samples) / 4 / rate


def pool_map_decode(jobs, items, tool, weights_path, costs):
    with multiprocessing.Pool(jobs) as pool:
        return pool.map(decode_job, [(i, tool, weights_path, costs) for i in items], chunksize=1)


def library_job(job):
    """The notes the library's hand-set rules find (fretlark-transcription-stages), to weigh the model against."""
    item, stages_tool = job
    samples, rate = samples_of(item["wav"])
    notes = []
    for line in run_tool(stages_tool, rate, [], samples).splitlines():
        kind, *values = line.split()
        if kind == "note":
            on, off = int(values[0]) / rate, int(values[1]) / rate
            notes.append((on, max(off, on + 0.001), int(values[2])))
    return notes, len(samples) / 4 / rate


def score(items, found):
    total = scoring.Tally()
    for item, (notes, seconds) in zip(items, found):
        total.add(scoring.score_file(evaluation_corpus.read_truth(item["truth"]), notes, seconds)["all"])
    return total


def describe(tally):
    minutes = tally.seconds / 60.0
    return (f"F {tally.f_measure:.3f}, octave {100.0 * tally.octave / max(1, tally.references):.1f} %, "
            f"false {(tally.found - tally.matched) / max(minutes, 1e-9):.1f}/min")


def c_array(name, values, comment):
    lines = [f"// {comment}", f"const float {name}[] {{"]
    row = []
    for v in values:
        text = f"{float(v):.9g}"
        row.append(text + ("f" if any(c in text for c in ".en") else ".0f"))
        if len(row) == 8:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder with the features and stages tools")
    parser.add_argument("--corpus", help="a training corpus folder (manifest.json)")
    parser.add_argument("--evaluation-corpus", help="the evaluation's rendered corpus; its tuning group is used")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--out", required=True, help="the library's source folder to write the model into")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--epochs", type=int, default=8)
    parser.add_argument("--hidden", default="48,24")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--command", default="")
    parser.add_argument("--weights", help="skip training: choose the decoding for these float32 weights")
    options = parser.parse_args()

    started = time.monotonic()
    np.random.seed(options.seed)
    items, version = [], "none"
    if options.corpus:
        items, version = manifest_items(options.corpus)
    if options.evaluation_corpus:
        items += evaluation_items(options.evaluation_corpus)
        version += " + evaluation tuning group"
    train_items = [i for i in items if i["split"] == "train"]
    validation = [i for i in items if i["split"] == "validation"]
    print(f"train: {len(train_items)} training files, {len(validation)} validation files", flush=True)
    os.makedirs(options.scratch, exist_ok=True)

    if options.weights:
        # Choose the decoding again for weights already trained.
        values = np.fromfile(options.weights, dtype=np.float32)
        widths = [INPUTS] + [int(w) for w in values[2:1 + int(values[0])]] + [2]
        x = None
        trained = time.monotonic()
    else:
        values, widths, x, trained = extract_and_train(options, train_items, started)
    weights_path = os.path.join(options.scratch, "weights.f32")
    values.tofile(weights_path)
    choose_and_write(options, values, widths, x, weights_path, validation, train_items, version, started, trained)


def extract_and_train(options, train_items, started):
    tool = os.path.join(options.build, "tools", "transcription-features", "fretlark-transcription-features")
    with multiprocessing.Pool(options.jobs) as pool:
        parts = pool.map(extract, [(i, tool, options.scratch, options.seed) for i in train_items], chunksize=1)
    x = np.concatenate([p[0] for p in parts])
    y_pick = np.concatenate([p[1] for p in parts])
    y_sound = np.concatenate([p[2] for p in parts])
    covered, positives = sum(p[3] for p in parts), sum(p[4] for p in parts)
    del parts
    print(f"train: {len(x)} samples, {y_pick.sum():.0f} picked, {y_sound.sum():.0f} sounding; "
          f"candidates hold {100.0 * covered / max(1, positives):.1f} % of the true notes' frames "
          f"({time.monotonic() - started:.0f} s)", flush=True)

    widths = [INPUTS] + [int(w) for w in options.hidden.split(",")] + [2]
    values = train(x, y_pick, y_sound, widths, options.seed, options.epochs, options.jobs)
    trained = time.monotonic()
    print(f"train: trained in {trained - started:.0f} s", flush=True)
    return values, widths, x, trained


def by_style(items, found):
    rows = []
    for style in ("stopped", "ring-100-ms", "let-ring"):
        chosen = [(i, f) for i, f in zip(items, found)
                  if (style in i["wav"]) or (style == "stopped" and not any(s in i["wav"] for s in STYLE_SUFFIXES))]
        if chosen:
            rows.append(f"{style} {score([i for i, _ in chosen], [f for _, f in chosen]).f_measure:.3f}")
    return ", ".join(rows)


def by_origin(items, found):
    rows = []
    for origin in ("evaluation", "corpus"):
        chosen = [(i, f) for i, f in zip(items, found) if i["origin"] == origin]
        if chosen:
            rows.append(f"{origin} {score([i for i, _ in chosen], [f for _, f in chosen]).f_measure:.3f}")
    return ", ".join(rows)


def choose_and_write(options, values, widths, x, weights_path, validation, train_items, version, started, trained):
    tool = os.path.join(options.build, "tools", "transcription-features", "fretlark-transcription-features")
    stages_tool = os.path.join(options.build, "tools", "evaluate-tracking", "fretlark-transcription-stages")

    with multiprocessing.Pool(options.jobs) as pool:
        old_found = pool.map(library_job, [(i, stages_tool) for i in validation], chunksize=1)
        old = score(validation, old_found)
        print(f"validation, the hand-set rules: {describe(old)}; {by_style(validation, old_found)}", flush=True)
        print(f"validation, the hand-set rules: {by_origin(validation, old_found)}", flush=True)
        best = None
        # A pick may need the model's odds for it to reach a floor, or not.
        for weight in (8.0, 16.0, 32.0):
            for pick in (2.0, 3.0, 4.0):
                for floor in (None, -1.0, 0.0, 1.0):
                    costs = (pick * weight, 3.0, -4.0, 6, weight, -1e30 if floor is None else floor)
                    found = pool.map(decode_job, [(i, tool, weights_path, costs) for i in validation], chunksize=1)
                    tally = score(validation, found)
                    print(f"validation, model at costs {costs}: {describe(tally)}; {by_style(validation, found)}; "
                          f"{by_origin(validation, found)}", flush=True)
                    if best is None or tally.f_measure > best[0].f_measure:
                        best = (tally, costs)
    tally, costs = best
    print(f"validation, chosen costs {costs}: {describe(tally)}; the hand-set rules {describe(old)}", flush=True)
    chosen_found = pool_map_decode(options.jobs, validation, tool, weights_path, costs)
    split_figures = f"model {by_origin(validation, chosen_found)}; the hand-set rules {by_origin(validation, old_found)}"
    print(f"validation by origin: {split_figures}", flush=True)

    with open(os.path.join(options.out, "NoteModelWeights.inc"), "w") as f:
        f.write(c_array("noteModelValues", values, "Written by scripts/train-transcription: the note model's layer "
                        "count, widths, then each layer's weights and biases."))
    with open(os.path.join(options.out, "NoteDecodingCosts.inc"), "w") as f:
        f.write(c_array("noteDecodingCosts", costs, "Written by scripts/train-transcription: the decoding's pick, "
                        "end and absent costs, pickApart, pickWeight and the pick's least odds, chosen on the validation split."))

    # Fixed inputs and the model's outputs, for the library's test.
    rng = np.random.default_rng(options.seed)
    x = extract((validation[0], tool, options.scratch, options.seed))[0]
    rows = x[rng.choice(len(x), size=16, replace=False)].astype(np.float32)
    outputs = run_model(values, rows)
    with open(options.fixture, "w") as f:
        f.write(f"{len(rows)} {INPUTS}\n")
        for row, out in zip(rows, outputs):
            f.write(" ".join(f"{v:.9g}" for v in row) + "\n")
            f.write(f"{out[0]:.9g} {out[1]:.9g}\n")

    training_note = (f"the weights of {options.weights}, trained before" if options.weights
                     else f"{trained - started:.0f} s on {options.jobs} threads")
    with open(os.path.join(options.out, "NoteModel.txt"), "w") as f:
        f.write(f"""The note model in NoteModelWeights.inc and its decoding's costs in NoteDecodingCosts.inc.

Command: {options.command or ' '.join(sys.argv)}
Seed: {options.seed}
Corpus: {version}; {len(train_items)} training files, {len(validation)} validation files
Network: {' - '.join(str(w) for w in widths)}, {len(values)} values
Training: {training_note}
Validation split, model: {describe(tally)}
Validation split, the hand-set rules: {describe(old)}
Validation split by origin (F): {split_figures}
Decoding costs (pick, end, absent, pickApart, pickWeight, pickFloor): {costs}
Held-out group: not read yet
""")
    print(f"train: done in {time.monotonic() - started:.0f} s", flush=True)


if __name__ == "__main__":
    main()
