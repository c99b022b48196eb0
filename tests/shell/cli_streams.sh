#!/bin/sh
# "-" for standard input and output on the command line, run as a user runs it from a shell:
# the bytes must be those that the same command writes between files.
# $1: the zorvix program; $2: tests/support/cli.sh.
set -u
zorvix=$1
. "$2"

# same NAME A B: the two files hold the same bytes.
same() { cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"; }
# statistics NAME FILE: FILE holds the four statistics lines and nothing else.
statistics() {
    [ "$(wc -l <"$2")" -eq 4 ] && grep -q '^Source size: [0-9]* bytes$' "$2" &&
        grep -q '^Time spent: ' "$2" || fail "$1: not the statistics: $(cat "$2")"
}

seq 1 5000 >source.txt
printf 'x' >one-byte

for input in source.txt one-byte; do
    rm -f file.pqz in.pqz file.back in.back
    "$zorvix" pack "$input" file.pqz >file.out 2>file.err || fail "pack $input to a file"
    statistics "pack $input to a file" file.out
    [ -s file.err ] && fail "pack $input to a file wrote to standard error: $(cat file.err)"

    "$zorvix" pack - in.pqz <"$input" >in.out 2>in.err || fail "pack standard input"
    same "pack standard input" file.pqz in.pqz
    statistics "pack standard input" in.out

    "$zorvix" pack "$input" - >out.pqz 2>out.err || fail "pack to standard output"
    same "pack to standard output" file.pqz out.pqz
    statistics "pack to standard output: the statistics on standard error" out.err

    cat "$input" | "$zorvix" pack - - >pipe.pqz 2>pipe.err || fail "pack from a pipe to a pipe"
    same "pack from a pipe to a pipe" file.pqz pipe.pqz
    statistics "pack from a pipe to a pipe" pipe.err

    "$zorvix" unpack file.pqz file.back >/dev/null || fail "unpack to a file"
    same "unpack to a file" "$input" file.back
    "$zorvix" unpack - in.back <file.pqz >in.out || fail "unpack standard input"
    same "unpack standard input" "$input" in.back
    statistics "unpack standard input" in.out
    cat file.pqz | "$zorvix" unpack - - >out.back 2>out.err || fail "unpack from a pipe to a pipe"
    same "unpack from a pipe to a pipe" "$input" out.back
    statistics "unpack to standard output" out.err
done

# A name of one of our own descriptors is written through it as "-" is, whatever it is open on,
# never replaced: a log opened for appending keeps its lines, a pipe gets the data alone, and
# the statistics go to standard error.
"$zorvix" pack -f source.txt file.pqz >/dev/null
printf 'Привет' | "$zorvix" encrypt 300 file.kvr
ln -s /dev/stdout to-stdout
for case in "stdout appended" "stdout piped" "proc-fd appended" "dev-fd piped" "link appended" \
    "unpack appended" "encrypt appended"; do
    printf 'an earlier line\n' >app.log
    want=file.pqz
    case $case in
    "stdout appended") "$zorvix" pack source.txt /dev/stdout >>app.log 2>fd.err ;;
    "stdout piped") "$zorvix" pack source.txt /dev/stdout 2>fd.err | cat >>app.log ;;
    "proc-fd appended") "$zorvix" pack source.txt /proc/self/fd/3 3>>app.log 2>fd.err >fd.out ;;
    "dev-fd piped") "$zorvix" pack source.txt /dev/fd/4 4>&1 >fd.out 2>fd.err | cat >>app.log ;;
    "link appended") "$zorvix" pack source.txt to-stdout >>app.log 2>fd.err ;;
    "unpack appended") "$zorvix" unpack file.pqz /dev/stdout >>app.log 2>fd.err && want=source.txt ;;
    "encrypt appended") printf 'Привет' | "$zorvix" encrypt 300 /dev/stdout >>app.log 2>fd.err && want=file.kvr ;;
    esac
    { printf 'an earlier line\n'; cat "$want"; } >app.want
    same "$case: the data after the earlier line" app.want app.log
    [ -L to-stdout ] || fail "$case: the link to /dev/stdout was replaced"
    case $case in
    encrypt*) [ -s fd.err ] && fail "$case: wrote to standard error: $(cat fd.err)" ;;
    *) statistics "$case: the statistics on standard error" fd.err ;;
    esac
    case $case in
    *fd*) [ -s fd.out ] && fail "$case: wrote to standard output: $(cat fd.out)" ;;
    esac
done

# A folder through tar and back.
mkdir -p tree/inner
seq 1 300 >tree/inner/numbers
printf 'note' >tree/top
tar cf - tree | "$zorvix" pack - tree.pqz >/dev/null || fail "tar into pack"
mkdir restored
"$zorvix" unpack tree.pqz - 2>/dev/null | tar xf - -C restored || fail "unpack into tar"
diff -r tree restored/tree >/dev/null || fail "the folder did not come back through tar"

# A failure on standard input or output: status 1, a message, no data and no statistics.
"$zorvix" unpack - never </dev/null >empty.out 2>empty.err
[ $? -eq 1 ] || fail "unpacking empty standard input did not fail"
[ -e never ] && fail "a failed unpack created its target"
[ -s empty.out ] && fail "a failed unpack printed: $(cat empty.out)"
grep -q '^zorvix: -: ' empty.err || fail "the message does not name standard input: $(cat empty.err)"
"$zorvix" unpack source.txt - >bad.out 2>bad.err
[ $? -eq 1 ] || fail "unpacking a file that is not packed to standard output did not fail"
[ -s bad.out ] && fail "a failed unpack wrote to standard output"

# A file named "-" is still a file when it is given with its folder.
cp source.txt ./-
"$zorvix" pack source.txt source.pqz >/dev/null
"$zorvix" pack ./- dash.pqz >/dev/null || fail "pack a file named -"
same "pack a file named -" source.pqz dash.pqz
"$zorvix" unpack dash.pqz dash.back >/dev/null && same "a file named -" source.txt dash.back

# encrypt: the note from standard input, the note file to standard output.
printf 'Привет\r\nмир' >note
"$zorvix" encrypt -f 300 file.kvr <note || fail "encrypt to a file"
"$zorvix" encrypt 300 - <note >out.kvr 2>kvr.err || fail "encrypt to standard output"
same "encrypt to standard output" file.kvr out.kvr
[ -s kvr.err ] && fail "encrypt to standard output wrote to standard error: $(cat kvr.err)"
"$zorvix" decrypt 300 file.kvr >file.note || fail "decrypt a file"
"$zorvix" decrypt 300 - <file.kvr >in.note || fail "decrypt standard input"
same "decrypt standard input" file.note in.note
same "the note through both" note in.note
printf 'Привет\r\nмир' | "$zorvix" encrypt 300 - | "$zorvix" decrypt 300 - >pipe.note ||
    fail "encrypt and decrypt through pipes"
same "encrypt and decrypt through pipes" note pipe.note
"$zorvix" decrypt 1000 - <file.kvr >wrong.out 2>wrong.err
[ $? -eq 3 ] || fail "a wrong key on standard input"
# Standard input longer than any note file is refused without reading it all.
head -c 3000000 /dev/zero | tr '\0' '1' | "$zorvix" decrypt 300 - >long.out 2>long.err
[ $? -eq 1 ] || fail "an endless note file on standard input was not refused"
grep -q 'Переполнение' long.err || fail "overflow not reported: $(cat long.err)"

# Binary data is refused on a terminal before any input is read; unpacked data and notes are not.
# script(1) gives the command a terminal of its own as its standard output.
terminal() { script -qec "$1" /dev/null </dev/null; }
terminal "'$zorvix' pack source.txt -; echo status \$?" >tty.pack
grep -q 'не выводятся на терминал' tty.pack && grep -q 'status 1' tty.pack ||
    fail "packing to a terminal was not refused: $(cat tty.pack)"
terminal "'$zorvix' pack source.txt /dev/stdout; echo status \$?" >tty.named
grep -q 'не выводятся на терминал' tty.named && grep -q 'status 1' tty.named ||
    fail "packing to /dev/stdout on a terminal was not refused: $(cat tty.named)"
terminal "'$zorvix' encrypt 300 - ; echo status \$?" >tty.kvr
grep -q 'не выводится на терминал' tty.kvr && grep -q 'status 1' tty.kvr ||
    fail "encrypting to a terminal was not refused: $(cat tty.kvr)"
terminal "'$zorvix' unpack source.pqz -; echo status \$?" >tty.unpack
grep -q 'status 0' tty.unpack && grep -q '^4999' tty.unpack ||
    fail "unpacking to a terminal failed: $(cat tty.unpack)"
terminal "'$zorvix' decrypt 300 file.kvr; echo status \$?" >tty.note
grep -q 'status 0' tty.note && grep -q 'Привет' tty.note || fail "decrypting to a terminal failed"

# -h is --help.
"$zorvix" --help >long.help || fail "--help"
"$zorvix" -h >short.help || fail "-h"
same "-h and --help" long.help short.help
grep -q "Имя файла '-' означает стандартный ввод или вывод" long.help || fail "the help does not mention -"

finish "standard input and output as files: all passed"
