#!/bin/bash
# The bash completion as bash-completion loads it: commands first, each command's own options,
# packed files for unpack and test, note files for decrypt, nothing after --threads.
set -u
completion=$1
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0
. /usr/share/bash-completion/bash_completion
. "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.pqz b.kvr c.txt

# complete LINE: the words bash would offer for the last word of LINE, sorted, on one line.
complete_line() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMPREPLY=()
    _zorvix zorvix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

while IFS='|' read -r line want; do
    got=$(complete_line "$line")
    [ "$got" = "$want" ] || fail "'$line': offered '$got', expected '$want'"
done <<'CASES'
zorvix un|unpack 
zorvix t|test 
zorvix --v|--version 
zorvix unpack |a.pqz 
zorvix test |a.pqz 
zorvix -t |a.pqz 
zorvix decrypt 5 |b.kvr 
zorvix pack |a.pqz b.kvr c.txt 
zorvix pack --f|--force 
zorvix test -|-- --help --quiet --threads -h -q 
zorvix encrypt -|-- --force --help -f -h 
zorvix unpack --threads |
zorvix unpack -- --|
CASES
[ "$failures" -eq 0 ] || exit 1
echo "bash completes the commands, their options and their files"
