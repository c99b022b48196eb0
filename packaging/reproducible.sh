#!/bin/sh
# Checks that the Debian package builds byte for byte the same from two clean clones in different
# folders: clones the commit given (default HEAD) of the repository this script is in twice, at
# different depths, builds each with deb.sh and compares the packages. Exit 0 when they match;
# else 1, naming the files inside that differ.
#   sh packaging/reproducible.sh [COMMIT]
#   sh packaging/reproducible.sh --compare DIR1 DIR2   (only compare two folders deb.sh filled)
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# compare DIR1 DIR2: every .deb of DIR1 is in DIR2 with the same bytes.
compare() {
    status=0
    found=0
    for deb in "$1"/*.deb; do
        [ -e "$deb" ] || break
        found=1
        other=$2/$(basename "$deb")
        if [ ! -e "$other" ]; then
            echo "reproducible: $(basename "$deb") only in $1" >&2
            status=1
        elif cmp -s "$deb" "$other"; then
            echo "same: $(basename "$deb") $(sha256sum <"$deb" | cut -c1-16)"
        else
            echo "reproducible: $(basename "$deb") differs; the files that differ inside:" >&2
            scratch=$(mktemp -d)
            for side in 1 2; do
                file=$deb
                [ $side = 1 ] || file=$other
                dpkg-deb -R "$file" "$scratch/$side"
                dpkg-deb --fsys-tarfile "$file" | tar -tvf - >"$scratch/$side.list"
            done
            diff -r -q "$scratch/1" "$scratch/2" | sed "s|$scratch/[12]/||g" >&2 || :
            diff "$scratch/1.list" "$scratch/2.list" >&2 || :
            rm -rf "$scratch"
            status=1
        fi
    done
    [ $found = 1 ] || { echo "reproducible: no .deb in $1" >&2; return 1; }
    return $status
}

if [ "${1:-}" = --compare ]; then
    compare "$2" "$3"
    exit
fi

commit=$(git -C "$here" rev-parse "${1:-HEAD}")
repository=$(git -C "$here" rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in one/zorvix second/build/in/a/deeper/folder/zorvix; do
    git clone -q --no-checkout "$repository" "$work/$folder"
    git -C "$work/$folder" checkout -q --detach "$commit"
    echo "building $commit in $work/$folder"
    sh "$work/$folder/packaging/deb.sh" "$work/$folder" "$work/$folder.debs" >/dev/null
done
compare "$work/one/zorvix.debs" "$work/second/build/in/a/deeper/folder/zorvix.debs"
