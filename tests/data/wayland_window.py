#!/usr/bin/python3
"""A native Wayland window (GTK 3) titled TITLE, for the window-source tests.

    wayland_window.py TITLE [SOURCE]

With SOURCE, it also records from that PipeWire/Pulse source through parec,
a child that dies with it. Prints "window" once the window is mapped. Runs
until killed or its window is closed. Needs GDK_BACKEND=wayland and
WAYLAND_DISPLAY.
"""
import ctypes
import signal
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

PR_SET_PDEATHSIG = 1


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    title = sys.argv[1]
    recorder = None
    if len(sys.argv) > 2:
        recorder = subprocess.Popen(["parec", "-d", sys.argv[2]], stdout=subprocess.DEVNULL,
                                    preexec_fn=die_with_parent)
    window = Gtk.Window(title=title)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("window", flush=True))
    window.show_all()
    signal.signal(signal.SIGTERM, lambda *_: Gtk.main_quit())
    Gtk.main()
    if recorder:
        recorder.kill()


if __name__ == "__main__":
    main()
