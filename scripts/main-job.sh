#!/usr/bin/env bash
# The main job: builds the suite (Linux, and the Windows DLLs when mingw-w64 is
# installed), writes the suite's own short stereo sample and renders it through
# every plug-in the build made, with each of its programs, into
# out/<plug-in>/<NN>-<program>.wav; measures the response pictures into
# docs/images (scripts/make-pictures.sh), zips the Windows DLLs into
# out/Vandrel-windows.zip when they were built; then prints a summary.
#
#   scripts/main-job.sh [--no-windows]
#
# Build folders: $VANDREL_BUILD_PREFIX-release (-win32, -win64), prefix "build"
# by default; the output folder is $VANDREL_OUT (default out).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${VANDREL_BUILD_PREFIX:-build}
case "$prefix" in /*) ;; *) prefix=$root/$prefix ;; esac
jobs=${VANDREL_JOBS:-$(nproc)}
out=${VANDREL_OUT:-$root/out}
windows=1
[ "${1:-}" = "--no-windows" ] && windows=0

build() { # folder, cmake arguments...
    local dir=$1
    shift
    echo "== building $(basename "$dir")"
    mkdir -p "$dir"
    cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { tail -30 "$dir/configure.log"; exit 1; }
    cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { grep -E -A12 'error|FAILED' "$dir/build.log" | head -60; exit 1; }
}

build "$prefix-release" -DCMAKE_BUILD_TYPE=Release
if [ $windows = 1 ] && command -v i686-w64-mingw32-g++-posix >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    build "$prefix-win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake"
    build "$prefix-win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake"
elif [ $windows = 1 ]; then
    echo "== no mingw-w64: Windows DLLs not built"
fi

fxhost=$prefix-release/bin/fxhost
mkdir -p "$out"
sample=$out/sample.wav
echo "== writing the sample: $sample"
python3 "$root/scripts/make-sample.py" "$sample" --seconds 6

shopt -s nullglob
plugins=("$prefix-release"/plugins/*.so)
[ ${#plugins[@]} -gt 0 ] || { echo "no plug-ins were built"; exit 1; }
for plugin in "${plugins[@]}"; do
    name=$(basename "$plugin" .so)
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    echo "== $name"
    "$fxhost" info "$plugin" --programs | while IFS=$'\t' read -r number program; do
        file=$(printf '%02d-%s.wav' "$number" "$(tr -cs 'A-Za-z0-9._-' '_' <<<"$program" | sed 's/^_*//; s/_*$//')")
        # Stereo in, stereo out (fxhost answers the pins as a stereo track does);
        # the tempo is what tempo-synced delays follow.
        "$fxhost" render "$plugin" "$sample" "$out/$name/$file" --program "$number" --tempo 120
        echo "   $file"
    done
done

echo "== pictures"
bash "$root/scripts/make-pictures.sh" "$prefix-release"
if [ $windows = 1 ] && [ -f "$prefix-win32/plugins/Polytap.dll" ] && [ -f "$prefix-win64/plugins/Polytap.dll" ]; then
    echo "== Windows zip"
    bash "$root/scripts/package-windows.sh" "$prefix-win32" "$prefix-win64" "$out/Vandrel-windows.zip"
fi

echo "== summary"
python3 - "$out" <<'EOF'
import math, os, struct, sys

def level(path):
    data = open(path, "rb").read()
    pos, channels, body = 12, 0, b""
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if cid == b"fmt ":
            channels = struct.unpack_from("<H", data, pos + 10)[0]
        elif cid == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    values = struct.unpack("<%df" % (len(body) // 4), body)
    peak = max((abs(v) for v in values), default=0.0)
    rms = math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0
    db = lambda x: "%7.1f" % (20 * math.log10(x)) if x > 0 else "   -inf"
    return len(values) // max(channels, 1), channels, db(peak), db(rms)

root = sys.argv[1]
print("%-12s %-34s %8s %3s %8s %8s" % ("plug-in", "program file", "frames", "ch", "peak dB", "rms dB"))
count = 0
for plugin in sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))):
    for name in sorted(os.listdir(os.path.join(root, plugin))):
        frames, channels, peak, rms = level(os.path.join(root, plugin, name))
        print("%-12s %-34s %8d %3d %8s %8s" % (plugin, name, frames, channels, peak, rms))
        count += 1
print("%d renders in %s" % (count, root))
EOF
