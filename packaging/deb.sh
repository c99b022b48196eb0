#!/bin/sh
# Builds the Debian package of a source tree with dpkg-buildpackage, outside that tree.
# deb.sh SOURCE OUT: OUT receives the .deb, its -dbgsym, the .changes and build.log; JOBS (default:
# every core) compile at once.
# The files built are those git knows of (committed, changed or new, not ignored; one deleted but
# still in git is left out), so build output in SOURCE never reaches the package. The time stamps
# in the package are those of the last commit, unless SOURCE_DATE_EPOCH is set already.
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree="$out/zorvix-${version%-*}"
rm -rf "$tree"
mkdir "$tree"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z -c -o --exclude-standard | tar -cf - --null --no-recursion --ignore-failed-read -T - 2>/dev/null) |
        tar -xf - -C "$tree"
    : "${SOURCE_DATE_EPOCH:=$(git -C "$source" log -1 --format=%ct)}"
    export SOURCE_DATE_EPOCH
else
    cp -a "$source/." "$tree"
fi
rm -f "$out"/zorvix_* "$out"/zorvix-dbgsym_*
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b -j"${JOBS:-$(nproc)}") >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "deb.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
fi
rm -rf "$tree"
ls "$out"/*.deb
