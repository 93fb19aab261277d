"""The framework's reading of the box's input devices: which devices it
opens, how it decodes their events, and that key events reach the UI loop
on the UI thread."""
import os
import shutil
import struct
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'framework'))
import inputdevices  # noqa: E402
import vesta  # noqa: E402

DEVICES = '''I: Bus=0019 Vendor=0000 Product=0000 Version=0000
N: Name="quorvane front panel"
P: Phys=panelmcu/input0
S: Sysfs=/devices/platform/panelmcu/input/input0
U: Uniq=
H: Handlers=kbd event0
B: PROP=0
B: EV=3
B: KEY=10000000000000 0

I: Bus=0011 Vendor=0001 Product=0001 Version=ab41
N: Name="an accelerometer"
P: Phys=accel/input0
H: Handlers=event1
B: PROP=0
B: EV=9
B: ABS=7

I: Bus=0019 Vendor=0000 Product=0001 Version=0000
N: Name="Power Button"
H: Handlers=kbd event2
B: EV=3
B: KEY=10000000000000 0
'''


def event(kind, code, value, sec=1700000000, usec=5):
    return inputdevices.EVENT.pack(sec, usec, kind, code, value)


class DevicesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='inputdevices-')
        self.path = os.path.join(self.dir, 'devices')
        with open(self.path, 'w') as f:
            f.write(DEVICES)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_only_devices_with_keys_and_an_event_handler(self):
        self.assertEqual(inputdevices.key_devices(self.path),
                         [('quorvane front panel', '/dev/input/event0'),
                          ('Power Button', '/dev/input/event2')])

    def test_events_of_the_running_kernel_layout(self):
        # 64-bit: two longs of time, then type, code and value.
        self.assertEqual(inputdevices.EVENT.size, 8 + 2 * struct.calcsize('l'))
        data = event(1, 116, 1) + event(0, 0, 0) + event(1, 116, 0)
        self.assertEqual(inputdevices.decode(data), [(1, 116, 1), (0, 0, 0), (1, 116, 0)])
        # A partial event at the end is not made up.
        self.assertEqual(inputdevices.decode(data + event(1, 1, 1)[:10]),
                         [(1, 116, 1), (0, 0, 0), (1, 116, 0)])
        self.assertEqual(inputdevices.decode(event(4, 4, -3)), [(4, 4, -3)])


class ReaderTest(unittest.TestCase):
    def test_key_events_reach_the_loop_on_its_thread(self):
        loop = vesta.MainLoop()
        got = []
        ui = threading.current_thread()

        def on_key(name, code, value):
            got.append((name, code, value, threading.current_thread() is ui))
        read, write = os.pipe()
        reader = inputdevices.InputDevices(on_key, loop=loop)
        reader.devices = [('quorvane front panel', '/dev/fd/%d' % read)]
        reader.start()
        # A key press, its report, a release; the report is no key event.
        os.write(write, event(1, 116, 1) + event(0, 0, 0) + event(1, 116, 0))
        os.close(write)
        deadline = time.time() + 10
        while len(got) < 2 and time.time() < deadline:
            loop.run_pending()
            time.sleep(0.01)
        self.assertEqual(got, [('quorvane front panel', 116, 1, True),
                               ('quorvane front panel', 116, 0, True)])
        reader.threads[0].join(5)
        self.assertFalse(reader.threads[0].is_alive())
        os.close(read)


if __name__ == '__main__':
    unittest.main()
