"""Checks the evaluation's tallies on small hand-made cases whose counts are known.

Run by `scripts/evaluate-tracking --smoke` (and so in CI) before the smoke run.
"""

import math
import unittest

import scoring

E2, A2, E3, A3 = 40, 45, 52, 57
MINUTE = 60.0


def tally(reference, estimate):
    return scoring.score_file(reference, estimate, MINUTE)["all"]


class Tallies(unittest.TestCase):
    def test_notes_found_within_the_tolerances_all_match(self):
        reference = [(1.0, 1.4, A2), (2.0, 2.4, E3)]
        found = [(1.03, 1.2, A2), (1.99, 2.9, E3)]  # offsets do not count
        t = tally(reference, found)
        self.assertEqual((t.matched, t.f_measure, t.false_per_minute), (2, 1.0, 0.0))
        self.assertAlmostEqual(t.onset_ms(50), 20.0)
        self.assertAlmostEqual(t.onset_ms(90), 28.0)

    def test_an_octave_away_is_an_octave_error_and_a_false_note_not_a_match(self):
        t = tally([(1.0, 1.4, A3), (2.0, 2.4, A3)], [(1.01, 1.4, A2), (2.01, 2.4, A3 + 12)])
        self.assertEqual((t.matched, t.octave, t.found - t.matched), (0, 2, 2))
        self.assertEqual(t.octave_share, 1.0)

    def test_a_note_found_too_late_is_missed_late_and_one_false_note(self):
        t = tally([(1.0, 1.4, A2)], [(1.08, 1.4, A2)])
        self.assertEqual((t.matched, t.late, t.at_pick, t.elsewhere), (0, 1, 0, 0))
        self.assertEqual(t.false_per_minute, 1.0)
        self.assertTrue(math.isnan(t.onset_ms(50)))

    def test_the_attack_read_as_another_note_is_false_at_the_pick(self):
        t = tally([(1.0, 1.4, A2)], [(0.99, 1.02, E3), (1.02, 1.4, A2)])
        self.assertEqual((t.matched, t.at_pick, t.elsewhere), (1, 1, 0))

    def test_a_note_breaking_up_inside_is_false_elsewhere(self):
        t = tally([(1.0, 2.0, A2)], [(1.0, 1.5, A2), (1.5, 1.6, E3), (1.6, 2.0, A2)])
        self.assertEqual((t.matched, t.elsewhere), (1, 2))

    def test_a_re_pick_not_seen_is_held_over_and_a_change_not_seen_is_swallowed(self):
        reference = [(1.0, 1.3, A2), (1.3, 1.6, A2), (1.6, 1.9, E3)]
        t = tally(reference, [(1.0, 1.9, A2)])
        self.assertEqual((t.matched, t.held_over, t.swallowed), (1, 1, 1))

    def test_string_ranges_split_the_counts_by_the_reference_pitch(self):
        tallies = scoring.score_file([(1.0, 1.4, A2), (2.0, 2.4, 64)], [(1.0, 1.4, A2), (2.0, 2.4, 53)], MINUTE)
        low, high = tallies["E/A strings (E2-C#3)"], tallies["B/high E (B3-E6)"]
        self.assertEqual((low.references, low.matched, low.found), (1, 1, 1))
        self.assertEqual((high.references, high.matched), (1, 0))
        self.assertEqual(tallies["D/G strings (D3-A#3)"].found, 1, "an unmatched found note counts where it sounds")

    def test_onsets_count_alone_whatever_the_pitch_and_a_stage_is_scored_by_its_onsets(self):
        reference = [(1.0, 1.4, A2), (2.0, 2.4, E3)]
        t = tally(reference, [(1.02, 1.4, E3), (2.3, 2.4, E3)])  # the wrong pitch at a pick, then too late
        self.assertEqual((t.matched, t.onsets_matched, t.onset_f_measure), (0, 1, 0.5))
        stage = scoring.onset_tally(reference, [0.97, 1.01, 2.04], MINUTE)  # one pick found twice
        self.assertEqual((stage.onsets_matched, stage.found, stage.onset_f_measure), (2, 3, 0.8))

    def test_nothing_found_scores_zero_without_failing(self):
        t = tally([(1.0, 1.4, A2)], [])
        self.assertEqual((t.f_measure, t.matched, t.false_per_minute), (0.0, 0, 0.0))


class ErrorKinds(unittest.TestCase):
    def test_each_wrong_pitch_at_the_pick_is_named_by_its_relation_to_the_truth(self):
        cases = [  # (found pitch against the truth's A3, the kind of both errors)
            (A3 - 12, "subharmonic"), (A3 - 19, "subharmonic"), (A3 - 24, "subharmonic"), (A3 - 36, "subharmonic"),
            (A3 + 12, "harmonic"), (A3 + 19, "harmonic"), (A3 + 28, "harmonic"),
            (A3 + 1, "semitone"), (A3 - 2, "semitone"),
        ]
        for found, kind in cases:
            with self.subTest(found=found):
                t = tally([(1.0, 1.4, A3)], [(1.02, 1.4, found)])
                self.assertEqual(dict(t.kinds), {kind: 2}, "the missed truth and the found note are both of the kind")

    def test_a_pitch_of_no_simple_relation_is_missed_or_other_at_the_pick(self):
        for found in (A3 - 5, A3 + 7, A3 - 7, A3 + 3):  # a fourth or fifth is no harmonic, nor a minor third
            with self.subTest(found=found):
                t = tally([(1.0, 1.4, A3)], [(1.02, 1.4, found)])
                self.assertEqual(dict(t.kinds), {"other missed": 1, "other at a pick": 1})

    def test_a_pick_under_a_ringing_note_is_missed_under_a_sounding_note_only_while_the_last_still_sounds(self):
        ringing = [(1.0, 3.0, E2), (1.5, 3.0, A2), (2.0, 3.0, E3)]
        t = tally(ringing, [(1.0, 3.0, E2)])
        self.assertEqual(dict(t.kinds), {"under a sounding note": 2})
        stopped = [(1.0, 1.5, E2), (1.5, 2.0, A2), (2.0, 3.0, E3)]  # each ends as the next is picked
        t = tally(stopped, [(1.0, 3.0, E2)])
        self.assertEqual(dict(t.kinds), {"other missed": 2})

    def test_a_wrong_name_under_a_ringing_note_is_named_by_its_pitch_not_by_the_ringing(self):
        t = tally([(1.0, 3.0, E2), (1.5, 3.0, A2)], [(1.0, 1.5, E2), (1.51, 3.0, A2 - 12)])
        self.assertEqual(dict(t.kinds), {"subharmonic": 2})

    def test_a_found_note_away_from_every_pick_is_false_and_an_extra_one_at_a_found_pick_is_named(self):
        t = tally([(1.0, 2.0, A2)], [(1.0, 1.5, A2), (1.6, 2.0, E3)])
        self.assertEqual(dict(t.kinds), {"false": 1})
        t = tally([(1.0, 2.0, A2)], [(0.99, 1.02, A2 + 12), (1.02, 2.0, A2)])  # the attack read an octave up
        self.assertEqual(dict(t.kinds), {"harmonic": 1})

    def test_the_kinds_sum_to_what_f_loses(self):
        reference = [(1.0, 3.0, E2), (1.5, 3.0, A2), (2.0, 3.0, E3), (3.0, 3.5, A3), (4.0, 4.5, A3)]
        found = [(1.0, 2.0, E2), (2.01, 3.0, E3 + 12), (3.0, 3.5, A3 + 1), (4.0, 4.5, A3), (5.0, 5.2, A2)]
        t = tally(reference, found)
        self.assertEqual(sum(t.kinds.values()), (t.references - t.matched) + (t.found - t.matched))
        self.assertAlmostEqual(sum(t.f_lost(kind) for kind in scoring.ERROR_KINDS), 1.0 - t.f_measure)
        self.assertEqual(set(t.kinds) - set(scoring.ERROR_KINDS), set(), "every kind is one the report names")


if __name__ == "__main__":
    unittest.main()
