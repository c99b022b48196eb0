#!/bin/sh
# The package built again from another copy of the source, elsewhere, later, with new file times
# and no git, is the same byte for byte as the one deb.sh built from the source tree.
# $1: the folder of the first build; $2: the source tree.
set -eu
first=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/another/folder/zorvix
mkdir -p "$copy"
# The same files, their times those of now (tar -m), as a fresh checkout has them.
(cd "$source_dir" && git ls-files -z -c -o --exclude-standard | tar -cf - --null --no-recursion --ignore-failed-read -T - 2>/dev/null) |
    tar -xmf - -C "$copy"
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct) sh "$source_dir/packaging/deb.sh" "$copy" "$work/debs" >/dev/null
sh "$source_dir/packaging/reproducible.sh" --compare "$first" "$work/debs"
