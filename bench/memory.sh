#!/bin/sh
# Peak memory of the whole process packing and unpacking a large file: at most 128 MiB whatever
# the size. bench/memory.sh ZORVIX [SIZE...]: each SIZE (bytes; default 1000000000) is a file of
# text made from the system's documentation, packed and unpacked into new files under
# ${TMPDIR:-/tmp}, the peak read from the kernel's accounting of the finished process
# (/usr/bin/time). Needs SIZE times about 2.7 of free disk. Exit status 1 when a peak is over
# the bound or the unpacked file differs.
set -eu
zorvix=$1
shift
[ $# -gt 0 ] || set -- 1000000000
bound_kib=$((128 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvix-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# About 100 MB of real text, repeated to each size.
for f in $(find /usr/share/doc /usr/share/man -type f 2>/dev/null | sort); do
    case $f in *.gz) zcat -f "$f" 2>/dev/null || true ;; *) cat "$f" 2>/dev/null || true ;; esac
done | head -c 104857600 > "$work/base"
status=0
for size in "$@"; do
    copies=$((size / 104857600 + 1))
    i=0
    while [ $i -lt $copies ]; do cat "$work/base"; i=$((i + 1)); done | head -c "$size" > "$work/source"
    for step in pack unpack; do
        if [ $step = pack ]; then in=source; out=packed; else in=packed; out=back; fi
        rm -f "$work/$out"
        /usr/bin/time -f '%M %e' -o "$work/time" "$zorvix" $step "$work/$in" "$work/$out" > /dev/null
        read -r peak seconds < "$work/time"
        verdict=ok
        [ "$peak" -le $bound_kib ] || { verdict="OVER $bound_kib KiB"; status=1; }
        echo "$step $size bytes: peak $((peak / 1024)) MiB, $seconds s, $verdict"
    done
    cmp -s "$work/source" "$work/back" || { echo "unpack $size bytes: differs from the source"; status=1; }
    rm -f "$work/source" "$work/packed" "$work/back"
done
exit $status
