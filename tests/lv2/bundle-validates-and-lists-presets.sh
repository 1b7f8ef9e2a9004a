#!/usr/bin/env bash
# The LV2 bundle as Debian's LV2 tools read it: lv2_validate finds no error
# but one kind that we keep on purpose, and lv2info sees an instrument by
# Brindlecot Audio with no empty mail address and the five factory sounds.
#   bundle-validates-and-lists-presets.sh LV2_BUNDLE
#
# The kept kind: each choice and switch parameter says lv2:portProperty
# lv2:enumeration (and lv2:toggled), which the LV2 schema allows on ports
# only. Hosts read them on parameters too, to show a menu or a switch instead
# of a slider, and LV2 has no other words for it.
set -euo pipefail

bundle="$(cd "$1" && pwd)"
uri=urn:brindlecot:fretlark
fail() { echo "FAIL: $1"; shift; printf '%s\n' "$@"; exit 1; }

report="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
unexpected="$(awk '
    function field(    line) {
        while ((getline line) > 0)
            if (line !~ /^[ \t]*$/) { sub(/^[ \t]+/, "", line); return line }
        return ""
    }
    /^error:/ { message = substr($0, 8); subject = field(); predicate = field(); object = field()
                kept = message == "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>" \
                    && predicate == "http://lv2plug.in/ns/lv2core#portProperty" \
                    && index(subject, "urn:brindlecot:fretlark:") == 1
                if (! kept) print message " | " subject " | " predicate " | " object }
' <<<"$report")"
[[ -z "$unexpected" ]] || fail "lv2_validate reports errors we can fix:" "$unexpected"
grep -q '^Found [0-9]* errors among' <<<"$report" || grep -q 'No errors' <<<"$report" \
    || fail "lv2_validate did not finish" "$report"

# Only the bundle and the system's LV2 specifications, which define the
# plug-in classes; never a copy installed in ~/.lv2.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
info="$(lv2info "$uri")"
grep -q '^	Class: *Instrument Plugin$' <<<"$info" || fail "lv2info shows no instrument class" "$info"
grep -q '^	Author: *Brindlecot Audio$' <<<"$info" || fail "lv2info shows no author Brindlecot Audio" "$info"
! grep -q 'Author Email' <<<"$info" || fail "lv2info shows a mail address" "$info"
presets="$(sed -n '/^	Presets:/,/^	Port 0:/p' <<<"$info" | sed 's/^	Presets://; s/^[[:space:]]*//' \
    | grep -v -e '^Port 0:' -e '^$' || true)"
for sound in "Bass Beneath the Riff" "Sawblade Lead" "Midnight Arpeggio" "Synth Brass Picking" "Guitar + Sub Unison"; do
    grep -qxF "$sound" <<<"$presets" || fail "lv2info lists no preset $sound" "$info"
done
[[ "$(grep -c . <<<"$presets")" == 5 ]] || fail "lv2info lists other presets than the five sounds" "$presets"

echo "lv2_validate: $(grep -o '^Found [0-9]* errors' <<<"$report" || echo 'no errors'), all parameter port properties; lv2info: an instrument with the five sounds"
