"""Makes the README's tracking-quality tables from the committed baseline.

    readme_figures.py --write   rewrites them in README.md
    readme_figures.py --check   fails when README.md's tables differ from what the baseline makes

`scripts/evaluate-tracking --write-baseline` runs --write after pinning a full
run; a unit test runs --check. Plain Python, without the evaluation's
packages, so the test runs wherever the build does.
"""

import argparse
import difflib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BEGIN = "<!-- The tracking figures below are made from tools/evaluate-tracking/baseline.json by " \
        "tools/evaluate-tracking/readme_figures.py --write; do not edit them by hand. -->"
END = "<!-- End of the tracking figures made from the baseline. -->"
WRITE_COMMAND = "python3 tools/evaluate-tracking/readme_figures.py --write"

EVERY_STYLE, EVERY_SET = "every style", "every set"
SUMMARY_FINDERS = ("live path", "transcription", "note model", "aubionotes")
# The offline finders, shown by style, set and error kind as well.
OFFLINE_FINDERS = ("transcription", "note model")


def table(header, rows, left=1):
    """A Markdown table with its columns padded, the first `left` of them left-aligned and the rest right-aligned."""
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]

    def line(cells):
        padded = [str(c).ljust(w) if i < left else str(c).rjust(w) for i, (c, w) in enumerate(zip(cells, widths))]
        return "| " + " | ".join(padded) + " |"

    rule = "|" + "|".join("-" * (w + 2) if i < left else "-" * (w + 1) + ":" for i, w in enumerate(widths)) + "|"
    return [line(header), rule] + [line(row) for row in rows]


def ms(value):
    return "-" if value is None else f"{value:.1f} ms"


def render(baseline):
    """The README's block of tracking figures, its markers included, as lines."""
    rows = baseline["rows"]
    corpus = baseline["corpus"]
    titles = corpus["set titles"]
    by_key = {(r["group"], r["style"], r["set"], r["finder"]): r for r in rows}
    groups = [g for g in corpus["groups"] if any(r["group"] == g for r in rows)]
    kinds = list(next(iter(rows))["error kinds"])

    out = [BEGIN, "",
           f"The baseline, pinned on {baseline['date']} by `{baseline['command']}` (its run took "
           f"{baseline['run seconds'] / 60:.0f} minutes): {corpus['files']} files, {corpus['minutes']:.0f} minutes "
           f"of audio, {corpus['reference notes']:,} reference notes; {corpus['matching']}. The CI gate's figure "
           f"(`{baseline['gate']['command']}`): the transcription's F {baseline['gate']['F']:.4f} on "
           f"{baseline['gate']['files']} tuning files ({baseline['gate']['reference notes']:,} reference notes), "
           f"with a tolerance of {baseline['gate']['tolerance']}.", ""]

    summary = []
    for group in groups:
        for style in [EVERY_STYLE] + corpus["styles"]:
            finders = SUMMARY_FINDERS if style == EVERY_STYLE else OFFLINE_FINDERS
            for finder in finders:
                row = by_key.get((group, style, EVERY_SET, finder))
                if row:
                    summary.append([f"{group}, {style}", finder, f"{row['F']:.3f}",
                                    f"{100 * row['octave errors']:.1f} %", f"{row['false notes a minute']:.1f}",
                                    ms(row["onset error median ms"]), ms(row["onset error p90 ms"]),
                                    f"{row['onset F']:.3f}"])
    out += table(["group, style", "finder", "F", "octave errors", "false notes a minute", "onset error, median",
                  "90th percentile", "onset F"], summary, left=2)

    out += ["", "The offline finders' F by set and style, the held-out sets first:", ""]
    by_set = []
    for group in groups:
        for set_name in corpus["groups"][group]:
            for finder in OFFLINE_FINDERS:
                cells = [by_key.get((group, style, set_name, finder)) for style in [EVERY_STYLE] + corpus["styles"]]
                if cells[0]:
                    by_set.append([titles[set_name], group, finder] + [f"{c['F']:.3f}" if c else "-" for c in cells])
    out += table(["set", "group", "finder", EVERY_STYLE] + corpus["styles"], by_set, left=3)

    out += ["", "Where the offline finders' errors go, as the F each kind costs (the kinds sum to 1 − F; "
            "`scripts/evaluate-tracking` defines them):", ""]
    by_kind = []
    for group in groups:
        for style in [EVERY_STYLE] + corpus["styles"]:
            for finder in OFFLINE_FINDERS:
                row = by_key.get((group, style, EVERY_SET, finder))
                if row:
                    total = row["reference notes"] + row["found notes"]
                    by_kind.append([f"{group}, {style}", finder, f"{row['F']:.3f}"] +
                                   [f"{row['error kinds'][k] / total:.3f}" for k in kinds])
    out += table(["group, style", "finder", "F"] + kinds, by_kind, left=2)

    if baseline["stages"]:
        out += ["", "The transcription's stages alone: the onsets of its candidates, of its note segments and of "
                "its notes against the picks (onset F, pitch ignored), then its notes (F):", ""]
        stages = [[f"{r['group']}, {r['style']}", f"{r['onset candidates']['onset F']:.3f}",
                   f"{r['note segments']['onset F']:.3f}", f"{r['notes']['onset F']:.3f}", f"{r['notes']['F']:.3f}"]
                  for r in baseline["stages"]]
        out += table(["group, style", "onset candidates", "note segments", "notes' onsets", "notes"], stages)
    return out + ["", END]


def replaced(readme, block):
    """README's text with its block of tracking figures replaced."""
    lines = readme.split("\n")
    if BEGIN not in lines or END not in lines:
        raise SystemExit(f"README.md has no block of tracking figures between the lines\n{BEGIN}\n{END}")
    begin, end = lines.index(BEGIN), lines.index(END)
    return "\n".join(lines[:begin] + block + lines[end + 1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--check", action="store_true")
    parser.add_argument("--baseline", default=os.path.join(HERE, "baseline.json"))
    parser.add_argument("--readme", default=os.path.join(ROOT, "README.md"))
    options = parser.parse_args()

    with open(options.baseline) as f:
        block = render(json.load(f))
    with open(options.readme) as f:
        readme = f.read()
    wanted = replaced(readme, block)
    if options.write:
        with open(options.readme, "w") as f:
            f.write(wanted)
    elif wanted != readme:
        diff = difflib.unified_diff(readme.split("\n"), wanted.split("\n"), "README.md", "made from the baseline",
                                    n=0, lineterm="")
        print("\n".join(list(diff)[:40]), file=sys.stderr)
        print(f"{options.readme}'s tracking figures differ from what {options.baseline} makes; make them again "
              f"with `{WRITE_COMMAND}`", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
