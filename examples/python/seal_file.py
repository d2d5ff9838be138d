#!/usr/bin/env python3
"""Seals a file's bytes under the key in the user's secret store, or opens them.

    seal_file.py seal PLAIN SEALED
    seal_file.py open SEALED PLAIN

The sealed file holds the agent's sealed box as raw bytes: a 12-byte nonce,
the ciphertext and a 16-byte tag. Opening fails with the agent's error line
("authenticationFailure" for a wrong key or an altered file) and writes
nothing.
"""
import base64
import sys

from quorvel_agent import AgentError, exit_on_termination_signals, run

# Generous: the first use may wait for the desktop's keyring unlock prompt.
TIMEOUT_SECONDS = 120


def transform(mode, source, destination):
    option = {"seal": "-protect", "open": "-unprotect"}[mode]
    with open(source, "rb") as f:
        data = f.read()
    output = run([option], base64.b64encode(data), TIMEOUT_SECONDS)
    result = base64.b64decode(output, validate=True)
    with open(destination, "wb") as f:
        f.write(result)
    print(f"{mode}: {len(data)} bytes from {source} -> {len(result)} bytes in {destination}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("seal", "open"):
        sys.exit(__doc__)
    exit_on_termination_signals()
    try:
        transform(*sys.argv[1:])
    except AgentError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
    except OSError as error:  # no agent binary, an unwritable file, ...
        print(f"seal_file: {error}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)


if __name__ == "__main__":
    main()
