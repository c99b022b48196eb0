# Sourced by the picture scripts: face FILE WIDTH HEIGHT CAPTION STYLE POINTSIZE draws a rounded
# picture button, grey for the normal face and lit amber for the hover face, into $out.
face() {
    file=$1 w=$2 h=$3 caption=$4 style=$5 size=$6
    if [ "$style" = hover ]; then
        top='#fff6cc' bottom='#ffbf3a' border='#c07800' ink='#3b2000'
    else
        top='#f2f4f8' bottom='#c9d1de' border='#7b8aa3' ink='#1d2b45'
    fi
    convert -size "${w}x${h}" "gradient:${top}-${bottom}" \
        \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 0,0 $((w-1)),$((h-1)) 7,7" \) \
        -alpha set -compose DstIn -composite \
        -fill none -stroke "$border" -strokewidth 1 -draw "roundrectangle 0,0 $((w-1)),$((h-1)) 7,7" \
        -stroke none -fill "$ink" -font DejaVu-Sans-Bold -pointsize "$size" -gravity center -annotate +0+0 "$caption" \
        -background white -alpha remove -alpha off -define png:exclude-chunks=date,time "PNG24:$out/$file"
}
