#!/usr/bin/env bash
# Every test of the suite: builds native Release, native AddressSanitizer +
# UndefinedBehaviorSanitizer (float-to-integer overflow included: GCC leaves it out
# of "undefined"), and the 32-bit and 64-bit Windows builds; runs all
# CTest tests of both native builds and the concurrency tests in a
# ThreadSanitizer build (the Release one also checks the Windows
# DLLs, compares their output under Wine with its own and loads the plug-ins in
# real hosts). Warnings are errors in every build. Exits non-zero when anything fails.
#
#   scripts/test.sh
#
# Build folders: $VANDREL_BUILD_PREFIX-release, -asan, -tsan, -win32, -win64 (prefix
# "build" by default), and -wine, the Wine prefix whose hard-linked copies the Wine tests
# run in; VANDREL_JOBS sets the parallelism (default: all cores).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${VANDREL_BUILD_PREFIX:-build}
case "$prefix" in /*) ;; *) prefix=$root/$prefix ;; esac
jobs=${VANDREL_JOBS:-$(nproc)}
release=$prefix-release
asan=$prefix-asan
tsan=$prefix-tsan
win32=$prefix-win32
win64=$prefix-win64
failed=()
started=$(date +%s)

elapsed() { echo "$(( $(date +%s) - started )) s"; }
free_disk() { df -h --output=avail "$root" | tail -1 | tr -d ' '; }
echo "== disk: $(free_disk) free for the build folders"

build() { # name, folder, cmake arguments...
    local name=$1 dir=$2
    shift 2
    echo "== build $name ($dir)"
    mkdir -p "$dir"
    if ! cmake -S "$root" -B "$dir" -G Ninja -DVANDREL_WERROR=ON "$@" >"$dir/configure.log" 2>&1; then
        tail -30 "$dir/configure.log"
        failed+=("configure $name")
        return 1
    fi
    if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
        grep -E -A12 'error|FAILED' "$dir/build.log" | head -80
        failed+=("build $name")
        return 1
    fi
    grep -c -E 'warning:' "$dir/build.log" | sed "s/^/   warnings: /"
    echo "   done after $(elapsed)"
}

run_ctest() { # name, folder, ctest arguments...
    local name=$1 dir=$2 log
    shift 2
    log=$dir/ctest-${name//[^a-z0-9]/-}.log
    echo "== ctest $name"
    : >"$log"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" >>"$log" 2>&1
    local rc=$?
    if [ $rc -ne 0 ]; then
        # the failing tests' own output, then the summary
        sed -n '/^[0-9]*\/[0-9]* Test.*\*\*\*/,/^ *[0-9]*\/[0-9]* Test/p' "$log" | tail -200
        failed+=("ctest $name")
    fi
    grep -E '^[0-9]+% tests passed|tests failed out of|^Total Test time|^The following tests|^[[:space:]]+[0-9]+ - |Not Run|Disabled|Skipped' "$log" |
        sed 's/^/   /'
    echo "   full log: $log; done after $(elapsed)"
}

mingw_ok=1
for compiler in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
    command -v $compiler >/dev/null || { echo "missing $compiler (mingw-w64)"; mingw_ok=0; }
done

windows_builds=()
if [ $mingw_ok = 1 ]; then
    build win32 "$win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" && windows_builds+=("$win32")
    build win64 "$win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" && windows_builds+=("$win64")
else
    failed+=("Windows builds (no mingw-w64)")
fi
windows_list=$(IFS=';'; echo "${windows_builds[*]:-}")
build release "$release" -DCMAKE_BUILD_TYPE=Release -DVANDREL_WINDOWS_BUILDS="$windows_list" && release_ok=1 || release_ok=0
build asan "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_SANITIZE=address,undefined,float-cast-overflow -DVANDREL_BENCHMARKS=OFF &&
    asan_ok=1 || asan_ok=0

# The editor tests open windows on X servers of their own, and several of them
# open the Windows editors under Wine in the build's one Wine prefix, where two at
# a time fight over its desktop: they run one after the other, after the rest.
if [ $release_ok = 1 ]; then
    run_ctest release "$release" -E editor
    run_ctest "release, editors one at a time" "$release" -R editor -j 1
fi
# Leaks count; real hosts cannot load sanitizer builds, so the realhost label stays out.
[ $asan_ok = 1 ] && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest asan "$asan" -LE realhost

# ThreadSanitizer: the concurrency tests (audio, host and editor threads at once, LV2 UIs on
# two threads) in a build of their own; any report fails them.
echo "== build tsan ($tsan)"
mkdir -p "$tsan"
if cmake -S "$root" -B "$tsan" -G Ninja -DVANDREL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_SANITIZE=thread \
        -DVANDREL_BENCHMARKS=OFF >"$tsan/configure.log" 2>&1 &&
    cmake --build "$tsan" -j "$jobs" --target stress_concurrency_tests lv2_adapter_tests >"$tsan/build.log" 2>&1; then
    run_ctest tsan "$tsan" -L concurrency
else
    tail -30 "$tsan/build.log" 2>/dev/null || tail -30 "$tsan/configure.log"
    failed+=("build tsan")
fi

echo "== test.sh finished after $(elapsed), $(free_disk) left on disk"
if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "all passed"
