#!/bin/sh
# Peak memory of the whole process packing and unpacking a large file: at most 128 MiB whatever
# the size and the number of threads. bench/memory.sh ZORVIX [--threads "N..."] [SIZE...]: each
# SIZE (bytes; default 1000000000) is a file of text made from the system's documentation,
# packed and unpacked with each N of --threads (default: zorvix's own choice, every core), into
# new files under ${TMPDIR:-/tmp} and to a pipe, the peak read from the kernel's accounting of
# the finished process (/usr/bin/time). Needs SIZE times about 2.7 of free disk. Exit status 1
# when a peak is over the bound or an unpacked result differs.
#   bench/memory.sh build/release/bin/zorvix --threads "1 64 256 1024" 1000000000 2147483647
set -eu
zorvix=$1
shift
threads=default
if [ "${1:-}" = --threads ]; then
    threads=$2
    shift 2
fi
[ $# -gt 0 ] || set -- 1000000000
bound_kib=$((128 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvix-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# About 100 MB of real text, repeated to each size.
for f in $(find /usr/share/doc /usr/share/man -type f 2>/dev/null | sort); do
    case $f in *.gz) zcat -f "$f" 2>/dev/null || true ;; *) cat "$f" 2>/dev/null || true ;; esac
done | head -c 104857600 > "$work/base"
status=0
# run STEP IN OUT LABEL [--threads N]: one zorvix run under /usr/bin/time, its peak checked.
run() {
    step=$1 in=$2 out=$3 label=$4
    shift 4
    rm -f "$work/back"
    if [ "$out" = - ]; then
        # To a pipe: what comes out is compared with what it must be as it arrives.
        if [ "$step" = pack ]; then want="$work/packed"; else want="$work/source"; fi
        /usr/bin/time -f '%M %e' -o "$work/time" "$zorvix" $step "$@" "$in" - 2> /dev/null | cmp -s - "$want" ||
            { echo "$step $label: differs"; status=1; }
    else
        /usr/bin/time -f '%M %e' -o "$work/time" "$zorvix" $step "$@" "$in" "$out" > /dev/null
    fi
    read -r peak seconds < "$work/time"
    verdict=ok
    [ "$peak" -le $bound_kib ] || { verdict="OVER $bound_kib KiB"; status=1; }
    echo "$step $label: peak $((peak / 1024)) MiB, $seconds s, $verdict"
}
for size in "$@"; do
    copies=$((size / 104857600 + 1))
    i=0
    while [ $i -lt $copies ]; do cat "$work/base"; i=$((i + 1)); done | head -c "$size" > "$work/source"
    # The reference packing, whose bytes every other run must give.
    rm -f "$work/packed"
    "$zorvix" pack "$work/source" "$work/packed" > /dev/null
    for n in $threads; do
        if [ "$n" = default ]; then set --; else set -- --threads "$n"; fi
        for to in file pipe; do
            label="$size bytes, $n threads, to a $to"
            if [ $to = file ]; then
                run pack "$work/source" "$work/again" "$label" "$@"
                cmp -s "$work/again" "$work/packed" || { echo "pack $label: differs"; status=1; }
                rm -f "$work/again"
                run unpack "$work/packed" "$work/back" "$label" "$@"
                cmp -s "$work/source" "$work/back" || { echo "unpack $label: differs from the source"; status=1; }
            else
                run pack "$work/source" - "$label" "$@"
                run unpack "$work/packed" - "$label" "$@"
            fi
        done
    done
    rm -f "$work/source" "$work/packed" "$work/back"
done
exit $status
