"""Measures how well Fretlark finds the notes of guitar recordings.

Makes the corpus (or reuses what is still current), runs every note finder
on every file, scores them with mir_eval and prints a Markdown report, which
it also writes to --report. scripts/evaluate-tracking runs it.
"""

import argparse
import collections
import concurrent.futures
import math
import os
import sys
import time
import wave
import zlib

import mir_eval

import corpus
import phrases as ph
import sampler
import scoring
import transcribers

# Held-out sets first: they are the figures that predict unseen guitars.
SET_ORDER = list(corpus.HELD_OUT_SETS) + list(corpus.TUNING_SETS)
GROUP_ORDER = ["held out", "tuning"]
SET_TITLES = {
    "timgm6mb": "TimGM6mb (fluidsynth)",
    "freepats": "freepats (timidity)",
    "csound": "csound GM bank (fluidsynth)",
    "bass": "electric bass, recorded",
    "harp": "harp, recorded",
    "pluck": "string model",
    "pluck techniques": "string model, techniques",
    "every set": "every set",
}


def wav_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def in_tuning_part(item):
    """A fixed quarter of the tuning group's files, by name, on which aubionotes is tuned."""
    key = f"{item.set}/{item.instrument}/{item.phrase}/{item.style}/{item.rate}"
    return item.group == "tuning" and zlib.crc32(key.encode()) % 4 == 0


def run_finder(finder, items, pool):
    """Every item's tallies (per string range) for one finder."""

    def one(item):
        reference = corpus.read_truth(item.truth)
        return scoring.score_file(reference, finder.notes(item.wav), item.seconds)

    return list(pool.map(one, items))


def total(tallies_list, group="all"):
    return total_of(tallies[group] for tallies in tallies_list)


def total_of(tallies):
    tally = scoring.Tally()
    for t in tallies:
        tally.add(t)
    return tally


def choose_aubio_setting(items, pool, grid):
    tuning = [item for item in items if in_tuning_part(item)] or [i for i in items if i.group == "tuning"][:1]
    scored = []
    for setting in grid:
        scored.append((total(run_finder(setting, tuning, pool)).f_measure, setting))
    best_f, best = max(scored, key=lambda pair: pair[0])
    return best, best_f, len(tuning), len(grid)


def figures(tally):
    return [f"{tally.references}", f"{tally.f_measure:.3f}", f"{100 * tally.octave_share:.1f} %",
            f"{tally.false_per_minute:.1f}", _ms(tally.onset_ms(50)), _ms(tally.onset_ms(90)),
            f"{tally.onset_f_measure:.3f}"]


def run_stages(stages, items, pool):
    """Every item's tallies for each stage of the transcription: its onset candidates and its segments' parts
    by their onsets alone, its notes by onset alone and as notes."""

    def one(item):
        reference = corpus.read_truth(item.truth)
        found = stages.stages(item.wav)
        return {"onset candidates": scoring.onset_tally(reference, found["onsets"], item.seconds),
                "note segments": scoring.onset_tally(reference, found["parts"], item.seconds),
                "notes": scoring.score_file(reference, found["notes"], item.seconds)["all"]}

    return list(pool.map(one, items))


STAGE_NAMES = ["onset candidates", "note segments", "notes"]


def stage_figures(stage_results, indices):
    tallies = {name: total_of([stage_results[i][name] for i in indices]) for name in STAGE_NAMES}
    notes = tallies["notes"]
    row = [f"{notes.references}"]
    for name in STAGE_NAMES[:2]:
        row += [f"{tallies[name].found}", f"{tallies[name].onset_f_measure:.3f}"]
    return row + [f"{notes.found}", f"{notes.onset_f_measure:.3f}", f"{notes.f_measure:.3f}"]


def _ms(value):
    return "-" if math.isnan(value) else f"{value:.1f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i < 3 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def report(items, finders, results, aubio_choice, seconds_taken, corpus_notes, stage_results=None):
    sets = [s for s in SET_ORDER if any(item.set == s for item in items)] + ["every set"]
    groups = [g for g in GROUP_ORDER if any(item.group == g for item in items)]

    def chosen(set_name):
        return [i for i, item in enumerate(items) if set_name == "every set" or item.set == set_name]

    def rows_for(label, indices):
        rows = []
        for finder in finders:
            if finder.name not in results:
                rows.append(label + [finder.name, "not built"] + [""] * (len(metric_header) - 1))
            else:
                rows.append(label + [finder.name] + figures(total([results[finder.name][i] for i in indices])))
        return rows

    metric_header = ["reference notes", "F", "octave errors", "false notes/min", "onset error median (ms)",
                     "onset error p90 (ms)", "onset F"]
    minutes = sum(item.seconds for item in items) / 60.0
    references = sum(len(corpus.read_truth(item.truth)) for item in items)
    out = ["# Fretlark tracking evaluation", "",
           f"{len(items)} files, {minutes:.1f} minutes of guitar, {references} reference notes, at "
           f"{' and '.join(str(r) for r in sorted({item.rate for item in items}))} Hz. Scored with mir_eval "
           f"{mir_eval.__version__}: a note matches at onset within ±50 ms and pitch within ±50 cents, offsets "
           "ignored. Octave errors: unmatched reference notes that match once the found pitch moves an octave, "
           "as a share of reference notes. False notes: found notes that match nothing. Onset errors: "
           "|found − reference| over matched notes. Onset F: the found notes' onsets alone against the picks "
           "(within ±50 ms, pitch ignored, one to one as mir_eval's onset evaluation matches them).", "",
           "Tuning group: " + ", ".join(SET_TITLES[s] for s in corpus.TUNING_SETS) + "; every threshold is set on "
           "it alone. Held-out group: " + ", ".join(SET_TITLES[s] for s in corpus.HELD_OUT_SETS) + ", which "
           "predicts how a finder does on guitars it has never heard. Styles: " + ", ".join(ph.STYLES) + " (each "
           "note stopped at the next pick, sounding on under the next by 100 ms, or to its natural end).", ""]
    if aubio_choice:
        best, best_f, tuned_files, grid_size = aubio_choice
        out += [f"aubionotes runs at `{best.setting}`, the best F ({best_f:.3f}) of {grid_size} settings of its "
                f"analysis sizes, silence threshold and release drop, on a fixed quarter of the tuning group's "
                f"files ({tuned_files}); Debian's aubionotes keeps its onset and pitch methods fixed whatever -O, "
                "-p and -t say.", ""]
    if corpus_notes:
        out += ["Corpus notes: " + "; ".join(corpus_notes) + ".", ""]

    out += ["## By group", ""]
    rows = []
    for group in groups:
        rows += rows_for([group], [i for i, item in enumerate(items) if item.group == group])
    out += [table(["group", "finder"] + metric_header, rows), ""]

    out += ["## By group and style", ""]
    rows = []
    for group in groups:
        for style in ph.STYLES:
            indices = [i for i, item in enumerate(items) if item.group == group and item.style == style]
            if indices:
                rows += rows_for([group, style], indices)
    out += [table(["group", "style", "finder"] + metric_header, rows), ""]

    out += ["## By set", ""]
    rows = []
    for set_name in sets:
        rows += rows_for([SET_TITLES[set_name]], chosen(set_name))
    out += [table(["set", "finder"] + metric_header, rows), ""]

    out += ["## By set and style", ""]
    rows = []
    for set_name in sets[:-1]:
        for style in ph.STYLES:
            indices = [i for i in chosen(set_name) if items[i].style == style]
            if indices:
                rows += rows_for([SET_TITLES[set_name], style], indices)
    out += [table(["set", "style", "finder"] + metric_header, rows), ""]

    out += ["## By sample rate", ""]
    rows = []
    for rate in sorted({item.rate for item in items}):
        for finder in finders:
            if finder.name in results:
                chosen_items = [results[finder.name][i] for i, item in enumerate(items) if item.rate == rate]
                rows.append([f"{rate} Hz", finder.name] + figures(total(chosen_items)))
    out += [table(["rate", "finder"] + metric_header, rows), ""]

    out += ["## By string range", ""]
    rows = []
    for set_name in sets:
        for group, _, _ in ph.STRING_RANGES:
            for finder in finders:
                if finder.name in results:
                    tally = total([results[finder.name][i] for i in chosen(set_name)], group)
                    rows.append([SET_TITLES[set_name], group, finder.name] + figures(tally))
    out += [table(["set", "string range", "finder"] + metric_header, rows), ""]

    if stage_results:
        out += ["## The transcription's stages", "",
                "What each stage of the transcription finds, scored alone (fretlark-transcription-stages): the "
                "onset candidates and the note segments' parts by their onsets against the picks (onset F, "
                "within ±50 ms, pitch ignored), then the notes by their onsets and as notes (F). A change to one "
                "stage shows here where it helps.", ""]
        stage_header = ["reference notes", "onset candidates", "onset F", "segment parts", "onset F", "notes",
                        "notes' onset F", "F"]
        rows = []
        for group in groups:
            for style in list(ph.STYLES) + ["every style"]:
                indices = [i for i, item in enumerate(items)
                           if item.group == group and (style == "every style" or item.style == style)]
                if indices:
                    rows.append([group, style] + stage_figures(stage_results, indices))
        out += [table(["group", "style"] + stage_header, rows), ""]
        rows = []
        for set_name in sets[:-1]:
            for style in ph.STYLES:
                indices = [i for i in chosen(set_name) if items[i].style == style]
                if indices:
                    rows.append([SET_TITLES[set_name], style] + stage_figures(stage_results, indices))
        out += [table(["set", "style"] + stage_header, rows), ""]

    for finder in finders:
        if finder.name not in results or finder.name == "aubionotes":
            continue
        out += [f"## Where the errors of the {finder.name} come from", "",
                "Missed late: reference notes found only 50–150 ms after the pick, at their pitch. Held over: "
                "reference notes missed while a found note of their pitch still sounded (a re-pick not seen). "
                "Swallowed: missed inside a found note of another pitch (a note change not seen). Nothing: "
                "missed with no found note near. "
                "False at the "
                "pick: other false notes that start within 60 ms of a pick (the attack read as a note). False "
                "elsewhere: false notes away from any pick (inside a note, in its decay). Each false note is "
                "one of: a missed note found late, an octave, at the pick, or elsewhere.", ""]
        by_phrase = collections.OrderedDict()
        for i, item in enumerate(items):
            by_phrase.setdefault((item.set, item.phrase, item.style), []).append(results[finder.name][i])
        rows = []
        ordered = sorted(by_phrase.items(), key=lambda g: (SET_ORDER.index(g[0][0]), g[0][1], ph.STYLES.index(g[0][2])))
        for (set_name, phrase, style), tallies in ordered:
            tally = total(tallies)
            missed = tally.references - tally.matched
            nothing = missed - tally.late - tally.held_over - tally.swallowed - tally.octave
            rows.append([SET_TITLES[set_name], phrase, style, str(tally.references), f"{tally.f_measure:.3f}", str(missed),
                         str(tally.late), str(tally.held_over), str(tally.swallowed), str(tally.octave),
                         str(nothing), str(tally.at_pick), str(tally.elsewhere), _ms(tally.onset_ms(50))])
        out += [table(["set", "phrase", "style", "reference notes", "F", "missed", "missed late", "held over", "swallowed",
                       "octave", "nothing", "false at the pick", "false elsewhere", "onset error median (ms)"], rows),
                ""]

        by_instrument = collections.OrderedDict()
        for i, item in sorted(enumerate(items), key=lambda pair: SET_ORDER.index(pair[1].set)):
            by_instrument.setdefault((item.set, item.instrument), []).append(results[finder.name][i])
        rows = [[SET_TITLES[s], instrument] + figures(total(t)) for (s, instrument), t in by_instrument.items()]
        out += [table(["set", "instrument"] + metric_header, rows), ""]

    out += [f"Run time: {seconds_taken:.0f} s."]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--render-tool", required=True)
    parser.add_argument("--pluck-tool", required=True)
    parser.add_argument("--stages-tool", default="", help="fretlark-transcription-stages, to score each stage")
    parser.add_argument("--features-tool", default="", help="fretlark-transcription-features, for the note model")
    parser.add_argument("--cache", required=True, help="folder for the corpus and the finders' output")
    parser.add_argument("--report", required=True, help="the Markdown file to write")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--smoke", action="store_true",
                        help="a few files and settings, to see that it all runs; the recorded strings only when "
                             "they are already in the cache")
    parser.add_argument("--group", choices=GROUP_ORDER, help="only this group's files")
    parser.add_argument("--finders", help="only these finders, by name, comma-separated")
    options = parser.parse_args()

    started = time.monotonic()
    folder = os.path.join(options.cache, "smoke" if options.smoke else "corpus")
    if not options.smoke:
        sampler.install(options.cache)
    items, commands, corpus_notes = corpus.plan(folder, options.seed, options.smoke,
                                                os.path.abspath(options.pluck_tool), options.cache)

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        if commands:
            print(f"evaluate-tracking: rendering {len(commands)} of {len(items)} files", file=sys.stderr)
        list(pool.map(corpus.render, commands))
        for item in items:
            item.seconds = wav_seconds(item.wav)

        wanted = options.finders.split(",") if options.finders else None
        aubio_choice = None
        if wanted is None or "aubionotes" in wanted:
            print("evaluate-tracking: tuning aubionotes", file=sys.stderr)
            grid = transcribers.AUBIO_GRID[:2] if options.smoke else transcribers.AUBIO_GRID
            aubio_choice = choose_aubio_setting(items, pool, grid)

        if options.group:
            items = [item for item in items if item.group == options.group]
        finders = transcribers.columns(options.render_tool, options.features_tool) + ([aubio_choice[0]] if aubio_choice else [])
        finders = [f for f in finders if wanted is None or f.name in wanted]
        results = {}
        for finder in finders:
            if finder.missing:
                continue
            print(f"evaluate-tracking: running the {finder.name}", file=sys.stderr)
            results[finder.name] = run_finder(finder, items, pool)

        # The transcription's stages, wherever the transcription runs.
        stages = transcribers.Stages(options.stages_tool)
        stage_results = None
        if "transcription" in results and not stages.missing:
            print("evaluate-tracking: scoring the transcription's stages", file=sys.stderr)
            stage_results = run_stages(stages, items, pool)

    text = report(items, finders, results, aubio_choice, time.monotonic() - started, corpus_notes, stage_results)
    os.makedirs(os.path.dirname(os.path.abspath(options.report)), exist_ok=True)
    with open(options.report, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
