#!/bin/sh
# Runs a Windows program of the build under wine: wine-run.sh [--qtest] PROGRAM.exe [ARGUMENTS...]
# --qtest: a QtTest program, whose log goes to the debugger rather than to a standard output
# that is no console, so it is written to a file and shown from there.
# The prefix is the build's own (WINEPREFIX, else beside the program's folder), made on first use;
# no display unless WINE_DISPLAY names one, and no offer to install runtimes console programs
# never need (further WINEDLLOVERRIDES are kept).
set -eu
qtest=
if [ "$1" = --qtest ]; then
    qtest=1
    shift
fi
program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(cd "$(dirname "$program")/.." && pwd)/wineprefix
fi
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ -n "${WINE_DISPLAY:-}" ]; then
    export DISPLAY="$WINE_DISPLAY"
else
    unset DISPLAY
fi
unset WAYLAND_DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Two tests starting at once must not both make the prefix.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1
    flock -u 9
fi
if [ -z "$qtest" ]; then
    exec "$wine" "$program" "$@"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$wine" "$program" "$@" -o "Z:$log,txt" || status=$?
cat "$log"
exit "$status"
