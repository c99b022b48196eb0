#!/bin/sh
# The windows of both programs under wine on a virtual X server, as the taskbar sees them:
# window_styles.sh WINE-RUN XSESSION WINDOW_STYLES.exe ZORVIX.exe SETUP.exe
set -u
run=$1 session=$2 styles=$3 zorvix=$4 setup=$5
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
# An empty note file opens the editor with its chooser; any other file the pack window.
: >"$work/note.kvr"
printf 'abc' >"$work/data.bin"
status=0
for scenario in "setup $(windows "$setup")" "editor $(windows "$zorvix") $(windows "$work/note.kvr")" \
    "pack $(windows "$zorvix") $(windows "$work/data.bin")" "about $(windows "$zorvix")"; do
    printf '== %s\n' "$scenario"
    # shellcheck disable=SC2086 # the scenario's words are its arguments
    sh "$(dirname "$0")/with_display.sh" "$session" "$run" "$styles" $scenario || status=1
done
exit $status
