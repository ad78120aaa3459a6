#!/bin/bash
# Runs one of the suite's LV2 plug-ins in Ardour 7, headless, and exports what
# it makes of a tone.
#
#   run.sh BUNDLES_DIR PLUGIN_URI OUT.wav [--preset URI] [--secs S]
#
# A private JACK server with the dummy driver, ardour7-lua with probe.lua: a
# new session, one stereo track with a 1 kHz sine at -6 dBFS made from the
# session's position (vandrel_tone.lua, so every run feeds the same samples
# from the export's start) into the plug-in, the preset loaded as Ardour loads
# presets, exported (without Ardour's pre-roll) as 32-bit float WAV.
# Ardour's configuration and cache live in a temporary folder, and Ardour sees
# only the bundles of BUNDLES_DIR. Prints Ardour's "ardour:" lines; exits 0
# when the plug-in was found and the export written, 77 when Ardour or JACK is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
bundles=$(realpath "$1") uri=$2 out=$3
shift 3
preset=- secs=2
while [ $# -gt 0 ]; do
    case "$1" in
    --preset) preset=$2; shift 2 ;;
    --secs) secs=$2; shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
for tool in ardour7-lua jackd jack_wait; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lv2-ardour.XXXXXX") || exit 2
jack_pid=
cleanup() {
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CACHE_HOME" "$HOME"
cp "$here/vandrel_tone.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
export LV2_PATH="$bundles"

# Ardour's "BWAV 32float Export" format, no normalisation
preset_id=5d0a31d4-6b0e-4c2a-9d1e-7a1f0c0ffee2
cat > "$XDG_CONFIG_HOME/ardour7/export/lv2-float.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="lv2 float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
</ExportPreset>
XML

server="vandrel-lv2-$$"
JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$server" -d dummy -r 44100 -p 1024 >"$work/jackd.log" 2>&1 &
jack_pid=$!
export JACK_DEFAULT_SERVER="$server"
if ! timeout 10 jack_wait -w -s "$server" >/dev/null 2>&1; then
    echo "JACK dummy server did not start:"; cat "$work/jackd.log"; exit 1
fi
timeout 300 ardour7-lua -- "$here/probe.lua" "$uri" "$work/session" "$work" export "$preset_id" "$preset" "$secs" \
    >"$work/lua.log" 2>&1
rc=$?
grep '^ardour:\|rror' "$work/lua.log"
[ $rc -eq 0 ] || { echo "ardour7-lua exited with $rc; log tail:"; tail -20 "$work/lua.log"; }
grep -q '^ardour: found ' "$work/lua.log" || rc=1
wav=$(ls "$work"/export*.wav 2>/dev/null | head -1)
if [ -n "$wav" ]; then
    cp "$wav" "$out" || rc=1
else
    echo "no export WAV was written"; rc=1
fi
exit $rc
