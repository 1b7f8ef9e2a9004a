#!/usr/bin/env bash
# The standalone application on a JACK server of its own, under a virtual
# display: a dummy-driver server with a name no other run shares, and a scratch
# home whose settings choose the JACK device with the input unmuted. Its ports
# must appear; a sine played into its input must come back from its output as
# the synth; on closing its window it must save the JACK setup it ran with. The
# shared code must still offer ALSA beside JACK, and the application must not
# link libjack. The server, the application and the scratch home are removed
# at the end, also when a step fails; each step has a deadline.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
loop="$3"

source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
start_own_home_and_jack fretlark-standalone 256
export app helper loop
settings="$home/.config/Fretlark.settings"
mkdir -p "$home/.config"

# The framework opens libjack only when it looks for JACK devices, so the
# application still starts on a system without it.
if readelf -d "$app" | grep -q 'NEEDED.*libjack'; then
    echo "the application links libjack, so it would not start without JACK installed"; exit 1
fi

types="$(bounded 30 "$helper" device-types)"
echo "$types"
for type in ALSA JACK; do
    if ! grep -q "^$type:" <<<"$types"; then
        echo "the audio device types offered lack $type"; exit 1
    fi
done

bounded 30 "$helper" use-jack "$settings" system

"$(dirname "${BASH_SOURCE[0]}")/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    bounded 15 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    if ! ports="$(bounded 25 "$FRETLARK_JACK_QUERY" wait 20 Fretlark:in_1 Fretlark:out_1)"; then
        echo "the application opened no JACK ports; its output:"; cat "$HOME/app.log"; exit 1
    fi
    echo "JACK ports of the application:" $ports

    bounded 60 "$loop" Fretlark 110

    bounded 30 "$helper" close-window Fretlark
    for _ in $(seq 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the application did not quit within 10 s of its window being closed; its output:"; cat "$HOME/app.log"; exit 1
    fi
    trap - EXIT
    wait "$pid"
'

saved="$(bounded 30 "$helper" read-device-type "$settings")"
if [[ "$saved" != "JACK" ]]; then
    echo "the application saved the device type \"$saved\", not the JACK it ran with"
    exit 1
fi
echo "played through JACK server $own_jack_server and saved device type $saved"
