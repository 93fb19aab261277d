"""The box's input devices: key events read from /dev/input/event*, as the
framework reads its remote control and its front panel.

Each device that reports keys gets a reader thread; every key event is
handed to the UI loop with loop.post, so handlers run on the UI thread.
"""
import os
import struct
import threading

import vesta

DEVICES = '/proc/bus/input/devices'
# struct input_event of the running kernel: struct timeval (two longs), then
# type, code (u16) and value (s32).
EVENT = struct.Struct('@llHHi')
EV_KEY = 1


def key_devices(path=DEVICES):
    """[(name, '/dev/input/eventN')] of every device whose event bits
    include keys."""
    found = []
    for block in open(path).read().split('\n\n'):
        name = event = None
        keys = False
        for line in block.splitlines():
            if line.startswith('N: Name='):
                name = line[len('N: Name='):].strip().strip('"')
            elif line.startswith('H: Handlers='):
                for handler in line.split('=', 1)[1].split():
                    if handler.startswith('event'):
                        event = '/dev/input/' + handler
            elif line.startswith('B: EV='):
                keys = bool(int(line.split('=', 1)[1], 16) & (1 << EV_KEY))
        if name is not None and event is not None and keys:
            found.append((name, event))
    return found


def decode(data):
    """(type, code, value) of each whole event in data."""
    size = EVENT.size
    return [EVENT.unpack_from(data, i)[2:] for i in range(0, len(data) - size + 1, size)]


class InputDevices(object):
    """Reads key events of the named devices (all key devices when names
    is None) and posts on_key(device name, code, value) to the loop."""

    def __init__(self, on_key, names=None, loop=None):
        self.on_key = on_key
        self.loop = loop or vesta.getLoop()
        self.devices = [(n, p) for n, p in key_devices()
                        if names is None or n in names]
        self.threads = []

    def start(self):
        for name, path in self.devices:
            t = threading.Thread(target=self._read, args=(name, path),
                                 name='input %s' % name)
            t.daemon = True
            t.start()
            self.threads.append(t)
        return self

    def _read(self, name, path):
        fd = os.open(path, os.O_RDONLY)
        try:
            while True:
                data = os.read(fd, EVENT.size * 16)
                if not data:
                    return
                for kind, code, value in decode(data):
                    if kind == EV_KEY:
                        self.loop.post(self.on_key, name, code, value)
        finally:
            os.close(fd)
