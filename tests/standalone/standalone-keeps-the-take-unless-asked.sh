#!/usr/bin/env bash
# The standalone application on a dummy JACK server, under a virtual display,
# with a take recorded by clicking RECORD TAKE and playing a note into it.
# A take no export has written must not be lost unasked:
#   - CLEAR TAKE asks first; Escape keeps the take;
#   - closing the window asks whether to export, discard or stay; "Stay"
#     keeps the application open; "Export .MID..." writes the take through
#     the save dialog and then quits;
#   - answered "Clear Take", the prompt clears it, and closing then quits at
#     once; "Discard and Quit" quits without a file.
# Pictures of the two prompts are kept in screenshots/ here.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
loop="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
source "$here/../support/fail-with-logs.sh"
mkdir -p "$home/.config"
timeout 20 "$helper" use-jack "$home/.config/Fretlark.settings" system
export app helper loop shots="$PWD/screenshots"
mkdir -p "$shots"
export -f fail

timeout 110 "$here/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    timeout 10 "$helper" intern-atoms

    clear_prompt="Clear the take?"
    quit_prompt="Export the take before quitting?"
    dialog="Export your guitar performance as MIDI"

    # Starts the application and records a take of one note.
    start_with_a_take()
    {
        "$app" >"$HOME/app.log" 2>&1 &
        pid=$!
        bounded 25 "$FRETLARK_JACK_QUERY" wait 20 Fretlark:in_1 >/dev/null \
            || fail "the application opened no JACK ports" "$HOME/app.log"
        timeout 20 "$helper" press Fretlark "RECORD TAKE"
        timeout 30 "$loop" Fretlark 110 >/dev/null
    }

    still_running() { kill -0 "$pid" 2>/dev/null || fail "$1" "$HOME/app.log"; }

    quits()
    {
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "$1" "$HOME/app.log"; }
        wait "$pid" || true
    }

    start_with_a_take
    timeout 20 "$helper" press Fretlark "CLEAR TAKE"
    timeout 20 "$helper" wait-for-window "$clear_prompt" || fail "CLEAR TAKE did not ask before clearing an unexported take" "$HOME/app.log"
    timeout 20 "$helper" screenshot Fretlark "$shots/standalone-clear-take-prompt.png" 0.5
    timeout 20 "$helper" press-escape "$clear_prompt"
    timeout 20 "$helper" wait-until-gone "$clear_prompt" 10 || fail "Escape did not answer the clear prompt" "$HOME/app.log"
    echo "CLEAR TAKE asked, and Escape kept the take"

    timeout 20 "$helper" close-window Fretlark >/dev/null
    timeout 20 "$helper" wait-for-window "$quit_prompt" || fail "closing the window did not offer to export the kept take" "$HOME/app.log"
    still_running "the application quit before the take was exported or discarded"
    timeout 20 "$helper" screenshot Fretlark "$shots/standalone-quit-prompt.png" 0.5
    timeout 20 "$helper" answer-prompt quit "Stay"
    timeout 20 "$helper" wait-until-gone "$quit_prompt" 10 || fail "\"Stay\" did not close the quit prompt" "$HOME/app.log"
    still_running "\"Stay\" quit the application"
    echo "closing asked, and \"Stay\" stayed"

    timeout 20 "$helper" close-window Fretlark >/dev/null
    timeout 20 "$helper" answer-prompt quit "Export .MID..."
    # A loaded machine may give the dialog its focus late and lose the key;
    # the dialog then stays, and Return is pressed again.
    for _ in 1 2 3; do
        timeout 20 "$helper" press-return "$dialog" || true
        for _ in $(seq 25); do [[ -s "$HOME/Fretlark-guitar.mid" ]] && break; sleep 0.2; done
        [[ -s "$HOME/Fretlark-guitar.mid" ]] && break
    done
    [[ -s "$HOME/Fretlark-guitar.mid" ]] || fail "\"Export .MID...\" wrote no Fretlark-guitar.mid" "$HOME/app.log"
    quits "the application did not quit once the take was exported"
    notes="$(timeout 20 "$helper" read-notes "$HOME/Fretlark-guitar.mid")"
    grep -q "^45 " <<<"$notes" || fail "the take exported on quitting holds no A2: $notes"
    echo "\"Export .MID...\" wrote the take and quit"

    start_with_a_take
    timeout 20 "$helper" press Fretlark "CLEAR TAKE"
    timeout 20 "$helper" answer-prompt clear "Clear Take"
    timeout 20 "$helper" wait-until-gone "$clear_prompt" 10 || fail "\"Clear Take\" did not close the clear prompt" "$HOME/app.log"
    timeout 20 "$helper" close-window Fretlark >/dev/null
    quits "with the take cleared, closing the window did not quit"
    echo "\"Clear Take\" cleared it, and closing quit at once"

    rm "$HOME/Fretlark-guitar.mid"
    start_with_a_take
    timeout 20 "$helper" close-window Fretlark >/dev/null
    timeout 20 "$helper" answer-prompt quit "Discard and Quit"
    quits "\"Discard and Quit\" did not quit"
    [[ ! -e "$HOME/Fretlark-guitar.mid" ]] || fail "\"Discard and Quit\" wrote a file"
    echo "\"Discard and Quit\" quit without a file"
'
