# Sourced by test scripts that run a JACK client (Ardour's Lua session tool)
# on a dummy JACK server of their own, after tests/support/own-dev-shm.sh.
#   start_own_jack NAME LOG   starts a 48 kHz dummy server named NAME (made
#                             unique here), logging to LOG, and waits for it;
#                             exports JACK_DEFAULT_SERVER so clients use it
#   stop_own_jack             stops it, if one runs
#   jack_connection_broke LOG succeeds when LOG, a client's output, shows that
#                             its connection to the server broke, or when the
#                             server is gone
# On a loaded machine the server sometimes reads garbled requests and drops
# its client, which says nothing about what the client was doing: a test then
# starts again on a new server.
own_jack_pid=""

start_own_jack()
{
    local server="$1-$$-$RANDOM" log="$2"
    export JACK_DEFAULT_SERVER="$server"
    jackd --no-realtime --timeout 20000 --name "$server" -d dummy -r 48000 -p 1024 > "$log" 2>&1 &
    own_jack_pid=$!
    if ! jack_wait --server "$server" --wait --timeout 10 > /dev/null 2>&1; then
        echo "FAIL: the dummy JACK server did not start"
        cat "$log"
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

jack_connection_broke()
{
    grep -q 'JACK HALTED\|JackSocketClientChannel read fail' "$1" \
        || [[ -z "$own_jack_pid" ]] || ! kill -0 "$own_jack_pid" 2>/dev/null
}
