#!/bin/sh
# Streams at the edges of the format, unpacked from a regular file and from a pipe: bytes after
# the data bits are ignored whatever the code lengths, a coded stream of N = 0 is its own
# result, and the stored form of nothing is an empty file. A pipe is read no further than the
# stream can need: what follows stays in the pipe for the next reader.
# $1: the zorvix program; $2: tests/support/cli.sh.
set -u
zorvix=$1
. "$2"

size_of() { wc -c <"$1" | tr -d ' '; }
# source_size FILE: the number the statistics in FILE give as the source size.
source_size() { sed -n 's/^Source size: \([0-9]*\) bytes$/\1/p' "$1"; }

printf 'aab' >one-bit      # codes of 1 bit
printf 'abc' >two-bits     # 1 and 2 bits
awk 'BEGIN { for (r = 0; r < 3; r++) for (i = 0; i < 256; i++) printf "%c", i }' >eight-bits
# Weights of the Fibonacci numbers: codes from 1 to 21 bits, so that the longest code times N
# lies far beyond the stream's end.
awk 'BEGIN { a = 1; b = 1; for (i = 0; i < 22; i++) { for (j = 0; j < a; j++) printf "%c", 65 + i; t = a + b; a = b; b = t } }' >long-codes
seq 1 20000 >text
head -c 3000000 /dev/zero >three-mb
printf 'x' >one-byte
awk 'BEGIN { for (i = 0; i < 100; i++) printf "%c", (i * 37) % 256 }' >hundred-bytes
for source in one-bit two-bits eight-bits long-codes text; do
    "$zorvix" pack "$source" "$source.pqz" >/dev/null || fail "pack $source"
done
# N = 0 with a table, code bits and more behind it that are never read; the stored form of
# nothing, and of something.
printf 'HE3\r\177\000\000\000\000\377\377\022\064\126' >n-zero.pqz
printf 'HE3\r\000\000\000\000\000' >n-zero-bare.pqz
printf 'HE0\r' >stored-empty.pqz
printf 'HE0\rzzzz' >stored.pqz

# unpack_both NAME INPUT WANT: INPUT unpacks to WANT from the file and from a pipe; from the file
# the source size is the file's, from the pipe what was read, the rest left in the pipe.
unpack_both() {
    name=$1
    total=$(size_of "$2")
    rm -f file.back pipe.back left
    expect 0 "$name, file" "$zorvix" unpack "$2" file.back
    cmp -s file.back "$3" || fail "$name, file: other bytes"
    [ "$(source_size out)" = "$total" ] || fail "$name, file: source size $(source_size out), not $total"

    expect 0 "$name, pipe" sh -c "cat '$2' | { \"$zorvix\" unpack - pipe.back; cat >left; }"
    cmp -s pipe.back "$3" || fail "$name, pipe: other bytes"
    read=$(source_size out)
    [ -n "$read" ] && [ $((read + $(size_of left))) -eq "$total" ] ||
        fail "$name, pipe: $read bytes read and $(size_of left) left of $total"
}

for source in one-bit two-bits eight-bits long-codes text; do
    for after in one-byte hundred-bytes three-mb; do
        cat "$source.pqz" "$after" >with-more.pqz
        unpack_both "$source and $after after it" with-more.pqz "$source"
    done
    # Read to the stream's bound, whatever an endless writer still has.
    rm -f endless.back
    expect 0 "$source and endless zeros, pipe" \
        sh -c "{ cat '$source.pqz'; cat /dev/zero; } | \"$zorvix\" unpack - endless.back"
    cmp -s endless.back "$source" || fail "$source and endless zeros, pipe: other bytes"
done
# The longest codes reach past the stream's end: of three megabytes after it, a pipe is read to
# the bound alone.
cat long-codes.pqz three-mb | { "$zorvix" unpack - bound.back >out; cat >left; }
[ "$(size_of left)" -gt 2000000 ] || fail "long codes: only $(size_of left) bytes left in the pipe"

unpack_both "N = 0" n-zero.pqz n-zero.pqz
unpack_both "N = 0, no table" n-zero-bare.pqz n-zero-bare.pqz
unpack_both "stored form of nothing" stored-empty.pqz /dev/null
[ -f file.back ] && [ ! -s file.back ] || fail "stored form of nothing: no empty file"
printf 'zzzz' >zzzz
unpack_both "stored form" stored.pqz zzzz
finish "streams at the edges unpack from files and pipes"
