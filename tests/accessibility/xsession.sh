#!/bin/sh
# Runs a command in a desktop session of its own: a virtual X server, a private session bus
# (which starts the accessibility bus on demand) and, with --wm, a window manager (openbox unless
# named: --wm=icewm), with --panel the tint2 panel and its task list as well.
# Usage: sh xsession.sh [--wm[=NAME]] [--panel] COMMAND [ARGUMENTS...]
set -u
wm=
panel=
while :; do
    case "${1:-}" in
    --wm) wm=openbox ;;
    --wm=*) wm=${1#--wm=} ;;
    --panel) panel=tint2 ;;
    *) break ;;
    esac
    shift
done
for tool in Xvfb dbus-run-session xdotool xprop $wm $panel; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d) || exit 1
server=
manager=
taskbar=
cleanup() {
    [ -n "$taskbar" ] && kill "$taskbar" 2>/dev/null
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
    case "$wm" in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    # The manager alone, without the helpers its session would start.
    icewm) icewm >"$work/wm.log" 2>&1 & ;;
    *) echo "unknown window manager: $wm"; exit 1 ;;
    esac
    manager=$!
    # Running once it has claimed the screen: its check window is on the root.
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "$wm did not start"; cat "$work/wm.log"; exit 1; }
        sleep 0.05
    done
fi
if [ -n "$panel" ]; then
    tint2 >"$work/panel.log" 2>&1 &
    taskbar=$!
    # Its own window is a dock on the root's client list once it runs.
    tries=0
    until xdotool search --class tint2 >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "tint2 did not start"; cat "$work/panel.log"; exit 1; }
        sleep 0.05
    done
fi

# The bus daemons' own chatter stays out of the test's output.
dbus-run-session -- "$@" 2>"$work/errors"
status=$?
grep -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon' "$work/errors" >&2
exit $status
