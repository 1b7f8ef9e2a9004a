# Sourced by test scripts that run JACK clients on a dummy JACK server of
# their own, after tests/support/own-dev-shm.sh:
#   start_own_jack NAME LOG PERIOD [JACKD_OPTION...]
#                             starts a 48 kHz dummy server of two inputs and
#                             two outputs, with PERIOD frames, named NAME made
#                             unique here ($own_jack_server), logging to LOG;
#                             waits for its ports, and exports
#                             JACK_DEFAULT_SERVER so clients use it
#   stop_own_jack             stops it, if one runs
#   start_own_home_and_jack NAME PERIOD
#                             makes the test a scratch home ($home, exported
#                             as HOME) and starts its server there, logging to
#                             $home/jackd.log; both go when the script exits
#   jack_connection_broke LOG succeeds when LOG, a client's output, shows that
#                             its connection to the server broke, or when the
#                             server is gone
# The server is asked with jack_query ($FRETLARK_JACK_QUERY), which waits to
# a deadline. It dies with the script that started it, even one killed
# outright, so no server outlives its test.
# On a loaded machine the server sometimes reads garbled requests and drops
# its client, which says nothing about what the client was doing: a test then
# starts again on a new server.
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

own_jack_pid=""
own_jack_server=""
export JACK_NO_START_SERVER=1

start_own_jack()
{
    local log="$2" period="$3"
    own_jack_server="$1-$$-$RANDOM"
    export JACK_DEFAULT_SERVER="$own_jack_server"
    shift 3
    if [[ ! -x "${FRETLARK_JACK_QUERY:-}" ]]; then
        echo "FAIL: FRETLARK_JACK_QUERY does not name the built jack_query"
        return 1
    fi
    # Both write the log, so both append.
    : >"$log"
    setpriv --pdeathsig KILL jackd --no-realtime "$@" --name "$own_jack_server" \
        -d dummy --rate 48000 --period "$period" --capture 2 --playback 2 >>"$log" 2>&1 &
    own_jack_pid=$!
    if ! bounded 25 "$FRETLARK_JACK_QUERY" wait 20 system:capture_1 system:playback_1 >/dev/null 2>>"$log"; then
        echo "FAIL: the dummy JACK server $own_jack_server did not start"
        tail -n 40 "$log"
        stop_own_jack
        return 1
    fi
}

# A server whose client was killed waits out the client timeout before it
# ends, so it is killed outright after a moment.
stop_own_jack()
{
    if [[ -n "$own_jack_pid" ]]; then
        kill "$own_jack_pid" 2>/dev/null || true
        local tick
        for tick in {1..30}; do
            kill -0 "$own_jack_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$own_jack_pid" 2>/dev/null || true
        wait "$own_jack_pid" 2>/dev/null || true
        own_jack_pid=""
    fi
}

start_own_home_and_jack()
{
    home="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-jack-$$.XXXXXX")"
    trap 'stop_own_jack; remove_scratch "$home"' EXIT
    trap 'exit 1' INT TERM
    export HOME="$home"
    start_own_jack "$1" "$home/jackd.log" "$2" || exit 1
}

jack_connection_broke()
{
    grep -q 'JACK HALTED\|JackSocketClientChannel read fail' "$1" \
        || [[ -z "$own_jack_pid" ]] || ! kill -0 "$own_jack_pid" 2>/dev/null
}
