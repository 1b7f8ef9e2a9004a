#!/usr/bin/env bash
# Ardour, headless (its Lua session tool on a dummy JACK server of our own),
# puts the LV2 on a strict-I/O mono audio track: the plug-in keeps both audio
# outputs and its MIDI output. Ardour shows the plug-in's own value of each of
# the 35 parameters (as the state it saves holds them) at their defaults,
# after it loads the "Sawblade Lead" preset, after it sets the filter cutoff
# to 3000 Hz, and after the session is reloaded; automation played by Ardour
# then sets the synth release to 700 ms, and the state Ardour saves holds the
# preset's sound, the host's cutoff and the automated release. On a mono
# track playing noise as the guitar, at mix 0.5, both outputs carry the dry
# guitar alike, at half the output level.
#   ardour-keeps-fretlark-in-a-session.sh LV2_BUNDLE
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/fail-with-logs.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-ardour.XXXXXX")"
seconds_per_step=40

cleanup()
{
    stop_own_jack
    remove_scratch "$work"
}
trap cleanup EXIT

# Our own HOME, and only the bundle under test besides the system's LV2
# specifications (which define the plug-in classes): never a copy in ~/.lv2.
export HOME="$work/home"
# The channel meter, a Lua plug-in that Ardour finds among the user's scripts.
mkdir -p "$HOME/.config/ardour7/scripts"
cp "$here/channel-meter.lua" "$HOME/.config/ardour7/scripts/"
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"

# One try: a fresh server and session, Ardour making and then reloading it.
# Returns 2 when the JACK connection broke under Ardour, which happens on a
# loaded machine (the server reads garbled requests and drops the client)
# and says nothing about the plug-in.
try_session()
{
    local try="$1"
    session="$work/session-$try"

    start_own_jack fretlark-ardour "$work/jackd.log" 1024 --timeout 20000 || exit 1

    local step status
    for step in create reload mono; do
        status=0
        local folder="$session"
        [[ "$step" != mono ]] || folder="$work/mono-$try"
        bounded "$seconds_per_step" ardour7-lua "$here/ardour-session.lua" "$step" "$folder" > "$work/$step.log" 2>&1 \
            || status=$?
        if jack_connection_broke "$work/$step.log"; then
            echo "try $try: the JACK connection broke during '$step'; trying again with a new server"
            stop_own_jack
            return 2
        fi
        ((status != 124)) || fail "Ardour's '$step' did not end within $seconds_per_step s" "$work/$step.log" "$work/jackd.log"
        ((status == 0)) || fail "Ardour could not $step the session" "$work/$step.log" "$work/jackd.log"
    done
    stop_own_jack
}

for try in 1 2 3; do
    result=0
    try_session "$try" || result=$?
    ((result == 2)) || break
done
((result == 0)) || fail "the JACK connection broke in each of three tries" "$work/create.log" "$work/reload.log" "$work/mono.log" "$work/jackd.log"

for log in "$work/create.log" "$work/reload.log" "$work/mono.log"; do
    grep -q '^FAIL' "$log" && fail "Ardour's script failed" "$log"
done
for log in "$work/create.log" "$work/reload.log"; do
    grep -q '^class=Instrument Plugin instrument=true audio_out=2 midi_out=1$' "$log" \
        || fail "under strict I/O the plug-in is no instrument with two audio outputs and a MIDI output" "$log"
done

# The plug-in's own state, as a snapshot of the session saved it.
saved_state()
{
    local snapshot="$session/$1.ardour" state_dir state
    state_dir="$(grep -o 'state-dir="[^"]*"' "$snapshot" | head -n 1 | cut -d'"' -f2)"
    state="$(find "$session/plugins" -path "*/$state_dir/state.ttl" | head -n 1)"
    [[ -n "$state" ]] || fail "the snapshot $1 saved no plug-in state" "$snapshot"
    echo "$state"
}

# What Ardour showed at each stage is what the plug-in had then; on reloading,
# what the session had saved.
for stage in defaults:defaults preset:preset set:fretlark reloaded:fretlark; do
    log="$work/create.log"
    [[ "${stage%%:*}" != reloaded ]] || log="$work/reload.log"
    state="$(saved_state "${stage#*:}")"
    mismatches="$("$here/host-shows-the-saved-state.py" "$bundle/dsp.ttl" "$state" "$log" "${stage%%:*}")" \
        || fail "Ardour does not show the plug-in's values:" <(echo "$mismatches") "$log"
done

# The stages changed what they should: the preset's cutoff, then the host's.
shown()
{
    local stage="$1" name="$2" wanted="$3" log="$work/create.log"
    [[ "$stage" != reloaded ]] || log="$work/reload.log"
    local value
    value="$(awk -v line="$stage $name=" 'index($0, line) == 1 { print substr($0, length(line) + 1); exit }' "$log")"
    python3 -c "import sys; sys.exit(abs(float('${value:-nan}') - $wanted) > 1e-3)" \
        || fail "after '$stage' Ardour shows $name=$value, not $wanted" "$log"
}
shown defaults "Filter cutoff (Hz)" 1200
shown defaults "Output (dB)" -6
shown preset "Filter cutoff (Hz)" 1300
shown preset "Glide (ms)" 35
shown set "Filter cutoff (Hz)" 3000
shown reloaded "Filter cutoff (Hz)" 3000
shown reloaded "Glide (ms)" 35

# The state the reloaded session saved again, after the automation played.
values="$("$here/saved-state-values.py" "$(saved_state reloaded)")"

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

# The mono track: mean squares of the dry noise and of the two outputs. Each
# output is the dry guitar times (1 - mix) times the output level of -6 dB.
read -r dry left right difference < <(sed -n 's/^mono dry=\(.*\) left=\(.*\) right=\(.*\) difference=\(.*\)$/\1 \2 \3 \4/p' "$work/mono.log")
[[ -n "${difference:-}" ]] || fail "the mono track measured nothing" "$work/mono.log"
python3 -c "
import sys
dry, left, right, difference = $dry, $left, $right, $difference
wanted = dry * (0.5 * 10 ** (-6 / 20)) ** 2
sys.exit(not (dry > 1e-4 and difference <= 1e-9 * left and abs(left - wanted) <= 0.02 * wanted and abs(right - wanted) <= 0.02 * wanted))
" || fail "on a mono track the outputs differ or miss the dry guitar: mean squares dry $dry, left $left, right $right, left minus right $difference (each side should be $(python3 -c "print($dry * (0.5 * 10 ** (-6 / 20)) ** 2)"))" "$work/mono.log"

echo "mono track, mean squares: dry $dry, left $left, right $right, left minus right $difference"
echo "Ardour shows Fretlark's 35 values at their defaults, after a preset, a host change and a reload, keeps its MIDI output on a strict-I/O track, plays its automation, and hears a mono track on both sides"
