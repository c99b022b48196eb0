#!/bin/sh
# Times opening long one-line notes (and, beside them, notes of short lines) in the note editor,
# the longest time the window's thread is busy meanwhile, and how soon a close request ends it.
#   sh bench/note_open.sh [BUILD [OTHER]]   BUILD: a build folder with bench_note_open (build/bench);
#                                           OTHER: a second one (another version), run on each
#                                           note beside the first
#   sh bench/note_open.sh --one-block [BUILD]
#                                           long lines in the editor, each beside the same text
#                                           as one block in a box laid out alike
# make bench builds it; the notes are generated in a temporary folder and removed afterwards.
set -eu
one_block=false
if [ "${1:-}" = --one-block ]; then
    one_block=true
    shift
fi
builds=${*:-build/bench}
for build in $builds; do
    [ -x "$build/bin/bench_note_open" ] || { echo "no $build/bin/bench_note_open: run make bench first" >&2; exit 1; }
done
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
if $one_block; then
    words 1048576 > "$work/words-1-MB.txt"
    words 10485760 > "$work/words-10-MB.txt"
    words 52428800 > "$work/words-50-MB.txt"
    letters 262144 > "$work/letters-256-KB.txt"
    letters 1048576 > "$work/letters-1-MB.txt"
    for note in words-1-MB words-10-MB words-50-MB letters-256-KB letters-1-MB; do
        for build in $builds; do
            for mode in "" --one-block; do
                printf '%-14s ' "$build"
                QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_note_open" $mode "$work/$note.txt" 2>/dev/null
            done
        done
    done
    exit 0
fi
for mb in 1 10 100; do
    bytes=$((mb * 1048576))
    words "$bytes" > "$work/words-$mb-MB.txt"
    letters "$bytes" > "$work/letters-$mb-MB.txt"
    lines "$bytes" > "$work/lines-$mb-MB.txt"
done
# 200 MB of short lines: the most lines, hence the most work, the window's thread can be given.
lines $((200 * 1048576)) > "$work/lines-200-MB.txt"
# Each note in a fresh editor of its own, with each build in turn.
run() {
    for build in $builds; do
        printf '%-14s ' "$build"
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_note_open" "$@" 2>/dev/null
    done
}
for note in words-1 letters-1 lines-1 words-10 letters-10 lines-10 words-100 letters-100 lines-100 lines-200; do
    run "$work/$note-MB.txt"
done
# The window manager's close while the 200 MB note goes into the editor, early and late.
for ms in 1000 4000; do
    run --close-after $ms "$work/lines-200-MB.txt"
done
