#!/bin/sh
# Series of whole-process timings of packing and unpacking large files on every core, each beside
# cp of the same bytes. bench/large_files.sh ZORVIX [SERIES] [PAIRS] [SIZE...]: for each SIZE
# (bytes; default 1000000000 and 2147483647) a file of text made from the system's
# documentation is packed once; then each series times, for each size, PAIRS pairs (default 5,
# after one pair not counted) of zorvix unpack against cp of the unpacked bytes, and of zorvix
# pack against cp of the source, the two in turn, each writing a new file under
# ${TMPDIR:-/tmp}. One line a series and case: the medians of both, the median of the pairs'
# ratios and the system time's median. Needs SIZE times about 3.2 of free disk.
#   bench/large_files.sh build/release/bin/zorvix 10 5
set -eu
zorvix=$1
series=${2:-10}
pairs=${3:-5}
shift $(($# < 3 ? $# : 3))
[ $# -gt 0 ] || set -- 1000000000 2147483647
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvix-large.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
for f in $(find /usr/share/doc /usr/share/man -type f 2>/dev/null | sort); do
    case $f in *.gz) zcat -f "$f" 2>/dev/null || true ;; *) cat "$f" 2>/dev/null || true ;; esac
done | head -c 104857600 > "$work/base"
for size in "$@"; do
    copies=$((size / 104857600 + 1))
    i=0
    while [ $i -lt $copies ]; do cat "$work/base"; i=$((i + 1)); done | head -c "$size" > "$work/src$size"
    "$zorvix" pack -q "$work/src$size" "$work/packed$size"
done
rm -f "$work/base"
# timed OUT CMD...: CMD writing the new file OUT; prints "wall sys" (seconds).
timed() {
    out=$1
    shift
    rm -f "$out"
    start=$(date +%s%N)
    /usr/bin/time -f '%S' -o "$work/time" "$@" > /dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat "$work/time")" | awk '{printf "%.3f %s\n", $1 / 1000, $2}'
}
median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
s=1
while [ $s -le "$series" ]; do
    for size in "$@"; do
        for step in unpack pack; do
            if [ $step = unpack ]; then in="$work/packed$size"; same="$work/src$size"; else in="$work/src$size"; same="$work/src$size"; fi
            : > "$work/pairs"
            p=0
            while [ $p -le "$pairs" ]; do
                z=$(timed "$work/out" "$zorvix" $step -q "$in" "$work/out")
                c=$(timed "$work/copy" cp "$same" "$work/copy")
                if [ $p -gt 0 ]; then echo "$z $c" >> "$work/pairs"; fi
                p=$((p + 1))
            done
            rm -f "$work/out" "$work/copy"
            zw=$(awk '{print $1}' "$work/pairs" | median)
            zs=$(awk '{print $2}' "$work/pairs" | median)
            cw=$(awk '{print $3}' "$work/pairs" | median)
            r=$(awk '{printf "%.4f\n", $1 / ($3 > 0 ? $3 : 0.001)}' "$work/pairs" | median)
            echo "series $s, $step $size bytes: zorvix $zw s (sys $zs s), cp $cw s, ratio $r"
        done
    done
    s=$((s + 1))
done
