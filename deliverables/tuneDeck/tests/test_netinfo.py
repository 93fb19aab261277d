"""The network information script on this machine: interfaces, TCP
connections and the speed check against a server on loopback."""
import BaseHTTPServer
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

SCRIPT = os.environ['NETINFO_SCRIPT']
TOOLS = ('sh', 'cat', 'sed', 'tail', 'tr', 'wc', 'cut', 'grep', 'hostname', 'printf', 'rm')


def run(arg, env=None, prefix=()):
    full = dict(os.environ)
    # The script's tools are not ours: no sanitizer runtime for them.
    full.pop('LD_PRELOAD', None)
    full.update(env or {})
    proc = subprocess.Popen(list(prefix) + ['sh', SCRIPT, arg], env=full,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.communicate()[0]
    return proc.returncode, out


class Payload(BaseHTTPServer.BaseHTTPRequestHandler):
    body = 'x' * 204800

    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Length', str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


class NetinfoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A PATH without ip, ss and netstat: the /proc/net fallbacks.
        cls.bare = tempfile.mkdtemp()
        for tool in TOOLS:
            found = subprocess.check_output(['sh', '-c', 'command -v ' + tool]).strip()
            os.symlink(found, os.path.join(cls.bare, tool))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.bare)

    def test_general_lists_interfaces_and_routes(self):
        for env in ({}, {'PATH': self.bare}):
            code, out = run('general', env)
            self.assertEqual(code, 0, out)
            self.assertIn('Interfaces:\n  ', out)
            self.assertIn('  lo  state', out)
            self.assertIn('Routes:', out)
            self.assertIn('Name servers:', out)
            self.assertIn('Traffic (bytes received / sent):\n', out)
        code, out = run('general')
        self.assertIn('inet 127.0.0.1/8', out)

    def test_tcpinfo_shows_a_listening_socket(self):
        server = socket.socket()
        server.bind(('127.0.0.1', 0))
        server.listen(1)
        port = server.getsockname()[1]
        try:
            for env in ({}, {'PATH': self.bare}):
                code, out = run('tcpinfo', env)
                self.assertEqual(code, 0, out)
                self.assertIn('127.0.0.1:%d' % port, out)
                self.assertIn('Total TCP sockets: ', out)
            code, out = run('tcpinfo', {'PATH': self.bare})
            line = [l for l in out.splitlines() if '127.0.0.1:%d ' % port in l][0]
            self.assertTrue(line.endswith('LISTEN'), line)
        finally:
            server.close()

    def test_speed_against_a_local_server(self):
        httpd = BaseHTTPServer.HTTPServer(('127.0.0.1', 0), Payload)
        worker = threading.Thread(target=httpd.serve_forever)
        worker.daemon = True
        worker.start()
        # The box's busybox wget knows neither -t nor -T.
        busybox = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, busybox)
        real = subprocess.check_output(['sh', '-c', 'command -v wget']).strip()
        with open(os.path.join(busybox, 'wget'), 'w') as f:
            f.write('#!/bin/sh\nfor a; do case $a in -t|-T|--help)\n'
                    '  echo "Usage: wget [-c|--continue] [-q|--quiet] [-O FILE] URL..." >&2\n'
                    '  exit 1;; esac; done\nexec %s "$@"\n' % real)
        os.chmod(os.path.join(busybox, 'wget'), 0o755)
        try:
            url = 'http://127.0.0.1:%d/file' % httpd.server_address[1]
            for path in (os.environ['PATH'], busybox + ':' + os.environ['PATH']):
                code, out = run('speed', {'NETINFO_SPEED_URL': url, 'NETINFO_SPEED_TIMEOUT': '10',
                                          'PATH': path})
                self.assertEqual(code, 0, out)
                self.assertIn('Received 204800 bytes in ', out)
                self.assertRegexpMatches(out, r'Download speed: \d+ kbit/s')
        finally:
            httpd.shutdown()
            httpd.server_close()

    def test_speed_download_goes_to_a_file_of_its_own(self):
        # A link planted where the script's file would be, if its name were
        # predictable (the shell's process id), must not receive the
        # download; the file the script makes is gone afterwards.
        private = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, private)
        victim = os.path.join(private, 'victim')
        with open(victim, 'w') as f:
            f.write('keep')
        httpd = BaseHTTPServer.HTTPServer(('127.0.0.1', 0), Payload)
        worker = threading.Thread(target=httpd.serve_forever)
        worker.daemon = True
        worker.start()
        pid_file = os.path.join(private, 'pid')
        plant = ('sh', '-c', 'ln -s "$VICTIM" /tmp/netinfo_speed.$$ && echo $$ >"$PID_FILE" && '
                 'exec "$@"', 'plant')
        try:
            url = 'http://127.0.0.1:%d/file' % httpd.server_address[1]
            code, out = run('speed', {'NETINFO_SPEED_URL': url, 'NETINFO_SPEED_TIMEOUT': '10',
                                      'VICTIM': victim, 'PID_FILE': pid_file,
                                      'TMPDIR': private}, prefix=plant)
        finally:
            httpd.shutdown()
            httpd.server_close()
            if os.path.exists(pid_file):
                with open(pid_file) as f:
                    link = '/tmp/netinfo_speed.' + f.read().strip()
                if os.path.lexists(link):
                    os.remove(link)
        self.assertEqual(code, 0, out)
        self.assertIn('Received 204800 bytes in ', out)
        with open(victim) as f:
            kept = f.read()
        self.assertTrue(kept == 'keep', 'the planted link was written through (%d bytes)' %
                        len(kept))
        self.assertEqual(sorted(os.listdir(private)), ['pid', 'victim'])

    def test_speed_fails_clearly(self):
        probe = socket.socket()
        probe.bind(('127.0.0.1', 0))
        port = probe.getsockname()[1]
        probe.close()
        code, out = run('speed', {'NETINFO_SPEED_URL': 'http://127.0.0.1:%d/' % port,
                                  'NETINFO_SPEED_TIMEOUT': '5'})
        self.assertEqual(code, 1)
        self.assertIn('Speed test failed: could not download from 127.0.0.1', out)
        # A network namespace of its own has no route at all.
        code, out = run('speed', {'NETINFO_SPEED_URL': 'http://192.0.2.1/x'},
                        prefix=('unshare', '-n'))
        self.assertEqual(code, 1)
        self.assertEqual(out, 'Speed test failed: no network connection (no default route).\n')

    def test_unknown_argument(self):
        code, out = run('everything')
        self.assertEqual(code, 2)
        self.assertIn('usage:', out)


if __name__ == '__main__':
    unittest.main()
