# Overruns stopped where they happen, as the programs are built: a stack buffer written past its
# end is caught by the stack protector on return, a copy past a buffer whose size the compiler
# knows by the checked copy; both end the program through an illegal instruction (wine's report
# of the trap). Within bounds the same code runs through. zorvix.exe and setup.exe carry the
# handlers, which the linker takes in only for code that calls them.
# sh hardening_windows.sh WINE-RUN OVERRUN.EXE ZORVIX.EXE SETUP.EXE
wine_run=$1
overrun=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# mode|bytes|outcome
while IFS='|' read -r mode bytes outcome; do
    # No crash debugger: it would wait on a display other tests of the prefix may have.
    out=$(WINEDLLOVERRIDES="winedbg.exe=d" sh "$wine_run" "$overrun" "$mode" "$bytes" 2>&1 | tr -d '\r')
    case $out in
    *survived*) got=survived ;;
    *"illegal instruction"*) got=stopped ;;
    *) got="ended otherwise: $(printf '%s' "$out" | head -3)" ;;
    esac
    [ "$got" = "$outcome" ] || fail "$mode of $bytes bytes into 8: $got, not $outcome"
done <<'TABLE'
stack|8|survived
stack|12|stopped
stack|64|stopped
copy|8|survived
copy|12|stopped
copy|64|stopped
TABLE
for program in "$3" "$4"; do
    for handler in "stack smashing detected" "buffer overflow detected"; do
        grep -q -a "$handler" "$program" || fail "$(basename "$program") has no \"$handler\" handler"
    done
done
[ $failures -eq 0 ] || exit 1
echo "Overruns stopped: stack protector and checked copies in overrun.exe, zorvix.exe, setup.exe"
