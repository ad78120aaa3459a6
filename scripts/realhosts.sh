#!/usr/bin/env bash
# Loads every plug-in of a build in a real host from Debian, headless, with the
# real-host check scripts (ardour.sh, qtractor-scan.sh, lmms.sh).
#
#   realhosts.sh ardour|qtractor BUILD_DIR     the Linux .so files of BUILD_DIR/plugins
#   realhosts.sh lmms WINDOWS_BUILD_DIR...     the 32-bit DLLs (the first 32-bit build given)
#
# The check scripts are looked up in $VANDREL_REALHOSTS (default: shared/realhosts beside the
# source tree, where the project's shared folder lives).
# Exits 0 when every plug-in passed, 1 when one failed, 77 (skipped) when the host
# program or the check scripts are not installed.
set -uo pipefail
[ $# -ge 2 ] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
host=$1
shift
scripts=${VANDREL_REALHOSTS:-$(cd "$(dirname "$0")/../.." && pwd)/shared/realhosts}
skip() { echo "realhost $host: skipped, $*"; exit 77; }

case "$host" in
ardour)
    script=ardour.sh
    for tool in ardour7-lua jackd jack_wait; do command -v $tool >/dev/null || skip "$tool is not installed"; done
    ;;
qtractor)
    script=qtractor-scan.sh
    [ -x /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan ] || skip "qtractor is not installed"
    ;;
lmms)
    script=lmms.sh
    command -v lmms >/dev/null && [ -x /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin ] ||
        skip "lmms:i386 and lmms-vst-server:i386 are not installed"
    command -v xvfb-run >/dev/null || [ -n "${DISPLAY:-}" ] || skip "no X display and no xvfb-run"
    ;;
*)
    echo "realhosts.sh: unknown host '$host' (ardour, qtractor or lmms)" >&2
    exit 2
    ;;
esac
[ -f "$scripts/$script" ] || skip "no $scripts/$script (set VANDREL_REALHOSTS)"

shopt -s nullglob
plugins=()
if [ "$host" = lmms ]; then
    for dir in "$@"; do
        if grep -qs 'CMAKE_SYSTEM_PROCESSOR "x86"' "$dir"/CMakeFiles/*/CMakeSystem.cmake; then
            plugins=("$dir"/plugins/*.dll)
            # LMMS runs the DLLs in a Wine prefix of its own, kept with the build.
            export XDG_CACHE_HOME="$(cd "$dir" && pwd)/realhost-cache"
            break
        fi
    done
else
    plugins=("$1"/plugins/*.so)
fi
[ ${#plugins[@]} -gt 0 ] || { echo "realhost $host: FAIL, no plug-ins found in $*"; exit 1; }

# Ardour uses only plug-ins that offer the replacing call; it scans the others and
# leaves them out of its list. That refusal is expected, anything else fails.
refused_by_ardour() { # plugin, log
    [ "$host" = ardour ] && grep -q "plug-in NOT FOUND in Ardour's LXVST list" <<<"$2" || return 1
    local flags
    flags=$("$fxhost" info "$1" 2>/dev/null | sed -n 's/^flags: *\(0x[0-9A-Fa-f]*\).*/\1/p')
    [ -n "$flags" ] && [ $((flags & 0x10)) -eq 0 ]
}
fxhost=
[ "$host" = ardour ] && fxhost="$1/bin/fxhost"

failures=0
for plugin in "${plugins[@]}"; do
    name=$(basename "$plugin")
    start=$(date +%s.%N)
    log=$(bash "$scripts/$script" "$plugin" 2>&1)
    rc=$?
    # Now and then Ardour's session comes up before its private JACK server can
    # take ports, and dies before it loads any plug-in: that run says nothing
    # about the plug-in, so it gets one more try.
    retried=
    if [ $rc -ne 0 ] && [ "$host" = ardour ] &&
        grep -q -E 'JACK: Cannot callback the server|Failed to register port' <<<"$log"; then
        log=$(bash "$scripts/$script" "$plugin" 2>&1)
        rc=$?
        retried=" (retried: JACK was not ready)"
    fi
    took=$(python3 -c "print('%.1f' % ($(date +%s.%N) - $start))")
    if [ $rc -eq 0 ]; then
        summary=$(grep -m1 -E "^(ardour: found|qtractor: VST|lmms: unique ID|plug-in vs bypassed)" <<<"$log")
        echo "ok   $host $name (${took} s)${retried} ${summary}"
    elif refused_by_ardour "$plugin" "$log"; then
        echo "known $host $name (${took} s): scanned, but not listed: Ardour uses no plug-in without the replacing call"
    else
        echo "FAIL $host $name (exit $rc, ${took} s)${retried}:"
        tail -25 <<<"$log" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done
echo "realhost $host: ${#plugins[@]} plug-ins, $failures failed"
[ $failures -eq 0 ]
