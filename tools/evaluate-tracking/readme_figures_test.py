"""Checks that the README's tracking tables are made from the baseline's rows and replace only their own block.

Run by `scripts/evaluate-tracking --smoke` (and so in CI) before the smoke run.
"""

import unittest

import readme_figures as rf

KINDS = {"under a sounding note": 30, "subharmonic": 10, "harmonic": 0, "semitone": 20, "other missed": 0,
         "other at a pick": 0, "false": 40}


def row(group, style, set_name, finder, f_measure):
    return {"group": group, "style": style, "set": set_name, "finder": finder, "reference notes": 500,
            "found notes": 500, "F": f_measure, "onset F": 0.95, "octave errors": 0.012, "false notes a minute": 3.25,
            "onset error median ms": 2.7, "onset error p90 ms": None, "error kinds": KINDS}


BASELINE = {
    "date": "2027-01-01", "command": "scripts/evaluate-tracking --write-baseline", "run seconds": 300,
    "gate": {"files": 3, "reference notes": 100, "F": 0.9, "tolerance": 0.01, "command": "scripts/evaluate-tracking --gate"},
    "corpus": {"files": 2, "minutes": 1.0, "reference notes": 1000, "matching": "mir_eval",
               "styles": ["stopped", "let ring"], "groups": {"held out": ["freepats"], "tuning": []},
               "set titles": {"freepats": "freepats (timidity)"}},
    "rows": [row("held out", "every style", "every set", "transcription", 0.9),
             row("held out", "let ring", "every set", "transcription", 0.8125),
             row("held out", "every style", "freepats", "transcription", 0.9),
             row("held out", "let ring", "freepats", "transcription", 0.75)],
    "stages": [],
}


def table_rows(lines):
    """Each table line's cells, stripped of their padding."""
    return [[cell.strip() for cell in line.strip("|").split("|")] for line in lines if line.startswith("| ")]


class ReadmeFigures(unittest.TestCase):
    def test_the_tables_hold_the_baselines_figures(self):
        rows = table_rows(rf.render(BASELINE))
        self.assertIn(["held out, every style", "transcription", "0.900", "1.2 %", "3.2", "2.7 ms", "-", "0.950"], rows)
        self.assertIn(["held out, let ring", "transcription", "0.812", "1.2 %", "3.2", "2.7 ms", "-", "0.950"], rows)
        self.assertIn(["freepats (timidity)", "held out", "transcription", "0.900", "-", "0.750"], rows,
                      "a style the set was not played in reads -")
        self.assertIn(["held out, let ring", "transcription", "0.812", "0.030", "0.010", "0.000", "0.020", "0.000", "0.000", "0.040"],
                      rows, "each kind as the F it costs")
        self.assertFalse(any("stages" in line for line in rf.render(BASELINE)), "no stages' table without stages")

    def test_only_the_block_between_its_markers_changes(self):
        readme = "\n".join(["before", rf.BEGIN, "old figures", rf.END, "after"])
        self.assertEqual(rf.replaced(readme, [rf.BEGIN, "new", rf.END]),
                         "\n".join(["before", rf.BEGIN, "new", rf.END, "after"]))
        with self.assertRaises(SystemExit):
            rf.replaced("a README without the markers", [rf.BEGIN, rf.END])


if __name__ == "__main__":
    unittest.main()
