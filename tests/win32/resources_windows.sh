# What Windows reads from zorvix.exe and setup.exe, through its own calls under wine: the
# manifest (setup elevates, zorvix runs as its user; both declare Windows 7 to 11, long paths,
# the DPI awareness Qt 6 sets itself and Common Controls 6), the version strings of the
# project's version and the program icon at every size, first for Explorer and under the name
# Qt's window class loads.
# sh resources_windows.sh WINE-RUN RESOURCE-PROBE.EXE ZORVIX.EXE SETUP.EXE VERSION
wine_run=$1
probe=$2
version=$5
failures=0
systems="{35138b9a-5d96-4fbd-8e2d-a2440225f93a} {4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38} \
{1f676c76-80e1-4239-95bb-83d0f6d0da78} {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
# program|name|value
while IFS='|' read -r program name value; do
    [ -n "$program" ] || continue
    case $program in zorvix) exe=$3 ;; setup) exe=$4 ;; esac
    eval "out=\${out_$program:-}"
    if [ -z "$out" ]; then
        out=$(sh "$wine_run" "$probe" "$exe" | tr -d '\r')
        eval "out_$program=\$out"
    fi
    got=$(printf '%s\n' "$out" | sed -n "s/^$name: //p")
    if [ "$got" != "$value" ]; then
        echo "FAIL: $program.exe $name is '$got', not '$value'"
        failures=$((failures + 1))
    fi
done <<TABLE
zorvix|executionLevel|asInvoker
setup|executionLevel|requireAdministrator
zorvix|uiAccess|false
setup|uiAccess|false
zorvix|supportedOS|$systems
setup|supportedOS|$systems
zorvix|longPathAware|true
setup|longPathAware|true
zorvix|dpiAware|true/pm
setup|dpiAware|true/pm
zorvix|dpiAwareness|PerMonitorV2, PerMonitor
setup|dpiAwareness|PerMonitorV2, PerMonitor
zorvix|commonControls|6.0.0.0
setup|commonControls|6.0.0.0
zorvix|translation|0419 1200
setup|translation|0419 1200
zorvix|fixedFileVersion|$version.0
setup|fixedFileVersion|$version.0
zorvix|FileVersion|$version
setup|FileVersion|$version
zorvix|ProductVersion|$version
setup|ProductVersion|$version
zorvix|ProductName|zorvix
setup|ProductName|zorvix
zorvix|FileDescription|Зорвикс: заметки и упаковка файлов
setup|FileDescription|Установка программы Зорвикс
zorvix|OriginalFilename|zorvix.exe
setup|OriginalFilename|setup.exe
zorvix|CompanyName|The zorvix developers
setup|CompanyName|The zorvix developers
zorvix|LegalCopyright|Copyright © 2026 The zorvix developers
setup|LegalCopyright|Copyright © 2026 The zorvix developers
zorvix|iconName|IDI_ICON1
setup|iconName|IDI_ICON1
zorvix|iconSizes|16 32 48 64 128 256
setup|iconSizes|16 32 48 64 128 256
TABLE
[ $failures -eq 0 ] || { printf '%s\n' "zorvix.exe:" "$out_zorvix" "setup.exe:" "$out_setup"; exit 1; }
echo "Resources of zorvix.exe and setup.exe: manifests, version $version, icons 16 to 256"
