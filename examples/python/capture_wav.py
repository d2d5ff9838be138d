#!/usr/bin/env python3
"""Records a microphone (or any capture source) into a WAV file.

    capture_wav.py OUT.wav [SOURCE]

SOURCE is what -Capture takes: mic (default), mic=UID, system, system=UID or
a process id. Recording stops on Enter, at the end of this program's input,
or on Ctrl-C / SIGTERM; the WAV file is complete in every case.
"""
import os
import sys
import threading
import wave

from quorvel_agent import Agent, AgentError, exit_on_termination_signals

RATE = 16000  # the agent's PCM: 16 kHz, mono, signed 16-bit little-endian
SAMPLE_BYTES = 2


def stop_on_enter(agent):
    """Waits for Enter or end of input, then asks the agent to stop."""
    sys.stdin.readline()
    agent.request_stop()


def record(path, source):
    with Agent(["-Capture", source]) as agent, wave.open(path, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(SAMPLE_BYTES)
        wav.setframerate(RATE)
        threading.Thread(target=stop_on_enter, args=(agent,), daemon=True).start()
        pending = b""  # reads may split a sample
        started = False
        # The stream ends when the agent exits: after a stop, or on a failure.
        while chunk := os.read(agent.stdout.fileno(), 65536):
            if not started:
                print(f"recording {source} into {path}; press Enter to stop", flush=True)
                started = True
            pending += chunk
            whole = len(pending) - len(pending) % SAMPLE_BYTES
            wav.writeframes(pending[:whole])
            pending = pending[whole:]
        agent.check()
        frames = wav.getnframes()
    print(f"wrote {frames / RATE:.2f} s to {path}", flush=True)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    exit_on_termination_signals()
    try:
        record(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else "mic")
    except AgentError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
    except OSError as error:  # no agent binary, an unwritable file, ...
        print(f"capture_wav: {error}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)


if __name__ == "__main__":
    main()
