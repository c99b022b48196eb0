#!/bin/sh
# A second, clean build of the shipped Windows programs from a copy of this tree at another
# depth, with nothing set by the caller, must give zorvix.exe, setup.exe and the zip byte for
# byte: sh tests/win32/reproducible_build.sh BUILD-DIR (the windows preset's, already built).
# The copy is a clone of the same commit (the stored dates come from it) with the working tree's
# files over it, so that uncommitted changes are built alike.
set -eu
build=$(cd "$1" && pwd)
root=$(pwd)
qt=$(sed -n 's/^ZORVIX_QT_MINGW:PATH=//p' "$build/CMakeCache.txt")
zip=$(cd "$build" && ls zorvix-*-windows.zip)
work=$(mktemp -d /tmp/zorvix-again.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/one/two/three/zorvix
git clone -q --shared --no-checkout "$root" "$copy"
git -C "$copy" reset -q --soft "$(git -C "$root" rev-parse HEAD)"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -cf - --null --no-recursion --ignore-failed-read -T - 2>/dev/null | tar -xf - -C "$copy"
unset SOURCE_DATE_EPOCH
(cd "$copy" && cmake --preset windows -DZORVIX_QT_MINGW="$qt" >"$work/configure.log" 2>&1 &&
    cmake --build --preset windows -j "${JOBS:-4}" --target setup_package_zip >"$work/build.log" 2>&1) ||
    { tail -n 30 "$work/configure.log" "$work/build.log"; exit 1; }
failures=0
for file in bin/zorvix.exe bin/setup.exe "$zip"; do
    if ! cmp "$build/$file" "$copy/build/windows/$file"; then
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] || { echo "FAIL: a second build at $copy differs"; exit 1; }
echo "Reproducible: a second build at another depth gives zorvix.exe, setup.exe and $zip byte for byte"
