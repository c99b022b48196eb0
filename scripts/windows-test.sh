#!/bin/sh
# Cross-builds the codec and its tests for 64-bit Windows with mingw-w64 and runs them under
# wine, headless: scripts/windows-test.sh [BUILD_DIR]
set -eu
build=${1:-build/windows}
root=$(pwd)
cmake -S windows -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
cmake --build "$build" -j "${JOBS:-$(nproc)}"

# A prefix of our own inside the build folder, no display, no noise, and no offer to install
# the .NET or HTML runtimes that console programs never need.
export WINEPREFIX="$root/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init > "$root/$build/wineboot.log" 2>&1 || { cat "$root/$build/wineboot.log"; exit 1; }
fi
for test in "$build"/bin/test_*.exe; do
    echo "== $(basename "$test") under wine"
    "$wine" "$test" --gtest_brief=1
done
