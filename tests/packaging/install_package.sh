#!/usr/bin/env bash
# Installs the package in DIR with apt-get, or removes it again; needs root
# (exit 77, skipped, otherwise).
#   install_package.sh install|remove DIR
set -euo pipefail
if [[ $(id -u) -ne 0 ]]; then
    echo "not root: the package is not installed"
    exit 77
fi
export DEBIAN_FRONTEND=noninteractive
case $1 in
    install)
        deb=$(realpath "$(ls "$2"/quorvel-audio_*.deb)")
        apt-get install -y -o DPkg::Lock::Timeout=300 "$deb" </dev/null
        dpkg-query -W -f='${Status} ${Version}\n' quorvel-audio
        ;;
    remove)
        apt-get remove -y -o DPkg::Lock::Timeout=300 quorvel-audio </dev/null
        ;;
esac
