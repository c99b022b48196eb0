#!/bin/sh
# Installs into a temporary prefix, builds the MIME and desktop caches there as the system's
# triggers would, and checks that the desktop tools know the two file types and their program.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() { # command...: fails on any message, since both tools report a bad file and go on
    out=$("$@" 2>&1) || fail "$* exited $?: $out"
    [ -z "$out" ] || fail "$*: $out"
}
# GIO offers a desktop entry only when its program is on the PATH.
export PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config"
quiet update-mime-database "$prefix/share/mime"
quiet update-desktop-database "$prefix/share/applications"

files=$work/files
mkdir "$files"
printf 'hello, packed world\n' >"$files/source.txt"
"$prefix/bin/zorvix" pack "$files/source.txt" "$files/coded" >/dev/null
printf 'aaaa' >"$files/one-value.txt"
"$prefix/bin/zorvix" pack "$files/one-value.txt" "$files/stored" >/dev/null
cp "$files/coded" "$files/named.pqz"
printf 'ab' | "$prefix/bin/zorvix" encrypt 300 "$files/note.kvr"
printf 'HE4\r\001\002\377' >"$files/near-miss"
printf 'HE3\r' >"$files/moved.bin.txt"

type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
check() { # file expected-type
    got=$(type_of "$files/$1")
    [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
    echo "$1: $got"
}
head -c 4 "$files/coded" | od -c | grep -q 'H   E   3  \\r' || fail "the coded form no longer starts with HE3"
head -c 4 "$files/stored" | od -c | grep -q 'H   E   0  \\r' || fail "the stored form no longer starts with HE0"
check coded application/x-zorvix-packed
check stored application/x-zorvix-packed
check named.pqz application/x-zorvix-packed
check note.kvr application/x-zorvix-note
check near-miss application/octet-stream
check moved.bin.txt text/plain

# The note type is text underneath, so text editors are offered it too.
grep -qx 'application/x-zorvix-note text/plain' "$prefix/share/mime/subclasses" ||
    fail "the note type is not a kind of text"

for type in application/x-zorvix-packed application/x-zorvix-note; do
    default=$(gio mime "$type" | head -n 1)
    case $default in *ru.velmora.zorvix.desktop*) ;; *) fail "gio: $default" ;; esac
    default=$(XDG_CURRENT_DESKTOP= xdg-mime query default "$type")
    [ "$default" = ru.velmora.zorvix.desktop ] || fail "xdg-mime: the program for $type is '$default'"
    icon=$(gio info -a standard::icon "$files/$( [ $type = application/x-zorvix-note ] && echo note.kvr || echo coded)")
    echo "$icon" | grep -q "$(echo "$type" | tr / -)" || fail "no icon of its own for $type: $icon"
done

# The comments in both languages, as the database built from the package holds them.
comment() { # type language
    sed -n "s|^ *<comment$( [ "$2" = en ] || echo " xml:lang=\"$2\"")>\(.*\)</comment>|\1|p" \
        "$prefix/share/mime/$1.xml"
}
[ "$(comment application/x-zorvix-packed en)" = "zorvix packed file" ] || fail "English comment of packed files"
[ "$(comment application/x-zorvix-packed ru)" = "Упакованный файл Зорвикс" ] || fail "Russian comment of packed files"
[ "$(comment application/x-zorvix-note en)" = "zorvix note file" ] || fail "English comment of note files"
[ "$(comment application/x-zorvix-note ru)" = "Файл заметки Зорвикс" ] || fail "Russian comment of note files"
for size in 16 32 48 64 128 scalable; do
    folder=$prefix/share/icons/hicolor/$( [ $size = scalable ] && echo scalable || echo ${size}x$size)/mimetypes
    ls "$folder"/application-x-zorvix-packed.* "$folder"/application-x-zorvix-note.* >/dev/null ||
        fail "no $size icons"
done
echo "file types known by content and name"
