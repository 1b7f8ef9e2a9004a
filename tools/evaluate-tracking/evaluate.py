"""Measures how well Fretlark finds the notes of guitar recordings.

Makes the corpus (or reuses what is still current), runs every note finder
on every file, scores them with mir_eval and prints a Markdown report, which
it also writes to --report. scripts/evaluate-tracking runs it.
"""

import argparse
import collections
import concurrent.futures
import hashlib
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
import summary as sm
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


def in_gate(item):
    """The CI gate's fixed part of the tuning group: a tenth of its files, by name, every style in it."""
    key = f"{item.set}/{item.instrument}/{item.phrase}/{item.style}/{item.rate}"
    return item.group == "tuning" and hashlib.sha256(key.encode()).digest()[0] % 10 == 0


# How far the gate's F may fall below the baseline's before CI fails. On one
# machine the figure is the same run after run, so the tolerance is not for
# noise: it is for the gate being a tenth of the tuning group, whose F and the
# gate's part with it move apart by several thousandths, either way (doubling
# the periodicity threshold raised the tuning group by 0.007 and lowered the
# gate by 0.006). 0.01, about 13 of the gate's 1,294 notes, leaves room for
# that, and still fails a change that costs the tuning group 0.03 (dropping
# notes under 100 envelope frames lowers the gate by 0.018).
GATE_TOLERANCE = 0.01
UPDATE_COMMAND = "scripts/evaluate-tracking --write-baseline"


def gate_figures(items, results):
    chosen = [i for i, item in enumerate(items) if in_gate(item)]
    tally = total([results["transcription"][i] for i in chosen])
    return {"files": len(chosen), "reference notes": tally.references, "F": round(tally.f_measure, 4),
            "tolerance": GATE_TOLERANCE, "command": "scripts/evaluate-tracking --gate"}


def judge_gate(figures, baseline):
    """The gate's verdict on its figures against the baseline's: (passes, message)."""
    stored = baseline["gate"]
    if (figures["files"], figures["reference notes"]) != (stored["files"], stored["reference notes"]):
        return False, (f"gate: the gate's part of the corpus changed ({figures['files']} files, "
                       f"{figures['reference notes']} reference notes; the baseline has {stored['files']} and "
                       f"{stored['reference notes']}); make the baseline again with `{UPDATE_COMMAND}`")
    change = round(figures["F"] - stored["F"], 4)  # both are rounded so; a fall of exactly the tolerance passes
    said = f"gate: transcription F {figures['F']:.4f} on {figures['files']} tuning files, baseline {stored['F']:.4f}"
    if change < -stored["tolerance"]:
        return False, (f"{said}: it fell by {-change:.4f}, more than the tolerance of {stored['tolerance']}; "
                       "the transcription got worse")
    if change > stored["tolerance"]:
        return True, (f"{said}: it rose by {change:.4f}, more than the tolerance of {stored['tolerance']}; "
                      f"pin the better figures with `{UPDATE_COMMAND}`")
    return True, f"{said}, within ±{stored['tolerance']}"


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


def cells(row):
    """A summary row's figures as the report's tables print them."""
    return [f"{row['reference notes']}", f"{row['F']:.3f}", f"{100 * row['octave errors']:.1f} %",
            f"{row['false notes a minute']:.1f}", _ms(row["onset error median ms"]), _ms(row["onset error p90 ms"]),
            f"{row['onset F']:.3f}"]


def figures(tally):
    return cells(sm.figures_of(tally))


def kind_cells(row):
    """Each kind of error as its count and the F it costs."""
    notes = row["reference notes"] + row["found notes"]
    kinds = row["error kinds"]
    return [f"{row['F']:.3f}"] + [f"{kinds[k]} ({kinds[k] / notes if notes else 0.0:.3f})" for k in scoring.ERROR_KINDS]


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


def stage_figures(stage_results, indices):
    tallies = {name: total_of([stage_results[i][name] for i in indices]) for name in sm.STAGES}
    notes = tallies["notes"]
    row = [f"{notes.references}"]
    for name in sm.STAGES[:2]:
        row += [f"{tallies[name].found}", f"{tallies[name].onset_f_measure:.3f}"]
    return row + [f"{notes.found}", f"{notes.onset_f_measure:.3f}", f"{notes.f_measure:.3f}"]


def _ms(value):
    return "-" if value is None or math.isnan(value) else f"{value:.1f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i < 3 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def report(items, finders, results, aubio_choice, seconds_taken, corpus_notes, stage_results=None,
           summary_rows=(), before=({}, None)):
    sets = [s for s in SET_ORDER if any(item.set == s for item in items)] + ["every set"]
    groups = [g for g in GROUP_ORDER if any(item.group == g for item in items)]
    by_key = {sm.key(row): row for row in summary_rows}
    before_rows, before_summary = before

    def played(group, style):
        return any(item.group == group and style in (sm.EVERY_STYLE, item.style) for item in items)

    def chosen(set_name):
        return [i for i, item in enumerate(items) if set_name == "every set" or item.set == set_name]

    def rows_for(label, group, style, set_name, format_row=cells, width=7):
        """Each finder's row of a slice of the summary, the replaced method's beside the transcription's."""
        rows = []
        for finder in finders:
            if finder.name not in results:
                rows.append(label + [finder.name, "not built"] + [""] * (width - 1))
                continue
            rows.append(label + [finder.name] + format_row(by_key[(group, style, set_name, finder.name)]))
            if finder.name == sm.BEFORE_FINDER and (group, style, set_name) in before_rows:
                rows.append(label + [sm.BEFORE_NAME] + format_row(before_rows[(group, style, set_name)]))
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
    if before_summary:
        corpus_then = before_summary["corpus"]
        out += [f"{sm.BEFORE_NAME}: the transcription's method before it changed, as `{before_summary['command']}` "
                f"pinned it on {before_summary['date']} ({corpus_then['files']} files, "
                f"{corpus_then['reference notes']} reference notes), from {os.path.basename(before_summary['file'])}; a slice "
                "whose reference notes differ from the transcription's row was played from another corpus.", ""]

    out += ["## By group", ""]
    rows = []
    for group in groups:
        rows += rows_for([group], group, sm.EVERY_STYLE, sm.EVERY_SET)
    out += [table(["group", "finder"] + metric_header, rows), ""]

    out += ["## By group and style", ""]
    rows = []
    for group in groups:
        for style in ph.STYLES:
            if played(group, style):
                rows += rows_for([group, style], group, style, sm.EVERY_SET)
    out += [table(["group", "style", "finder"] + metric_header, rows), ""]

    out += ["## By set", ""]
    rows = []
    for set_name in sets:
        if set_name == "every set":
            rows += rows_for([SET_TITLES[set_name]], sm.EVERY_GROUP, sm.EVERY_STYLE, sm.EVERY_SET)
        else:
            rows += rows_for([SET_TITLES[set_name]], corpus.group_of(set_name), sm.EVERY_STYLE, set_name)
    out += [table(["set", "finder"] + metric_header, rows), ""]

    out += ["## By set and style", ""]
    rows = []
    for set_name in sets[:-1]:
        for style in ph.STYLES:
            if any(items[i].style == style for i in chosen(set_name)):
                rows += rows_for([SET_TITLES[set_name], style], corpus.group_of(set_name), style, set_name)
    out += [table(["set", "style", "finder"] + metric_header, rows), ""]

    out += ["## Error kinds", "",
            "Every error of each finder, a reference note missed or a found note that matches none, is of one "
            "kind; each cell gives the errors' count and the F they cost (the kinds sum to 1 − F). Subharmonic, "
            "harmonic, semitone: a reference note missed with an unmatched found note at its onset (within "
            "±50 ms) a harmonic of it below (the reference is a harmonic of what was found: an octave, a twelfth, "
            "two octaves... down, to the eighth harmonic), one of its harmonics above, or one or two semitones "
            "away, each within ±50 cents; the found note is of the same kind, so a wrong name costs two errors. "
            "Under a sounding note: any other missed reference picked while an earlier reference note still "
            "sounds (its pick fell under a ringing note). Other missed: any other missed reference. Other at a "
            "pick: any other unmatched found note with a pick within ±50 ms (the attack read as a note, a name "
            "of no simple relation). False: a found note with no pick within ±50 ms. scoring.py defines them.",
            ""]
    rows = []
    for group in groups:
        for style in [sm.EVERY_STYLE] + list(ph.STYLES):
            if played(group, style):
                rows += rows_for([group, style], group, style, sm.EVERY_SET, kind_cells, 1 + len(scoring.ERROR_KINDS))
    out += [table(["group", "style", "finder", "F"] + list(scoring.ERROR_KINDS), rows), ""]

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


def corpus_description(items, seed, corpus_notes):
    return {"seed": seed, "files": len(items), "minutes": sum(item.seconds for item in items) / 60.0,
            "reference notes": sum(len(corpus.read_truth(item.truth)) for item in items),
            "rates": sorted({item.rate for item in items}), "styles": list(ph.STYLES),
            "groups": {group: [s for s in SET_ORDER if corpus.group_of(s) == group] for group in GROUP_ORDER},
            "set titles": {s: SET_TITLES[s] for s in SET_ORDER},
            "matching": f"mir_eval {mir_eval.__version__}, onsets within ±{1000 * scoring.ONSET_TOLERANCE:.0f} ms, "
                        f"pitch within ±{scoring.PITCH_TOLERANCE:.0f} cents, offsets ignored",
            "notes": corpus_notes}


def gate(options):
    """Runs the transcription on the gate's files alone and compares its F with the baseline's; the exit status."""
    started = time.monotonic()
    folder = os.path.join(options.cache, "corpus")
    items, commands, _ = corpus.plan(folder, options.seed, False, os.path.abspath(options.pluck_tool), options.cache,
                                     wanted=in_gate, sources=corpus.TUNING_SETS)
    finder = transcribers.columns(options.render_tool)[1]
    if finder.missing:
        print("gate: the renderer has no --transcribe", file=sys.stderr)
        return 1
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        list(pool.map(corpus.render, commands))
        for item in items:
            item.seconds = wav_seconds(item.wav)
        results = {"transcription": run_finder(finder, items, pool)}
    passes, message = judge_gate(gate_figures(items, results), sm.read(options.baseline))
    print(f"{message} ({len(commands)} files rendered, {time.monotonic() - started:.0f} s)",
          file=sys.stdout if passes else sys.stderr)
    return 0 if passes else 1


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
    parser.add_argument("--baseline", required=True, help="the committed summary the gate compares against")
    parser.add_argument("--before", default="",
                        help="a summary of the transcription's replaced method, printed beside the transcription")
    parser.add_argument("--write-baseline", action="store_true",
                        help="write the summary of a full run to --baseline, with the gate's figure")
    parser.add_argument("--gate", action="store_true",
                        help="run the transcription on the gate's part of the tuning group only and fail when its F "
                             "falls below the baseline's by more than the tolerance")
    options = parser.parse_args()
    if options.write_baseline and (options.smoke or options.group or options.finders or options.gate):
        parser.error("--write-baseline needs the full run: no --smoke, --group, --finders or --gate")
    if options.gate and (options.smoke or options.group or options.finders):
        parser.error("--gate runs its own part of the corpus: no --smoke, --group or --finders")
    if options.gate:
        sys.exit(gate(options))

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

    names = [f.name for f in finders]
    summary_rows = sm.rows(items, results, names, SET_ORDER, GROUP_ORDER)
    before = sm.before_rows(options.before) if options.before else ({}, None)
    seconds_taken = time.monotonic() - started
    text = report(items, finders, results, aubio_choice, seconds_taken, corpus_notes, stage_results, summary_rows,
                  before)
    if options.write_baseline and "transcription" not in results:
        print("evaluate-tracking: no baseline without the transcription, which the renderer lacks", file=sys.stderr)
        sys.exit(1)
    if options.write_baseline:
        sm.write(options.baseline, {
            "about": "The tracking evaluation's figures by group, style, set and finder, from a full run; the "
                     "README's tables are made from it and CI's gate compares against it.",
            "command": UPDATE_COMMAND, "date": time.strftime("%Y-%m-%d", time.gmtime()),
            "corpus": corpus_description(items, options.seed, corpus_notes),
            "finders": {f.name: f.setting for f in finders if f.name in results},
            "run seconds": round(seconds_taken),
            "gate": gate_figures(items, results),
            "rows": summary_rows,
            "stages": sm.stage_rows(items, stage_results, GROUP_ORDER) if stage_results else []})
        print(f"evaluate-tracking: wrote {options.baseline}", file=sys.stderr)
    os.makedirs(os.path.dirname(os.path.abspath(options.report)), exist_ok=True)
    with open(options.report, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
