# Each Windows program keeps the loader to the system folder for its imports: its load
# configuration says so (DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32), and it imports no
# DLL of a compiler's runtime that would have to lie beside it.
# sh library_search.sh OBJDUMP EXE...
objdump=$1
shift
failures=0
for exe in "$@"; do
    entry=$("$objdump" -p "$exe" | awk '/Load Configuration Directory/ { print $3, $4 }')
    rva=0x${entry% *}
    if [ "${entry#* }" = 00000000 ] || [ -z "$entry" ]; then
        echo "FAIL: $exe has no load configuration"
        failures=$((failures + 1))
        continue
    fi
    # The file offset of the directory through the section that holds it.
    base=$((0x$("$objdump" -p "$exe" | awk '$1 == "ImageBase" { print $2 }')))
    offset=
    while read -r size vma fileoff; do
        start=$((0x$vma - base))
        if [ $((rva)) -ge $start ] && [ $((rva)) -lt $((start + 0x$size)) ]; then
            offset=$((rva - start + 0x$fileoff))
        fi
    done <<SECTIONS
$("$objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ { print $3, $4, $6 }')
SECTIONS
    flags=$(od -An -tu2 -j $((offset + 78)) -N2 "$exe" | tr -d ' ')
    if [ "$flags" != 2048 ]; then
        echo "FAIL: $exe: DependentLoadFlags $flags, expected 2048"
        failures=$((failures + 1))
    fi
    runtime=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }' | grep -iE '^(libstdc|libgcc|libwinpthread|Qt6)' || true)
    if [ -n "$runtime" ]; then
        echo "FAIL: $exe imports $runtime"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "library search of $# programs: system folder only"
[ $failures -eq 0 ]
