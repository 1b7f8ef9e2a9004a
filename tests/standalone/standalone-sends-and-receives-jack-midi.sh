#!/usr/bin/env bash
# The standalone application's JACK MIDI ports, on a dummy JACK server of its
# own under a virtual display. With JACK as its device it must show a MIDI
# input and a MIDI output port beside its audio ports. Tracking the guitar, the
# note of a sine played into it must come out of its MIDI output and end. In
# MIDI-input mode, notes played into its MIDI input must come back out of its
# MIDI output, each at its own sample: with the server's period as it started
# and, when the server's period has grown, with the blocks the standalone then
# cuts in parts.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
client="$3"

source "$(dirname "${BASH_SOURCE[0]}")/jack-test-server.sh"
export app helper client
settings="$home/.config/Fretlark.settings"
mkdir -p "$home/.config"

# Runs the application under a virtual display until its MIDI output port is
# there, checks that both MIDI ports are listed with JACK's MIDI type beside
# the audio ports, runs the given command and closes the window.
with_standalone()
{
    "$(dirname "${BASH_SOURCE[0]}")/../support/virtual-display.sh" bash -c '
        set -euo pipefail
        "$helper" intern-atoms
        "$app" >"$HOME/app.log" 2>&1 &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT

        for _ in $(seq 50); do
            jack_lsp Fretlark:midi_out 2>/dev/null | grep -qx "Fretlark:midi_out" && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        ports="$(jack_lsp -t Fretlark 2>/dev/null || true)"
        echo "JACK ports of the application:" $ports
        for port in midi_in midi_out; do
            if ! grep -A1 -x "Fretlark:$port" <<<"$ports" | tail -n +2 | grep -q "midi"; then
                echo "the application has no JACK MIDI port $port; its output:"; cat "$HOME/app.log"; exit 1
            fi
        done

        "$@"

        "$helper" close-window Fretlark >/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        if kill -0 "$pid" 2>/dev/null; then
            echo "the application did not quit when its window was closed"; exit 1
        fi
        trap - EXIT
        wait "$pid"
    ' bash "$@"
}

"$helper" use-jack "$settings" system
echo "tracking the guitar:"
with_standalone "$client" tracks Fretlark 110

# After the first check, the server's period doubles from 256 frames.
"$helper" use-midi-input "$settings"
echo "in MIDI-input mode:"
with_standalone bash -c '"$client" echoes Fretlark && jack_bufsize 512 >/dev/null && "$client" echoes Fretlark'
echo "the application's JACK MIDI ports carried its notes out and MIDI-input notes in"
