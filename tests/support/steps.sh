# Sourced by test scripts, and exported to the shells they start (bash -c):
#   bounded SECONDS COMMAND...  runs COMMAND, stopped with SIGTERM if it has not
#                               returned within SECONDS and with SIGKILL 2 s
#                               later; one that was stopped is named in a FAIL
#                               line on stderr, and gives status 124
#   remove_scratch FOLDER       removes a test's scratch folder, except under
#                               run-with-deadline.sh: that runner first shows
#                               the logs in it, then removes it with its own
# A JACK or X client can wait for ever on a server that went wrong, so no test
# calls one without a deadline.
bounded()
{
    local seconds="$1" status=0
    shift
    timeout --kill-after=2 "$seconds" "$@" || status=$?
    if ((status == 124 || status == 137)); then
        echo "FAIL: '$*' did not return within $seconds s and was stopped" >&2
        return 124
    fi
    return "$status"
}

remove_scratch()
{
    [[ -n "${FRETLARK_TEST_SCRATCH:-}" && "$1" == "$FRETLARK_TEST_SCRATCH"/* ]] || rm -rf "$1"
}

export -f bounded remove_scratch
