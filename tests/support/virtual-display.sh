#!/usr/bin/env bash
# Runs a command on a virtual display of its own, 1280 x 1024 at 24 bits, that
# keeps its atoms while no client is connected (-noreset):
#   virtual-display.sh COMMAND...
# The display number is drawn at random from 100 up and taken only if Xvfb's
# own lock gets it, so tests started together never share one, as the guesses
# of `xvfb-run -a` can; and it is never :0, where the framework goes when
# DISPLAY is unset (a headless host's plug-in would lose its display when this
# one ends). The display ends with the command, whose exit status is this
# script's; when the command fails, the end of Xvfb's log is shown (under
# run-with-deadline.sh, which shows the logs of its folder, by that runner).
# Xvfb dies with this script even when it is killed outright, and a folder
# such a script left is swept when the next one starts.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/steps.sh"
"$here/sweep-stale-folders.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-display-$$.XXXXXX")"
log="$scratch/xvfb.log"
xvfb=""
stop_xvfb()
{
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        local tick
        for tick in {1..50}; do
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.02
        done
        kill -KILL "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=""
    fi
}
cleanup()
{
    stop_xvfb
    remove_scratch "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

show_log()
{
    if [[ -z "${FRETLARK_TEST_SCRATCH:-}" ]]; then
        echo "--- last 40 lines of Xvfb's log"
        tail -n 40 "$log"
    fi
}

# Xvfb writes its number once it is ready, and is gone at once if the number
# was taken; all tries together get 30 s.
number=""
deadline=$((SECONDS + 30))
while [[ -z "$number" ]] && ((SECONDS < deadline)); do
    candidate=$((100 + RANDOM % 9900))
    : >"$scratch/display"
    setpriv --pdeathsig KILL Xvfb ":$candidate" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$scratch/display" 2>"$log" &
    xvfb=$!
    while ((SECONDS < deadline)) && [[ ! -s "$scratch/display" ]] && kill -0 "$xvfb" 2>/dev/null; do
        sleep 0.02
    done
    if [[ -s "$scratch/display" ]] && kill -0 "$xvfb" 2>/dev/null; then
        number="$(head -n 1 "$scratch/display")"
    else
        stop_xvfb
    fi
done
if [[ -z "$number" ]]; then
    echo "FAIL: the virtual display did not start within 30 s"
    show_log
    exit 1
fi
echo "$number" >"$scratch/display"

status=0
DISPLAY=":$number" "$@" || status=$?
((status == 0)) || show_log
exit "$status"
