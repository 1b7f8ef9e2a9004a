#!/usr/bin/env bash
# A first start of the standalone application, in a fresh home with no
# settings, while a JACK server runs: it must come up on JACK by itself, with
# the audio and MIDI ports the README names, and on closing its window it
# must keep that JACK setup for the next start. ALSA has a device of its own
# (a null one, from the home's .asoundrc), so JACK is not merely the only type
# with devices, which the framework would pick anyway. The server, the application
# and the scratch home are removed at the end, also when a step fails; each
# step has a deadline.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"

source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
source "$(dirname "${BASH_SOURCE[0]}")/../support/fail-with-logs.sh"
settings="$home/.config/Fretlark.settings"
echo 'pcm.!default { type null }' >"$home/.asoundrc"
types="$(timeout 20 "$helper" device-types 2>/dev/null)"
grep -q '^ALSA: .' <<<"$types" || fail "ALSA lists no device from the home's .asoundrc: $types"
[[ ! -e "$settings" ]] || fail "the fresh home already holds settings"
export app helper settings
export -f fail

timeout 90 "$(dirname "${BASH_SOURCE[0]}")/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    timeout 10 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    wanted="Fretlark:in_1 Fretlark:in_2 Fretlark:out_1 Fretlark:out_2 Fretlark:midi_in Fretlark:midi_out"
    ports="$(bounded 35 "$FRETLARK_JACK_QUERY" wait 30 $wanted | cut -d " " -f 1 | sort | tr "\n" " " || true)"
    for port in $wanted; do
        grep -qw "$port" <<<"$ports" || fail "a first start with a JACK server running opened no port $port (ports: ${ports:-none})" "$HOME/app.log"
    done
    echo "ports of a first start: $ports"

    timeout 10 "$helper" close-window Fretlark || fail "the window could not be closed" "$HOME/app.log"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "the application did not quit when its window was closed" "$HOME/app.log"
    trap - EXIT
    wait "$pid"
'

saved="$(timeout 10 "$helper" read-device-type "$settings")"
[[ "$saved" == "JACK" ]] || fail "after a first start on JACK the settings hold the device type \"$saved\""
echo "a first start chose JACK and kept it"
