#!/usr/bin/env bash
# The standalone application with no audio device that works: ALSA is given
# an empty configuration, so it has no device on any machine, and no JACK
# server runs. The editor must say so over its status bar (a coral notice)
# and name where a device is chosen; once a JACK server starts, the
# application must join it by itself and the notice must go. Pictures of the
# window with the notice are kept in screenshots/ here.
set -euo pipefail

# Its own /dev/shm, where JACK clients' sockets are named by client alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"

app="$1"
helper="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/fail-with-logs.sh"
source "$here/../support/steps.sh"

home="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-no-sound.XXXXXX")"
server="fretlark-no-sound-${home##*.}"
jackd_pid=""
cleanup()
{
    if [[ -n "$jackd_pid" ]]; then
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
    fi
    remove_scratch "$home"
}
trap cleanup EXIT
: >"$home/empty-alsa.conf"
export HOME="$home" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$home/empty-alsa.conf"
export app helper server
export shots="$PWD/screenshots"
mkdir -p "$shots"
export -f fail

# A point of the status bar that no text or meter covers, and its colours
# with the notice (coral) and without it (the panel's).
export notice_point="1066 112" coral=ff9a91 panel=1a1a2c

timeout 100 "$here/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    timeout 10 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    jackd_pid=""
    trap "kill $pid 2>/dev/null || true; [[ -z \$jackd_pid ]] || kill \$jackd_pid 2>/dev/null || true" EXIT

    timeout 30 "$helper" wait-for-colour Fretlark $notice_point $coral 15 \
        || fail "with no audio device the editor showed no notice" "$HOME/app.log"
    timeout 30 "$helper" screenshot Fretlark "$shots/standalone-no-audio-device.png" 0.5
    echo "with no device: the notice is shown"

    # It dies with this shell, even one killed outright.
    setpriv --pdeathsig KILL jackd --name "$server" --no-realtime -d dummy --rate 48000 --period 256 \
        --capture 2 --playback 2 >"$HOME/jackd.log" 2>&1 &
    jackd_pid=$!
    bounded 35 "$FRETLARK_JACK_QUERY" wait 30 Fretlark:out_1 >/dev/null 2>>"$HOME/jack-query.log" \
        || fail "the application did not join the JACK server started after it" "$HOME/app.log" "$HOME/jackd.log" \
            "$HOME/jack-query.log"
    timeout 30 "$helper" wait-for-colour Fretlark $notice_point $panel 10 \
        || fail "the notice stayed once the application played through JACK" "$HOME/app.log"
    echo "on JACK: the notice is gone"

    timeout 10 "$helper" close-window Fretlark || fail "the window could not be closed" "$HOME/app.log"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "the application did not quit when its window was closed" "$HOME/app.log"
    wait "$pid"
'
