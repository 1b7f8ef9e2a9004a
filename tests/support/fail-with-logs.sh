# Sourced by test scripts: fail MESSAGE [LOG...] prints the failure and the
# last lines of the logs that show it, then ends the script with status 1.
fail()
{
    echo "FAIL: $1"
    shift
    local log lines=80
    for log in "$@"; do
        if [[ -f "$log" && "$(wc -l <"$log")" -gt "$lines" ]]; then
            echo "--- last $lines lines of $log ($(wc -l <"$log") in all)"
            tail -n "$lines" "$log"
        else
            echo "--- $log"
            cat "$log"
        fi
    done
    exit 1
}
