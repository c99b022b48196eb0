#!/bin/sh
# Runs a command in a desktop session of its own: a virtual X server, a private session bus
# (which starts the accessibility bus on demand) and, with --wm, the openbox window manager.
# Usage: sh xsession.sh [--wm] COMMAND [ARGUMENTS...]
set -u
wm=
if [ "${1:-}" = "--wm" ]; then
    wm=1
    shift
fi
for tool in Xvfb dbus-run-session xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d) || exit 1
server=
manager=
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The server picks a free display and says which.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/display" || { cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$work/home"
mkdir "$HOME"

if [ -n "$wm" ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager=$!
    # Running once it has claimed the screen: its check window is on the root.
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }
        sleep 0.05
    done
fi

# The bus daemons' own chatter stays out of the test's output.
dbus-run-session -- "$@" 2>"$work/errors"
status=$?
grep -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon' "$work/errors" >&2
exit $status
