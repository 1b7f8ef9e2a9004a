#!/usr/bin/env bash
# Runs a test that needs a display, a JACK server or a host program, and stays
# its parent to the end:
#   run-with-deadline.sh SECONDS COMMAND...
# COMMAND runs under timeout (SIGTERM after SECONDS, SIGKILL 5 s later) in a
# session and a scratch folder of its own; the folder is also its TMPDIR, so
# the folders its helpers make (its homes, its displays', its JACK servers')
# are in it. However COMMAND ended, what is left of its session is then
# killed and the folder removed; when it failed or was stopped, the last lines of each log in
# the folder are shown first. Its status is COMMAND's, or 124 when it was
# stopped. CTest's TIMEOUT for such a test is longer than SECONDS, so this
# gets to clean up; scratch folders of a runner that was killed all the same
# are swept when the next one starts.
set -uo pipefail

seconds="$1"
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="${TMPDIR:-/tmp}"
"$here/sweep-stale-folders.sh" "$root"
scratch="$(mktemp -d "$root/fretlark-test-$$.XXXXXX")"
export TMPDIR="$scratch" FRETLARK_TEST_SCRATCH="$scratch"

# The test runs in a session of its own, under timeout: the session holds
# all it starts, also what leads a process group of its own (every bounded
# step does), so what is left of it is ended by its session's number.
setsid --wait timeout --kill-after=5 "$seconds" "$@" &
session=$!
trap 'end_session TERM' INT TERM
end_session()
{
    ps -e -o pid=,sid= | awk -v session="$session" '$2 == session { print $1 }' | xargs -r kill "-$1" 2>/dev/null
}
status=0
wait "$session" || status=$?
# A wait cut short by a signal returns before the test ended.
while kill -0 "$session" 2>/dev/null; do
    wait "$session" || status=$?
done
trap - INT TERM
left="$(ps -e -o sid= | awk -v session="$session" '$1 == session' | wc -l)"
if ((left > 0)); then
    end_session TERM
    for _ in {1..50}; do
        ps -e -o sid= | awk -v session="$session" '$1 == session { found = 1 } END { exit !found }' || break
        sleep 0.02
    done
    end_session KILL
fi

if ((status == 124 || status == 137)); then
    echo "FAIL: the test did not end within $seconds s and was stopped: $*"
    status=124
fi
if ((status != 0)); then
    lines=40
    while IFS= read -r log; do
        echo "--- last $lines lines of ${log#"$scratch"/} ($(wc -l <"$log") in all)"
        tail -n "$lines" "$log"
    done < <(find "$scratch" -type f -name '*.log' -size +0 | sort)
fi
rm -rf "$scratch"
exit "$status"
