# The zip a Windows user downloads: setup.exe, files\ with zorvix.exe and the thirteen pictures,
# setup\ with the wizard's three, each the file the build made, and nothing else.
# sh package_test.sh ZIP ZORVIX.EXE SETUP.EXE BIN-DIR WIZARD-DIR
zip=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" && cmake -E tar xf "$zip" || { echo "FAIL: cannot unpack $zip"; exit 1; }
expected="files/ files/sys.dat files/sys1.dat files/sys10.dat files/sys11.dat files/sys12.dat files/sys13.dat \
files/sys2.dat files/sys5.dat files/sys6.dat files/sys7.dat files/sys8.dat files/sys9.dat files/system.dat \
files/zorvix.exe setup.exe setup/ setup/118.bmp setup/132.bmp setup/win.bmp"
listed=$(find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "the package holds: $listed"
cmp -s files/zorvix.exe "$2" || fail "files/zorvix.exe is not the built program"
cmp -s setup.exe "$3" || fail "setup.exe is not the built installer"
for picture in files/*.dat; do
    cmp -s "$picture" "$4/$(basename "$picture")" || fail "$picture differs from the build's"
done
for picture in setup/*.bmp; do
    cmp -s "$picture" "$5/$(basename "$picture")" || fail "$picture differs from the wizard's"
done
[ $failures -eq 0 ] || exit 1
echo "Windows package: setup.exe, files (zorvix.exe and 13 pictures), setup (3 pictures)"
