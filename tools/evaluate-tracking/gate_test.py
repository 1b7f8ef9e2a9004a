"""Checks the CI gate's verdict against the baseline's figure on made-up figures.

Run by `scripts/evaluate-tracking --smoke` (and so in CI) before the smoke run.
"""

import unittest

import evaluate

BASELINE = {"gate": {"files": 39, "reference notes": 1200, "F": 0.9, "tolerance": 0.01}}


def verdict(f_measure, files=39, references=1200):
    return evaluate.judge_gate({"files": files, "reference notes": references, "F": f_measure}, BASELINE)


class GateVerdict(unittest.TestCase):
    def test_f_passes_within_the_tolerance_and_fails_only_when_it_falls_further(self):
        cases = [  # (F the gate measured, passes, words its message must hold)
            (0.9, True, "within"),
            (0.8905, True, "within"),
            (0.895, True, "within"),
            (0.89, True, "within"),
            (0.889, False, "fell by 0.0110"),
            (0.5, False, "got worse"),
            (0.911, True, "--write-baseline"),
        ]
        for f_measure, passes, words in cases:
            with self.subTest(f_measure=f_measure):
                passed, message = verdict(f_measure)
                self.assertEqual(passed, passes, message)
                self.assertIn(words, message)

    def test_another_part_of_the_corpus_fails_whatever_its_f(self):
        for files, references in ((40, 1200), (39, 1199)):
            with self.subTest(files=files, references=references):
                passed, message = verdict(0.9, files, references)
                self.assertFalse(passed)
                self.assertIn("--write-baseline", message)


if __name__ == "__main__":
    unittest.main()
