#!/usr/bin/env bash
# Checks the package in DIR: Depends computed by dpkg-shlibdeps (versioned
# libc, the libraries the agent links), and the binary, the man page, the
# README, the licence, the changelog and the GNOME Shell extension (both
# forms) inside. With --lintian: lintian finds no error and no warning.
#   check_package.sh DIR [--lintian]
set -euo pipefail
deb=$(ls "$1"/quorvel-audio_*.deb)
if [[ ${2:-} == --lintian ]]; then
    # Informational tags (I:, P:) are fine; the one override is explained in
    # data/debian/lintian-overrides.
    exec lintian --fail-on error,warning --tag-display-limit 0 "$deb"
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }

info=$(dpkg-deb --info "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
echo "Depends: $depends"
[[ $depends =~ libc6\ \(\>=\ [0-9.]+\) ]] || fail "no versioned libc6 in Depends"
for library in libpipewire-0.3-0 libssl3 libsecret-1-0 libglib2.0-0 libspeexdsp1 libxcb1 libxcb-res0 liblz4-1 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "$library missing from Depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
doc=./usr/share/doc/quorvel-audio
for path in ./usr/bin/quorvel-audio ./usr/share/man/man1/quorvel-audio.1.gz $doc/README.md $doc/copyright \
    $doc/changelog.Debian.gz; do
    grep -qxF "$path" <<<"$contents" || fail "$path not in the package"
done
extensions=./usr/share/gnome-shell/extensions
for uuid in quorvel-windows@quorvel quorvel-windows-legacy@quorvel; do
    for file in metadata.json extension.js; do
        grep -qxF "$extensions/$uuid/$file" <<<"$contents" || fail "$extensions/$uuid/$file not in the package"
    done
    # The shell only loads an extension whose metadata names its folder.
    metadata=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$extensions/$uuid/metadata.json")
    grep -qF "\"uuid\": \"$uuid\"" <<<"$metadata" || fail "$uuid/metadata.json names another uuid"
done

# The changelog names the package's own version.
version=$(dpkg-deb -f "$deb" Version)
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - $doc/changelog.Debian.gz | gzip -dc)
grep -qF "quorvel-audio ($version)" <<<"$changelog" || fail "changelog.Debian does not name version $version"

# The man page is a page, and carries the reference sections.
page=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/quorvel-audio.1.gz | gzip -dc)
for heading in NAME SYNOPSIS OPTIONS ENVIRONMENT OUTPUT "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH $heading\$" <<<"$page" || fail "man page has no section $heading"
done
for text in QUORVEL_AUDIO_DEBUG authenticationFailure -25308; do
    grep -qF -- "$text" <<<"$page" || fail "man page lacks $text"
done
exit "$failed"
