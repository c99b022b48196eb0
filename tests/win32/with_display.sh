#!/bin/sh
# Runs a command (a wine-run.sh line) with wine's programs on a virtual X server of their own, so
# that they get real windows: with_display.sh XSESSION COMMAND [ARGUMENTS...]
session=$1
shift
exec sh "$session" sh -c 'WINE_DISPLAY=$DISPLAY exec "$0" "$@"' "$@"
