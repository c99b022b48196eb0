#!/bin/sh
# Runs every fuzz target of a fuzz build briefly: fuzz/smoke.sh BUILD_DIR [SECONDS_PER_TARGET]
# A crash, a leak, a sanitizer report or an allocation above the cap fails the run.
set -eu
build=${1:?usage: fuzz/smoke.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-${FUZZ_SECONDS:-8}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds: the worked examples of the packed format, as streams and as inputs.
seed() { mkdir -p "$work/$1"; printf "$3" > "$work/$1/$2"; }
seed fuzz_huffman_decode abc '\110\105\063\015\140\003\000\000\000\003\000\141\002\142\002\143\001\015\015'
seed fuzz_huffman_decode aab '\110\105\063\015\142\003\000\000\000\002\000\141\001\142\001\002\004'
seed fuzz_huffman_decode stored '\110\105\060\015\141\141\141\141'
seed fuzz_huffman_roundtrip abc 'abc'
seed fuzz_huffman_roundtrip text 'The quick brown fox jumps over the lazy dog, again and again.\r\n'

found=0
for target in "$build"/bin/fuzz_*; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    mkdir -p "$work/$name"
    echo "== $name, $seconds s"
    # 4 KiB inputs can describe at most 32 KiB of output: 64 MiB is far above any honest need.
    status=0
    "$target" -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=64 -rss_limit_mb=1024 \
        -timeout=10 -artifact_prefix="$work/" "$work/$name" > "$work/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$work/$name.log"
        for crash in "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-*; do
            [ -f "$crash" ] && od -A d -t x1 "$crash" | head -n 20
        done
        echo "$name failed (exit $status)" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$work/$name.log" | tail -n 1
done
[ "$found" -eq 1 ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }
