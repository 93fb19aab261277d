"""The front panel's client against a daemon that reports key events and
events it had to drop."""
import os
import shutil
import socket
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import frontpanel  # noqa: E402


class FakeDaemon(object):
    """Answers 'watch' with the given lines, then closes."""

    def __init__(self, lines):
        self.folder = tempfile.mkdtemp(prefix='fp-client-')
        self.path = os.path.join(self.folder, 'fp.sock')
        self.server = socket.socket(socket.AF_UNIX)
        self.server.bind(self.path)
        self.server.listen(2)
        self.lines = lines
        self.thread = threading.Thread(target=self._serve)
        self.thread.daemon = True
        self.thread.start()

    def _serve(self):
        # The client's command connection, then its watcher.
        self.command_conn, _ = self.server.accept()
        conn, _ = self.server.accept()
        if conn.makefile().readline().strip() == 'watch':
            conn.sendall('ok watching\n' + ''.join(l + '\n' for l in self.lines))
        conn.close()

    def close(self):
        self.server.close()
        self.thread.join(5)
        shutil.rmtree(self.folder, ignore_errors=True)


class WatchTest(unittest.TestCase):
    def test_events_and_losses_reach_their_handlers_in_order(self):
        daemon = FakeDaemon(['event 1 116 1', 'dropped 37', 'garbage', 'event 1 116 0'])
        self.addCleanup(daemon.close)
        seen = []
        done = threading.Event()

        def on_event(kind, code, value):
            seen.append(('event', kind, code, value))
            if value == 0:
                done.set()
        panel = frontpanel.FrontPanel(daemon.path)
        panel.watch(on_event, lambda n: seen.append(('lost', n)))
        self.assertTrue(done.wait(10), 'no events after 10 s: %r' % seen)
        self.assertEqual(seen, [('event', 1, 116, 1), ('lost', 37), ('event', 1, 116, 0)])


if __name__ == '__main__':
    unittest.main()
