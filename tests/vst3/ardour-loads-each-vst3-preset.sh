#!/usr/bin/env bash
# Ardour, headless (its Lua session tool on a dummy JACK server of our own),
# loads each of the plug-in's VST3 presets through its own preset loading, as
# a user picks one from the plug-in's preset menu: every load returns, and
# the host holds the values the processor itself reads from the preset file,
# each within 10 s of the load's start.
#   ardour-loads-each-vst3-preset.sh VST3_BUNDLE PRESET_FOLDER VALUES_TOOL VENDOR PRODUCT
# VALUES_TOOL is vst3_preset_values; VENDOR and PRODUCT name the preset folder
# ~/.vst3/presets/VENDOR/PRODUCT, where VST3 hosts look for a plug-in's presets.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/fail-with-logs.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(cd "$1" && pwd)"
preset_folder="$(cd "$2" && pwd)"
values_tool="$3"
vendor="$4"
product="$5"
work="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-vst3-presets.XXXXXX")"
ardour_pid=""
seconds_per_preset=10
seconds_to_start=120
seconds_in_all=200

# Ardour runs under timeout, which leads a process group of its own.
stop_ardour()
{
    if [[ -n "$ardour_pid" ]]; then
        kill -KILL -- "-$ardour_pid" "$ardour_pid" 2>/dev/null || true
        wait "$ardour_pid" 2>/dev/null || true
        ardour_pid=""
    fi
}

cleanup()
{
    stop_ardour
    stop_own_jack
    remove_scratch "$work"
}
trap cleanup EXIT

# Our own HOME with only the bundle under test and its presets: never a copy
# the user installed. Headless Ardour loads only VST3s its scan cache (in
# HOME) holds, so the bundle is scanned once, as Ardour's GUI would.
export HOME="$work/home"
mkdir -p "$HOME/.vst3/presets/$vendor/$product"
ln -s "$bundle" "$HOME/.vst3/$(basename "$bundle")"
cp "$preset_folder"/*.vstpreset "$HOME/.vst3/presets/$vendor/$product/"
LD_LIBRARY_PATH=/usr/lib/ardour7 bounded 60 /usr/lib/ardour7/ardour-vst3-scanner -v "$HOME/.vst3/$(basename "$bundle")" \
    > "$work/scan.log" 2>&1 || fail "Ardour's VST3 scanner does not take the bundle" "$work/scan.log"

bounded 30 "$values_tool" "$HOME/.vst3/presets/$vendor/$product"/*.vstpreset > "$work/expected.tsv"
preset_count="$(cut -f1 "$work/expected.tsv" | sort -u | wc -l)"
((preset_count == 5)) || fail "the build wrote $preset_count VST3 presets, not the five factory sounds" "$work/expected.tsv"

microseconds() { echo "${EPOCHREALTIME/./}"; }

# Where a try stalled: "all" (Ardour did not end within $seconds_in_all s),
# "start" (no progress for $seconds_to_start s), "load"
# (a preset's load did not return in time) or "values" (it returned, but the
# host did not hold the values in time); empty when it did not stall.
stall=""
stalled_preset=""

explain_stall()
{
    case "$stall" in
        all) echo "Ardour did not end within $seconds_in_all s" ;;
        start) echo "Ardour made no progress for $seconds_to_start s" ;;
        load) echo "Ardour's load of the preset '$stalled_preset' did not return within $seconds_per_preset s" ;;
        values) echo "Ardour's load of '$stalled_preset' returned, but the host did not hold its values within $seconds_per_preset s" ;;
    esac
}

# One try: a fresh server and session. Watches Ardour's progress lines and
# stops it when a preset's load and values take longer than allowed. Returns
# 2 when the JACK connection broke under Ardour and the try did not pass.
try_presets()
{
    local try="$1"
    log="$work/ardour-$try.log"
    start_own_jack fretlark-vst3-presets "$work/jackd.log" 1024 --timeout 20000 || exit 1
    timeout --kill-after=2 "$seconds_in_all" ardour7-lua "$here/ardour-vst3-presets.lua" "$work/session-$try" "$work/expected.tsv" > "$log" 2>&1 &
    ardour_pid=$!

    local step="" step_start limit last
    step_start="$(microseconds)"
    while kill -0 "$ardour_pid" 2>/dev/null; do
        last="$(grep -E '^(loading|values) ' "$log" | tail -n 1 || true)"
        if [[ "$last" != "$step" ]]; then
            step="$last"
            step_start="$(microseconds)"
        fi
        limit=$seconds_to_start
        [[ "$step" == loading* ]] && limit=$seconds_per_preset
        if (($(microseconds) - step_start > limit * 1000000)); then
            stop_ardour
            stall=start
            if [[ "$step" == loading* ]]; then
                stalled_preset="${step#loading }"
                stall=load
                grep -qxF "returned $stalled_preset" "$log" && stall=values
            fi
            break
        fi
        sleep 0.1
    done

    local status=0
    if [[ -n "$ardour_pid" ]]; then
        wait "$ardour_pid" || status=$?
        ardour_pid=""
        [[ -n "$stall" ]] || ((status != 124)) || stall=all
    fi
    local passed=false
    [[ -z "$stall" ]] && ((status == 0)) && grep -qx done "$log" && passed=true
    if ! $passed && jack_connection_broke "$log"; then
        echo "try $try: the JACK connection broke; trying again with a new server"
        stop_own_jack
        return 2
    fi
    stop_own_jack
    [[ -z "$stall" ]] || fail "$(explain_stall)" "$log"
    $passed || fail "Ardour's script failed" "$log" "$work/jackd.log"
}

for try in 1 2 3; do
    stall=""
    result=0
    try_presets "$try" || result=$?
    ((result == 2)) || break
done
if ((result == 2)); then
    [[ -z "$stall" ]] || fail "the JACK connection broke in each of three tries; in the last, $(explain_stall)" "$log"
    fail "the JACK connection broke in each of three tries" "$log" "$work/jackd.log"
fi

echo "Ardour loads each of the $preset_count VST3 presets and holds its values, each within $seconds_per_preset s"
