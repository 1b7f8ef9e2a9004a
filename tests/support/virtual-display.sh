#!/usr/bin/env bash
# Runs a command on a virtual display of its own, 1280 x 1024 at 24 bits, that
# keeps its atoms while no client is connected (-noreset). The display number
# is drawn at random from 100 up and taken only if Xvfb's own lock gets it, so
# tests started together never share one, as the guesses of `xvfb-run -a` can;
# and it is never :0, where the framework goes when DISPLAY is unset (a
# headless host's plug-in would lose its display when this one ends). The
# display ends with the command, whose exit status is this script's.
set -uo pipefail

scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-display.XXXXXX")"
xvfb=""
cleanup()
{
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

number=""
for _ in $(seq 20); do
    candidate=$((100 + RANDOM % 9900))
    : >"$scratch/display"
    Xvfb ":$candidate" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$scratch/display" 2>"$scratch/xvfb.log" &
    xvfb=$!
    # Ready once it writes its number; gone at once if the number was taken.
    for _ in $(seq 200); do
        [[ -s "$scratch/display" ]] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    if [[ -s "$scratch/display" ]] && kill -0 "$xvfb" 2>/dev/null; then
        number="$(head -n 1 "$scratch/display")"
        break
    fi
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
done
if [[ -z "$number" ]]; then
    echo "the virtual display did not start:"
    cat "$scratch/xvfb.log"
    exit 1
fi

DISPLAY=":$number" "$@"
