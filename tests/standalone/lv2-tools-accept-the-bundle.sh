#!/usr/bin/env bash
# Debian's LV2 host tools (lilv-utils) read the built bundle: lv2ls lists it,
# lv2info shows its name, author, audio and MIDI ports, and its data declares
# the 35 parameters. (lv2apply and lv2bench cannot run it: they support no
# MIDI ports and no options feature, so audio through the bundle is run by the
# host tests, whose LV2 hosting is lilv underneath.)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"

bundle="$1"
export LV2_PATH="$(dirname "$bundle")"
# A home folder of its own too: nothing the user installed is seen.
HOME="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-lv2-tools.XXXXXX")"
export HOME
trap 'remove_scratch "$HOME"' EXIT
uri=urn:brindlecot:fretlark

bounded 30 lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri"; exit 1; }

info="$(bounded 30 lv2info "$uri")"
fail() { echo "$1"; echo "$info"; exit 1; }
grep -q "Name: *Fretlark$" <<<"$info" || fail "lv2info shows no name Fretlark"
grep -q "Author: *Brindlecot Audio$" <<<"$info" || fail "lv2info shows no author Brindlecot Audio"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in out; do
    grep -q "Symbol: *$symbol$" <<<"$info" || fail "lv2info shows no port $symbol"
done
[[ "$(grep -c 'atom#AtomPort' <<<"$info")" == 2 ]] || fail "lv2info shows no MIDI input and output"

parameters="$(grep -c 'a lv2:Parameter' "$bundle/dsp.ttl")"
[[ "$parameters" == 35 ]] || { echo "the bundle declares $parameters parameters, not 35"; exit 1; }
echo "lv2info accepts $uri with its ports; 35 parameters declared"
