#!/bin/sh
# Draws the icons of the two file types at the usual sizes, the same pictures as the SVG files
# in mime/, into mime/icons/. Needs ImageMagick; results are committed.
set -eu
here="$(dirname "$0")"
mkdir -p "$here/mime/icons"
page="polygon 12,4 42,4 52,14 52,60 12,60"
corner="fill #8fa7ce polygon 42,4 42,14 52,14"
packed="fill #1f4e9c $page $corner fill #f6c344 polygon 20,48 32,26 44,48 rectangle 28,8 35,11 rectangle 28,16 35,19"
note="fill #ffffff stroke #1f4e9c stroke-width 3 $page stroke none $corner stroke #1f4e9c line 19,22 45,22 line 19,30 45,30 line 19,38 36,38 stroke none fill #f6c344 polygon 32,54 40,40 48,54"
for size in 16 32 48 64 128; do
    f=$(echo "$size / 64" | bc -l)
    convert -size "${size}x${size}" xc:none -draw "scale $f,$f $packed" \
        "PNG32:$here/mime/icons/application-x-zorvix-packed-$size.png"
    convert -size "${size}x${size}" xc:none -draw "scale $f,$f $note" \
        "PNG32:$here/mime/icons/application-x-zorvix-note-$size.png"
done
