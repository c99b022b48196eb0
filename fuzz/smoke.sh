#!/bin/sh
# Runs every fuzz target of a fuzz build briefly: fuzz/smoke.sh BUILD_DIR [SECONDS_PER_TARGET]
# A crash, a leak, a sanitizer report or an allocation above the cap fails the run.
set -eu

# fuzz/smoke.sh --one WORK SECONDS TARGET: one target, its seeds and findings in WORK; what it
# says goes to WORK/NAME.out.
if [ "${1:-}" = --one ]; then
    work=$2 seconds=$3 target=$4
    name=$(basename "$target")
    exec > "$work/$name.out" 2>&1
    mkdir -p "$work/$name"
    # 4 KiB inputs can describe at most 32 KiB of output: 64 MiB is far above any honest need.
    status=0
    "$target" -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=64 -rss_limit_mb=1024 \
        -timeout=10 -artifact_prefix="$work/$name-" "$work/$name" > "$work/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$work/$name.log"
        for crash in "$work/$name"-crash-* "$work/$name"-leak-* "$work/$name"-oom-* "$work/$name"-timeout-*; do
            [ -f "$crash" ] && od -A d -t x1 "$crash" | head -n 20
        done
        echo "$name failed (exit $status)"
        exit 1
    fi
    echo "== $name, $seconds s: $(grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$work/$name.log" | tail -n 1)"
    exit 0
fi

build=${1:?usage: fuzz/smoke.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-${FUZZ_SECONDS:-8}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds: the worked examples of the packed format, as streams and as inputs.
seed() { mkdir -p "$work/$1"; printf "$3" > "$work/$1/$2"; }
seed fuzz_huffman_decode abc '\110\105\063\015\140\003\000\000\000\003\000\141\002\142\002\143\001\015\015'
seed fuzz_huffman_decode aab '\110\105\063\015\142\003\000\000\000\002\000\141\001\142\001\002\004'
seed fuzz_huffman_decode stored '\110\105\060\015\141\141\141\141'
# 160 bytes of generated text, packed: long enough for the decoder's fast loop.
seed fuzz_huffman_decode text '\110\105\063\015\127\240\000\000\000\047\000\012\006\015\007\040\002\054\006\056\007\061\006\064\007\071\007\101\007\111\007\141\005\142\007\144\005\145\004\146\006\147\006\150\006\151\006\152\007\153\007\154\005\155\005\156\005\157\004\160\006\162\005\163\005\164\005\165\007\167\004\170\007\171\005\352\007\364\007\370\006\371\007\374\007\375\007\376\006\326\233\131\144\213\145\162\311\227\206\124\124\155\152\265\275\213\253\237\073\032\325\064\275\276\320\351\276\036\022\175\204\231\353\047\203\343\207\111\151\046\332\164\257\236\276\315\077\056\251\277\103\245\026\055\172\072\317\063\123\313\346\214\155\213\145\174\156\234\302\167\015\152\337\126\046\303\204\031\245\132\010\075\341\365\120\313\340\123\313\322\357\062\342\340\020\070\216\034\221\132\106\346\245\126\204\034\037\163\077\233\034\351\356\061\352\171\133\006'
seed fuzz_huffman_roundtrip abc 'abc'
seed fuzz_huffman_parallel abc '\003\001\110\105\063\015\140\003\000\000\000\003\000\141\002\142\002\143\001\015\015'
seed fuzz_huffman_parallel text '\016\002The quick brown fox jumps over the lazy dog, again and again.\r\n'
seed fuzz_huffman_pieces pack '\004\003\002The quick brown fox jumps over the lazy dog, again and again.\r\n'
seed fuzz_huffman_pieces unpack '\051\001\000The quick brown fox jumps over the lazy dog, again and again.\r\n'
seed fuzz_huffman_roundtrip text 'The quick brown fox jumps over the lazy dog, again and again.\r\n'

# Each target runs for the given time whatever the machine, so on few cores they take turns
# (one sharing its core would try fewer inputs) and on many they run at once.
parallel=$(( ${JOBS:-$(nproc)} / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
targets=$(find "$build/bin" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort)
[ -n "$targets" ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }
status=0
printf '%s\n' $targets | xargs -P "$parallel" -n 1 sh "$0" --one "$work" "$seconds" || status=$?
for target in $targets; do
    cat "$work/$(basename "$target").out"
done
[ "$status" -eq 0 ] || { echo "fuzz smoke failed" >&2; exit 1; }
