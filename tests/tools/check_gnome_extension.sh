#!/usr/bin/env bash
# Checks the GNOME Shell extension in its two forms under DIR: each parses
# (as an ES module for GNOME 45+, as a script for 42-44), each metadata.json
# names its folder and the session bus name the agent asks, and the two say
# the same thing apart from how they load; neither stays on behind the lock
# screen, GetWindows takes the pids asked, and the modern form accepts the
# current GNOME releases.
#   check_gnome_extension.sh DIR
set -euo pipefail
dir=$1
modern=$dir/quorvel-windows@quorvel
legacy=$dir/quorvel-windows-legacy@quorvel
failed=0
fail() { echo "FAIL: $*"; failed=1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$modern/extension.js" "$scratch/extension.mjs"
node --check "$scratch/extension.mjs" || fail "$modern/extension.js is no ES module"
node --check "$legacy/extension.js" || fail "$legacy/extension.js is no script"

for folder in "$modern" "$legacy"; do
    uuid=$(basename "$folder")
    node -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1]));
             if (m.uuid !== process.argv[2] || !Array.isArray(m["shell-version"])) process.exit(1);' \
        "$folder/metadata.json" "$uuid" || fail "$folder/metadata.json is not the metadata of $uuid"
    grep -q "^const BUS_NAME = 'org.quorvel.AudioWindows';$" "$folder/extension.js" ||
        fail "$folder/extension.js serves another bus name"
    grep -q '<arg type="au" direction="in" name="pids"/>' "$folder/extension.js" ||
        fail "$folder/extension.js does not take the pids asked"
    ! grep -q 'unlock-dialog' "$folder/metadata.json" || fail "$folder stays on behind the lock screen"
done
node -e 'const v = JSON.parse(require("fs").readFileSync(process.argv[1]))["shell-version"];
         for (const r of ["45", "49", "50", "51"]) if (!v.includes(r)) process.exit(1);' \
    "$modern/metadata.json" || fail "$modern does not load on GNOME 45 to 51"

# The constants and functions, then the class body.
shared() { sed -n '/^const BUS_NAME/,/class WindowList/p' "$1" | sed '$d'; sed -n '/^    enable() {$/,/^}$/p' "$1"; }
diff <(shared "$modern/extension.js") <(shared "$legacy/extension.js") || fail "the two forms differ"
[[ -n $(shared "$modern/extension.js") ]] || fail "nothing shared found"
exit "$failed"
