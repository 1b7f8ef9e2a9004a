#!/usr/bin/env bash
# Configuring against a JUCE 8 tree without our fixes to the framework fails,
# and the message names the command that patches it; scripts/patch-juce then
# says what a tree has. The stand-in tree is only what the checks read.
set -euo pipefail

root="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/fretlark-unpatched-juce.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

tree="$scratch/JUCE"
mkdir -p "$tree/modules"
echo "project(JUCE VERSION 8.0.6 LANGUAGES C CXX)" >"$tree/CMakeLists.txt"

fail() { echo "FAIL: $1"; cat "$scratch/configure.log" 2>/dev/null | tail -n 30; exit 1; }

if timeout 120 cmake -S "$root" -B "$scratch/build" -DFRETLARK_JUCE_DIR="$tree" -DFRETLARK_BUILD_TESTS=OFF \
    >"$scratch/configure.log" 2>&1; then
    fail "the build configured against a JUCE tree without our patches"
fi
tr -s ' \n' ' ' <"$scratch/configure.log" | grep -q "lacks Fretlark's fixes to the framework" \
    || fail "the refusal did not say what the tree lacks"
tr -s ' \n' ' ' <"$scratch/configure.log" | grep -q "scripts/patch-juce '$tree'" \
    || fail "the refusal did not name the command that patches the tree"
echo "an unpatched tree is refused, naming scripts/patch-juce"

if "$root/scripts/patch-juce" --check "$tree" 2>/dev/null; then
    fail "scripts/patch-juce --check passed a tree without the patches"
fi
echo "scripts/patch-juce --check tells the tree lacks them"
