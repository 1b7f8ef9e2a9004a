#!/usr/bin/env bash
# The standalone application on a JACK server of its own, under openbox, with
# a guitar on its right input only while the left is tracked (the default).
# After a few seconds the editor must say so over its status bar, in violet;
# once "Track right input" is chosen in the editor's input chooser (clicked
# as a user would), the notice must go. A picture of the window with the
# notice is kept in screenshots/ here.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
tone="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/fail-with-logs.sh"
source "$here/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
mkdir -p "$home/.config"
timeout 10 "$helper" use-jack "$home/.config/Fretlark.settings" system

export app helper tone
export shots="$PWD/screenshots"
mkdir -p "$shots"
export -f fail

# A point of the status bar that no text or meter covers, and its colours
# with the pointer (violet) and without it (the panel'"'"'s).
export notice_point="1066 112" violet=a08bff panel=1a1a2c

timeout 130 "$here/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    timeout 100 openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
    wm=$!
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    player=""
    trap "kill $pid $wm 2>/dev/null || true; [[ -z \$player ]] || kill \$player 2>/dev/null || true" EXIT

    bounded 35 "$FRETLARK_JACK_QUERY" wait 30 Fretlark:in_2 >/dev/null \
        || fail "the application opened no JACK input ports" "$HOME/app.log" "$HOME/jackd.log"
    timeout 20 "$helper" wait-for-window Fretlark || fail "the window did not show" "$HOME/app.log"

    timeout 100 "$tone" Fretlark:in_2 >"$HOME/tone.log" 2>&1 &
    player=$!

    timeout 30 "$helper" wait-for-colour Fretlark $notice_point $violet 15 \
        || fail "with the guitar on the right and the left tracked, the editor pointed nowhere" \
            "$HOME/app.log" "$HOME/tone.log"
    timeout 30 "$helper" screenshot Fretlark "$shots/standalone-other-input.png" 0.5
    echo "the guitar on the right input: the editor points at the input chooser"

    timeout 20 "$helper" choose Fretlark "Track right input" || fail "the input chooser could not be used" "$HOME/app.log"
    timeout 30 "$helper" wait-for-colour Fretlark $notice_point $panel 10 \
        || fail "the pointer stayed once the right input was chosen" "$HOME/app.log"
    echo "the right input chosen: the pointer is gone"
    kill "$player"
    wait "$player" || true
    player=""
'
