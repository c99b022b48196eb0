#!/bin/sh
# The pictures of the README's Windows section: the real zorvix.exe and setup.exe of build/windows
# under wine on a virtual X server, in wine's virtual desktop (which draws Windows' frames),
# driven by clicks at the places the windows take there: scripts/windows-screenshots.sh
# The download is met as a user meets it: the zip extracted into the Downloads folder, its
# folder, its README.txt in Notepad, setup.exe started from there. A wine prefix of its own, so
# that tests running in the build's prefix are left alone.
# Needs Xvfb, xdotool and ImageMagick's import and convert.
set -eu
root=$(pwd)
out=$root/docs/windows
bin=$root/build/windows/bin
shots=$(mktemp -d)
export WINEPREFIX=$root/build/windows/screenshots-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=:97
Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb; rm -rf "$shots"' EXIT
sleep 2
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
shot() { sleep "$1"; import -window root "$shots/$2.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }
mkdir -p "$out"
"$wine" wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -1)
downloads=$WINEPREFIX/drive_c/users/$user/Downloads
zip=$(ls "$root"/build/windows/zorvix-*-windows.zip)
folder=$(basename "$zip" .zip)
rm -rf "${downloads:?}/$folder"
mkdir -p "$downloads"
(cd "$downloads" && cmake -E tar xf "$zip")

# The extracted download in wine's file browser, and its README.txt in Notepad.
"$wine" explorer /desktop=zorvix,1024x768 'C:\windows\explorer.exe' "/root,C:\\users\\$user\\Downloads\\$folder" >/dev/null 2>&1 &
shot 10 folder
/usr/lib/wine/wineserver -k
sleep 2
(cd "$downloads/$folder" && "$wine" explorer /desktop=zorvix,1024x768 notepad.exe README.txt >/dev/null 2>&1 &)
shot 8 readme
/usr/lib/wine/wineserver -k
sleep 2

(cd "$bin" && "$wine" explorer /desktop=zorvix,1024x768 zorvix.exe >/dev/null 2>&1 &)
shot 12 main
click 514 294                                  # the note editor
sleep 3
click 300 250
xdotool type --delay 30 "Note for Windows"
shot 1 editor
click 113 114                                  # its chooser
shot 3 chooser
click 507 563                                  # cancel
sleep 1
click 587 89                                   # back to the menu
sleep 2
click 518 350                                  # the pack window
shot 3 pack
/usr/lib/wine/wineserver -k
sleep 2

(cd "$downloads/$folder" && "$wine" explorer /desktop=zorvix,1024x768 setup.exe >/dev/null 2>&1 &)
shot 12 setup-welcome
click 612 530                                  # next
sleep 2
click 275 509                                  # accept the terms
sleep 1
click 610 530                                  # next: the folder page
shot 2 setup-folder

convert "$shots/main.png" -crop 310x400+355+196 +repage "$out/main.png"
convert "$shots/editor.png" -crop 550x320+65+73 +repage "$out/editor.png"
convert "$shots/chooser.png" -crop 680x525+65+73 +repage "$out/editor-chooser.png"
convert "$shots/pack.png" -crop 435x310+293+229 +repage "$out/pack.png"
convert "$shots/folder.png" -crop 640x480+0+0 +repage "$out/folder.png"
convert "$shots/readme.png" -crop 730x547+0+0 +repage "$out/readme.png"
convert "$shots/setup-welcome.png" -crop 508x351+257+210 +repage "$out/setup-welcome.png"
convert "$shots/setup-folder.png" -crop 520x362+250+203 +repage "$out/setup-folder.png"
echo "pictures in $out"
