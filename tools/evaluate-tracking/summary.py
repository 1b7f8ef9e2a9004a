"""The evaluation's summary as plain rows: each finder's figures by group, by group and style, by set and by set
and style, held-out group first. The report prints them, the committed baseline keeps them, the README's tables
are made from the baseline and the CI gate compares against it.
"""

import json
import math

import corpus
import phrases as ph
import scoring

EVERY_GROUP, EVERY_STYLE, EVERY_SET = "every group", "every style", "every set"

# The transcription as the evaluation ran it before its method changed, printed
# beside the method that replaced it as "transcription (before)".
BEFORE_FINDER = "transcription"
BEFORE_NAME = "transcription (before)"


def figures_of(tally):
    """A tally's figures, unrounded, so that what is made from a stored row prints as the run printed it."""

    def ms(value):
        return None if math.isnan(value) else value

    return {"reference notes": tally.references, "found notes": tally.found, "F": tally.f_measure,
            "onset F": tally.onset_f_measure, "octave errors": tally.octave_share,
            "false notes a minute": tally.false_per_minute,
            "onset error median ms": ms(tally.onset_ms(50)), "onset error p90 ms": ms(tally.onset_ms(90)),
            "error kinds": {kind: tally.kinds[kind] for kind in scoring.ERROR_KINDS}}


def slices(items, set_order, group_order):
    """(group, style, set, indices of items) in the report's order: each group whole and by style, then each set
    whole and by style, then the whole corpus."""
    out = []
    for group in group_order:
        in_group = [i for i, item in enumerate(items) if item.group == group]
        if not in_group:
            continue
        out.append((group, EVERY_STYLE, EVERY_SET, in_group))
        for style in ph.STYLES:
            chosen = [i for i in in_group if items[i].style == style]
            if chosen:
                out.append((group, style, EVERY_SET, chosen))
    for set_name in set_order:
        in_set = [i for i, item in enumerate(items) if item.set == set_name]
        if not in_set:
            continue
        group = corpus.group_of(set_name)
        out.append((group, EVERY_STYLE, set_name, in_set))
        for style in ph.STYLES:
            chosen = [i for i in in_set if items[i].style == style]
            if chosen:
                out.append((group, style, set_name, chosen))
    out.append((EVERY_GROUP, EVERY_STYLE, EVERY_SET, list(range(len(items)))))
    return out


def rows(items, results, finder_names, set_order, group_order):
    """Every slice's figures for every finder that ran, a dict each."""
    out = []
    for group, style, set_name, indices in slices(items, set_order, group_order):
        for name in finder_names:
            if name in results:
                tally = scoring.Tally()
                for i in indices:
                    tally.add(results[name][i]["all"])
                out.append({"group": group, "style": style, "set": set_name, "finder": name, **figures_of(tally)})
    return out


STAGES = ("onset candidates", "note segments", "notes")


def stage_rows(items, stage_results, group_order):
    """What each stage of the transcription finds, by group and style: its onsets' F against the picks, and the
    notes' F."""
    out = []
    for group in group_order:
        for style in (EVERY_STYLE,) + tuple(ph.STYLES):
            indices = [i for i, item in enumerate(items) if item.group == group and style in (EVERY_STYLE, item.style)]
            if not indices:
                continue
            row = {"group": group, "style": style}
            for stage in STAGES:
                tally = scoring.Tally()
                for i in indices:
                    tally.add(stage_results[i][stage])
                row["reference notes"] = tally.references
                row[stage] = {"found": tally.found, "onset F": tally.onset_f_measure}
                if stage == "notes":
                    row[stage]["F"] = tally.f_measure
            out.append(row)
    return out


def key(row):
    return row["group"], row["style"], row["set"], row["finder"]


def read(path):
    with open(path) as f:
        return json.load(f)


def write(path, summary):
    with open(path, "w") as f:
        json.dump(summary, f, indent=1, ensure_ascii=False)
        f.write("\n")


def before_rows(path):
    """The replaced method's rows by (group, style, set), named as the report prints them; none when the file is
    not there."""
    try:
        summary = read(path)
    except FileNotFoundError:
        return {}, None
    found = {key(row)[:3]: dict(row, finder=BEFORE_NAME) for row in summary["rows"] if row["finder"] == BEFORE_FINDER}
    summary["file"] = path
    return found, summary
