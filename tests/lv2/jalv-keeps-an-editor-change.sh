#!/usr/bin/env bash
# jalv.gtk3, a real LV2 host, shows the plug-in's own editor on a virtual
# display with a window manager and a dummy JACK server of the test's own. A
# user turns SEND BENDS and the arpeggiator on and drags the FILTER knob up,
# with the pointer of the X test extension: the ports that jalv holds then
# carry those values (the state jalv saves lists each port's value beside the
# plug-in's own state). jalv, started again on that saved state, prints the
# same port values, and saves them again, on both sides.
#   jalv-keeps-an-editor-change.sh LV2_BUNDLE
set -euo pipefail
[[ -z "${FRETLARK_TEST_TRACE:-}" ]] || set -x

source "$(dirname "${BASH_SOURCE[0]}")/../support/own-dev-shm.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/jack-server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/fail-with-logs.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(cd "$1" && pwd)"

if [[ -z "${DISPLAY:-}" ]]; then
    exec "$here/../support/virtual-display.sh" "$0" "$@"
fi

for tool in jalv.gtk3 openbox xdotool xwininfo; do
    command -v "$tool" > /dev/null || fail "$tool is missing: scripts/setup installs it"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-jalv.XXXXXX")"
# jalv's Save dialog opens in the folder it was started in.
cd "$work"
jalv_pid=""
openbox_pid=""
cleanup()
{
    stop_jalv
    [[ -z "$openbox_pid" ]] || { kill "$openbox_pid" 2>/dev/null || true; wait "$openbox_pid" 2>/dev/null || true; }
    stop_own_jack
    remove_scratch "$work"
}
trap cleanup EXIT

# Our own HOME, and only the bundle under test besides the system's LV2
# specifications (which define the plug-in classes).
export HOME="$work/home"
mkdir -p "$HOME" "$work/lv2"
ln -s "$bundle" "$work/lv2/Fretlark.lv2"
export LV2_PATH="$work/lv2:/usr/lib/lv2"

start_own_jack fretlark-jalv "$work/jackd.log" 1024 --timeout 20000 || exit 1
openbox > "$work/openbox.log" 2>&1 &
openbox_pid=$!

# Tries a command until it succeeds, for up to the seconds given.
within_seconds()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

within_ten_seconds() { within_seconds 10 "$@"; }

# The screen position of the editor's top-left corner: the window of the
# editor's size that jalv embeds it in.
editor_origin()
{
    bounded 10 xwininfo -root -tree 2> /dev/null | awk '/ 1100x760\+/ { split ($NF, at, "+"); print at[2], at[3]; exit }'
}

editor_shown() { [[ -n "$(editor_origin)" ]]; }

start_jalv()
{
    local log="$1"
    shift
    # Line by line into its log, which is read while it runs.
    timeout 120 stdbuf -oL jalv.gtk3 "$@" urn:brindlecot:fretlark > "$log" 2>&1 &
    jalv_pid=$!
    within_ten_seconds editor_shown || fail "jalv did not show the editor within ten seconds" "$log"
    read -r x0 y0 <<< "$(editor_origin)"
}

# Ends jalv, by force if it is still there after two seconds: with a modal
# dialog open it may not leave on its own.
stop_jalv()
{
    [[ -n "$jalv_pid" ]] || return 0
    local jalv
    jalv="$(pgrep -P "$jalv_pid" || true)"
    kill "$jalv_pid" 2>/dev/null || true
    within_seconds 2 eval '! kill -0 "$jalv_pid" 2>/dev/null' || kill -KILL "$jalv_pid" $jalv 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
}

click()
{
    bounded 20 xdotool mousemove "$1" "$2" click 1
}

save_dialog_shown() { bounded 20 xdotool search --onlyvisible --name '^Save State$' > /dev/null; }

# Asks jalv for its Save dialog: with Ctrl+S to its window, and if that did
# not bring the dialog, through its File menu. The menu's window has no title
# to wait for, so its Save item is clicked after a pause that grows with each
# try; a try that missed is closed with Escape. On a loaded machine the dialog
# may take seconds to come.
open_save_dialog()
{
    local pause="$1" window
    save_dialog_shown && return 0
    bounded 20 xdotool key Escape
    window="$(bounded 20 xdotool search --onlyvisible --name '^Fretlark$' 2> /dev/null | head -n 1)"
    if [[ -n "$window" ]]; then
        bounded 20 xdotool windowactivate --sync "$window" 2> /dev/null || true
        bounded 20 xdotool key ctrl+s
        within_seconds 2 save_dialog_shown && return 0
    fi
    click $((x0 + 20)) $((y0 - 12))
    sleep "$pause"
    click $((x0 + 40)) $((y0 + 12))
    within_seconds 5 save_dialog_shown
}

# Saves jalv's state into a folder of the scratch folder, where the Save
# dialog opens, through its File menu's Save dialog. Only the folder's own
# name is typed: a long path keeps the dialog completing it for a while, and
# a Return that comes meanwhile is lost; so Return is pressed again while the
# dialog still shows and nothing was saved.
save_state()
{
    local folder="$1" log="$2"
    local try
    for try in 1 2 3 4 5; do
        open_save_dialog "0.$((try * 2 - 1))" && break
        ((try < 5)) || fail "jalv's Save dialog did not open in five tries" "$log" <(bounded 10 xwininfo -root -tree 2>&1)
    done
    bounded 20 xdotool type --delay 20 "$(basename "$folder")"
    for try in 1 2 3; do
        sleep 0.5
        bounded 20 xdotool key Return
        within_seconds 5 test -s "$folder/state.ttl" && return 0
        save_dialog_shown || break
    done
    fail "jalv saved no state in $folder" "$log" <(bounded 10 xwininfo -root -tree 2>&1)
}

# The port values a saved state lists, one "symbol=value" a line.
port_values()
{
    awk '/lv2:symbol/ { gsub (/[";]/, "", $2); symbol = $2 } /pset:value/ { gsub (/;/, "", $2); print symbol "=" $2 }' "$1"
}

# Whether a list of "id=value" lines holds each expected value; if not, says
# which one it lacks.
lacks_nothing()
{
    local list="$1" pair id value found
    for pair in "${expected[@]}"; do
        id="${pair%%=*}"
        value="${pair#*=}"
        found="$( (grep -m1 "^$id=" <<< "$list" || true) | cut -d= -f2)"
        if ! python3 -c "import sys; sys.exit(0 if abs(float('${found:-nan}') - $value) <= 1e-4 * max(1.0, abs($value)) else 1)"; then
            echo "$id is ${found:-missing}, not $value"
            return 1
        fi
    done
}

expect_values()
{
    local what="$1" list="$2" lack
    lack="$(lacks_nothing "$list")" || fail "$what: $lack"$'\n'"$list"
}

# The user's changes in the editor, then jalv's state saved: the SEND BENDS
# and ARPEGGIATOR toggles turned on, and the FILTER knob dragged up.
change_in_the_editor_and_save()
{
    local log="$1" folder="$2" step
    start_jalv "$log"
    click $((x0 + 990)) $((y0 + 183))
    click $((x0 + 488)) $((y0 + 492))
    bounded 20 xdotool mousemove $((x0 + 82)) $((y0 + 600)) mousedown 1
    for step in $(seq 10); do
        bounded 20 xdotool mousemove $((x0 + 82)) $((y0 + 600 - 6 * step))
    done
    bounded 20 xdotool mouseup 1
    save_state "$folder" "$log"
    stop_jalv
}

# The editor can miss a click of the X test extension while it is still
# settling: the plug-in's own state shows whether it took them all, and if
# not the user tries again.
expected=(bends=1 arp=1)
for try in 1 2 3; do
    rm -rf "$work/saved"
    change_in_the_editor_and_save "$work/jalv-first-$try.log" "$work/saved"
    plugin_values="$("$here/saved-state-values.py" "$work/saved/state.ttl")"
    cutoff="$( (grep -m1 '^cutoff=' <<< "$plugin_values" || true) | cut -d= -f2)"
    if lacks_nothing "$plugin_values" > /dev/null && python3 -c "import sys; sys.exit(0 if float('${cutoff:-0}') > 1300 else 1)"; then
        break
    fi
    echo "try $try: the editor did not take the clicks and the drag (cutoff ${cutoff:-missing}, $(lacks_nothing "$plugin_values" || true)); trying again"
    ((try < 3)) || fail "the editor did not take the clicks and the drag in three tries" "$work/jalv-first-$try.log"
done
expected+=("cutoff=$cutoff")
expect_values "the ports jalv saved after the editor changed them" "$(port_values "$work/saved/state.ttl")"

# Started again on the saved state, jalv prints the controls it restored.
start_jalv "$work/jalv-reloaded.log" -l "$work/saved"
expect_values "the controls jalv printed on reloading" "$(sed -n 's/^\([A-Za-z]*\) = \(.*\)$/\1=\2/p' "$work/jalv-reloaded.log")"
save_state "$work/saved-again" "$work/jalv-reloaded.log"
stop_jalv
expect_values "the ports jalv saved after reloading" "$(port_values "$work/saved-again/state.ttl")"
expect_values "the plug-in's own state saved after reloading" "$("$here/saved-state-values.py" "$work/saved-again/state.ttl")"

echo "jalv kept the editor's changes (${expected[*]}) in its ports and the plug-in's state, through a save and a reload"
