# zorvix.exe under wine as a user runs it from a console: the same bytes as the Linux program,
# and the faults of a Windows file system: a full drive, a read-only file, a missing folder, a
# file another program holds open, a name of 255 characters.
# sh cli_windows.sh WINE-RUN ZORVIX.EXE CLI.SH HOLD_FILE.EXE [LINUX-ZORVIX]
wine_run=$1
zorvix=$2
hold=$4
linux=${5:-}
. "$3"

win() { "$wine_run" "$zorvix" "$@"; }
unchanged() { cmp -s "$1" "$2" || fail "$3: $1 changed"; }
only_files() { # FOLDER NAMES...: no temporary file left beside them
    folder=$1
    shift
    left=$(cd "$folder" && ls -A | tr '\n' ' ')
    [ "$left" = "$* " ] || fail "left in $folder: $left (expected $*)"
}

# ---- the same bytes as the Linux program -------------------------------------------------------
i=0
while [ $i -lt 3000 ]; do echo "Строка $i: the quick brown fox, съешь же ещё этих мягких булок"; i=$((i + 1)); done >text.txt
head -c 300000 "$zorvix" >binary.bin
head -c 200000 /dev/urandom >random.bin
printf 'ab\r\nЗаметка\nвторая строка\tконец' >note.txt
for input in text.txt binary.bin random.bin; do
    expect 0 "pack $input" win pack "$input" "$input.pqz"
    grep -q '^Source size: ' out || fail "pack $input: no statistics: $(cat out)"
    expect 0 "unpack $input" win unpack "$input.pqz" "$input.back"
    unchanged "$input" "$input.back" "round trip of $input"
    if [ -n "$linux" ]; then
        "$linux" pack "$input" "$input.linux.pqz" >/dev/null || fail "Linux pack $input"
        cmp -s "$input.pqz" "$input.linux.pqz" || fail "pack $input: not the bytes of the Linux program"
        expect 0 "unpack Linux $input" win unpack "$input.linux.pqz" "$input.linux.back"
        unchanged "$input" "$input.linux.back" "unpack of the Linux $input"
    fi
done
win encrypt 300 note.kvr <note.txt >out 2>err || fail "encrypt: $(cat err)"
win decrypt 300 note.kvr >note.back 2>err || fail "decrypt: $(cat err)"
unchanged note.txt note.back "note round trip"
expect 3 "decrypt with a wrong key" win decrypt 12345 note.kvr
grep -q 'Ключ не верен' err || fail "wrong key: $(cat err)"
if [ -n "$linux" ]; then
    "$linux" encrypt 300 note.linux.kvr <note.txt || fail "Linux encrypt"
    cmp -s note.kvr note.linux.kvr || fail "encrypt: not the bytes of the Linux program"
    win decrypt 300 note.linux.kvr >note.linux.back 2>err || fail "decrypt Linux note: $(cat err)"
    unchanged note.txt note.linux.back "decrypt of the Linux note"
else
    echo "no Linux program given: outputs compared by round trip only"
fi

# ---- the version: the Linux program's, with the licences of what the program holds ---------------
expect 0 "--version" win --version
grep -q 'MIT' out && grep -q 'LGPL-3.0' out && grep -q 'mingw-w64' out || fail "--version names not every licence: $(cat out)"
if [ -n "$linux" ]; then
    [ "$(head -n 1 out | tr -d '\r')" = "$("$linux" --version | head -n 1)" ] ||
        fail "--version: '$(head -n 1 out)', the Linux program says '$("$linux" --version | head -n 1)'"
fi

# ---- faults ------------------------------------------------------------------------------------
echo 'the old packed file' >old
mkdir folder
cp old folder/ro.pqz
chmod a-w folder/ro.pqz
expect 1 "read-only target" win pack -f text.txt 'folder\ro.pqz'
grep -q 'Ошибка доступа к пути/файлу' err || fail "read-only target: $(cat err)"
unchanged old folder/ro.pqz "read-only target"
only_files folder ro.pqz

cp text.txt.pqz packed.before
expect 1 "an existing file without -f" win pack text.txt text.txt.pqz
grep -qF 'zorvix: text.txt.pqz: файл уже существует; чтобы заменить его, укажите -f' err ||
    fail "an existing file without -f: $(cat err)"
unchanged text.txt.pqz packed.before "an existing file without -f"

expect 1 "missing folder" win pack text.txt 'missing\x.pqz'
grep -q 'Путь не найден' err || fail "missing folder: $(cat err)"
[ ! -e missing ] || fail "missing folder: made"

cp old folder/held.pqz
"$wine_run" "$hold" 'folder\held.pqz' release </dev/null >hold.out 2>&1 &
holder=$!
n=0
while ! grep -q held hold.out 2>/dev/null && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
grep -q held hold.out || fail "the file could not be held: $(cat hold.out)"
expect 1 "target held open by another program" win pack -f text.txt 'folder\held.pqz'
grep -q 'Ошибка доступа к пути/файлу' err || fail "held target: $(cat err)"
touch release
wait $holder
unchanged old folder/held.pqz "held target"
only_files folder held.pqz ro.pqz

long=$(printf '%0251d' 0 | tr 0 n).pqz
[ ${#long} -eq 255 ] || fail "the long name has ${#long} characters"
expect 0 "255-character name" win pack text.txt "$long"
expect 0 "unpack from a 255-character name" win unpack "$long" long.back
unchanged text.txt long.back "255-character name"

# ---- devices by name: written into, never replaced --------------------------------------------
# NUL in every spelling the system takes for it, also in a folder and (before Windows 11, and in
# wine) with an extension: nothing is made, no temporary file is left.
mkdir devices
for target in NUL nul '\\.\NUL' 'devices\NUL' 'C:\t\NUL' nul.pqz 'devices\nul.pqz'; do
    expect 0 "unpack into $target" win unpack text.txt.pqz "$target"
    expect 0 "pack into $target" win pack text.txt "$target"
done
[ -z "$(ls -A devices)" ] || fail "left in devices: $(ls -A devices)"
[ ! -e nul ] && [ ! -e NUL ] && [ ! -e nul.pqz ] || fail "a file was made for the device NUL"

# ---- what a replaced file keeps ----------------------------------------------------------------
# The attributes a user set: hidden and system as well as archive (read-only files are refused).
attributes() { # FILE: its attribute letters as attrib shows them
    WINEPREFIX=$prefix "$wine_run" attrib "$1" | sed -n 's/^\([ A-Z]*\)[A-Z]:\\.*$/\1/p' | tr -cd 'A-Z'
}
prefix=$(cd "$(dirname "$zorvix")/.." && pwd)/wineprefix
for set in h s hs; do
    cp old "kept-$set.pqz"
    for letter in $(echo "$set" | sed 's/./& /g'); do
        WINEPREFIX=$prefix "$wine_run" attrib "+$letter" "kept-$set.pqz" >/dev/null
    done
    before=$(attributes "kept-$set.pqz")
    case $before in *H* | *S*) ;; *) fail "attrib +$set did not take: '$before'" ;; esac
    expect 0 "pack onto a file with +$set" win pack -f text.txt "kept-$set.pqz"
    cmp -s "kept-$set.pqz" text.txt.pqz || fail "pack onto a file with +$set: other bytes"
    [ "$(attributes "kept-$set.pqz")" = "$before" ] ||
        fail "pack onto a file with +$set: attributes '$before' became '$(attributes "kept-$set.pqz")'"
done

# A drive letter onto a small file system filled to the brim, as a full disk on Windows is.
if [ "$(id -u)" -eq 0 ] && mkdir disk && mount -t tmpfs -o size=256k tmpfs disk; then
    before_removal() { rm -f "$WINEPREFIX/dosdevices/x:"; umount "$work/disk"; }
    WINEPREFIX=$(cd "$(dirname "$zorvix")/.." && pwd)/wineprefix
    export WINEPREFIX
    win --version >/dev/null # the prefix exists before a drive is added to it
    ln -sfn "$work/disk" "$WINEPREFIX/dosdevices/x:"
    cp old disk/old.pqz
    cat /dev/zero >disk/filler 2>/dev/null
    expect 1 "full drive" win pack -f text.txt 'X:\old.pqz'
    grep -q 'Диск заполнен' err || fail "full drive: $(cat err)"
    unchanged old disk/old.pqz "full drive"
    only_files disk filler old.pqz
    expect 1 "full drive, unpack" win unpack -f text.txt.pqz 'X:\old.pqz'
    grep -q 'Диск заполнен' err || fail "full drive, unpack: $(cat err)"
    unchanged old disk/old.pqz "full drive, unpack"
    only_files disk filler old.pqz
else
    echo "SKIPPED: the full drive needs root to mount a file system"
fi

finish "command line under wine: all cases passed"
