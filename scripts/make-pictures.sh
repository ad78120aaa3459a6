#!/usr/bin/env bash
# The README's pictures, made by fxhost through the built plug-ins: the magnitude
# response of every VandrelEQ program, the impulse response of the reverb's "Hall"
# (over time, and its level in dB), the three editors at scales 1 and 2, and
# Polytap's input menu with twenty channels (on private X servers).
#
#   scripts/make-pictures.sh [BUILD [FOLDER]]
#
# BUILD: a native build folder (default $VANDREL_BUILD_PREFIX-release, prefix
# "build"); FOLDER: where the pictures go (default docs/images). The pictures are
# the same bytes on every run and system, so a changed one is a changed response.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-${VANDREL_BUILD_PREFIX:-build}-release}
case "$build" in /*) ;; *) build=$root/$build ;; esac
images=${2:-$root/docs/images}
fxhost=$build/bin/fxhost
for file in "$fxhost" "$build/plugins/VandrelEQ.so" "$build/plugins/reverb.so" "$build/plugins/Polytap.so"; do
    [ -e "$file" ] || { echo "missing $file (build first)"; exit 1; }
done
mkdir -p "$images"

slug() { tr 'A-Z' 'a-z' <<<"$1" | tr -cs 'a-z0-9' '-' | sed 's/^-*//; s/-*$//'; }

programs=$("$fxhost" info "$build/plugins/VandrelEQ.so" --programs)
while IFS=$'\t' read -r number name; do
    file=$images/vandreleq-response-$number-$(slug "$name").png
    "$fxhost" plot "$build/plugins/VandrelEQ.so" --program "$number" --png "$file" --size 640x300 >/dev/null
    echo "   $file"
done <<<"$programs"

hall=$("$fxhost" info "$build/plugins/reverb.so" --programs | awk -F'\t' '$2 == "Hall" { print $1 }')
[ -n "$hall" ] || { echo "the reverb has no program \"Hall\""; exit 1; }
"$fxhost" plot "$build/plugins/reverb.so" --program "$hall" --impulse --png "$images/reverb-hall-impulse.png" \
    --size 640x300 >/dev/null
"$fxhost" plot "$build/plugins/reverb.so" --program "$hall" --impulse --db --png "$images/reverb-hall-level.png" \
    --size 640x300 >/dev/null
echo "   $images/reverb-hall-impulse.png"
echo "   $images/reverb-hall-level.png"

# On a private X server of a known size, so the pictures of pop-ups and scale do
# not depend on the screen at hand.
editor() { # plug-in, picture, options...
    local plugin=$1 picture=$2
    shift 2
    xvfb-run -a -s "-screen 0 1280x800x24" "$fxhost" editor "$build/plugins/$plugin" --png "$images/$picture" "$@" \
        >/dev/null
    echo "   $images/$picture"
}
editor VandrelEQ.so vandreleq-editor.png --program "Telephone Vox"
editor reverb.so reverb-editor.png
editor Polytap.so polytap-editor.png --program "Stereo: Weird Synced"
editor VandrelEQ.so vandreleq-editor-scale-2.png --program "Telephone Vox" --scale 2
editor reverb.so reverb-editor-scale-2.png --scale 2
editor Polytap.so polytap-editor-scale-2.png --program "Stereo: Weird Synced" --scale 2
# Twenty inputs and outputs: the first voice's input menu, 45 places, over and past the
# editor, as the screen shows it (the window's own picture is not kept).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
xvfb-run -a -s "-screen 0 800x600x24" "$fxhost" editor "$build/plugins/Polytap.so" --png "$scratch/window.png" \
    --program "Stereo: Weird Synced" --pins 20,20 --click 33,21 \
    --screen-snapshot "$images/polytap-input-menu-twenty-channels.png" >/dev/null
echo "   $images/polytap-input-menu-twenty-channels.png"
