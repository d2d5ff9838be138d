#!/usr/bin/env python3
"""Opens one PulseAudio stream that stays corked (paused) until stdin closes.

    corked_stream.py playback|record|both [device]

"both" opens a corked playback and a corked record stream in one process.

Prints "ready" once the server has the stream. pacat and paplay cannot cork,
so this talks to libpulse directly through ctypes.
"""
import ctypes
import sys
import threading
import time

PA_CONTEXT_READY, PA_CONTEXT_FAILED, PA_CONTEXT_TERMINATED = 4, 5, 6
PA_STREAM_READY, PA_STREAM_FAILED, PA_STREAM_TERMINATED = 2, 3, 4
PA_SAMPLE_S16LE = 3
PA_STREAM_START_CORKED = 0x0001


class SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


def main():
    direction = sys.argv[1]
    device = sys.argv[2].encode() if len(sys.argv) > 2 else None
    pa = ctypes.CDLL("libpulse.so.0")
    pa.pa_mainloop_new.restype = ctypes.c_void_p
    pa.pa_mainloop_get_api.restype = ctypes.c_void_p
    pa.pa_mainloop_get_api.argtypes = [ctypes.c_void_p]
    pa.pa_mainloop_iterate.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
    pa.pa_context_new.restype = ctypes.c_void_p
    pa.pa_context_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    pa.pa_context_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
    pa.pa_context_get_state.argtypes = [ctypes.c_void_p]
    pa.pa_stream_new.restype = ctypes.c_void_p
    pa.pa_stream_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(SampleSpec), ctypes.c_void_p]
    pa.pa_stream_connect_playback.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int,
                                              ctypes.c_void_p, ctypes.c_void_p]
    pa.pa_stream_connect_record.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int]
    pa.pa_stream_get_state.argtypes = [ctypes.c_void_p]

    loop = pa.pa_mainloop_new()
    context = pa.pa_context_new(pa.pa_mainloop_get_api(loop), b"corked-stream")
    if pa.pa_context_connect(context, None, 0, None) < 0:
        sys.exit("connect failed")
    while (state := pa.pa_context_get_state(context)) != PA_CONTEXT_READY:
        if state in (PA_CONTEXT_FAILED, PA_CONTEXT_TERMINATED):
            sys.exit("context failed")
        pa.pa_mainloop_iterate(loop, 1, None)

    sample_format = SampleSpec(PA_SAMPLE_S16LE, 48000, 2)
    streams = []
    for kind in (["playback", "record"] if direction == "both" else [direction]):
        stream = pa.pa_stream_new(context, b"corked", ctypes.byref(sample_format), None)
        if kind == "playback":
            result = pa.pa_stream_connect_playback(stream, device, None, PA_STREAM_START_CORKED, None, None)
        else:
            result = pa.pa_stream_connect_record(stream, device, None, PA_STREAM_START_CORKED)
        if result < 0:
            sys.exit("stream connect failed")
        streams.append(stream)
    for stream in streams:
        while (state := pa.pa_stream_get_state(stream)) != PA_STREAM_READY:
            if state in (PA_STREAM_FAILED, PA_STREAM_TERMINATED):
                sys.exit("stream failed")
            pa.pa_mainloop_iterate(loop, 1, None)
    print("ready", flush=True)

    closed = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), closed.set()), daemon=True).start()
    while not closed.is_set():
        pa.pa_mainloop_iterate(loop, 0, None)
        time.sleep(0.01)


if __name__ == "__main__":
    main()
