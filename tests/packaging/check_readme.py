#!/usr/bin/env python3
"""Checks the README's facts about the package against a built package.

    check_readme.py README.md PACKAGE_DIR
    check_readme.py README.md --bundled RELOCATABLE_BINARY

- the Depends line the README quotes is the package's own (`dpkg-deb -f`);
- the packages in the relocatable binary's table are the package's Depends
  without what the relocatable build links in (libstdc++, libgcc, speexdsp);
- the packaged binary's size, or the relocatable binary's (--bundled), is
  within 10 % of what the README says.
"""
import glob
import os
import re
import subprocess
import sys
import tarfile
import tempfile

LINKED_IN = {"libstdc++6", "libgcc-s1", "libspeexdsp1"}
TOLERANCE = 0.10


def package_names(depends):
    return {re.sub(r"\s*\(.*\)$", "", entry.strip()) for entry in depends.split(",") if entry.strip()}


def readme_depends(readme):
    match = re.search(r"^Depends:(.*(?:\n .*)*)", readme, re.MULTILINE)
    return " ".join(match.group(1).split()) if match else None


def relocatable_packages(readme):
    start = readme.find("The relocatable binary needs")
    rows = re.findall(r"^\|(.*)\|\s*$", readme[start:].split("\n\n", 2)[1], re.MULTILINE) if start >= 0 else []
    names = set()
    for row in rows[2:]:  # after the heading and delimiter rows
        names |= {name.strip() for name in row.split("|")[-1].split(",")}
    return names


def packaged_binary_bytes(deb):
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
    with tempfile.TemporaryFile() as f:
        f.write(tar)
        f.seek(0)
        with tarfile.open(fileobj=f) as archive:
            return archive.getmember("./usr/bin/quorvel-audio").size


def size_failures(readme, name, pattern, size):
    match = re.search(pattern, readme)
    megabytes = size / 1e6
    print(f"{name} binary: {megabytes:.2f} MB, README: {match.group(1) if match else 'none'} MB")
    if not match or abs(float(match.group(1)) - megabytes) > TOLERANCE * megabytes:
        return [f"the README gives no or a wrong size of the {name} binary: it is {megabytes:.1f} MB"]
    return []


def package_failures(readme, deb):
    failures = []
    actual = " ".join(subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True, capture_output=True,
                                     text=True).stdout.split())
    quoted = readme_depends(readme)
    print(f"package Depends: {actual}\nREADME Depends:  {quoted}")
    if quoted != actual:
        failures.append("the README's Depends line is not the package's; write:\nDepends: " + actual)
    wanted = package_names(actual) - LINKED_IN
    listed = relocatable_packages(readme)
    if listed != wanted:
        failures.append(f"the relocatable table lists {sorted(listed)}; the package needs {sorted(wanted)}")
    return failures + size_failures(readme, "packaged", r"the packaged one ([0-9.]+) MB", packaged_binary_bytes(deb))


def main(arguments):
    if len(arguments) == 2:
        readme_path, directory = arguments
        deb = glob.glob(os.path.join(directory, "quorvel-audio_*.deb"))[0]
        check = lambda readme: package_failures(readme, deb)
    elif len(arguments) == 3 and arguments[1] == "--bundled":
        readme_path, binary = arguments[0], arguments[2]
        check = lambda readme: size_failures(readme, "bundled", r"the bundled binary is ([0-9.]+) MB",
                                             os.path.getsize(binary))
    else:
        sys.exit(__doc__)
    failures = check(open(readme_path, encoding="utf-8").read())
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
