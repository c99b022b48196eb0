# Sourced: flags_offset OBJDUMP EXE prints where in EXE the load configuration's
# DependentLoadFlags lie (a file offset), or nothing when it has no load configuration.
flags_offset() {
    entry=$("$1" -p "$2" | awk '/Load Configuration Directory/ { print $3, $4 }')
    [ -n "$entry" ] && [ "${entry#* }" != 00000000 ] || return 0
    rva=0x${entry% *}
    # The file offset of the directory through the section that holds it.
    base=$((0x$("$1" -p "$2" | awk '$1 == "ImageBase" { print $2 }')))
    "$1" -h "$2" | awk '$1 ~ /^[0-9]+$/ { print $3, $4, $6 }' | while read -r size vma fileoff; do
        start=$((0x$vma - base))
        if [ $((rva)) -ge $start ] && [ $((rva)) -lt $((start + 0x$size)) ]; then
            echo $((rva - start + 0x$fileoff + 78))
        fi
    done
}
