#!/bin/sh
# The command line on file systems that fail for real and on targets and inputs that are no
# regular files: pipes, FIFOs, devices, folders, the longest names, names that are no UTF-8.
# Every write is given -f: what is tested here is what a write that may replace a file meets.
# $1: the zorvix program; $2: tests/support/cli.sh; $3: the file system whose reads fail
# (failing_input_fs).
set -u
zorvix=$1
failing_fs=$3
. "$2"
mounted=""
fuse_mounted=""
before_removal() {
    [ -n "$mounted" ] && umount -l "$mounted"
    [ -n "$fuse_mounted" ] && umount -l "$fuse_mounted"
}

# expect_error NAME PATH DESCRIPTION: standard error is exactly "zorvix: PATH: DESCRIPTION".
expect_error() {
    printf 'zorvix: %s: %s\n' "$2" "$3" >want_err
    cmp -s err want_err || fail "$1: stderr was '$(cat err)', expected '$(cat want_err)'"
}

listing() { ls -A "$1"; }

awk 'BEGIN { srand(7); for (i = 0; i < 4000; i++) printf "line %d of the note %d\n", i, int(rand() * 100) }' >text
"$zorvix" pack -f text text.pqz >/dev/null || fail "pack text"
printf 'my only copy' >note.txt
printf 'hello' | "$zorvix" encrypt -f 5 hello.kvr || fail "encrypt hello"
size_of() { wc -c <"$1" | tr -d ' '; }

# --- a file-size limit at 0 bytes, inside the first buffer and at the very last byte ---------
for kind in pack unpack encrypt; do
    mkdir -p "lim-$kind"
    case $kind in
    pack) full=$(size_of text.pqz) ;;
    unpack) full=$(size_of text) ;;
    encrypt) full=$(size_of hello.kvr) ;;
    esac
    for limit in 0 3 $((full - 1)); do
        printf 'the old file' >"lim-$kind/out"
        before=$(listing "lim-$kind")
        # The limit holds for every regular file the program writes, so its messages go to a pipe.
        (
            case $kind in
            pack) prlimit --fsize="$limit" "$zorvix" pack -f text "lim-$kind/out" 2>&1 >/dev/null ;;
            unpack) prlimit --fsize="$limit" "$zorvix" unpack -f text.pqz "lim-$kind/out" 2>&1 >/dev/null ;;
            encrypt) printf 'hello' | prlimit --fsize="$limit" "$zorvix" encrypt -f 5 "lim-$kind/out" 2>&1 >/dev/null ;;
            esac
            echo $? >status
        ) | cat >err
        status=$(cat status)
        [ "$status" -eq 1 ] || fail "$kind under a $limit-byte limit: exit $status"
        expect_error "$kind under a $limit-byte limit" "lim-$kind/out" "Диск заполнен"
        [ "$(cat "lim-$kind/out")" = "the old file" ] || fail "$kind under a $limit-byte limit: old file changed"
        [ "$(listing "lim-$kind")" = "$before" ] || fail "$kind under a $limit-byte limit: left $(listing "lim-$kind")"
    done
done

# A new output has its space reserved before it is written: the same failure,
# and no file at all afterwards. At exactly its size it is written whole.
for kind in pack unpack; do
    mkdir -p "new-$kind"
    case $kind in
    pack) full=$(size_of text.pqz) input=text good=text.pqz ;;
    unpack) full=$(size_of text) input=text.pqz good=text ;;
    esac
    for limit in 0 3 $((full - 1)) $full; do
        rm -f "new-$kind/out"
        (
            prlimit --fsize="$limit" "$zorvix" "$kind" -f "$input" "new-$kind/out" 2>&1 >/dev/null
            echo $? >status
        ) | cat >err
        status=$(cat status)
        if [ "$limit" -eq "$full" ]; then
            [ "$status" -eq 0 ] || fail "new $kind output under a limit of its size: exit $status: $(cat err)"
            cmp -s "new-$kind/out" "$good" || fail "new $kind output under a limit of its size: other bytes"
            continue
        fi
        [ "$status" -eq 1 ] || fail "new $kind output under a $limit-byte limit: exit $status"
        expect_error "new $kind output under a $limit-byte limit" "new-$kind/out" "Диск заполнен"
        [ -z "$(listing "new-$kind")" ] || fail "new $kind output under a $limit-byte limit: left $(listing "new-$kind")"
    done
done

# --- the same bytes whichever way the output is written -----------------------------------
# Large enough to be read in pieces at once and coded on several threads: a new file (through
# memory where the file system allows), one thread, standard output, and a file replaced.
i=0
while [ $i -lt 120 ]; do cat text; i=$((i + 1)); done >big
expect 0 "pack big" "$zorvix" pack -f big big.pqz
expect 0 "pack big on one thread" "$zorvix" pack -f --threads 1 big big1.pqz
cmp -s big.pqz big1.pqz || fail "pack big: other bytes on one thread"
"$zorvix" pack -f big - >big-out.pqz 2>err || fail "pack big to standard output: $(cat err)"
cmp -s big.pqz big-out.pqz || fail "pack big: other bytes on standard output"
printf 'old' >big-old.pqz
expect 0 "pack big over a file" "$zorvix" pack -f big big-old.pqz
cmp -s big.pqz big-old.pqz || fail "pack big: other bytes when replacing a file"
expect 0 "unpack big" "$zorvix" unpack -f big.pqz big.back
cmp -s big big.back || fail "unpack big: other bytes"
expect 0 "unpack big on one thread" "$zorvix" unpack -f --threads 1 big.pqz big1.back
cmp -s big big1.back || fail "unpack big: other bytes on one thread"
"$zorvix" unpack -f big.pqz - >big-out.back 2>err || fail "unpack big to standard output: $(cat err)"
cmp -s big big-out.back || fail "unpack big: other bytes on standard output"
expect 0 "unpack big over a file" "$zorvix" unpack -f big.pqz big-old.pqz
cmp -s big big-old.pqz || fail "unpack big: other bytes when replacing a file"

# Coded and decoded on several threads straight into the new file's pages: a file-size limit
# that the reserved space passes fails before a byte is made, and at exactly the size it is
# written whole.
for kind in pack unpack; do
    mkdir -p "lim-big-$kind"
    case $kind in
    pack) input=big good=big.pqz ;;
    unpack) input=big.pqz good=big ;;
    esac
    full=$(size_of "$good")
    for limit in 0 $((full / 2)) $((full - 1)) $full; do
        rm -f "lim-big-$kind/out"
        (
            prlimit --fsize="$limit" "$zorvix" "$kind" -f --threads 4 "$input" "lim-big-$kind/out" 2>&1 >/dev/null
            echo $? >status
        ) | cat >err
        status=$(cat status)
        if [ "$limit" -eq "$full" ]; then
            [ "$status" -eq 0 ] || fail "big $kind under a limit of its size: exit $status: $(cat err)"
            cmp -s "lim-big-$kind/out" "$good" || fail "big $kind under a limit of its size: other bytes"
            continue
        fi
        [ "$status" -eq 1 ] || fail "big $kind under a $limit-byte limit: exit $status"
        expect_error "big $kind under a $limit-byte limit" "lim-big-$kind/out" "Диск заполнен"
        [ -z "$(listing "lim-big-$kind")" ] || fail "big $kind under a $limit-byte limit: left $(listing "lim-big-$kind")"
    done
done

# --- a small tmpfs filled to the brim (root only) --------------------------------------------
if [ "$(id -u)" -eq 0 ] && mkdir full && mount -t tmpfs -o size=1m tmpfs full 2>/dev/null; then
    mounted="$work/full"
    printf 'my only copy' | "$zorvix" encrypt -f 5 full/note.kvr || fail "encrypt onto the small disk"
    cp note.txt full/note.txt
    cp full/note.kvr kvr.old
    dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
    expect 1 "encrypt onto a full disk" sh -c "printf hello | \"$zorvix\" encrypt -f 5 full/note.kvr"
    expect_error "encrypt onto a full disk" full/note.kvr "Диск заполнен"
    cmp -s full/note.kvr kvr.old || fail "encrypt onto a full disk: the old note changed"
    expect 1 "pack over its own source on a full disk" "$zorvix" pack -f full/note.txt full/note.txt
    expect_error "pack over its own source on a full disk" full/note.txt "Диск заполнен"
    cmp -s full/note.txt note.txt || fail "pack on a full disk: the only copy changed"
    expect 1 "unpack onto a full disk" "$zorvix" unpack -f text.pqz full/text
    expect_error "unpack onto a full disk" full/text "Диск заполнен"
    [ -e full/text ] && fail "unpack onto a full disk left a file"
    expect 1 "pack onto a full disk" "$zorvix" pack -f text full/text.pqz
    expect_error "pack onto a full disk" full/text.pqz "Диск заполнен"
    [ "$(listing full)" = "$(printf 'filler\nnote.kvr\nnote.txt')" ] || fail "full disk: left $(listing full)"
    # Room for the new output and not a page more: written whole.
    room=$(( ($(size_of text) + 4095) / 4096 * 4096 ))
    truncate -s "-$room" full/filler
    expect 0 "unpack into the last room of a disk" "$zorvix" unpack -f text.pqz full/text
    cmp -s full/text text || fail "unpack into the last room of a disk: other bytes"
    # The same on several threads, into pages of the whole new file: full, then just its room.
    umount -l "$mounted" && mounted=""
    rm -rf full && mkdir full && mount -t tmpfs -o size=32m tmpfs full && mounted="$work/full"
    dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
    for kind in pack unpack; do
        case $kind in
        pack) input=big good=big.pqz ;;
        unpack) input=big.pqz good=big ;;
        esac
        expect 1 "big $kind onto a full disk" "$zorvix" "$kind" -f --threads 4 "$input" full/out
        expect_error "big $kind onto a full disk" full/out "Диск заполнен"
        [ "$(listing full)" = filler ] || fail "big $kind onto a full disk: left $(listing full)"
        room=$(( ($(size_of "$good") + 4095) / 4096 * 4096 ))
        truncate -s "-$room" full/filler
        expect 0 "big $kind into the last room of a disk" "$zorvix" "$kind" -f --threads 4 "$input" full/out
        cmp -s full/out "$good" || fail "big $kind into the last room of a disk: other bytes"
        rm -f full/out
        dd if=/dev/zero of=full/filler bs=4k seek=$(( $(size_of full/filler) / 4096 )) conv=notrunc 2>/dev/null
    done
fi
rm -f big*

# --- the folder for temporary files, where a pipe is spooled -----------------------------------
# Full, missing or not writable: the failure names that folder as the temporary one, with the
# true cause, and leaves no output.
spool_error() { # NAME FOLDER DESCRIPTION: a pipe packed and a file unpacked to a pipe
    expect 1 "$1: pack from a pipe" sh -c "cat text | TMPDIR=\"$2\" \"$zorvix\" pack - spooled.pqz"
    expect_error "$1: pack from a pipe" "$2" "$3 (папка временных файлов)"
    [ -e spooled.pqz ] && fail "$1: pack from a pipe left its output"
    expect 1 "$1: unpack to a pipe" sh -c "{ TMPDIR=\"$2\" \"$zorvix\" unpack text.pqz -; echo \$? >status; } | cat >/dev/null; exit \$(cat status)"
    expect_error "$1: unpack to a pipe" "$2" "$3 (папка временных файлов)"
}
spool_error "TMPDIR missing" "$work/no-such-folder" "Путь не найден"
if [ "$(id -u)" -eq 0 ] && mkdir spool && mount -t tmpfs -o size=1m tmpfs spool 2>/dev/null; then
    mounted="$work/spool"
    dd if=/dev/zero of=spool/filler bs=4k 2>/dev/null
    spool_error "TMPDIR on a full disk" "$work/spool" "Диск заполнен"
    mount -o remount,ro spool
    spool_error "TMPDIR read-only" "$work/spool" "Ошибка доступа к пути/файлу"
    umount -l "$mounted" && mounted=""
elif [ "$(id -u)" -ne 0 ]; then
    mkdir spool-ro && chmod 555 spool-ro
    spool_error "TMPDIR not writable" "$work/spool-ro" "Ошибка доступа к пути/файлу"
fi

# --- targets that are no regular files --------------------------------------------------------
# A device: written into, still the device afterwards. As root, a node of our own, so that a
# fault cannot replace the system's /dev/null.
if [ "$(id -u)" -eq 0 ] && mknod null c 1 3 2>/dev/null; then device=$work/null; else device=/dev/null; fi
expect 0 "unpack into a device" "$zorvix" unpack -f text.pqz "$device"
[ -c "$device" ] || fail "unpack replaced the device $device"
expect 1 "unpack of a damaged file into a device" sh -c "head -c 100 text.pqz | \"$zorvix\" unpack -f /dev/stdin \"$device\""

# A FIFO as output and as input.
mkfifo fifo
cat fifo >from-fifo &
expect 0 "unpack into a FIFO" "$zorvix" unpack -f text.pqz fifo
wait
cmp -s from-fifo text || fail "unpack into a FIFO: the reader got other bytes"
[ -p fifo ] || fail "unpack into a FIFO replaced it"
cat text.pqz >fifo &
expect 0 "unpack from a FIFO" "$zorvix" unpack -f fifo from-fifo2
wait
cmp -s from-fifo2 text || fail "unpack from a FIFO: other bytes"
cat hello.kvr >fifo &
expect 0 "decrypt from a FIFO" "$zorvix" decrypt 5 fifo
wait
[ "$(cat out)" = hello ] || fail "decrypt from a FIFO printed '$(cat out)'"

# Standard input named as a file: pipes report no size, so they are read to their end.
expect 0 "decrypt /dev/stdin" sh -c "cat hello.kvr | \"$zorvix\" decrypt 5 /dev/stdin"
[ "$(cat out)" = hello ] || fail "decrypt /dev/stdin printed '$(cat out)'"
expect 0 "unpack /dev/stdin" sh -c "cat text.pqz | \"$zorvix\" unpack -f /dev/stdin piped"
cmp -s piped text || fail "unpack /dev/stdin: other bytes"
expect 0 "pack /dev/stdin" sh -c "cat text | \"$zorvix\" pack -f /dev/stdin piped.pqz"
cmp -s piped.pqz text.pqz || fail "pack /dev/stdin: other bytes than packing the file"
grep -q "^Source size: $(size_of text) bytes$" out || fail "pack /dev/stdin: source size: $(head -1 out)"
expect 1 "unpack an empty pipe" sh -c ": | \"$zorvix\" unpack -f /dev/stdin piped"
grep -q "Упакованный файл пуст." err || fail "unpack an empty pipe said: $(cat err)"

# A folder as output is refused, and stays a folder.
mkdir folder
expect 1 "pack into a folder" "$zorvix" pack -f text folder
expect_error "pack into a folder" folder "Ошибка доступа к пути/файлу"
[ -d folder ] && [ -z "$(listing folder)" ] || fail "pack into a folder changed it"

# An input whose read fails after it opened: a process's memory file reads as an I/O error at
# an address nothing is mapped at. The message names the input as an open's failure would.
for command in pack unpack; do
    expect 1 "$command of an input that fails to read" "$zorvix" "$command" /proc/self/mem never
    expect_error "$command of an input that fails to read" /proc/self/mem "Ошибка ввода/вывода устройства"
    [ -e never ] && fail "$command of an input that fails to read left its output"
done
expect 1 "decrypt of an input that fails to read" "$zorvix" decrypt 5 /proc/self/mem
expect_error "decrypt of an input that fails to read" /proc/self/mem "Ошибка ввода/вывода устройства"

# A disk whose file fails to read past a point, as a bad sector does (root only): a file large
# enough to be read in pieces by several threads, the same on one thread, and a note file.
mkdir bad
if [ "$(id -u)" -eq 0 ] && "$failing_fs" bad 1 1 true 2>/dev/null; then
    for threads in 15 1; do
        expect 1 "pack of a disk that fails, $threads threads" \
            "$failing_fs" bad 16777216 12582912 "$zorvix" pack -f --threads "$threads" bad/data never
        expect_error "pack of a disk that fails, $threads threads" bad/data "Ошибка ввода/вывода устройства"
        [ -e never ] && fail "pack of a disk that fails left its output"
    done
    expect 1 "decrypt of a disk that fails" "$failing_fs" bad 4096 0 "$zorvix" decrypt 5 bad/data
    expect_error "decrypt of a disk that fails" bad/data "Ошибка ввода/вывода устройства"
else
    echo "skipped: no file system of our own can be mounted here"
fi

# --- unpack input bounded ---------------------------------------------------------------------
# Endless inputs that are no stream are refused once their start shows it, in bounded memory
# (the process's own peak as the system counts it); a sound stream with endless bytes after it
# is read to what its stream can need, in bounded memory too.
peak_kib() { sed -n 's/^peak \([0-9]*\)$/\1/p' "$1"; }
for input in yes zero stream; do
    case $input in
    yes) expect 1 "unpack of yes" sh -c "yes | /usr/bin/time -f 'peak %M' -o peak \"$zorvix\" unpack -f - never" ;;
    zero) expect 1 "unpack of /dev/zero" /usr/bin/time -f 'peak %M' -o peak "$zorvix" unpack -f /dev/zero never ;;
    stream) expect 0 "unpack of a stream with endless zeros after it" \
        sh -c "{ cat text.pqz; cat /dev/zero; } | /usr/bin/time -f 'peak %M' -o peak \"$zorvix\" unpack -f - endless.back" ;;
    esac
    [ -n "$(peak_kib peak)" ] && [ "$(peak_kib peak)" -lt 65536 ] ||
        fail "unpack of $input: peak memory $(peak_kib peak) KiB, not under 64 MiB"
    [ $input = stream ] && continue
    grep -q 'повреждён\|повреждены' err || fail "unpack of $input: message was '$(cat err)'"
    [ -e never ] && fail "unpack of $input left its output"
done
cmp -s endless.back text || fail "unpack of a stream with endless zeros after it: other bytes"

# --- interrupts while a named temporary file exists -------------------------------------------
# A file system through the kernel's user-space file systems has no unnamed temporary files, so
# the output is written under a hidden name first. SIGINT, SIGTERM and SIGHUP at several moments
# while it exists: the process ends as the signal ends it, nothing is left beside the target,
# which is as it was (or whole, where it was put in place before the signal came). Signals are given their default
# action first, as a background job of a script has SIGINT ignored.
mkdir backing named
if [ "$(id -u)" -eq 0 ] && command -v bindfs >/dev/null && bindfs backing named 2>/dev/null; then
    fuse_mounted="$work/named"
    awk 'BEGIN { srand(11); for (i = 0; i < 600000; i++) printf "line %d of a long text %d\n", i, int(rand() * 1000) }' >long
    "$zorvix" pack -f long long.pqz >/dev/null || fail "pack the long text"
    interrupted=0
    for signal in INT:2 TERM:15 HUP:1; do
        number=${signal#*:}
        signal=${signal%:*}
        for moment in 0 0.1 0.3; do
            for target in existing new; do
                rm -f named/out
                [ $target = existing ] && printf 'the old file' >named/out
                env --default-signal=INT,TERM,HUP "$zorvix" unpack -f long.pqz named/out >/dev/null 2>&1 &
                pid=$!
                seen=""
                for i in $(seq 1 500); do
                    ls -A backing | grep -q '^\.zv-' && seen=yes && break
                    kill -0 $pid 2>/dev/null || break
                    sleep 0.01
                done
                sleep $moment
                kill -$signal $pid 2>/dev/null
                wait $pid
                status=$?
                name="SIG$signal $moment s after the temporary file showed, $target target"
                # A file removed while still open is kept by the file system under .fuse_hidden*
                # until the dead process's descriptors are released, which comes a moment later.
                for i in $(seq 1 200); do
                    ls -A backing | grep -q '^\.fuse_hidden' || break
                    sleep 0.01
                done
                left=$(ls -A backing | grep -v '^out$')
                [ -z "$left" ] || fail "$name: left $left"
                if [ $status -eq 0 ]; then
                    cmp -s named/out long || fail "$name: finished, but out is not whole"
                    continue
                fi
                [ $status -eq $((128 + number)) ] || fail "$name: exit $status"
                [ -n "$seen" ] && interrupted=$((interrupted + 1))
                case $target in
                existing) [ "$(cat named/out)" = "the old file" ] || cmp -s named/out long ||
                    fail "$name: the old file changed, and not into the whole new one" ;;
                new) [ -e named/out ] && ! cmp -s named/out long && fail "$name: a partial output" ;;
                esac
            done
        done
    done
    # Most runs must have been stopped while their temporary file existed, or nothing was shown.
    [ $interrupted -ge 9 ] || fail "only $interrupted runs were interrupted with a temporary file there"
    umount -l "$fuse_mounted" && fuse_mounted=""
else
    echo "skipped: no file system without unnamed temporary files can be mounted here"
fi

# --- a replaced file keeps its ACL and extended attributes --------------------------------------
printf 'old' >acl.pqz
chmod 640 acl.pqz
if setfacl -m u:nobody:rw acl.pqz 2>/dev/null && setfattr -n user.origin -v camera acl.pqz 2>/dev/null; then
    getfacl -cp acl.pqz >acl.before
    expect 0 "pack over a file with an ACL" "$zorvix" pack -f text acl.pqz
    getfacl -cp acl.pqz >acl.after
    cmp -s acl.before acl.after || fail "pack over a file with an ACL: it became $(cat acl.after)"
    [ "$(getfattr --only-values -n user.origin acl.pqz 2>/dev/null)" = camera ] ||
        fail "pack over a file with an attribute: it is gone"
    [ "$(stat -c %a acl.pqz)" = 660 ] || fail "pack over a file with an ACL: mode $(stat -c %a acl.pqz)"
else
    echo "skipped: this file system keeps no ACL or user attributes"
fi

# --- names ------------------------------------------------------------------------------------
long=$(printf '%0255d' 0 | tr 0 n)
mkdir names
for round in 1 2 3; do
    printf 'round %s' "$round" >names/src
    expect 0 "pack to a 255-byte name, round $round" "$zorvix" pack -f names/src "names/$long"
done
expect 0 "unpack the 255-byte name" "$zorvix" unpack -f "names/$long" names/back
[ "$(cat names/back)" = "round 3" ] || fail "255-byte name: holds '$(cat names/back)'"
[ "$(listing names | wc -l)" -eq 3 ] || fail "255-byte name: left $(listing names)"

# A name that is no UTF-8 is found, and named in messages byte for byte.
latin1=$(printf 'caf\351')
printf 'abc' >"$latin1.txt"
expect 0 "pack a file whose name is no UTF-8" "$zorvix" pack -f "$latin1.txt" "$latin1.pqz"
[ -s "$latin1.pqz" ] || fail "no packed file beside the latin-1 name"
expect 1 "a missing file whose name is no UTF-8" "$zorvix" pack -f "$latin1.none" x.pqz
expect_error "a missing file whose name is no UTF-8" "$latin1.none" "Файл не найден"

# --- standard input of encrypt ----------------------------------------------------------------
expect 1 "encrypt from an endless input" timeout 60 sh -c "\"$zorvix\" encrypt -f 5 zero.kvr </dev/zero"
expect_error "encrypt from an endless input" "стандартный ввод" "Переполнение"
[ -e zero.kvr ] && fail "encrypt from an endless input wrote a file"
expect 1 "encrypt of input cut inside a character" sh -c "printf 'caf\303' | \"$zorvix\" encrypt -f 7 t.kvr"
[ -e t.kvr ] && fail "input cut inside a character wrote a file"
expect 0 "encrypt of complete UTF-8" sh -c "printf 'caf\303\251' | \"$zorvix\" encrypt -f 7 t.kvr"

finish "all command line file cases passed"
