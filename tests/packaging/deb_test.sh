#!/bin/sh
# Builds the .deb and checks what it holds.
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
listing=$(dpkg-deb -c "$deb")
fail() { echo "FAIL: $*" >&2; echo "$listing" >&2; exit 1; }
echo "$listing" | grep -q ' ./usr/lib/zorvix/zorvix$' || fail "no program in the program folder"
echo "$listing" | grep -q ' ./usr/lib/zorvix/system.dat$' || fail "no pictures in the program folder"
echo "$listing" | grep -q ' ./usr/bin/zorvix -> ../lib/zorvix/zorvix$' || fail "no link in bin"
echo "$listing" | grep -q ' ./usr/share/applications/zorvix.desktop$' || fail "no desktop entry"
echo "$listing" | grep -q ' ./usr/share/icons/hicolor/48x48/apps/zorvix.png$' || fail "no icon"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libqt6widgets6' || fail "Depends lacks Qt: $depends"
echo "$listing"
