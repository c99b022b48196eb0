#!/bin/sh
# End-to-end run of "zorvix encrypt" and "zorvix decrypt" as a user runs them from a shell.
# $1: the zorvix program; $2: tests/support/cli.sh.
set -u
zorvix=$1
. "$2"

# The round trip.
if ! printf 'ab' | "$zorvix" encrypt 300 x.kvr; then fail "encrypt ab"; fi
printf ' 333  334 ' >want
cmp -s x.kvr want || fail "x.kvr bytes: $(od -An -c x.kvr)"
expect 0 "decrypt ab" "$zorvix" decrypt 300 x.kvr
printf 'ab' >want
cmp -s out want || fail "decrypt ab printed: $(od -An -c out)"

# UTF-8 in and out, CR LF and a lone LF kept as they are.
printf 'Привет\r\nмир\n' >note
expect 0 "encrypt cyrillic" sh -c "\"$zorvix\" encrypt -12345 c.kvr <note"
expect 0 "decrypt cyrillic" "$zorvix" decrypt -12345 c.kvr
cmp -s out note || fail "cyrillic round trip printed: $(od -An -c out)"
grep -q '[0-9]-' c.kvr && fail "value texts run together"
head -c 1 c.kvr | grep -q -- '-' || fail "negative key: first value has no minus sign"

# Empty note: an empty file, and back.
expect 0 "encrypt empty" sh -c "\"$zorvix\" encrypt 5 e.kvr </dev/null"
[ -f e.kvr ] && [ ! -s e.kvr ] || fail "empty note did not give an empty file"
expect 0 "decrypt empty" "$zorvix" decrypt 5 e.kvr
[ -s out ] && fail "empty file printed something"

# Wrong key: status 3, the message, nothing on standard output.
expect 3 "wrong key" "$zorvix" decrypt 44 x.kvr
grep -q 'Ключ не верен' err || fail "wrong key message: $(cat err)"
[ -s out ] && fail "wrong key printed a note"
# Low 8 bits only: other characters, no complaint.
expect 0 "low bits" "$zorvix" decrypt 301 x.kvr
printf '`c' >want
cmp -s out want || fail "low-bit key printed: $(od -An -c out)"

# Failures: status 1, a description, no output file touched.
expect 1 "missing input" "$zorvix" decrypt 300 missing.kvr
[ -s err ] || fail "missing input: no description"
expect 1 "missing folder" sh -c "printf ab | \"$zorvix\" encrypt 300 nowhere/x.kvr"
[ -e nowhere ] && fail "missing folder was created"
printf 'old' >ro.kvr
chmod a-w ro.kvr
expect 1 "read-only output" sh -c "printf ab | \"$zorvix\" encrypt -f 300 ro.kvr"
printf 'old' >want
cmp -s ro.kvr want || fail "read-only output was changed"
head -c 32768 /dev/zero | tr '\0' 'a' >long
cp x.kvr before
expect 1 "32768 characters" sh -c "\"$zorvix\" encrypt -f 300 x.kvr <long"
cmp -s x.kvr before || fail "a refused note changed the output file"
printf '\377' >bad
expect 1 "input not UTF-8" sh -c "\"$zorvix\" encrypt -f 300 x.kvr <bad"
cmp -s x.kvr before || fail "input that is not UTF-8 changed the output file"
printf ' 333 oops ' >bad.kvr
expect 1 "not a note file" "$zorvix" decrypt 300 bad.kvr
[ -s out ] && fail "a failed decrypt printed something"
# Only the files made here: no temporary file is left behind by a failed save.
left=$(ls -A | sort | tr '\n' ' ')
[ "$left" = "bad bad.kvr before c.kvr e.kvr err long note out ro.kvr want x.kvr " ] || fail "files left: $left"

# Keys past 32 bits in any notation are overflow (error 6), not usage errors.
for key in 2147483648 '&H100000000' '&O40000000000' '-&H100000000'; do
    expect 1 "key $key" "$zorvix" decrypt "$key" x.kvr
    grep -qF 'x.kvr: Переполнение' err || fail "key $key: $(cat err)"
done

# Usage errors: status 2.
expect 2 "no arguments" "$zorvix" encrypt
expect 2 "too many arguments" "$zorvix" decrypt 300 x.kvr y
expect 2 "key not numeric" "$zorvix" decrypt abc x.kvr
expect 2 "empty key" "$zorvix" decrypt '' x.kvr

finish "all note command checks passed"
