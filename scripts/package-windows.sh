#!/usr/bin/env bash
# Packs the Windows plug-ins of a 32-bit and a 64-bit build into one zip with a
# short text on where hosts look for them:
#
#   scripts/package-windows.sh WIN32_BUILD WIN64_BUILD OUT.zip
#
# The zip holds Vandrel-<version>-windows/{32-bit,64-bit}/<plug-in>.dll, fxhost.exe
# of each build when it was made, and INSTALL.txt. Entries carry a fixed date, so
# the same DLLs give the same zip.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
cd "$(dirname "$0")/.."
root=$PWD
win32=$1 win64=$2 zip=$3
version=$(sed -n 's/^project(Vandrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
plugins=(Vandrelizer VandrelEQ chorus reverb Polytap)

for dir in "$win32" "$win64"; do
    for plugin in "${plugins[@]}"; do
        [ -f "$dir/plugins/$plugin.dll" ] || { echo "missing $dir/plugins/$plugin.dll (build it first)"; exit 1; }
    done
done

python3 - "$zip" "Vandrel-$version-windows" "$win32" "$win64" "${plugins[@]}" <<'EOF'
import os, sys, zipfile

zip_path, top, win32, win64, plugins = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
text = """Vandrel plug-ins for Windows (VST 2)
====================================

32-bit/  Vandrelizer.dll, VandrelEQ.dll, chorus.dll, reverb.dll, Polytap.dll
         for 32-bit hosts, and for 64-bit hosts that bridge 32-bit plug-ins
64-bit/  the same for 64-bit hosts

A host finds VST 2 plug-ins in the folders listed in its plug-in settings
("VST plug-in paths" or similar); copy the DLLs of your host's kind there and
let it scan again. Common folders:

  64-bit hosts   C:\\Program Files\\VstPlugins
                 C:\\Program Files\\Steinberg\\VstPlugins
                 C:\\Program Files\\Common Files\\VST2
  32-bit hosts   C:\\Program Files (x86)\\VstPlugins
                 C:\\Program Files (x86)\\Steinberg\\VstPlugins
                 C:\\Program Files (x86)\\Common Files\\VST2

Many hosts also use the folder named in the registry value
HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath (for 32-bit hosts on 64-bit
Windows: HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VST\\VSTPluginsPath).

Never put a 32-bit and a 64-bit DLL of the same name into one folder that both
kinds of host scan. The DLLs need no other files: the runtime is linked in.

fxhost.exe (where present) is the project's command-line host: fxhost --help.
"""
when = (2020, 1, 1, 0, 0, 0)

def add(archive, name, data, mode=0o644):
    info = zipfile.ZipInfo(name, when)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = mode << 16
    archive.writestr(info, data)

partial = zip_path + ".part"
with zipfile.ZipFile(partial, "w") as archive:
    add(archive, top + "/INSTALL.txt", text.replace("\n", "\r\n"))
    for folder, build in (("32-bit", win32), ("64-bit", win64)):
        files = [os.path.join(build, "plugins", p + ".dll") for p in plugins]
        fxhost = os.path.join(build, "bin", "fxhost.exe")
        for path in files + ([fxhost] if os.path.exists(fxhost) else []):
            with open(path, "rb") as f:
                add(archive, "%s/%s/%s" % (top, folder, os.path.basename(path)), f.read(), 0o755)
os.replace(partial, zip_path)
print("wrote %s: %d files in %s/" % (zip_path, len(archive.infolist()), top))
EOF
