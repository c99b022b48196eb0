#!/bin/sh
# Installs into a temporary prefix and starts the installed program through its link.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -L "$prefix/bin/zorvix" ] || fail "bin/zorvix is not a link"
version=$("$prefix/bin/zorvix" --version | head -n 1) || fail "zorvix --version exited $?"
[ "$version" = "zorvix $2" ] || fail "--version printed '$version', not the version $2"

# Every picture the program reads must lie beside the real executable.
real=$(readlink -f "$prefix/bin/zorvix")
folder=$(dirname "$real")
[ "$folder" = "$(readlink -f "$prefix/lib/zorvix")" ] || fail "the link leads to $real"
for picture in sys1.dat sys2.dat sys5.dat sys6.dat sys7.dat sys8.dat sys9.dat sys10.dat \
               sys11.dat sys12.dat sys13.dat system.dat sys.dat; do
    [ -s "$folder/$picture" ] || fail "$picture is not beside the executable"
done
# A window start through the link loads the window library beside the real executable.
(exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$prefix/bin/zorvix" >/dev/null 2>&1) &
pid=$!
tries=0
until grep -q " $folder/zorvix-gui.so\$" "/proc/$pid/maps" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        fail "a window start did not load $folder/zorvix-gui.so"
    fi
    sleep 0.1
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null || :
[ -f "$prefix/share/applications/ru.velmora.zorvix.desktop" ] || fail "no desktop entry"
for size in 16 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/zorvix.png" ] || fail "no ${size}px icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/zorvix.svg" ] || fail "no scalable icon"
echo "installed and started: $version"
