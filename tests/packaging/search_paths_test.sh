#!/bin/sh
# No program we build or ship looks for libraries in a folder that depends on where it is
# started: every element of every ELF file's RUNPATH and RPATH is an absolute folder or starts at
# $ORIGIN. An empty element means the current folder, and so does a relative one.
# $1: the build tree; $2: tests/support/cli.sh; $3: a C++ compiler for the checker's own check;
# $4: the folder of the built Debian package.
set -u
build=$(cd "$1" && pwd)
cxx=$3
debs=$(cd "$4" && pwd)
. "$2"

# faults FILE: prints each element of FILE's search paths that is neither absolute nor $ORIGIN's.
faults() {
    readelf -d "$1" 2>/dev/null | sed -n 's/.*Library r[a-z]*path: \[\(.*\)\]$/\1/p' |
        while IFS= read -r path; do
            rest="$path:"
            while [ -n "$rest" ]; do
                element=${rest%%:*}
                rest=${rest#*:}
                case $element in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *) echo "'$element' in [$path]" ;;
                esac
            done
        done
}

is_elf() { [ "$(od -An -tx1 -N4 "$1" 2>/dev/null | tr -d ' \n')" = 7f454c46 ]; }

# check LABEL FOLDER PROGRAM...: every ELF file under FOLDER is sound, and the PROGRAMs (paths
# under FOLDER) are among them.
check() {
    label=$1
    folder=$2
    shift 2
    for program in "$@"; do
        is_elf "$folder/$program" || fail "$label: no program $program"
    done
    find "$folder" -type f \( -perm -u=x -o -name '*.so' -o -name '*.so.*' \) >files
    count=0
    while IFS= read -r file; do
        is_elf "$file" || continue
        count=$((count + 1))
        faults "$file" | sort -u >found
        [ -s found ] && fail "$label: ${file#"$folder"/} searches $(tr '\n' ' ' <found)"
    done <files
    echo "$label: $count ELF files checked"
}

# The checker itself: a program with empty and relative elements is caught, in RUNPATH and RPATH.
printf 'int main() { return 0; }\n' >main.cpp
for tags in --enable-new-dtags --disable-new-dtags; do
    "$cxx" main.cpp -o planted -Wl,$tags -Wl,-rpath,'::/usr/lib:lib:$ORIGIN:$ORIGIN/../lib:' ||
        fail "cannot build the checker's sample"
    [ "$(faults planted | wc -l)" -eq 4 ] || fail "the checker missed a fault ($tags): $(faults planted)"
    faults planted | grep -q "^'lib' in" || fail "the checker missed a relative folder ($tags)"
done

check "build tree" "$build" bin/zorvix bin/zorvix-gui.so bin/setup
check "installer package" "$build/package" files/zorvix files/zorvix-gui.so

mkdir deb
dpkg-deb -x "$debs"/zorvix_*.deb deb || fail "cannot unpack the .deb"
check ".deb" deb usr/lib/zorvix/zorvix usr/lib/zorvix/zorvix-gui.so
finish "no empty or relative library search path"
