# Sourced by the standalone's JACK tests, after tests/support/own-dev-shm.sh:
# makes a scratch home (in $home, also HOME) and starts a dummy-driver JACK
# server in it, at 48 kHz with a period of 256 frames, under a name no other
# run shares ($server, also JACK_DEFAULT_SERVER). Both are removed on exit,
# also when a step fails.
home="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-jack.XXXXXX")"
server="fretlark-test-${home##*.}"
jackd_pid=""
cleanup()
{
    if [[ -n "$jackd_pid" ]]; then
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export HOME="$home" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1

jackd --name "$server" --no-realtime -d dummy --rate 48000 --period 256 --capture 2 --playback 2 \
    >"$home/jackd.log" 2>&1 &
jackd_pid=$!
# The server is up when its driver's ports are listed.
server_up() { jack_lsp system:playback_1 2>>"$home/jackd.log" | grep -qx system:playback_1; }
for _ in $(seq 50); do
    server_up && break
    kill -0 "$jackd_pid" 2>/dev/null || break
    sleep 0.2
done
if ! server_up; then
    echo "the dummy JACK server $server did not start:"; cat "$home/jackd.log"; exit 1
fi
