#!/usr/bin/env bash
# The LV2 bundle as Debian's LV2 tools read it: lv2_validate finds no error;
# dsp.ttl describes a project and ui.ttl lists only what the UI has; lv2info
# sees an instrument by Brindlecot Audio with no empty mail address, the five
# factory sounds, and the 35 parameters as control input ports with
# their ranges, defaults and properties (dsp.ttl gives their units).
#   bundle-validates-and-lists-presets.sh LV2_BUNDLE
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
bundle="$(cd "$1" && pwd)"
uri=urn:brindlecot:fretlark
fail() { echo "FAIL: $1"; shift; printf '%s\n' "$@"; exit 1; }

report="$(bounded 60 lv2_validate "$bundle"/*.ttl 2>&1 || true)"
grep -q '^Found 0 errors among' <<<"$report" || grep -q 'No errors' <<<"$report" \
    || fail "lv2_validate reports errors:" "$(grep -A4 '^error:' <<<"$report" || echo "$report")"

# The description the build mends after the framework's LV2 wrapper wrote it:
# a project (which the maintainer and release need), and a UI that lists only
# its own extension data and features.
grep -qF 'a lv2:InstrumentPlugin , doap:Project ;' "$bundle/dsp.ttl" \
    || fail "dsp.ttl describes the plug-in as no instrument project" "$(grep -n '^	a ' "$bundle/dsp.ttl")"
ui_lists() { sed -n "/^	lv2:$1\$/,/;\$/p" "$bundle/ui.ttl"; }
! ui_lists extensionData | grep -q 'ui:noUserResize' || fail "ui.ttl lists ui:noUserResize as extension data" "$(cat "$bundle/ui.ttl")"
! ui_lists optionalFeature | grep -q 'opts:interface' || fail "ui.ttl lists opts:interface as a feature" "$(cat "$bundle/ui.ttl")"
ui_lists extensionData | grep -q 'ui:resize' || fail "ui.ttl lists no ui:resize as extension data" "$(cat "$bundle/ui.ttl")"

# Only the bundle and the system's LV2 specifications, which define the
# plug-in classes; never a copy installed in ~/.lv2.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
info="$(bounded 30 lv2info "$uri")"
grep -q '^	Class: *Instrument Plugin$' <<<"$info" || fail "lv2info shows no instrument class" "$info"
grep -q '^	Author: *Brindlecot Audio$' <<<"$info" || fail "lv2info shows no author Brindlecot Audio" "$info"
! grep -q 'Author Email' <<<"$info" || fail "lv2info shows a mail address" "$info"
presets="$(sed -n '/^	Presets:/,/^	Port 0:/p' <<<"$info" | sed 's/^	Presets://; s/^[[:space:]]*//' \
    | grep -v -e '^Port 0:' -e '^$' || true)"
for sound in "Bass Beneath the Riff" "Sawblade Lead" "Midnight Arpeggio" "Synth Brass Picking" "Guitar + Sub Unison"; do
    grep -qxF "$sound" <<<"$presets" || fail "lv2info lists no preset $sound" "$info"
done
[[ "$(grep -c . <<<"$presets")" == 5 ]] || fail "lv2info lists other presets than the five sounds" "$presets"

# The parameters' control ports: a float with a unit, a whole number, a
# choice, a switch and a learned controller. "-" for no property or unit.
check_ports="$(cat <<'EOF'
import re, sys
expected = """
cutoff     | Filter cutoff (Hz)          |  70 | 14000 | 1200 | -                           | hz
output     | Output (dB)                 | -30 |     6 |   -6 | -                           | db
transpose  | Transpose (semitones)       | -24 |    24 |    0 | integer                     | semitone12TET
shape      | Oscillator shape            |   0 |     2 |    0 | integer enumeration         | -
midiOut    | Send MIDI                   |   0 |     1 |    1 | integer enumeration toggled | -
tempo      | Free-running tempo (BPM)    |  30 |   300 |  120 | -                           | bpm
ccPanic    | ccPanic                     |  -1 |   127 |   -1 | integer                     | -
"""
blocks = re.split(r"\n\tPort \d+:\n", sys.stdin.read())
controls = {}
for block in blocks:
    if "lv2core#ControlPort" in block and "lv2core#InputPort" in block and "Designation: urn:brindlecot:fretlark:" in block:
        field = lambda name: (re.search(name + r":\s+(.*)", block) or [None, ""])[1].strip()
        properties = " ".join(sorted(re.findall(r"lv2core#(integer|enumeration|toggled)", block))) or "-"
        controls[field("Symbol")] = (field("Name"), float(field("Minimum")), float(field("Maximum")), float(field("Default")), properties)
if len(controls) != 35:
    print(f"lv2info shows {len(controls)} parameter control ports, not 35")
ttl = open(sys.argv[1], encoding="utf-8").read()
for line in expected.strip().splitlines():
    symbol, name, low, high, default, properties, unit = [cell.strip() for cell in line.split("|")]
    wanted = (name, float(low), float(high), float(default), " ".join(sorted(properties.split())))
    if controls.get(symbol) != wanted:
        print(f"port {symbol} is {controls.get(symbol)}, not {wanted}")
    block = re.search(r'lv2:symbol "' + symbol + r'" ;(.*?)\t\]', ttl, re.S)
    shown = (re.search(r"units:unit units:(\w+)", block[1]) or [None, "-"])[1] if block else "none"
    if shown != unit:
        print(f"port {symbol} has the unit {shown}, not {unit}")
EOF
)"
ports="$(python3 -c "$check_ports" "$bundle/dsp.ttl" <<<"$info")"
[[ -z "$ports" ]] || fail "the parameters' control ports are not as described:" "$ports"

echo "lv2_validate: no errors; lv2info: an instrument with the five sounds and the 35 parameters as control ports"
