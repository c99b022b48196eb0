# zorvix.exe as started from a console by a program that hands it no handle (wine then gives it
# the console's handles itself; told explicitly it has none, it must open them): its statistics,
# messages and output on that console, in Russian, and its exit status back; Ctrl+C (and on
# Windows Ctrl+Break) while it writes a file: the status of an interrupted program, no temporary
# file left, the old file kept. wine gives console programs a console only on a terminal, so each
# case runs on a terminal of its own.
# sh console_windows.sh WINE-RUN ZORVIX.EXE CLI.SH CONSOLE_HOST.EXE
wine_run=$1
zorvix=$2
host=$4
. "$3"

# on_console REPORT MODE [NAME] ARGUMENTS...: zorvix.exe started by the console host on a terminal.
on_console() {
    command=
    for argument in "$wine_run" "$host" "$@"; do
        command="$command '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
    done
    rm -f "$1"
    script -qec "$command" /dev/null </dev/null >/dev/null 2>&1
}
status_of() { sed -n 's/^status //p' "$1"; }

i=0
while [ $i -lt 300 ]; do echo "Строка $i: съешь же ещё этих мягких булок"; i=$((i + 1)); done >text.txt
printf 'Заметка\nвторая строка\n' >note.txt
"$wine_run" "$zorvix" encrypt 300 note.kvr <note.txt 2>err || fail "encrypt: $(cat err)"
printf 'a line written to CON by name\r\n' >plain.txt
"$wine_run" "$zorvix" pack plain.txt plain.pqz >/dev/null 2>err || fail "pack plain.txt: $(cat err)"

# ---- what reaches the console -----------------------------------------------------------------
# name | mode (none: told explicitly it has no standard handles) | status | a line the console
# must show (SIZE: the text's size) | arguments
size=$(wc -c <text.txt)
while IFS='|' read -r name mode status line arguments; do
    line=$(echo "$line" | sed "s/SIZE/$size/")
    # shellcheck disable=SC2086 # the arguments are words
    on_console report.txt "$mode" "$zorvix" $arguments || fail "$name: the console host failed: $(cat report.txt)"
    [ "$(status_of report.txt)" = "$status" ] || fail "$name: exit status $(status_of report.txt), expected $status"
    grep -qxF "$line" report.txt || fail "$name: no line '$line' on the console: $(cat report.txt)"
done <<'CASES'
pack|run|0|Source size: SIZE bytes|pack -f text.txt text.pqz
unpack|run|0|Destination size: SIZE bytes|unpack text.pqz text.back
missing input|run|1|zorvix: missing.txt: Файл не найден|pack missing.txt x.pqz
decrypt to the console|run|0|вторая строка|decrypt 300 note.kvr
wrong key|run|3|zorvix: Ключ не верен|decrypt 12345 note.kvr
pack, no handles|none|0|Source size: SIZE bytes|pack -f text.txt text.pqz
missing input, no handles|none|1|zorvix: missing.txt: Файл не найден|pack missing.txt x.pqz
decrypt, no handles|none|0|вторая строка|decrypt 300 note.kvr
unpack into the device CON|run|0|a line written to CON by name|unpack plain.pqz CON
unpack into CON, no handles|none|0|a line written to CON by name|unpack plain.pqz CON
CASES
[ ! -e CON ] && [ ! -e con ] || fail "unpack into CON made a file"
cmp -s text.txt text.back || fail "unpack on the console: not the packed text"

# ---- Ctrl+C while a file is written -------------------------------------------------------------
# The event is sent once the temporary file exists; a program that finished first is tried again
# with a larger input.
head -c 24000000 /dev/urandom | base64 -w 76 >big.txt
interrupted=3221225786 # STATUS_CONTROL_C_EXIT, as Windows ends a program on Ctrl+C
mkdir target
echo 'the old packed file' >old
for mode in interrupt break; do
    for kind in existing new; do
        name="$mode, $kind target"
        tries=0
        while :; do
            rm -f target/*
            [ $kind = new ] || cp old target/old.pqz
            on_console report.txt $mode 'target\.zv-*' "$zorvix" pack -f --threads 1 big.txt 'target\old.pqz'
            sent=$?
            grep -qx late report.txt 2>/dev/null || break
            tries=$((tries + 1))
            [ $tries -lt 3 ] || break
            echo "$name: the program finished before the event; again with twice the input"
            cat big.txt big.txt >bigger.txt && mv bigger.txt big.txt
        done
        if [ $sent -eq 3 ] && [ $mode = break ]; then
            echo "NOT RUN: $name: wine does not send Ctrl+Break ($(cat report.txt))"
            rm -f target/.zv-* # the program was ended without a chance to remove it
            continue
        fi
        [ $sent -eq 0 ] || { fail "$name: the console host failed: $(cat report.txt)"; continue; }
        ! grep -qx late report.txt || { fail "$name: the program always finished before the event"; continue; }
        [ "$(status_of report.txt)" = $interrupted ] || fail "$name: exit status $(status_of report.txt), expected $interrupted"
        if [ $kind = existing ]; then
            only=old.pqz
            cmp -s old target/old.pqz || fail "$name: the old file changed"
        else
            only=
        fi
        left=$(cd target && ls -A | tr '\n' ' ')
        [ "$left" = "${only:+$only }" ] || fail "$name: left in the target's folder: $left"
    done
done

finish "console under wine: all cases passed"
