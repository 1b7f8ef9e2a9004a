#!/usr/bin/env bash
# The standalone application under a virtual display, with no audio device and
# a scratch home: it starts from a saved state whose cutoff was changed, shows
# its window, runs a few seconds, and on closing its window saves that state
# again. SIGINT and SIGTERM end it without saving: the framework's wrapper
# saves only when its window is closed or the system asks it to quit. The
# display has no window manager, so the helper interns the manager's atoms on
# a server that does not reset, or the window could not be asked to close.
# Each step has a deadline.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
app="$1"
helper="$2"
home="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-standalone.XXXXXX")"
trap 'remove_scratch "$home"' EXIT
settings="$home/.config/Fretlark.settings"
mkdir -p "$home/.config"

cutoff=3456
bounded 30 "$helper" write-settings "$settings" "$cutoff"

export HOME="$home" helper app
"$(dirname "${BASH_SOURCE[0]}")/../support/virtual-display.sh" bash -c '
    bounded 15 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the application did not survive its first seconds:"; cat "$HOME/app.log"; exit 1
    fi
    bounded 30 "$helper" close-window Fretlark || { kill "$pid"; exit 1; }
    for _ in $(seq 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the application did not quit when its window was closed"; kill "$pid"; exit 1
    fi
    wait "$pid"
'

saved="$(bounded 30 "$helper" read-cutoff "$settings")"
if [[ "$saved" != "$cutoff" ]]; then
    echo "the saved state has cutoff $saved, not the $cutoff it was started with"
    exit 1
fi
echo "restored and saved again: cutoff $saved"
