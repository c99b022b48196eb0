#!/bin/sh
# The installer package's zorvix, started from a folder holding libraries of the names it loads,
# loads none of them: neither on the command line nor at a window start.
# $1: the installer package; $2: tests/support/cli.sh; $3: a C++ compiler; $4: planted.cpp.
set -u
files=$(cd "$1/files" && pwd)
cxx=$3
source=$4
. "$2"
program=$files/zorvix
[ -x "$program" ] || { fail "no $program"; finish; }

# plant NAME: NAME in plant/, its constructor leaving plant/NAME.ran. It is an auxiliary filter of
# the system's library of that name, with its symbol versions, so a program that loads it runs on
# as with the real one.
mkdir plant
plant() {
    real=$(ldconfig -p | awk -v name="$1" '$1 == name && /x86-64/ { print $NF; exit }')
    [ -n "$real" ] || { fail "the system has no $1"; return; }
    for elf in "$files"/*; do objdump -p "$elf" 2>/dev/null; done |
        awk -v name="$1" '/^  required from / { mine = ($3 == name ":"); next }
                          /^    0x/ { if (mine) print $4; next } { mine = 0 }' |
        sort -u | sed 's/$/ { };/' >"$1.map"
    versions=
    [ -s "$1.map" ] && versions=-Wl,--version-script="$1.map"
    "$cxx" -shared -fPIC -o "plant/$1" -Wl,-soname,"$1" -Wl,--auxiliary="$real" $versions \
        -DPLANTED_MARKER="\"$work/plant/$1.ran\"" "$source" || fail "cannot build the planted $1"
}
plant libQt6Core.so.6
plant libxcb.so.1

# start NAME [VARIABLE=VALUE...]: zorvix from plant/, as a command and as a window start; the
# window start is ended once it has loaded both libraries.
start() {
    name=$1
    shift
    (cd plant && env "$@" "$program" --version >../out 2>../err) || fail "$name: --version failed: $(cat err)"
    head -n 1 out | grep -q '^zorvix [0-9]' || fail "$name: --version printed $(cat out)"
    (cd plant && exec env "$@" QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1) &
    pid=$!
    tries=0
    until grep -q 'libxcb\.so\.1' "/proc/$pid/maps" 2>/dev/null && grep -q 'libQt6Core\.so\.6' "/proc/$pid/maps"; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] && kill -0 "$pid" 2>/dev/null || { fail "$name: the window start never loaded libxcb"; break; }
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

start "started in the folder"
for library in libQt6Core.so.6 libxcb.so.1; do
    [ -e "plant/$library.ran" ] && fail "the planted $library ran"
done

# The planted libraries do run where the loader is told to look.
start "told to look there" LD_LIBRARY_PATH="$work/plant"
for library in libQt6Core.so.6 libxcb.so.1; do
    [ -e "plant/$library.ran" ] || fail "the planted $library did not run even from LD_LIBRARY_PATH"
done
finish "no planted library ran"
