#!/bin/sh
# A note saved from the editor onto a drive filled to the brim: a small file system of its own,
# under wine mapped as drive X:. sh full_drive.sh TEST-PROGRAM [WINE-RUN]
program=$1
wine_run=${2:-}
case='saveOntoAFullDiskShowsTheErrorAndKeepsTheOldNote:full drive'
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the full drive needs root to mount a file system"; exit 77; }
work=$(mktemp -d)
letter=
trap '[ -z "$letter" ] || rm -f "$letter"; umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/disk"
mount -t tmpfs -o size=256k tmpfs "$work/disk" || { echo "SKIPPED: no file system could be mounted"; exit 77; }
status=0
if [ -z "$wine_run" ]; then
    ZORVIX_FULL_DRIVE=$work/disk QT_QPA_PLATFORM=offscreen "$program" "$case" >"$work/log" 2>&1 || status=$?
else
    WINEPREFIX=$(cd "$(dirname "$program")/.." && pwd)/wineprefix
    export WINEPREFIX
    "$wine_run" --qtest "$program" -functions >/dev/null 2>&1 # the prefix exists before a drive is added
    letter=$WINEPREFIX/dosdevices/x:
    ln -sfn "$work/disk" "$letter"
    ZORVIX_FULL_DRIVE='X:\' "$wine_run" --qtest "$program" -platform offscreen "$case" >"$work/log" 2>&1 ||
        status=$?
fi
cat "$work/log"
# The case ran, rather than a table without it.
grep -q "^PASS   : .*(full drive)" "$work/log" || status=1
exit $status
