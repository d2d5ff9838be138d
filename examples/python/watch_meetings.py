#!/usr/bin/env python3
"""Prints when a meeting starts and stops recording from a microphone.

    watch_meetings.py [PATTERN]

A meeting is a window or browser tab whose title matches PATTERN, a regular
expression (case-insensitive; by default the usual meeting apps). The agent
lists the windows and tabs of every other application that records from a
microphone, so a matching title that appears means that meeting started
recording, and one that disappears means it stopped. Runs until Enter, the
end of this program's input, Ctrl-C or SIGTERM.
"""
import json
import os
import re
import sys
import threading

from quorvel_agent import Agent, AgentError, exit_on_termination_signals

DEFAULT_PATTERN = r"zoom meeting|google meet|meet\.google\.com|microsoft teams|webex|jitsi"
EVERY_MS = 500


def meetings(snapshot, pattern):
    """The (application root, application name, title) of each matching window or tab."""
    return {(window["root"], window["name"], window["title"])
            for window in snapshot["windows"] if pattern.search(window["title"])}


def describe(meeting):
    root, name, title = meeting
    return f"{json.dumps(title, ensure_ascii=False)} ({name or 'unknown app'}, pid {root})"


def stop_on_enter(agent):
    sys.stdin.readline()
    agent.request_stop()


def watch(pattern):
    # -Owner: our own processes are marked in the snapshot and never reported as others.
    with Agent(["-watch", "-Owner", str(os.getpid()), "-EveryMs", str(EVERY_MS)]) as agent:
        threading.Thread(target=stop_on_enter, args=(agent,), daemon=True).start()
        recording = None
        for line in agent.stdout:  # one JSON document per change
            current = meetings(json.loads(line), pattern)
            if recording is None:
                print("watching; press Enter to stop", flush=True)
                recording = set()
            for meeting in sorted(current - recording):
                print(f"started recording: {describe(meeting)}", flush=True)
            for meeting in sorted(recording - current):
                print(f"stopped recording: {describe(meeting)}", flush=True)
            recording = current
        agent.check()


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    exit_on_termination_signals()
    try:
        watch(re.compile(sys.argv[1] if len(sys.argv) == 2 else DEFAULT_PATTERN, re.IGNORECASE))
    except AgentError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
    except OSError as error:  # no agent binary, an unwritable file, ...
        print(f"watch_meetings: {error}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)


if __name__ == "__main__":
    main()
