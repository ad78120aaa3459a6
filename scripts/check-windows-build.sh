#!/usr/bin/env bash
# Checks a Windows build the way a host will meet it: every plug-in DLL exports
# only "main", and every DLL and fxhost.exe imports nothing but Windows' own
# DLLs (no mingw runtime DLLs a host machine would lack), for the right CPU.
#
#   check-windows-build.sh BUILD_DIR...
set -uo pipefail
[ $# -ge 1 ] || { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

objdump=x86_64-w64-mingw32-objdump # reads 32-bit and 64-bit images alike
command -v "$objdump" >/dev/null || { echo "missing $objdump (binutils-mingw-w64)" >&2; exit 2; }

# DLLs every Windows installation has.
system_dll='^(kernel32|user32|gdi32|comctl32|comdlg32|msvcrt|advapi32|shell32|ole32|oleaut32|version|winmm|ws2_32|shlwapi|imm32|uxtheme|msimg32|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

failures=0
check() { # file, expected format, must export only main (1/0)
    local file=$1 format=$2 plugin=$3 dump problems=() actual exports imports bad
    dump=$("$objdump" -p "$file" 2>&1) || { echo "FAIL $file: objdump cannot read it"; failures=$((failures + 1)); return; }
    actual=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$dump" | head -1)
    [ "$actual" = "$format" ] || problems+=("format $actual, expected $format")
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$dump" | xargs)
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | xargs)
    if [ "$plugin" = 1 ] && [ "$exports" != "main" ]; then
        problems+=("exports '${exports:-nothing}', expected only 'main'")
    fi
    bad=$(for dll in $imports; do tr 'A-Z' 'a-z' <<<"$dll" | grep -Eqv "$system_dll" && echo "$dll"; done | xargs)
    [ -z "$bad" ] || problems+=("imports non-system DLLs: $bad")
    if [ ${#problems[@]} -eq 0 ]; then
        printf 'ok   %-34s %-11s exports: %-6s imports: %s\n' "${file#"$dir"/}" "$actual" "${exports:--}" "$imports"
    else
        printf 'FAIL %s:' "$file"; printf ' %s;' "${problems[@]}"; echo
        failures=$((failures + 1))
    fi
}

for dir in "$@"; do
    dir=${dir%/}
    processor=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")/\1/p' "$dir"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null | head -1)
    case "$processor" in
    x86) format=pei-i386 ;;
    AMD64) format=pei-x86-64 ;;
    *) echo "FAIL $dir: not a configured Windows build (processor '${processor}')"; failures=$((failures + 1)); continue ;;
    esac
    echo "== $dir ($format)"
    shopt -s nullglob
    dlls=("$dir"/plugins/*.dll)
    shopt -u nullglob
    [ ${#dlls[@]} -gt 0 ] || { echo "FAIL $dir: no plug-in DLLs in plugins/"; failures=$((failures + 1)); }
    for dll in "${dlls[@]}"; do check "$dll" "$format" 1; done
    if [ -f "$dir/bin/fxhost.exe" ]; then
        check "$dir/bin/fxhost.exe" "$format" 0
    else
        echo "FAIL $dir: no bin/fxhost.exe"; failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "windows build check: all passed" || echo "windows build check: $failures failed"
[ $failures -eq 0 ]
