#!/usr/bin/env bash
# Runs a command on a virtual display of its own, 1280 x 1024 at 24 bits, that
# keeps its atoms while no client is connected (-noreset). Xvfb picks a free
# display number itself (-displayfd), so tests started together never race for
# one, as the guesses of `xvfb-run -a` can. The display ends with the command,
# whose exit status is this script's.
set -uo pipefail

scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-display.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
cleanup()
{
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

for _ in $(seq 200); do
    [[ -s "$scratch/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
number="$(head -n 1 "$scratch/display" 2>/dev/null || true)"
if [[ -z "$number" ]]; then
    echo "the virtual display did not start:"
    cat "$scratch/xvfb.log"
    exit 1
fi

DISPLAY=":$number" "$@"
