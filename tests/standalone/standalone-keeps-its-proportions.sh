#!/usr/bin/env bash
# The standalone application's window resized from outside, as a tiling or
# snapping window manager or `xdotool windowsize` does it. The window must
# tell the manager its smallest and largest sizes and the editor's
# proportions above a base size for the window's own title bar, border and
# notice; with no manager to hold it to them, the editor must letterbox, its
# canvas kept in proportion, centred on the background; with one (openbox),
# an outside resize must keep the proportions, within the limits. Either way
# no part of the editor may be cut off or stretched. The sizes fit the virtual
# display (1280 x 1024), whose pixels are read. Pictures of the window
# are kept in screenshots/ here.
set -euo pipefail

app="$1"
helper="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/fail-with-logs.sh"

home="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-proportions.XXXXXX")"
trap 'rm -rf "$home"' EXIT
: >"$home/empty-alsa.conf"
export HOME="$home" JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$home/empty-alsa.conf"
export app helper
export shots="$PWD/screenshots"
mkdir -p "$shots"
export -f fail

timeout 150 "$here/../support/virtual-display.sh" bash -c '
    set -euo pipefail
    timeout 10 "$helper" intern-atoms
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    wm=""
    trap "kill $pid 2>/dev/null || true; [[ -z \$wm ]] || kill \$wm 2>/dev/null || true" EXIT

    timeout 20 "$helper" wait-for-window Fretlark || fail "the window did not show" "$HOME/app.log"
    window="$(timeout 5 xdotool search --name "^Fretlark\$" | head -n 1)"
    read -r _ start < <(timeout 5 xdotool getwindowgeometry "$window" | grep Geometry | tr x " ")
    read -r start_w start_h <<<"$start"

    # The hints may come a moment after the window shows.
    hints=""
    for _ in $(seq 50); do
        hints="$(timeout 5 "$helper" size-hints Fretlark 2>"$HOME/hints.log")" && break
        sleep 0.1
    done
    [[ -n "$hints" ]] || fail "the window gave its window manager no size hints" "$HOME/hints.log" "$HOME/app.log"
    echo "size hints: $hints (window $start_w x $start_h)"
    read -r _ min_w min_h _ max_w max_h _ base_w base_h _ aspect_x aspect_y <<<"$hints"
    (( aspect_x == 55 && aspect_y == 38 )) || fail "the aspect ratio hinted is $aspect_x : $aspect_y, not the editor 55 : 38"
    (( base_w == start_w - 1100 && base_h == start_h - 760 )) \
        || fail "the base size $base_w x $base_h is not what the $start_w x $start_h window adds to the 1100 x 760 editor"
    (( min_w == base_w + 880 && min_h == base_h + 608 && max_w == base_w + 1540 && max_h == base_h + 1064 )) \
        || fail "the hinted limits are not the editor'"'"'s 880 x 608 to 1540 x 1064 above the base size: $hints"

    # proportional W H: the editor'"'"'s room keeps 55 : 38 within a pixel.
    proportional() { (( ($1 - base_w) * 38 - ($2 - base_h) * 55 <= 55 && ($2 - base_h) * 55 - ($1 - base_w) * 38 <= 55 )); }

    # No window manager: every size asked for is taken, and the editor letterboxes.
    for size in "1270 600" "800 560" "1000 1000"; do
        settled="$(timeout 20 "$helper" resize Fretlark $size)"
        [[ "$settled" == "$size" ]] || fail "with no window manager the window took $settled where $size was asked"
        timeout 20 "$helper" check-canvas Fretlark \
            || fail "the editor is cut off or out of proportion in the $settled window" "$HOME/app.log"
        timeout 20 "$helper" screenshot Fretlark "$shots/letterboxed-${size/ /x}.png" 0.5
    done
    echo "with no window manager: letterboxed at every size"

    timeout 100 openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" \
        || fail "openbox did not start" "$HOME/openbox.log"
    sleep 1

    # Outside resizes under a window manager keep the proportions, within the limits.
    for size in "1270 600" "800 560" "1000 1000"; do
        settled="$(timeout 20 "$helper" resize Fretlark $size)"
        read -r w h <<<"$settled"
        proportional "$w" "$h" || fail "asked for $size, openbox gave $settled, out of the editor'"'"'s proportions"
        (( w >= min_w && h >= min_h && w <= max_w && h <= max_h )) \
            || fail "asked for $size, openbox gave $settled, outside the hinted limits"
        timeout 20 "$helper" check-canvas Fretlark \
            || fail "the editor is cut off or out of proportion in the $settled window" "$HOME/app.log"
        echo "asked for $size under openbox: $settled"
    done
    timeout 5 xdotool windowsize "$window" 1200 700
    sleep 1
    read -r _ geometry < <(timeout 5 xdotool getwindowgeometry "$window" | grep Geometry | tr x " ")
    proportional $geometry || fail "xdotool windowsize 1200 700 left the window at $geometry, out of proportion"
    timeout 20 "$helper" check-canvas Fretlark || fail "the editor is cut off or out of proportion after xdotool" "$HOME/app.log"
    timeout 20 "$helper" screenshot Fretlark "$shots/under-openbox.png" 0.5
    echo "xdotool windowsize 1200 700 under openbox: $geometry"

    timeout 10 "$helper" close-window Fretlark || fail "the window could not be closed" "$HOME/app.log"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "the application did not quit when its window was closed" "$HOME/app.log"
    wait "$pid"
'
