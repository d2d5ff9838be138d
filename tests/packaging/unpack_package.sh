#!/usr/bin/env bash
# Unpacks the package in DIR into ROOT (emptied first), a throwaway tree the
# tests run the packaged binary from; nothing is installed on this machine.
#   unpack_package.sh DIR ROOT
set -euo pipefail
deb=$(ls "$1"/quorvel-audio_*.deb)
root=$2
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
"$root"/usr/bin/quorvel-audio -nothing </dev/null
echo "unpacked into $root"
