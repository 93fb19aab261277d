"""Headless Chromium driven through chromedriver (both from Debian), for the
page's tests and its screenshots. Everything stays on 127.0.0.1; the browser
gets a fresh profile and no network services of its own."""
import base64
import io
import json
import os
import shutil
import re
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--hide-scrollbars', '--force-device-scale-factor=1']


class BrowserError(RuntimeError):
    pass


class Browser(object):
    """One chromedriver and one browser session with a window of the given
    size; stop() ends both."""

    def __init__(self, width, height, log_path=os.devnull):
        self.profile = tempfile.mkdtemp(prefix='vestabox-browser-')
        env = dict(os.environ)
        env.pop('LD_PRELOAD', None)  # sanitizer runtimes are for the box only
        self.log = open(log_path, 'ab')
        # chromedriver picks a free port and says which.
        self.proc = subprocess.Popen([CHROMEDRIVER, '--port=0'], stdout=subprocess.PIPE,
                                     stderr=self.log, env=env)
        self.base = None
        self.session = None
        self.reader = None
        try:
            self._wait_ready()
            options = {'binary': CHROMIUM,
                       'args': FLAGS + ['--user-data-dir=' + self.profile,
                                        '--window-size=%d,%d' % (width, height)]}
            reply = self._call('POST', '/session', {'capabilities': {'alwaysMatch': {
                'browserName': 'chrome', 'goog:chromeOptions': options}}})
            self.session = reply['sessionId']
            self._fit(width, height)
        except Exception:
            self.stop()
            raise

    def _fit(self, width, height):
        """Sizes the window so that the page itself gets width x height."""
        for _ in range(3):
            inner = self.run('return [window.innerWidth, window.innerHeight]')
            if inner[0] >= width and inner[1] >= height:
                return
            rect = self._session('GET', '/window/rect')
            self._session('POST', '/window/rect', {
                'width': rect['width'] + max(0, width - inner[0]),
                'height': rect['height'] + max(0, height - inner[1])})

    def _read_port(self, started):
        for raw in self.proc.stdout:
            self.log.write(raw)
            self.log.flush()
            m = re.search(rb'started successfully on port (\d+)', raw)
            if m and self.base is None:
                self.base = 'http://127.0.0.1:%d' % int(m.group(1))
                started.set()
        started.set()

    def _wait_ready(self):
        started = threading.Event()
        self.reader = threading.Thread(target=self._read_port, args=(started,), daemon=True)
        self.reader.start()
        if not started.wait(30) or self.base is None:
            raise BrowserError('chromedriver named no port (ended with %s)' %
                               self.proc.poll())
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                if self._call('GET', '/status').get('ready'):
                    return
            except (urllib.error.URLError, OSError):
                pass
            if self.proc.poll() is not None:
                raise BrowserError('chromedriver ended with %s' % self.proc.returncode)
            time.sleep(0.1)
        raise BrowserError('chromedriver did not start within 30 s')

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=60) as reply:
                return json.loads(reply.read().decode())['value']
        except urllib.error.HTTPError as e:
            raise BrowserError('%s %s: %s' % (method, path, e.read().decode()[:2000]))

    def _session(self, method, path, body=None):
        return self._call(method, '/session/%s%s' % (self.session, path), body)

    def resize(self, width, height):
        """Sizes the window so that the page gets width x height."""
        for _ in range(3):
            inner = self.run('return [window.innerWidth, window.innerHeight]')
            if inner == [width, height]:
                return
            rect = self._session('GET', '/window/rect')
            self._session('POST', '/window/rect', {
                'width': rect['width'] + width - inner[0],
                'height': rect['height'] + height - inner[1]})
        raise BrowserError('the page got %r, not %dx%d' % (inner, width, height))

    # -- what a test does ----------------------------------------------------
    def go(self, url):
        self._session('POST', '/url', {'url': url})

    def reload(self):
        self._session('POST', '/refresh', {})

    def new_tab(self, url):
        """Opens url in a new tab and makes it the current one; returns the
        tab's handle."""
        handle = self._session('POST', '/window/new', {'type': 'tab'})['handle']
        self.switch(handle)
        self.go(url)
        return handle

    def tab(self):
        return self._session('GET', '/window')

    def switch(self, handle):
        self._session('POST', '/window', {'handle': handle})

    def close_tab(self):
        """Closes the current tab; switch() to another one afterwards."""
        self._session('DELETE', '/window')

    def click_at(self, x, y):
        """A mouse click at a point of the page, as a person clicks: what is
        drawn there gets it, and nothing scrolls first."""
        self._session('POST', '/actions', {'actions': [{
            'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
            'actions': [{'type': 'pointerMove', 'x': int(x), 'y': int(y), 'origin': 'viewport'},
                        {'type': 'pointerDown', 'button': 0},
                        {'type': 'pointerUp', 'button': 0}]}]})

    def run(self, script, *args):
        """The value of a script's `return`."""
        return self._session('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def run_async(self, script, *args, seconds=60):
        """The value a script passes to its callback, the last argument."""
        self._session('POST', '/timeouts', {'script': int(seconds * 1000)})
        return self._session('POST', '/execute/async', {'script': script, 'args': list(args)})

    def click(self, css):
        found = self._session('POST', '/element', {'using': 'css selector', 'value': css})
        element = list(found.values())[0]
        self._session('POST', '/element/%s/click' % element, {})

    def keys(self, text):
        """Types into the page as the keyboard does (WebDriver key codes,
        e.g. '\\ue015' for arrow down)."""
        actions = [{'type': 'keyDown', 'value': c} for c in text]
        ups = [{'type': 'keyUp', 'value': c} for c in text]
        seq = []
        for down, up in zip(actions, ups):
            seq += [down, up]
        self._session('POST', '/actions', {'actions': [
            {'type': 'key', 'id': 'keyboard', 'actions': seq}]})

    def screenshot(self):
        """The page as the browser drew it: PNG bytes."""
        return base64.b64decode(self._session('GET', '/screenshot'))

    def wait(self, script, seconds=20, *args):
        """Waits until a script returns a true value, and returns it."""
        deadline = time.time() + seconds
        value = None
        while time.time() < deadline:
            value = self.run(script, *args)
            if value:
                return value
            time.sleep(0.05)
        raise BrowserError('timed out after %d s waiting for: %s (last %r)' %
                           (seconds, script, value))

    def stop(self):
        if self.session is not None:
            try:
                self._call('DELETE', '/session/%s' % self.session)
            except (BrowserError, urllib.error.URLError, OSError):
                pass
            self.session = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.reader is not None:
            self.reader.join(5)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def pixels(png):
    """The screenshot as a Pillow RGB image."""
    from PIL import Image
    return Image.open(io.BytesIO(png)).convert('RGB')


class ServedBox(object):
    """vestabox --serve as a child process; url is the page's address,
    lines what it has printed so far."""

    def __init__(self, argv, log_path, seconds=120):
        import signal
        import threading
        self.signal = signal
        self.log = open(log_path, 'ab')
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.url = None
        self.lines = []
        found = threading.Event()

        def reader():
            for raw in self.proc.stdout:
                self.log.write(raw)
                self.log.flush()
                line = raw.decode('utf-8', 'replace').strip()
                self.lines.append(line)
                if line.startswith('screen: ') and self.url is None:
                    self.url = line[len('screen: '):]
                    found.set()
            found.set()
        self.reader = threading.Thread(target=reader, daemon=True)
        self.reader.start()
        if not found.wait(seconds) or self.url is None:
            self.stop()
            raise BrowserError('the box printed no page address (see %s)' % log_path)

    def stop(self):
        """SIGTERM to the box, which stops its services; its exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(self.signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(5)
        self.proc.stdout.close()
        self.log.close()
        return self.proc.returncode
