#!/usr/bin/env bash
# Asks apt what installing the package in DIR on a system with nothing
# installed would take, from the archives this machine knows (Debian 12):
# every dependency must be found. A simulation with an empty package status
# of its own in WORK: it needs no root and changes nothing on this machine.
# Exit 77 (skipped) when apt knows no archive (apt-get update never ran).
#   resolve_depends.sh DIR WORK
set -euo pipefail
deb=$(realpath "$(ls "$1"/quorvel-audio_*.deb)")
work=$2
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    echo "apt knows no archive: skipped"
    exit 77
fi
mkdir -p "$work"
: >"$work/status"
simulate() {
    apt-get -s -o Dir::State::status="$work/status" -o Debug::NoLocking=1 install "$@" "$deb" </dev/null
}
lean=$(simulate --no-install-recommends)
full=$(simulate)
grep -q '^Inst quorvel-audio ' <<<"$lean" || { echo "$lean"; echo "FAIL: apt would not install the package"; exit 1; }
echo "on an empty system: $(grep -c '^Inst ' <<<"$lean") packages without Recommends, $(grep -c '^Inst ' <<<"$full") with"
