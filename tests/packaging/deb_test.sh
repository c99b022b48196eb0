#!/bin/sh
# Builds the .deb, checks what it holds and runs lintian on it.
set -eu
build=$1
source_dir=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
listing=$(dpkg-deb -c "$deb")
fail() { echo "FAIL: $*" >&2; echo "$listing" >&2; exit 1; }
has() { echo "$listing" | grep -q " ./usr/$1\$" || fail "no $1"; }
has 'lib/zorvix/zorvix'
has 'lib/zorvix/zorvix-gui.so'
has 'lib/zorvix/system.dat'
has 'bin/zorvix -> ../lib/zorvix/zorvix'
has 'share/applications/zorvix.desktop'
has 'share/icons/hicolor/48x48/apps/zorvix.png'
has 'share/mime/packages/zorvix.xml'
has 'share/icons/hicolor/48x48/mimetypes/application-x-zorvix-packed.png'
has 'share/icons/hicolor/scalable/mimetypes/application-x-zorvix-note.svg'
has 'share/man/man1/zorvix.1.gz'
has 'share/man/ru/man1/zorvix.1.gz'
has 'share/doc/zorvix/copyright'
has 'share/doc/zorvix/changelog.gz'
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libqt6widgets6' || fail "Depends lacks Qt: $depends"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no extended description"
version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "the changelog's last entry is $version"
# No maintainer scripts: the triggers of the MIME, desktop and icon databases do their work.
dpkg-deb -e "$deb" "$out/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$out/control/$script" ] || fail "the package has a $script"
done
dpkg-deb -x "$deb" "$out/root"
grep -q '^License: Expat$' "$out/root/usr/share/doc/zorvix/copyright" || fail "copyright has no license"
grep -q 'Permission is hereby granted' "$out/root/usr/share/doc/zorvix/copyright" || fail "copyright lacks the terms"
sh "$source_dir/packaging/lintian-check.sh" "$deb"
echo "$listing"
