# Each Windows program keeps the loader to the system folder for its imports: its load
# configuration says so (DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32), and it imports no
# DLL of a compiler's runtime that would have to lie beside it.
# sh library_search.sh OBJDUMP EXE...
. "$(dirname "$0")/load_config.sh"
objdump=$1
shift
failures=0
for exe in "$@"; do
    offset=$(flags_offset "$objdump" "$exe")
    if [ -z "$offset" ]; then
        echo "FAIL: $exe has no load configuration"
        failures=$((failures + 1))
        continue
    fi
    flags=$(od -An -tu2 -j "$offset" -N2 "$exe" | tr -d ' ')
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
