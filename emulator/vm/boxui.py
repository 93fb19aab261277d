#!/usr/bin/python2.7
"""The box's UI inside the virtual machine: the framework stand-in with the
installed plugins, its TV picture served as the browser page.

Keys of the remote come from the page; the front panel's keys come from its
input device, which the framework reads as on the box (inputdevices). The
LED and the clock that the page shows are read from /proc/fp, and the
page's power key goes through the in-guest microcontroller (fpsim), so that
it reaches the UI through the real driver. Answering "Shut down the box?"
with yes ends the UI with status 0; the box's init then powers off.

  boxui.py [--port 8080] [--bind 0.0.0.0] [--public-port PORT]

--public-port is the port of the host's 127.0.0.1 that QEMU forwards to
--port, which the browser names in its requests.

Runs until SIGTERM or the shut-down answer; prints "ui: ..." lines.
"""
import argparse
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = '/usr/lib/vesta2/python'
sys.path[:0] = [PYTHON, HERE]

import page  # noqa: E402

FP = '/proc/fp'
FPSIM_CONTROL = '/proc/fpsim/control'
PANEL = 'quorvane front panel'
KEY_POWER = 116
REDRAW_IDLE = 0.25


def log(text):
    sys.stdout.write('ui: %s\n' % text)
    sys.stdout.flush()


class FrontPanel(object):
    """The front panel as the page sees it: the driver's entries, and the
    microcontroller's keys."""

    def __init__(self, fp=FP, control=FPSIM_CONTROL):
        self.fp = fp
        self.control = control

    @property
    def available(self):
        return os.path.isdir(self.fp)

    def value(self, entry):
        try:
            with open(os.path.join(self.fp, entry)) as f:
                return f.read().strip()
        except (IOError, OSError):
            return '?'

    def command(self, line):
        if line != 'press power':
            return 'error unknown command'
        # The microcontroller sends the key frames; the driver turns them
        # into input events.
        try:
            for state in ('1', '0'):
                with open(self.control, 'w') as f:
                    f.write('key %s\n' % state)
        except (IOError, OSError) as e:
            return 'error %s' % e
        return 'ok'


class Box(object):
    """What the page needs of the box: session, loop, messages, panel."""

    def __init__(self, desktop):
        import vesta
        from Session import Session
        from Components.PluginComponent import plugins
        from Screens.Menu import MainMenu, main_menu_entries
        self.desktop = desktop
        self.loop = vesta.getLoop()
        self.session = Session(self.loop)
        self.panel = FrontPanel()
        self.messages = []
        self.quit = False
        self.code = 0
        plugins.readPluginList()
        for name, _ in plugins.errors:
            self.messages.append('plugin %s failed to load' % name)
            log('plugin %s failed to load' % name)
        self.session.open(MainMenu, main_menu_entries(plugins))

    def input_key(self, device, code, value):
        if device == PANEL and code == KEY_POWER and value == 1:
            log('front panel: power key')
            self.power_key()

    def power_key(self):
        if self.session.press('power'):
            return
        from Screens.MessageBox import MessageBox
        self.session.openWithCallback(self.shutdown_answer, MessageBox,
                                      'Shut down the box?', MessageBox.TYPE_YESNO,
                                      default=False)

    def shutdown_answer(self, yes):
        if yes is True:
            log('shut down')
            self.quit = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--bind', default='0.0.0.0')
    parser.add_argument('--public-port', type=int)
    args = parser.parse_args()
    import vesta
    import inputdevices
    desktop = vesta.getDesktop(0).size()
    box = Box((desktop.width(), desktop.height()))
    readers = inputdevices.InputDevices(box.input_key).start()
    log('input devices: %s' % ', '.join('%s (%s)' % d for d in readers.devices))
    box.page = page.Page(box, desktop.width(), desktop.height(), args.port, host=args.bind,
                         public_port=args.public_port)
    box.page.start()
    log('page on port %d' % args.port)
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: setattr(box, 'quit', True))
    box.loop.set_real_time()
    drawn = 0
    while not box.quit:
        # A key from the page or a device wakes the loop at once; the
        # picture is made again after work, or now and then for threads'
        # results (the emulated processor is slow).
        posted = box.loop.wait_posted(0.01)
        due = box.loop.next_due()
        busy = posted or (due is not None and due <= box.loop.now())
        box.loop.run_pending()
        if busy or time.time() - drawn > REDRAW_IDLE:
            box.page.refresh()
            drawn = time.time()
        for where, exc, _ in box.loop.errors:
            log('exception in %s: %s' % (where, exc))
        box.loop.errors = []
    box.page.stop()
    log('ended')
    return box.code


if __name__ == '__main__':
    sys.exit(main())
