#!/usr/bin/env bash
# Makes the Debian package of a configured and built tree, as scripts/package does.
#   build_package.sh CPACK BUILD_DIR OUTPUT_DIR
set -euo pipefail
cpack=$1 build=$2 output=$3
rm -rf "$output"
cd "$build"
"$cpack" -G DEB -B "$output"
ls "$output"/quorvel-audio_*.deb
