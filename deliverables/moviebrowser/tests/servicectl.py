"""Starts and stops the sample catalogue service for a test."""
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       '..', '..', '..', 'standins', 'catalogue', 'catalogue.py')
# The service is PC tooling: when the plugin runs on the box's python2.7
# under qemu-user, it still runs on the PC's.
PYTHON = os.environ.get('MB_SERVICE_PYTHON') or sys.executable


class Catalogue(object):
    """The service on 127.0.0.1 on a free port; base is its root address
    ("http://127.0.0.1:<port>/"), api the programming interface base."""

    # The tests' catalogue has 55 titles. Arguments given override this.
    DEFAULTS = (('--titles', '55'),)

    def __init__(self, *extra):
        extra = list(extra) + [value for pair in self.DEFAULTS
                               if pair[0] not in extra for value in pair]
        self.dir = tempfile.mkdtemp(prefix='catalogue-')
        port_file = os.path.join(self.dir, 'port')
        self.proc = subprocess.Popen(
            [PYTHON, SERVICE, '--port', '0', '--port-file',
             port_file] + extra,
            stdout=open(os.devnull, 'w'), stderr=subprocess.STDOUT)
        # A test file that ends without stopping it leaves no service behind.
        atexit.register(self.stop)
        deadline = time.time() + 20
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.time() > deadline:
                self.stop()
                raise RuntimeError('catalogue service did not start')
            time.sleep(0.02)
        with open(port_file) as f:
            self.port = int(f.read())
        self.base = 'http://127.0.0.1:%d/' % self.port
        self.api = self.base + 'api/v2/'

    def stats(self):
        """Connections accepted, requests and bytes sent so far."""
        import json
        import urllib2
        return json.load(urllib2.urlopen(self.base + 'stats.json',
                                         timeout=10))

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            self.proc.wait()
        self.proc = None
        shutil.rmtree(self.dir, ignore_errors=True)
