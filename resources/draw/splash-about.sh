#!/bin/sh
# Draws the loading splash background (sys13.dat) and the About dialog's close button faces
# (system.dat normal, sys.dat lit) into resources/pictures. Needs ImageMagick and the DejaVu
# fonts; the results are committed.
set -eu
out="$(dirname "$0")/../pictures"

# Splash, 516x260: the window draws "Загрузка......." over the light band at the top right
# (from x 200, y 16) and the second line over the light band at the bottom (from x 32, y 200),
# both in the window text colour, so those places stay pale and empty.
convert -size 516x260 gradient:'#f7f9fd'-'#d3def1' \
    -fill '#2a4d9b' -draw 'roundrectangle 24,24 168,168 14,14' \
    -fill '#ffc83a' -stroke '#c98f00' -strokewidth 2 -draw 'polygon 96,44 150,136 42,136' \
    -stroke none -fill '#2a4d9b' -font DejaVu-Sans-Bold -pointsize 46 -annotate +81+124 '3' \
    -fill '#1d2b45' -font DejaVu-Sans-Bold -pointsize 40 -annotate +200+122 'Зорвикс' \
    -fill '#4a5b7a' -font DejaVu-Sans -pointsize 13 -annotate +202+146 'заметки под ключом · упаковка файлов' \
    -fill '#7b8aa3' -font DejaVu-Sans -pointsize 11 -annotate +202+166 'velmora' \
    -fill '#2a4d9b' -draw 'rectangle 24,188 492,189' \
    -fill '#9fb2d6' -draw 'rectangle 24,236 492,236' \
    -define png:exclude-chunks=date,time "PNG24:$out/sys13.dat"

# Close button faces, 65x41, drawn as the main menu's faces are.
. "$(dirname "$0")/face.sh"
face system.dat 65 41 'Закрыть' normal 10
face sys.dat 65 41 'Закрыть' hover 10
