#!/usr/bin/env bash
# The standalone application on a dummy JACK server, under a virtual display,
# used as a guitarist would: RECORD TAKE is clicked on, a sine is played into
# the input, and TRANSCRIBED .MID and EXPORT .MID are clicked, each save dialog
# taking its proposed file with Return. The transcribed file must hold the
# note played, A2, and it must start before the take's own, live note, which
# waits for the tracker. The server, the application and the scratch home are
# removed at the end, also when a step fails; each step has a deadline.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
loop="$3"

source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
export app helper loop
mkdir -p "$home/.config"
bounded 30 "$helper" use-jack "$home/.config/Fretlark.settings" system

"$(dirname "${BASH_SOURCE[0]}")/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    bounded 15 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    if ! bounded 25 "$FRETLARK_JACK_QUERY" wait 20 Fretlark:in_1 >/dev/null; then
        echo "the application opened no JACK ports; its output:"; cat "$HOME/app.log"; exit 1
    fi

    bounded 30 "$helper" press Fretlark "RECORD TAKE"
    bounded 60 "$loop" Fretlark 110

    # Without a Documents folder both exports propose the home folder.
    for export in "TRANSCRIBED .MID|Export the notes transcribed from your guitar as MIDI|Fretlark-transcribed.mid" \
                  "EXPORT .MID|Export your guitar performance as MIDI|Fretlark-guitar.mid"; do
        IFS="|" read -r button dialog file <<<"$export"
        bounded 30 "$helper" press Fretlark "$button"
        # A loaded machine may give the dialog its focus late and lose the
        # key; the dialog then stays, and Return is pressed again.
        for _ in 1 2 3; do
            bounded 30 "$helper" press-return "$dialog" || (($? != 124)) || exit 1
            for _ in $(seq 250); do [[ -s "$HOME/$file" ]] && break; sleep 0.02; done
            [[ -s "$HOME/$file" ]] && break
        done
        if [[ ! -s "$HOME/$file" ]]; then
            echo "$button wrote no $file; the application said:"; cat "$HOME/app.log"; exit 1
        fi
    done

    bounded 30 "$helper" read-notes "$HOME/Fretlark-transcribed.mid" >"$HOME/transcribed.txt"
    bounded 30 "$helper" read-notes "$HOME/Fretlark-guitar.mid" >"$HOME/live.txt"
    echo "transcribed (note, seconds):" $(cat "$HOME/transcribed.txt")
    echo "live (note, seconds):" $(cat "$HOME/live.txt")

    # A loaded machine may drop a JACK cycle, whose gap a transcription hears
    # as the string picked again: more A2s, but never another note.
    if [[ -z "$(cat "$HOME/transcribed.txt")" ]] || grep -qv "^45 " "$HOME/transcribed.txt"; then
        echo "the transcribed take does not hold the A2 played, and only that"; exit 1
    fi
    read -r _ transcribed <"$HOME/transcribed.txt"
    read -r live_note live <"$HOME/live.txt"
    if [[ "$live_note" != 45 ]] || ! awk -v t="$transcribed" -v l="$live" "BEGIN { exit !(l - t > 0.01 && l - t < 0.12) }"; then
        echo "the transcribed A2 does not start 10 to 120 ms before the take'"'"'s own note"; exit 1
    fi
'
echo "the standalone exported the transcribed take beside the live one"
