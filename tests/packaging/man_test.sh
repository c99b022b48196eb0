#!/bin/sh
# Renders the built manual pages as man does, with every groff warning on, and checks that they
# describe every command the program's help lists.
set -eu
source_dir=$1
build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80
render() { # page
    [ -s "$1" ] || fail "no manual page $1"
    gzip -t "$1" || fail "$1 is not gzip"
    warnings=$(man --warnings=w -l "$1" 2>&1 >/dev/null) || fail "man -l $1 failed: $warnings"
    [ -z "$warnings" ] || fail "$1: $warnings"
    man -l "$1" 2>/dev/null
}
english=$(render "$build/packaging/doc/man1/zorvix.1.gz")
russian=$(render "$build/packaging/doc/ru/man1/zorvix.1.gz")

# The same sources, straight through groff with all warnings, as the check that man runs.
for page in "$source_dir/packaging/man/zorvix.1" "$source_dir/packaging/man/ru/zorvix.1"; do
    warnings=$(groff -k -ww -man -Tutf8 -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"
done

commands=$("$build/bin/zorvix" --help | sed -n 's/^  \([-a-z]\{2,\}\).*/\1/p')
[ -n "$commands" ] || fail "zorvix --help lists no commands"
for command in $commands; do
    for page in english russian; do
        eval "text=\$$page"
        echo "$text" | grep -q -- "^       \(zorvix \)\?$command\([ ,]\|$\)" ||
            fail "the $page page does not describe $command"
    done
done
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES SECURITY EXAMPLES; do
    echo "$english" | grep -q "^$heading$" || fail "the English page lacks $heading"
done
for heading in ИМЯ ОБЗОР ОПИСАНИЕ "КОД ЗАВЕРШЕНИЯ" ФАЙЛЫ БЕЗОПАСНОСТЬ ПРИМЕРЫ; do
    echo "$russian" | grep -q "^$heading$" || fail "the Russian page lacks $heading"
done
echo "manual pages render without warnings and describe: $(echo $commands)"
