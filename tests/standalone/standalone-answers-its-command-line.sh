#!/usr/bin/env bash
# The standalone application answers --help and --version, and refuses an
# option it does not know, before it opens anything: each case runs with no
# DISPLAY at all and again with a virtual display, and must end at once with
# its exit status and text. Opening the window would keep it running until
# the timeout.
set -uo pipefail

app="$1"
version="$2"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../support/fail-with-logs.sh"
source "$here/../support/steps.sh"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-command-line.XXXXXX")"
trap 'remove_scratch "$scratch"' EXIT
export HOME="$scratch/home"
mkdir "$HOME"

# option | exit status | a line the output must hold (extended regex)
cases=(
    "--help|0|^Usage: Fretlark \[--help \| --version\]$"
    "--help|0|Fretlark:in_1, in_2, out_1, out_2, midi_in and midi_out"
    "--version|0|^Fretlark $version$"
    "--no-such-option|2|^Fretlark: unknown option \"--no-such-option\"$"
)

run_case()
{
    local where="$1" option="$2" status="$3" pattern="$4" log="$scratch/out.log"
    if [[ "$where" == "without a display" ]]; then
        env -u DISPLAY timeout --kill-after=2 10 "$app" "$option" >"$log" 2>&1
    else
        timeout --kill-after=2 10 "$app" "$option" >"$log" 2>&1
    fi
    local got=$?
    [[ $got -ne 124 && $got -ne 137 ]] || fail "\"Fretlark $option\" $where did not end within 10 s" "$log"
    [[ $got -eq $status ]] || fail "\"Fretlark $option\" $where ended with status $got, not $status" "$log"
    grep -Eq -- "$pattern" "$log" || fail "\"Fretlark $option\" $where printed no line matching: $pattern" "$log"
    [[ -z "$(ls -A "$HOME")" ]] || fail "\"Fretlark $option\" $where wrote into its home: $(ls -A "$HOME")"
    echo "Fretlark $option $where: status $got"
}

for entry in "${cases[@]}"; do
    IFS='|' read -r option status pattern <<<"$entry"
    run_case "without a display" "$option" "$status" "$pattern"
done

export app scratch
export -f run_case fail
export cases_text="$(printf '%s\n' "${cases[@]}")"
bounded 60 "$here/../support/virtual-display.sh" bash -c '
    set -uo pipefail
    while IFS="|" read -r option status pattern; do
        run_case "with a display" "$option" "$status" "$pattern"
    done <<<"$cases_text"
' || exit 1
