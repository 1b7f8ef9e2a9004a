# Sourced by test scripts: fail MESSAGE [LOG...] prints the failure and the
# logs that show it, then ends the script with status 1.
fail()
{
    echo "FAIL: $1"
    shift
    for log in "$@"; do
        echo "--- $log"
        cat "$log"
    done
    exit 1
}
