"""Client of the front-panel daemon's socket (vestafp): commands to the
driver's proc entries, the power key, and the key events it reports."""
import os
import socket
import threading


class FrontPanel(object):
    """Client of vestafp's socket; key events go to on_event, and the
    number of events lost on the way (the daemon's queue was full) to
    on_lost."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.sock = None
        self.file = None
        if path and os.path.exists(path):
            self.sock = socket.socket(socket.AF_UNIX)
            self.sock.connect(path)
            self.file = self.sock.makefile()

    @property
    def available(self):
        return self.sock is not None

    def command(self, line):
        if not self.available:
            return 'error no front panel'
        with self.lock:
            self.sock.sendall(line + '\n')
            return self.file.readline().rstrip('\n')

    def value(self, entry):
        reply = self.command('get ' + entry)
        if reply.startswith('ok '):
            return reply[3:].replace('\\n', '\n').strip()
        return '?'

    def watch(self, on_event, on_lost=None):
        if not self.available:
            return
        s = socket.socket(socket.AF_UNIX)
        s.connect(self.path)
        f = s.makefile()
        s.sendall('watch\n')
        f.readline()

        def reader():
            for line in f:
                parts = line.split()
                if len(parts) == 4 and parts[0] == 'event':
                    on_event(int(parts[1]), int(parts[2]), int(parts[3]))
                elif len(parts) == 2 and parts[0] == 'dropped' and on_lost:
                    on_lost(int(parts[1]))
        t = threading.Thread(target=reader, name='front-panel events')
        t.daemon = True
        t.start()
