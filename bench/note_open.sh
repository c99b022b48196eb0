#!/bin/sh
# Times opening long one-line notes (and, beside them, notes of short lines) in the note editor.
#   sh bench/note_open.sh [BUILD]      BUILD: a build folder with bench_note_open (build/bench)
# make bench builds it; the notes are generated in a temporary folder and removed afterwards.
set -eu
build=${1:-build/bench}
program=$build/bin/bench_note_open
[ -x "$program" ] || { echo "no $program: run make bench first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Words of Windows-1251 text with blanks, no line break at all.
words() {
    awk -v size="$1" 'BEGIN { srand(7); n = split("the packed file holds a tree of codes and bits zorvix 1999", w, " ");
        while (written < size) { s = w[int(rand() * n) + 1] " "; printf "%s", s; written += length(s) } }' | head -c "$1"
}
# Letters without a blank: the hardest line to wrap.
letters() {
    awk -v size="$1" 'BEGIN { for (i = 0; i < size; i += 64) printf "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab" }' | head -c "$1"
}
# The same words in lines of about 80 characters.
lines() {
    words "$1" | fold -s -w 78 | sed 's/$/\r/' | head -c "$1"
}
for mb in 1 10 100; do
    bytes=$((mb * 1048576))
    words "$bytes" > "$work/words-$mb-MB.txt"
    letters "$bytes" > "$work/letters-$mb-MB.txt"
    lines "$bytes" > "$work/lines-$mb-MB.txt"
done
# Each note in a fresh editor of its own.
for mb in 1 10 100; do
    for kind in words letters lines; do
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$work/$kind-$mb-MB.txt" 2>/dev/null
    done
done
