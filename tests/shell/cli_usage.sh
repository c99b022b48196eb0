#!/bin/sh
# The conventions of the command line: usage errors (status 2, standard error naming the
# argument that was wrong and why, before the usage line), options anywhere until "--", -f to
# replace a file, -q, -V, test, and the help in the user's language.
# $1: the zorvix program; $2: tests/support/cli.sh; $3: the project's version.
set -u
zorvix=$1
version=$3
. "$2"

printf 'x' >source
"$zorvix" pack source source.pqz >/dev/null || fail "pack source"

# usage NAME TEXT ARGUMENTS...: status 2, TEXT on standard error, nothing on standard output.
usage() {
    name=$1
    text=$2
    shift 2
    expect 2 "$name" "$zorvix" "$@"
    grep -qF -- "$text" err || fail "$name: '$text' not said: $(cat err)"
    grep -q '^Использование: \|^Подробнее: ' err || fail "$name: no usage line: $(cat err)"
    [ -s out ] && fail "$name: printed on standard output"
    [ -e never ] && fail "$name: wrote its output" && rm -f never
}

usage "no threads" "--threads '0': число потоков должно быть целым, от 1 до 1024" \
    pack --threads 0 source never
usage "threads not a number" "--threads 'many': число потоков" unpack --threads many source never
usage "negative threads" "--threads '-2': число потоков" pack --threads=-2 source never
usage "too many threads" "--threads '1025': число потоков" pack --threads=1025 source never
usage "threads without a number" "--threads без числа" pack source never --threads
usage "threads for a note" "неизвестный параметр '--threads'" encrypt --threads 2 5 never
usage "one file" "pack: нужно указать ИСХОДНЫЙ и УПАКОВАННЫЙ; указано 1" pack source
usage "no file" "unpack: нужно указать УПАКОВАННЫЙ и ЦЕЛЕВОЙ; указано 0" unpack
usage "three files" "pack: лишний аргумент 'third'" pack source never third
usage "test of two files" "test: лишний аргумент 'more'" test source.pqz more
usage "note without output" "encrypt: нужно указать КЛЮЧ и ВЫХОД; указано 1" encrypt 5
usage "note with a third" "decrypt: лишний аргумент 'more'" decrypt 5 source more
usage "key not a number" "КЛЮЧ 'abc': ключ должен быть числом" decrypt abc source
usage "unknown command" "неизвестная команда 'frobnicate'" frobnicate source never
usage "unknown option before a command" "неизвестный параметр '--bogus'" --bogus pack source never
usage "unknown option after a command" "неизвестный параметр '--bogus'" pack --bogus source never
usage "unknown option after the files" "неизвестный параметр '-z'" unpack source.pqz never -z
usage "unknown letter among known ones" "неизвестный параметр '-x'" pack -qxf source never

# Good values are taken, options anywhere before "--", short ones run together.
rm -f packed
expect 0 "two threads" "$zorvix" pack --threads 2 source packed
expect 0 "options after the files" "$zorvix" unpack source.pqz back -fq --threads=3
[ "$(cat back)" = x ] || fail "options after the files: other bytes"

# -f: an existing regular file is refused without it (status 1, the message names -f, the file
# as it was); with -f or --force it is replaced. A link to a file counts as the file. A device,
# a FIFO and one of our own descriptors are written into without it.
ln -s old.txt link.txt
for case in "pack" "unpack" "encrypt" "pack, quiet" "unpack through a link"; do
    printf 'the old file' >old.txt
    target=old.txt
    case $case in
    pack) set -- pack source ;;
    unpack) set -- unpack source.pqz ;;
    encrypt) set -- encrypt 5 ;;
    "pack, quiet") set -- pack -q source ;;
    "unpack through a link") set -- unpack source.pqz && target=link.txt ;;
    esac
    expect 1 "$case onto a file" sh -c "printf x | \"\$0\" \"\$@\" $target" "$zorvix" "$@"
    grep -qF "zorvix: $target: файл уже существует; чтобы заменить его, укажите -f" err ||
        fail "$case onto a file: $(cat err)"
    [ "$(cat old.txt)" = "the old file" ] || fail "$case onto a file: the file changed"
    [ -s out ] && fail "$case onto a file: printed $(cat out)"
    for force in -f --force; do
        printf 'the old file' >old.txt
        expect 0 "$case $force" sh -c "printf x | \"\$0\" \"\$@\" $force $target" "$zorvix" "$@"
        [ "$(cat old.txt)" != "the old file" ] || fail "$case $force: the file was not replaced"
    done
    [ -L link.txt ] || fail "$case: the link was replaced"
done
expect 0 "unpack into /dev/null" "$zorvix" unpack source.pqz /dev/null
mkfifo fifo
cat fifo >from-fifo &
expect 0 "unpack into a FIFO" "$zorvix" unpack source.pqz fifo
wait
[ "$(cat from-fifo)" = x ] || fail "unpack into a FIFO: the reader got $(cat from-fifo)"
printf 'an earlier line\n' >log
expect 0 "unpack through /dev/stdout into a file" sh -c "\"$zorvix\" unpack source.pqz /dev/stdout >>log"
[ "$(cat log)" = "an earlier line
x" ] || fail "unpack through /dev/stdout: $(cat log)"

# -q: nothing printed by a success, whichever stream would have had the statistics.
for case in "pack" "unpack" "pack to -" "test" "--quiet"; do
    rm -f quiet.out
    case $case in
    pack) set -- pack -q source quiet.out ;;
    unpack) set -- unpack source.pqz quiet.out -q ;;
    "pack to -") set -- pack -q source - ;;
    test) set -- test -q source.pqz ;;
    --quiet) set -- unpack --quiet source.pqz quiet.out ;;
    esac
    expect 0 "$case, quiet" "$zorvix" "$@"
    [ "$case" = "pack to -" ] && cmp -s out source.pqz && : >out
    [ -s out ] || [ -s err ] && fail "$case, quiet: printed '$(cat out)' '$(cat err)'"
done

# "--" ends the options: what follows is a file, whatever it begins with.
printf 'y' >-q
expect 0 "a file named -q after --" "$zorvix" pack -- -q dash.pqz
expect 0 "and back" "$zorvix" unpack dash.pqz -- -f
[ "$(cat ./-f)" = y ] || fail "a file named -f after --: $(cat ./-f)"

# test: the statistics, nothing written, a damaged file refused; -t is the same.
before=$(ls -A | sort)
for test in test -t; do
    expect 0 "$test of a sound file" "$zorvix" $test source.pqz
    grep -q '^Source size: 5 bytes$' out && grep -q '^Destination size: 1 bytes$' out ||
        fail "$test of a sound file: $(cat out)"
    expect 1 "$test of a damaged file" "$zorvix" $test source
    grep -q '^zorvix: source: ' err || fail "$test of a damaged file: $(cat err)"
    expect 0 "$test of standard input" sh -c "\"$zorvix\" $test - <source.pqz"
done
[ "$(ls -A | sort)" = "$before" ] || fail "test wrote files: $(ls -A)"

# The version, its licence, -V the same.
expect 0 "--version" "$zorvix" --version
[ "$(head -n 1 out)" = "zorvix $version" ] || fail "--version: $(head -n 1 out)"
grep -q 'MIT' out || fail "--version names no licence: $(cat out)"
cp out version.long
expect 0 "-V" "$zorvix" -V
cmp -s out version.long || fail "-V is not --version"

# The help in the user's language: English where the locale is English, Russian otherwise, the
# first of LC_ALL, LC_MESSAGES and LANG that is set deciding.
help_in() { # LANGUAGE VARIABLE=VALUE...
    want=$1
    shift
    env -u LC_ALL -u LC_MESSAGES -u LANG "$@" "$zorvix" --help >out 2>err || fail "--help with $*"
    case $want in
    en) grep -q '^Usage: zorvix' out && grep -q '^Exit status: ' out ;;
    ru) grep -q '^Использование: zorvix' out && grep -q '^Код завершения: ' out ;;
    esac || fail "--help with $*: not in $want: $(head -n 1 out)"
}
help_in ru LANG=ru_RU.UTF-8
help_in en LANG=en_US.UTF-8
help_in en LANG=en_GB
help_in ru LANG=C.UTF-8
help_in ru LANG=de_DE.UTF-8
help_in ru
help_in en LANG=ru_RU.UTF-8 LC_MESSAGES=en_US.UTF-8
help_in ru LANG=en_US.UTF-8 LC_ALL=ru_RU.UTF-8
expect 0 "--help after a command" "$zorvix" pack --help
grep -q '^Использование: zorvix' out || fail "--help after a command: $(head -n 1 out)"
finish "the command line keeps its conventions"
