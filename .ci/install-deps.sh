#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
# LMMS bundles a LADSPA library (cmt.so) that stays off the project's machines:
# excluded before LMMS is unpacked, and removed where an earlier install left it.
mkdir -p /etc/dpkg/dpkg.cfg.d
echo 'path-exclude=/usr/lib/*/lmms/ladspa/cmt.so' >/etc/dpkg/dpkg.cfg.d/no-lmms-cmt
rm -f /usr/lib/*/lmms/ladspa/cmt.so
apt-get update -q
# lv2-dev: the LV2 host interface headers the LV2 form is built against;
# lilv-utils (lv2ls, lv2info, lv2apply) and jalv: LV2 hosts the LV2 tests run.
apt-get install -y -q --no-install-recommends \
    build-essential cmake ninja-build pkg-config git python3 bc \
    libgtest-dev libgmock-dev googletest libbenchmark-dev \
    libx11-dev libxtst-dev libfreetype-dev fonts-liberation fonts-dejavu-core \
    mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 \
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
    wine wine32:i386 wine64 \
    xvfb xauth x11-utils imagemagick \
    lsp-plugins-vst zam-plugins dragonfly-reverb-vst \
    ardour jackd2 qtractor lmms:i386 lmms-vst-server:i386 \
    lv2-dev lilv-utils jalv
