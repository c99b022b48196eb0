#!/bin/sh
# Usage errors of the command line: status 2, and standard error names the argument that was
# wrong and why, before the usage line.
# $1: the zorvix program; $2: tests/support/cli.sh.
set -u
zorvix=$1
. "$2"

printf 'x' >source

# usage NAME TEXT ARGUMENTS...: status 2, TEXT on standard error, nothing on standard output.
usage() {
    name=$1
    text=$2
    shift 2
    expect 2 "$name" "$zorvix" "$@"
    grep -qF -- "$text" err || fail "$name: '$text' not said: $(cat err)"
    grep -q '^Usage: ' err || fail "$name: no usage line: $(cat err)"
    [ -s out ] && fail "$name: printed on standard output"
    [ -e never ] && fail "$name: wrote its output" && rm -f never
}

usage "no threads" "--threads '0': the number of threads must be a whole number from 1 to 1024" \
    pack --threads 0 source never
usage "threads not a number" "--threads 'many': the number of threads" unpack --threads many source never
usage "negative threads" "--threads '-2': the number of threads" pack --threads=-2 source never
usage "too many threads" "--threads '1025': the number of threads" pack --threads=1025 source never
usage "threads without a number" "--threads needs a number after it" pack source never --threads
usage "one file" "pack needs two files, SOURCE and PACKED; 1 given" pack source
usage "no file" "unpack needs two files, PACKED and TARGET; 0 given" unpack
usage "three files" "pack takes two files, SOURCE and PACKED; 'third' is one too many" pack source never third
usage "note without output" "encrypt needs two arguments, KEY and OUTPUT; 1 given" encrypt 5
usage "note with a third" "decrypt takes two arguments, KEY and INPUT; 'more' is one too many" \
    decrypt 5 source more
expect 2 "key not a number" "$zorvix" decrypt abc source
grep -qF "KEY 'abc': the key must be a number" err || fail "key not a number: $(cat err)"
expect 2 "unknown command" "$zorvix" frobnicate source never
grep -qF "unknown command 'frobnicate'" err || fail "unknown command: $(cat err)"

# A good value is taken.
expect 0 "two threads" "$zorvix" pack --threads 2 source packed
finish "usage errors say what was wrong"
