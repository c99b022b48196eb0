# Libraries planted where a Windows program might pick them up: one whose DllMain leaves a marker
# beside itself, named like a library the program or the system loads. The current folder (a
# download folder, an unpacked archive) is refused for libraries loaded at run time; the
# program's own folder is allowed for them, as it holds what the program ships; the program's
# imports come from the system folder only. Each refusal is shown against a control that loads.
# sh planted_windows.sh WINE-RUN OBJDUMP ZORVIX.EXE LIBRARY_PROBE.EXE PLANTED.DLL CLI.SH
wine_run=$1
objdump=$2
zorvix=$3
probe=$4
planted=$5
. "$6"
. "$(dirname "$0")/load_config.sh"

markers() { find "$work" -name '*.loaded' | sed "s|^$work/||" | sort | tr '\n' ' '; }
clear_markers() { find "$work" -name '*.loaded' -delete; }

# ---- a library loaded at run time by a bare name ----------------------------------------------
# One that is in no system folder (the software OpenGL a toolkit looks for), so that the search
# reaches the folders after it. The probe calls the programs' own restriction, or not.
mkdir app here
cp "$probe" app/probe.exe
cp "$planted" here/opengl32sw.dll
# name | restricted or plain | where the library lies | what must load it (or "not loaded")
while IFS='|' read -r name mode where loaded; do
    clear_markers
    rm -f app/opengl32sw.dll here/opengl32sw.dll
    cp "$planted" "$where/opengl32sw.dll"
    status=0
    (cd here && "$wine_run" ../app/probe.exe "$mode" opengl32sw.dll) >probe.out 2>&1 || status=$?
    got=$(tr -d '\r' <probe.out)
    case "$loaded" in
    "not loaded")
        [ "$got" = "not loaded" ] || fail "$name: loaded $got"
        [ -z "$(markers)" ] || fail "$name: its code ran: $(markers)" ;;
    *)
        case "$got" in *"\\$where\\opengl32sw.dll") ;; *) fail "$name: loaded '$got' (exit $status), expected the one in $where" ;; esac
        [ "$(markers)" = "$where/opengl32sw.dll.loaded " ] || fail "$name: markers '$(markers)'" ;;
    esac
done <<'CASES'
without the restriction the current folder is searched|plain|here|loaded
the restriction refuses the current folder|restricted|here|not loaded
the restriction keeps the program's own folder|restricted|app|loaded
CASES
rm -f app/opengl32sw.dll here/opengl32sw.dll

# ---- zorvix.exe in a folder full of planted libraries -------------------------------------------
# Every library it imports and the one above, in the folder it is started in, with wine told to
# prefer such a library to its own wherever the search finds one.
imports=$("$objdump" -p "$zorvix" | awk '/DLL Name:/ { print tolower($3) }' | grep -v '^api-ms-' | sort -u)
overrides=
for dll in $imports opengl32sw.dll; do
    cp "$planted" "here/$dll"
    overrides="$overrides${overrides:+,}${dll%.*}"
done
echo 'a file to pack' >here/a.txt
clear_markers
(cd here && WINEDLLOVERRIDES="$overrides=n,b" "$wine_run" "$zorvix" pack a.txt a.pqz) >out 2>&1 ||
    fail "zorvix.exe among planted libraries: $(cat out)"
[ -s here/a.pqz ] || fail "zorvix.exe among planted libraries: nothing packed"
[ -z "$(markers)" ] || fail "zorvix.exe among planted libraries: their code ran: $(markers)"
rm -f here/*

# ---- an import planted beside the program -------------------------------------------------------
# version.dll is no library the system keeps to its own folder whatever a program asks, so only
# the load configuration keeps the loader from taking one beside the program. The control is
# the same program with the load configuration's flags cleared.
mkdir kept cleared
cp "$zorvix" kept/zorvix.exe
cp "$zorvix" cleared/zorvix.exe
offset=$(flags_offset "$objdump" cleared/zorvix.exe)
[ -n "$offset" ] || fail "zorvix.exe has no load configuration"
printf '\000\000' | dd of=cleared/zorvix.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
for folder in kept cleared; do
    cp "$planted" $folder/version.dll
    (cd here && WINEDLLOVERRIDES="version=n,b" "$wine_run" ../$folder/zorvix.exe --version) >/dev/null 2>&1
done
case "$(markers)" in
"cleared/version.dll.loaded ") ;; # refused with the flags, loaded without
"cleared/version.dll.loaded kept/version.dll.loaded ")
    echo "NOT SHOWN: this loader ignores the load configuration's DependentLoadFlags (wine does):"
    echo "  version.dll beside zorvix.exe was loaded with the flags as without them" ;;
*) fail "import beside the program: markers '$(markers)', expected the control's only" ;;
esac

finish "planted libraries under wine: none loaded where the programs refuse them"
