#!/bin/sh
# The command line loads no Qt library at all, nor any of the window system's: those are loaded by
# a window start only, from the window library beside the program. Without that library the command line still works and a
# window start says what is missing.
# $1: the zorvix program; $2: tests/support/cli.sh.
set -u
zorvix=$1
. "$2"
window_libraries='libQt6(Gui|Widgets|OpenGL|XcbQpa)|libxcb|libX11|libGL|libEGL|libOpenGL|libfontconfig|libfreetype|libxkbcommon|zorvix-gui'
# What the command line does without: every Qt library (Core too) and what Qt Core brings along.
command_line_libraries="libQt6|libicu|libdouble-conversion|libpcre2-16|libzstd|libglib|$window_libraries"

# loaded NAME COMMAND...: runs COMMAND, its standard input empty; leaves in "loaded" the shared
# libraries it loaded.
loaded() {
    name=$1
    shift
    LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/debug" "$@" >out 2>err </dev/null
    status=$?
    cat "$work"/debug.* 2>/dev/null | sed -n 's/.*calling init: //p' | sort -u >loaded
    rm -f "$work"/debug.*
    [ -s loaded ] || fail "$name: the loader listed no library"
    return $status
}

readelf -d "$zorvix" | grep NEEDED >needed
grep -E "$command_line_libraries" needed && fail "the program is linked with Qt or a window library"
readelf -d "$(dirname "$zorvix")/zorvix-gui.so" | grep -q 'NEEDED.*libQt6Widgets' ||
    fail "the window library is not linked with Qt Widgets"

printf 'a note\n' >note.txt
printf 'hello world\n' >small.txt
"$zorvix" pack small.txt small.pqz >/dev/null || fail "pack"
"$zorvix" encrypt 7 note.kvr <note.txt || fail "encrypt"
for command in "--version" "--help" "pack small.txt packed.pqz" "unpack small.pqz back.txt" \
               "encrypt 7 again.kvr" "decrypt 7 note.kvr" "--no-such-option" "pack only-one"; do
    # shellcheck disable=SC2086 # the words of the command
    loaded "$command" "$zorvix" $command
    grep -E "$command_line_libraries" loaded && fail "zorvix $command loaded Qt or a window library"
done

# A window start does load them, from beside the program.
folder=$(dirname "$(readlink -f "$zorvix")")
(LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/window" QT_QPA_PLATFORM=offscreen exec "$zorvix" >/dev/null 2>&1) &
pid=$!
tries=0
until cat "$work"/window.* 2>/dev/null | grep -q "calling init: $folder/zorvix-gui.so\$"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
        fail "a window start did not load $folder/zorvix-gui.so"
        break
    fi
    sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
cat "$work"/window.* | grep -q 'calling init: .*libQt6Widgets' || fail "the window start loaded no Qt Widgets"

# The program alone, without its window library.
mkdir alone
cp "$zorvix" alone/zorvix
expect 0 "the command line without the window library" alone/zorvix pack small.txt alone.pqz
cmp -s small.pqz alone.pqz || fail "the program alone packs other bytes"
expect 1 "a window start without the window library" env QT_QPA_PLATFORM=offscreen timeout 20 alone/zorvix
grep -q 'zorvix-gui.so' err || fail "a window start without the window library does not name it: $(cat err)"
finish "the command line loads neither Qt nor a window library"
