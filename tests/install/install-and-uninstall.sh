#!/usr/bin/env bash
# `cmake --install` of a built tree, three ways, each into scratch folders:
# with no prefix, into the user's folders under HOME; with --prefix, into the
# system layout under it; with --prefix and DESTDIR, as a package is staged.
# Each time every product must land where hosts and desktops look, the desktop
# entry must be valid and start the installed standalone, the licence and the
# third-party notices must come with the plug-ins, nothing may land elsewhere,
# and the uninstall must remove all of it and nothing else.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
build="$1"
uninstall_script="$2"
product="$3"
vendor="$4"
app_id="$5"
doc_folder="$6"
source="$7"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-install.XXXXXX")"
manifest="$build/install_manifest.txt"
# The test's installs rewrite the build folder's manifest; the user's own is
# put back afterwards, so their uninstall still removes their install.
if [[ -f "$manifest" ]]; then
    cp "$manifest" "$scratch/users-manifest.txt"
fi
restore()
{
    if [[ -f "$scratch/users-manifest.txt" ]]; then
        cp "$scratch/users-manifest.txt" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$scratch"
}
trap restore EXIT

failures=0
fail()
{
    echo "FAIL ($way): $*"
    failures=$((failures + 1))
}

# A PNG's width and height, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

# way | what the install command gets | where files land | the prefix that
# the manifest and the desktop entry name | the folders for VST3, LV2,
# programs, shared files and VST3 presets, under where files land
ways=(
    "user folders|HOME|home|home|.vst3 .lv2 .local/bin .local/share .vst3/presets"
    "prefix|--prefix|prefix|prefix|lib/vst3 lib/lv2 bin share share/vst3/presets"
    "staged package|--prefix /usr, DESTDIR|stage/usr|/usr|lib/vst3 lib/lv2 bin share share/vst3/presets"
)

for entry in "${ways[@]}"; do
    IFS='|' read -r way how root named layout <<<"$entry"
    read -r vst3 lv2 bin share presets <<<"$layout"
    here="$scratch/${way// /-}"
    mkdir -p "$here/home/.vst3/Other.vst3" "$here/prefix" "$here/stage"
    echo "another vendor's plug-in" >"$here/home/.vst3/Other.vst3/keep"

    destdir=""
    case "$how" in
        HOME) HOME="$here/home" cmake --install "$build" >"$here/install.log" ;;
        --prefix) HOME="$here/home" cmake --install "$build" --prefix "$here/prefix" >"$here/install.log" ;;
        *)
            destdir="$here/stage"
            HOME="$here/home" DESTDIR="$destdir" cmake --install "$build" --prefix /usr >"$here/install.log"
            ;;
    esac
    root="$here/$root"
    [[ "$named" == /* ]] || named="$here/$named"

    for file in \
        "$vst3/$product.vst3/Contents/x86_64-linux/$product.so" \
        "$lv2/$product.lv2/manifest.ttl" \
        "$bin/$product" \
        "$bin/fretlark-render" \
        "$share/applications/$app_id.desktop" \
        "$share/icons/hicolor/256x256/apps/$app_id.png"; do
        [[ -f "$root/$file" ]] || fail "no $file under $root"
    done
    for program in "$bin/$product" "$bin/fretlark-render"; do
        [[ -x "$root/$program" ]] || fail "$program is not executable"
    done
    "$root/$bin/fretlark-render" --help >/dev/null || fail "the installed fretlark-render does not run"
    LV2_PATH="$root/$lv2" bounded 30 lv2ls | grep -q "^urn:brindlecot:fretlark$" || fail "lv2ls does not find the installed LV2 bundle"
    for preset in "$build"/vst3-presets/*.vstpreset; do
        [[ -e "$preset" ]] || continue
        [[ -f "$root/$presets/$vendor/$product/$(basename "$preset")" ]] \
            || fail "$(basename "$preset") is not in $presets/$vendor/$product"
    done

    # The licence and the notices, as the repository has them, in the
    # documentation folder and in each bundle.
    notices=(LICENSE THIRD-PARTY-NOTICES.md)
    for text in "$source"/docs/licenses/*; do
        notices+=("licenses/$(basename "$text")")
    done
    for folder in "$share/doc/$doc_folder" "$vst3/$product.vst3/Contents/Resources" "$lv2/$product.lv2"; do
        for notice in "${notices[@]}"; do
            original="$source/$notice"
            [[ "$notice" == THIRD-PARTY-NOTICES.md || "$notice" == licenses/* ]] && original="$source/docs/$notice"
            cmp -s "$original" "$root/$folder/$notice" || fail "$folder/$notice is missing or differs from the repository's"
        done
    done
    grep -q "GNU AFFERO GENERAL PUBLIC LICENSE" "$root/$share/doc/$doc_folder/LICENSE" \
        || fail "the installed LICENSE is not the AGPL"
    LV2_PATH="$root/$lv2" bounded 30 lv2ls | grep -q "^urn:brindlecot:fretlark$" || fail "lv2ls does not find the bundle with its notices"

    desktop="$root/$share/applications/$app_id.desktop"
    if [[ -f "$desktop" ]]; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
        grep -qx "Exec=\"$named/$bin/$product\"" "$desktop" || fail "the desktop entry does not start $named/$bin/$product: $(grep ^Exec= "$desktop")"
        grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
    fi
    icon="$root/$share/icons/hicolor/256x256/apps/$app_id.png"
    [[ ! -f "$icon" ]] || [[ "$(png_size "$icon")" == 256x256 ]] || fail "the icon is $(png_size "$icon"), not 256x256"

    # The manifest names the files without DESTDIR and ends without a newline.
    while read -r file || [[ -n "$file" ]]; do
        [[ "$destdir$file" == "$root"/* ]] || fail "$file was installed outside $root"
    done <"$manifest"
    echo "$way: $(grep -c '' "$manifest") files under $root"

    DESTDIR="$destdir" cmake "-DMANIFEST=$manifest" "-DPRODUCT=$product" "-DVENDOR=$vendor" \
        "-DDOC_FOLDER=$doc_folder" -P "$uninstall_script" >"$here/uninstall.log"
    left="$(find "$here" -type f ! -name '*.log' ! -path "$here/home/.vst3/Other.vst3/keep")"
    [[ -z "$left" ]] || fail "the uninstall left files behind: $left"
    for made in "$vst3/$product.vst3" "$lv2/$product.lv2" "$share/doc/$doc_folder"; do
        [[ ! -e "$root/$made" ]] || fail "the uninstall left the folder $made"
    done
    [[ -f "$here/home/.vst3/Other.vst3/keep" ]] || fail "the uninstall removed another vendor's plug-in"
done

if ((failures > 0)); then
    echo "$failures failures"
    exit 1
fi
echo "installed and uninstalled in all ${#ways[@]} ways"
