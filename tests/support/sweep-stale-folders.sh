#!/usr/bin/env bash
# Removes the scratch folders of tests and of their displays and JACK servers
# whose owner is gone: the folder's name holds the owner's process id. An
# owner killed outright (SIGKILL) could not clean up after itself; an X lock
# left by a display of such a folder goes with it.
#   sweep-stale-folders.sh [FOLDER]   in FOLDER, by default ${TMPDIR:-/tmp}
set -uo pipefail
root="${1:-${TMPDIR:-/tmp}}"
shopt -s nullglob
for folder in "$root"/fretlark-test-*.* "$root"/fretlark-display-*.* "$root"/fretlark-jack-*.*; do
    owner="${folder##*/fretlark-*-}"
    owner="${owner%%.*}"
    [[ "$owner" =~ ^[0-9]+$ && -d "$folder" ]] || continue
    [[ -d "/proc/$owner" ]] && continue
    # Nested displays' folders are swept with the test's, and their locks too.
    for number in "$folder"/display "$folder"/*/display "$folder"/*/*/display; do
        [[ -f "$number" ]] || continue
        read -r number <"$number" || continue
        [[ "$number" =~ ^[0-9]+$ ]] || continue
        lock="/tmp/.X$number-lock"
        [[ -f "$lock" ]] || continue
        xvfb="$(tr -d ' ' <"$lock")"
        if [[ -n "$xvfb" && ! -d "/proc/$xvfb" ]]; then
            rm -f "$lock" "/tmp/.X11-unix/X$number"
        fi
    done
    rm -rf "$folder"
done
exit 0
