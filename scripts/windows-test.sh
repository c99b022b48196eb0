#!/bin/sh
# Both programs and the tests for 64-bit Windows (mingw-w64, static Qt); the tests run under wine
# on the offscreen platform: scripts/windows-test.sh [LINUX-ZORVIX]
# The Qt for Windows is ../shared/qt-mingw when there, else built once per machine from Debian's
# source into a cache outside the build tree. ZORVIX_SKIP_WINDOWS=1 skips all of it, saying so.
set -eu
if [ -n "${ZORVIX_SKIP_WINDOWS:-}" ]; then
    echo "*** The Windows half did NOT run (ZORVIX_SKIP_WINDOWS is set):"
    echo "*** zorvix.exe and setup.exe were neither built nor tested."
    exit 0
fi
root=$(pwd)
qt=$root/../shared/qt-mingw
if [ ! -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    qt=${ZORVIX_QT_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvix/qt-mingw-6.4.2}
    # Two runs at once on one machine: the second waits for the first's build and takes it.
    mkdir -p "$(dirname "$qt")"
    exec 8>"$qt.lock"
    flock 8
    if [ ! -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "No Qt for Windows at ../shared/qt-mingw: building it once into $qt"
        sh scripts/build-qt-mingw.sh "$qt"
    fi
    flock -u 8
fi
# The Linux program whose outputs the Windows one must match, when it has been built.
linux=
if [ -n "${1:-}" ] && [ -x "$1" ]; then
    linux=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi
cmake --preset windows -DZORVIX_QT_MINGW="$qt" -DZORVIX_LINUX_PROGRAM="$linux"
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
jobs=${JOBS:-$(nproc)}
log=build/windows/windows-tests.log
again=build/windows/reproducible.log
status=0
# A second build of what is shipped, from a copy of the tree at another depth, byte for byte; on
# 8 cores or more beside the tests, which leave most of them idle.
if [ "$jobs" -ge 8 ]; then
    JOBS=$jobs sh tests/win32/reproducible_build.sh build/windows >"$again" 2>&1 &
    second=$!
fi
ctest --preset windows -j "$jobs" >"$log" 2>&1 || status=$?
cat "$log"
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" || true)
echo "Windows tests under wine: $summary"
if [ "$jobs" -ge 8 ]; then
    wait "$second" || status=1
    cat "$again"
else
    JOBS=$jobs sh tests/win32/reproducible_build.sh build/windows || status=1
fi
exit $status
