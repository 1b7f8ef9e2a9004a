#!/usr/bin/env bash
# Ardour, headless (its Lua session tool on a dummy JACK server of our own),
# puts the LV2 on a strict-I/O audio track with the "Sawblade Lead" preset:
# the plug-in keeps both audio outputs and its MIDI output, takes a filter
# cutoff of 3000 Hz set by the host; after the session is reloaded, automation
# played by Ardour sets the synth release to 700 ms, and the state Ardour saves
# then holds the preset's sound, the host's cutoff and the automated release.
#   ardour-keeps-fretlark-in-a-session.sh LV2_BUNDLE
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-ardour.XXXXXX")"
jack_pid=""

cleanup()
{
    stop_jack
    rm -rf "$work"
}
trap cleanup EXIT

stop_jack()
{
    if [[ -n "$jack_pid" ]]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
        jack_pid=""
    fi
}

fail()
{
    echo "FAIL: $1"
    shift
    for log in "$@"; do
        echo "--- $log"
        cat "$log"
    done
    exit 1
}

# Our own HOME, and only the bundle under test besides the system's LV2
# specifications (which define the plug-in classes): never a copy in ~/.lv2.
export HOME="$work/home"
mkdir -p "$HOME"
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"

# One try: a fresh server and session, Ardour making and then reloading it.
# Returns 2 when the JACK connection broke under Ardour, which happens on a
# loaded machine (the server reads garbled requests and drops the client)
# and says nothing about the plug-in.
try_session()
{
    local try="$1"
    server="fretlark-ardour-$$-$RANDOM-$try"
    export JACK_DEFAULT_SERVER="$server"
    session="$work/session-$try"

    jackd --no-realtime --timeout 20000 --name "$server" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
    jack_pid=$!
    jack_wait --server "$server" --wait --timeout 10 > "$work/jack_wait.log" 2>&1 \
        || fail "the dummy JACK server did not start" "$work/jackd.log"

    local step status
    for step in create reload; do
        status=0
        ardour7-lua "$here/ardour-session.lua" "$step" "$session" > "$work/$step.log" 2>&1 || status=$?
        if grep -q 'JACK HALTED\|JackSocketClientChannel read fail' "$work/$step.log" || ! kill -0 "$jack_pid" 2>/dev/null; then
            echo "try $try: the JACK connection broke during '$step'; trying again with a new server"
            stop_jack
            return 2
        fi
        ((status == 0)) || fail "Ardour could not $step the session" "$work/$step.log" "$work/jackd.log"
    done
    stop_jack
}

for try in 1 2 3; do
    result=0
    try_session "$try" || result=$?
    ((result == 2)) || break
done
((result == 0)) || fail "the JACK connection broke in each of three tries" "$work/create.log" "$work/reload.log" "$work/jackd.log"

for log in "$work/create.log" "$work/reload.log"; do
    grep -q '^FAIL' "$log" && fail "Ardour's script failed" "$log"
    grep -q '^class=Instrument Plugin instrument=true audio_out=2 midi_out=1$' "$log" \
        || fail "under strict I/O the plug-in is no instrument with two audio outputs and a MIDI output" "$log"
done
grep -q '^host_cutoff=3000$' "$work/create.log" || fail "the host does not read back the cutoff it set" "$work/create.log"

# The plug-in's own state, as the reloaded session saved it again.
state_dir="$(grep -o 'state-dir="[^"]*"' "$session/reloaded.ardour" | head -n 1 | cut -d'"' -f2)"
state="$(find "$session/plugins" -path "*/$state_dir/state.ttl" | head -n 1)"
[[ -n "$state" ]] || fail "the reloaded session saved no plug-in state" "$session/reloaded.ardour"
values="$("$here/saved-state-values.py" "$state")"

expect()
{
    local id="$1" wanted="$2"
    local value
    value="$(grep "^$id=" <<<"$values" | cut -d= -f2)"
    python3 -c "import sys; sys.exit(abs(float('$value') - $wanted) > 1e-3)" \
        || fail "the saved state has $id=$value, not $wanted" "$state"
}
expect cutoff 3000
expect release 700
expect resonance 0.35
expect glide 35
expect detune 12
expect output -6

echo "Ardour keeps Fretlark on a strict-I/O track with its MIDI output, its preset and cutoff across a reload, and plays its automation"
