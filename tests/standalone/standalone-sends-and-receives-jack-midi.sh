#!/usr/bin/env bash
# The standalone application's JACK MIDI ports, on a dummy JACK server of its
# own under a virtual display. With JACK as its device it must show a MIDI
# input and a MIDI output port beside its audio ports. Tracking the guitar, the
# note of a sine played into it must come out of its MIDI output and end. In
# MIDI-input mode, notes played into its MIDI input must come back out of its
# MIDI output, each at its own sample: with the server's period as it started
# and, when the server's period has grown, with the blocks the standalone then
# cuts in parts. Each step has a deadline.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
client="$3"

source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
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
        bounded 15 "$helper" intern-atoms
        "$app" >"$HOME/app.log" 2>&1 &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT

        ports="$(bounded 25 "$FRETLARK_JACK_QUERY" wait 20 \
            Fretlark:in_1 Fretlark:in_2 Fretlark:out_1 Fretlark:out_2 Fretlark:midi_in Fretlark:midi_out || true)"
        echo "JACK ports of the application:" $ports
        for port in midi_in midi_out; do
            if ! grep -q "^Fretlark:$port .*midi" <<<"$ports"; then
                echo "the application has no JACK MIDI port $port; its output:"; cat "$HOME/app.log"; exit 1
            fi
        done

        "$@"

        bounded 30 "$helper" close-window Fretlark >/dev/null
        for _ in $(seq 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
        if kill -0 "$pid" 2>/dev/null; then
            echo "the application did not quit within 10 s of its window being closed; its output:"; cat "$HOME/app.log"; exit 1
        fi
        trap - EXIT
        wait "$pid"
    ' bash "$@"
}

bounded 30 "$helper" use-jack "$settings" system
echo "tracking the guitar:"
with_standalone bounded 60 "$client" tracks Fretlark 110

# After the first check, the server's period doubles from 256 frames.
bounded 30 "$helper" use-midi-input "$settings"
echo "in MIDI-input mode:"
with_standalone bash -c 'bounded 60 "$client" echoes Fretlark && bounded 15 "$FRETLARK_JACK_QUERY" period 512 \
    && bounded 60 "$client" echoes Fretlark'
echo "the application's JACK MIDI ports carried its notes out and MIDI-input notes in"
