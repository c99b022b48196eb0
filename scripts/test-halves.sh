#!/bin/sh
# What make test runs after the dev build: the Linux half (ctest, then the fuzz smoke) and the
# Windows half (scripts/windows-test.sh). With 8 cores or more the halves run at once, the Windows
# one into build/windows-half.log, shown when both have ended; the Windows build is mostly
# waiting on the Linux half's long window tests anyway. On fewer cores they run one after the
# other, as before: the Windows build would take the cores the Linux window tests wait for.
set -u
jobs=${JOBS:-$(nproc)}
linux_half() { ctest --preset dev -j "$jobs" && make --no-print-directory fuzz-smoke JOBS="$jobs"; }
windows_half() { make --no-print-directory windows-test JOBS="$jobs"; }
if [ "$jobs" -lt 8 ]; then
    linux_half && windows_half
    exit
fi
mkdir -p build
log=build/windows-half.log
echo "The Windows half runs beside the Linux one; its output follows the Linux half's ($log)."
windows_half >"$log" 2>&1 &
windows=$!
linux=0
linux_half || linux=$?
windows_status=0
wait "$windows" || windows_status=$?
cat "$log"
[ "$linux" -eq 0 ] && echo "Linux half: passed" || echo "Linux half: FAILED (see above)"
[ "$windows_status" -eq 0 ] && echo "Windows half: passed" || echo "Windows half: FAILED (see above)"
[ "$linux" -eq 0 ] && [ "$windows_status" -eq 0 ]
