#!/usr/bin/env python3
"""Plays a steady sine tone to a PulseAudio sink, closing its stream and
opening a new one every `period` seconds, all in this one process.

usage: reopening_player.py SINK FREQUENCY SECONDS PERIOD
"""
import array
import ctypes
import math
import sys


class SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


PA_SAMPLE_S16LE = 3
PA_STREAM_PLAYBACK = 1
RATE = 48000

sink, frequency, seconds, period = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
pulse = ctypes.CDLL("libpulse-simple.so.0")
pulse.pa_simple_new.restype = ctypes.c_void_p
pulse.pa_simple_write.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
pulse.pa_simple_drain.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
pulse.pa_simple_free.argtypes = [ctypes.c_void_p]
sample_format = SampleSpec(PA_SAMPLE_S16LE, RATE, 1)

total = int(seconds * RATE)
chunk = int(period * RATE)
# Made before the first stream opens: between two streams there is no work but reopening.
tone = array.array("h", (int(0.5 * 32767 * math.sin(2 * math.pi * frequency * i / RATE)) for i in range(total)))
frame = 0
while frame < total:
    stream = pulse.pa_simple_new(None, b"reopening-player", PA_STREAM_PLAYBACK, sink.encode(), b"tone",
                                 ctypes.byref(sample_format), None, None, None)
    if not stream:
        sys.exit("no stream")
    end = min(total, frame + chunk)
    samples = tone[frame:end]
    pulse.pa_simple_write(stream, samples.buffer_info()[0], len(samples) * 2, None)
    pulse.pa_simple_drain(stream, None)
    pulse.pa_simple_free(stream)
    frame = end
