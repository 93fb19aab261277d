"""The box's TV picture in a browser page, with the remote control and the
front panel beside it.

The UI thread calls Page.refresh() after each turn of its loop; a changed
picture goes to every open page at once as a server-sent event. Keys from
the page are posted to the UI thread; the page's power key goes through the
front panel (the simulated microcontroller and the driver), as the real key
does. Pictures are served as the files they are on the box, and only those
that a screen has shown.

The page is safe to leave open beside other sites: the server answers only
requests addressed to its own 127.0.0.1:PORT or localhost:PORT (a
DNS-rebinding site names a host of its own), and takes keys only from its
own origin carrying the run's token. The token goes out on the event stream
alone, which no other origin can read (the server grants no CORS).

While the page records, every key becomes a step of a key script that
`vestabox.py --script` replays (Recorder).
"""
import BaseHTTPServer
import SocketServer
import binascii
import hmac
import itertools
import json
import os
import select
import socket
import sys
import threading
import time
import unicodedata
import urlparse

import scene

HERE = os.path.dirname(os.path.abspath(__file__))
STATIC = os.path.join(HERE, 'page')
# The skins' faces are DejaVu's, as the layout checks measure them; the
# page falls back to Droid Sans Fallback (Chinese, Japanese, Korean) and
# Noto Color Emoji for the characters DejaVu has no glyph for.
FONTS = {'Regular': '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
         'Bold': '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf',
         'Fallback': '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf',
         'Emoji': '/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf'}
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'application/javascript',
         '.css': 'text/css', '.ttf': 'font/ttf'}
PANEL_PERIOD = 0.5
MAX_BODY = 4096
MAX_TYPED = 256
TOKEN_HEADER = 'X-Vesta-Token'
# An event stream sends something at least this often, so that a page sees
# a box that went away; and looks this often whether its page went away.
ALIVE_PERIOD = 2.0
PEER_CHECK = 0.5
MAX_STREAMS = 32


def picture_type(data):
    if data.startswith('\x89PNG'):
        return 'image/png'
    if data.startswith('\xff\xd8'):
        return 'image/jpeg'
    if data[:3] == 'GIF':
        return 'image/gif'
    if data[:2] == 'BM':
        return 'image/bmp'
    return 'application/octet-stream'


class Channel(object):
    """The latest value of each kind (scene, panel) with a version number;
    readers wait for a version newer than the one they have."""

    def __init__(self):
        self.cond = threading.Condition()
        self.version = 0
        self.values = {}
        self.closed = False

    def publish(self, kind, text):
        with self.cond:
            if self.values.get(kind, (None,))[0] == text:
                return False
            self.version += 1
            self.values[kind] = (text, self.version)
            self.cond.notify_all()
            return True

    def wait_newer(self, version, timeout):
        """(version, [(kind, text, its version)] newer than version); empty
        on time-out."""
        deadline = time.time() + timeout
        with self.cond:
            while self.version <= version and not self.closed:
                left = deadline - time.time()
                if left <= 0:
                    break
                self.cond.wait(left)
            # In the order published: a key's "done" follows its picture.
            fresh = sorted((v[1], k, v[0]) for k, v in self.values.items() if v[1] > version)
            return self.version, [(k, text, v) for v, k, text in fresh]

    def get(self, kind):
        with self.cond:
            return self.values.get(kind, (None,))[0]

    def version_of(self, kind):
        with self.cond:
            return self.values.get(kind, (None, 0))[1]

    def close(self):
        with self.cond:
            self.closed = True
            self.cond.notify_all()


class Handler(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'vestabox'
    # Small writes go out at once: a picture change must not wait for the
    # peer's delayed acknowledgement.
    disable_nagle_algorithm = True
    # A connection that says nothing for this long is closed, and a write to
    # a page that stopped reading gives up.
    timeout = 30

    def log_message(self, fmt, *args):
        pass

    def handle(self):
        try:
            BaseHTTPServer.BaseHTTPRequestHandler.handle(self)
        except socket.error:
            pass  # the page went away mid-request: nothing to answer

    def finish(self):
        # A page that went away mid-reply leaves unsent bytes, which closing
        # would try to send once more.
        try:
            BaseHTTPServer.BaseHTTPRequestHandler.finish(self)
        except socket.error:
            self.rfile.close()

    @property
    def page(self):
        return self.server.page

    def reply(self, code, body, ctype='text/plain; charset=utf-8', headers=()):
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def own_host(self):
        """Addressed to this server by its own name: a page of another site
        that rebinds its name to 127.0.0.1 still sends its own."""
        return self.headers.getheader('Host', '') in self.page.hosts

    def from_page(self):
        """Sent by the page itself: its own origin and the run's token."""
        origin = self.headers.getheader('Origin')
        if origin is None or origin != 'http://' + self.headers.getheader('Host', ''):
            return False
        if self.headers.getheader('Sec-Fetch-Site', 'same-origin') != 'same-origin':
            return False
        return hmac.compare_digest(self.headers.getheader(TOKEN_HEADER, ''), self.page.token)

    def do_GET(self):
        if not self.own_host():
            return self.reply(403, 'not an address of this box\n')
        url = urlparse.urlparse(self.path)
        query = urlparse.parse_qs(url.query)
        if url.path == '/':
            return self.static('index.html')
        if url.path in ('/page.js', '/page.css'):
            return self.static(url.path[1:])
        if url.path == '/events':
            return self.events()
        if url.path == '/scene':
            return self.reply(200, self.page.channel.get('scene') or '{}', 'application/json')
        if url.path == '/panel':
            return self.reply(200, self.page.channel.get('panel') or '{}', 'application/json')
        if url.path == '/status':
            return self.reply(200, json.dumps(self.page.status(), sort_keys=True),
                              'application/json')
        if url.path == '/script':
            name, text = self.page.recorder.latest()
            if name is None:
                return self.reply(404, 'nothing recorded yet\n')
            return self.reply(200, text, headers=[
                ('Content-Disposition', 'attachment; filename="%s"' % name)])
        if url.path == '/pic':
            return self.picture(query.get('path', [''])[0])
        if url.path.startswith('/font/'):
            path = FONTS.get(url.path[len('/font/'):])
            if path is None:
                return self.reply(404, 'no such font\n')
            return self.file(path, 'font/ttf')
        return self.reply(404, 'not found\n')

    do_HEAD = do_GET

    def do_POST(self):
        if not self.own_host():
            self.close_connection = True
            return self.reply(403, 'not an address of this box\n')
        url = urlparse.urlparse(self.path)
        try:
            length = int(self.headers.getheader('Content-Length') or 0)
        except ValueError:
            return self.reply(400, 'bad length\n')
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            return self.reply(413, 'body too large\n')
        body = self.rfile.read(length)
        if not self.from_page():
            return self.reply(403, 'keys only from the page itself\n')
        if url.path == '/key':
            code, text = self.page.key(body.strip())
        elif url.path == '/type':
            code, text = self.page.type(body)
        elif url.path == '/record':
            code, text = self.page.record(body.strip())
        else:
            code, text = 404, 'not found'
        return self.reply(code, text + '\n')

    def static(self, name):
        self.file(os.path.join(STATIC, name), TYPES[os.path.splitext(name)[1]])

    def file(self, path, ctype):
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except (IOError, OSError):
            return self.reply(404, 'not found\n')
        self.reply(200, data, ctype)

    def picture(self, path):
        # Only pictures that a screen has shown: the page is no file server.
        if path not in self.page.layout.pictures:
            return self.reply(404, 'not a shown picture\n')
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except (IOError, OSError):
            return self.reply(404, 'picture gone\n')
        self.reply(200, data, picture_type(data))

    def peer_gone(self):
        """An event stream's page sends nothing: anything to read is its
        end (a closed tab, a reload)."""
        try:
            readable = select.select([self.connection], [], [], 0)[0]
        except (select.error, ValueError):
            return True
        return bool(readable)

    def events(self):
        page = self.page
        if not page.stream_opened():
            self.close_connection = True
            return self.reply(503, 'too many pages open\n')
        try:
            self.send_response(200)
            self.send_header('Content-Type', 'text/event-stream')
            self.send_header('Cache-Control', 'no-store')
            self.send_header('Connection', 'close')
            self.end_headers()
            self.close_connection = True
            channel = page.channel
            # A page that lost the box tries again after a second.
            self.wfile.write('retry: 1000\n\n')
            self.wfile.write('event: hello\ndata: %s\n\n' % json.dumps(
                {'token': page.token, 'desktop': [page.layout.width, page.layout.height]}))
            self.wfile.flush()
            version = 0
            sent = time.time()
            while not channel.closed:
                version, fresh = channel.wait_newer(version, PEER_CHECK)
                for kind, text, number in fresh:
                    self.wfile.write('id: %d\nevent: %s\ndata: %s\n\n' % (number, kind, text))
                if fresh or time.time() - sent >= ALIVE_PERIOD:
                    if not fresh:
                        self.wfile.write('event: alive\ndata: \n\n')
                    self.wfile.flush()
                    sent = time.time()
                if self.peer_gone():
                    break
        except (IOError, OSError):
            pass  # the page went away
        finally:
            page.stream_closed()


class Server(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Recorder(object):
    """The keys pressed while recording, as a key script for
    `vestabox.py --script`. Each step is followed by the wait the box took
    to settle after it (its last change of picture before the next step,
    with a margin for a slower run) and, when it changed, by the screen the
    box settled on, which the replay checks. Every recording of the run is
    kept in the run folder as recorded-N.script."""
    MARGIN_MS = 200
    # A step settled within the replay's own 20 ms after a key needs no wait.
    QUICK_MS = 30
    LONGEST_MS = 5000

    def __init__(self, run_dir, desktop):
        self.lock = threading.Lock()
        self.run_dir = run_dir
        self.desktop = desktop
        self.on = False
        self.count = 0
        self.lines = []
        self.steps = 0
        self.name = None
        self.pending = None  # [time of the last step, time of its last change]
        self.screen = None   # the screen the script last checked

    def state(self):
        with self.lock:
            return {'on': self.on, 'steps': self.steps, 'name': self.name}

    def start(self, screen, now):
        with self.lock:
            if self.on:
                return
            self.on = True
            self.count += 1
            self.name = 'recorded-%d.script' % self.count
            self.steps = 0
            self.pending = None
            self.screen = screen
            self.lines = ['# Keys recorded in the box\'s page on a %dx%d desktop, %s.' %
                          (self.desktop + (time.strftime('%Y-%m-%d %H:%M', time.localtime(now)),)),
                          '# Replay: vestabox.py --desktop %dx%d --script FILE' % self.desktop,
                          'expect (%s)' % screen]
            self._save()

    def step(self, line, screen, now):
        """A key or a text, before the box takes it (UI thread)."""
        with self.lock:
            if not self.on:
                return
            last = self.lines[-1]
            if line.startswith('type ') and last.startswith('type ') and self.pending:
                # Typed characters make one text.
                self.lines[-1] = last + line[len('type '):]
                self.pending = [now, now]
                self._save()
                return
            self._settle(screen)
            self.lines.append(line)
            self.steps += 1
            self.pending = [now, now]
            self._save()

    def changed(self, now):
        """The picture changed (UI thread)."""
        with self.lock:
            if self.on and self.pending is not None:
                self.pending[1] = now

    def stop(self, screen):
        with self.lock:
            if not self.on:
                return
            self._settle(screen)
            self.on = False
            self._save()

    def latest(self):
        """(file name, script) of the current or last recording."""
        with self.lock:
            if self.name is None:
                return None, None
            return self.name, '\n'.join(self.lines) + '\n'

    def _settle(self, screen):
        if self.pending is not None:
            took = int(round((self.pending[1] - self.pending[0]) * 1000))
            if took > self.QUICK_MS:
                wait = min(self.LONGEST_MS, took + self.MARGIN_MS)
                self.lines.append('wait %d' % (-(-wait // 100) * 100))
            self.pending = None
        if screen != self.screen:
            self.lines.append('expect (%s)' % screen)
            self.screen = screen

    def _save(self):
        if self.run_dir is None:
            return
        path = os.path.join(self.run_dir, self.name)
        with open(path + '.new', 'w') as f:
            f.write('\n'.join(self.lines) + '\n')
        os.rename(path + '.new', path)


class Page(object):
    """The page's web server on 127.0.0.1 and what it shows."""

    def __init__(self, box, width, height, port=0, run_dir=None, host='127.0.0.1',
                 public_port=None):
        """host: the address to listen on; public_port: the port of
        127.0.0.1 that the browser uses, when it is not the server's own.
        The box in the virtual machine listens on the guest's network, which
        only QEMU's forwarding of a port of the host's 127.0.0.1 reaches."""
        self.box = box
        self.layout = scene.Layout(width, height)
        self.channel = Channel()
        self.server = Server((host, port), Handler)
        self.server.page = self
        port = public_port or self.server.server_address[1]
        self.url = 'http://127.0.0.1:%d/' % port
        self.hosts = ('127.0.0.1:%d' % port, 'localhost:%d' % port)
        self.token = binascii.hexlify(os.urandom(16))
        self.recorder = Recorder(run_dir, (width, height))
        self.stopped = threading.Event()
        self.threads = []
        self.failure = None
        self.lock = threading.Lock()
        self.numbers = itertools.count(1)
        self.handled = 0
        self.streams = 0
        listeners = getattr(box, 'step_listeners', None)
        if listeners is not None:
            listeners.append(self.note)

    def start(self):
        self.refresh()
        self.read_panel()
        for target, name in ((self.server.serve_forever, 'page server'),
                             (self.panel_loop, 'page front panel')):
            t = threading.Thread(target=target, name=name)
            t.daemon = True
            t.start()
            self.threads.append(t)

    def stop(self):
        self.stopped.set()
        self.channel.close()
        self.server.shutdown()
        self.server.server_close()

    def stream_opened(self):
        with self.lock:
            if self.streams >= MAX_STREAMS:
                return False
            self.streams += 1
            return True

    def stream_closed(self):
        with self.lock:
            self.streams -= 1

    def status(self):
        with self.lock:
            streams = self.streams
        return {'streams': streams, 'handled': self.handled,
                'record': self.recorder.state()}

    # -- the UI thread -------------------------------------------------------
    def refresh(self):
        """Publishes the TV picture when it changed, then the number of the
        last key handled (UI thread). A screen that cannot be drawn is
        logged once and leaves the last picture; the UI goes on."""
        try:
            if getattr(self.box, 'off', False):
                data = {'desktop': [self.layout.width, self.layout.height], 'screens': [],
                        'textEntry': False, 'off': True}
            else:
                data = self.layout.scene(self.box.session)
            data['log'] = [scene.as_text(m) for m in self.box.messages[-3:]]
            # Without sort_keys: Python 2 encodes sorted keys in pure
            # Python, some 30 ms for a list screen on this machine.
            text = json.dumps(data)
        except Exception as e:  # the page must never stop the box's UI
            message = 'page: cannot draw the screen: %s: %s' % (type(e).__name__, e)
            if message != self.failure:
                self.failure = message
                sys.stdout.write(message + '\n')
        else:
            self.failure = None
            if self.channel.publish('scene', text):
                self.recorder.changed(time.time())
        self.channel.publish('done', str(self.handled))
        self.channel.publish('record', json.dumps(self.recorder.state(), sort_keys=True))

    def screen_name(self):
        dlg = self.box.session.current_dialog
        return type(dlg).__name__ if dlg is not None else 'no screen'

    def note(self, line):
        """A step that reached the box another way, e.g. the front panel's
        key (UI thread)."""
        self.recorder.step(line, self.screen_name(), time.time())

    def _press(self, number, key):
        self.note(key)
        try:
            self.box.session.press(key)
        finally:
            self.handled = number

    def _type(self, number, text):
        try:
            dlg = self.box.session.current_dialog
            if not hasattr(dlg, 'type_text'):
                return  # the text field closed before the characters came
            for i, part in enumerate(text.split(u'\b')):
                if i and hasattr(dlg, 'backspace'):
                    self.note('# (a typed character deleted)')
                    dlg.backspace()
                if part:
                    self.note('type ' + part.encode('utf-8'))
                    dlg.type_text(part.encode('utf-8'))
        finally:
            self.handled = number

    def _record(self, on):
        if on:
            self.recorder.start(self.screen_name(), time.time())
        else:
            self.recorder.stop(self.screen_name())

    # -- other threads -------------------------------------------------------
    def _number(self):
        with self.lock:
            return next(self.numbers)

    def key(self, key):
        """A key of the remote: (HTTP status, text). Keys are numbered; the
        page learns from "done" events when the box has taken one."""
        from Components.ActionMap import KEYMAP
        if getattr(self.box, 'off', False):
            return 409, 'the box is off'
        if key == 'power':
            if not self.box.panel.available:
                return 503, 'no front panel'
            reply = self.box.panel.command('press power')
            return (200 if reply == 'ok' else 502), reply
        if key not in KEYMAP:
            return 400, 'no key %r on the remote control' % key[:40]
        number = self._number()
        self.box.loop.post(self._press, number, key)
        return 200, 'ok %d' % number

    def type(self, body):
        """Characters typed on the page's keyboard for the text field on the
        TV ("\\b" deletes one); nothing when no screen takes text."""
        try:
            text = body.decode('utf-8')
        except UnicodeError:
            return 400, 'typed text is UTF-8'
        if not text or len(text) > MAX_TYPED or \
                any(unicodedata.category(c) == 'Cc' and c != u'\b' for c in text):
            return 400, 'not typed text'
        if getattr(self.box, 'off', False):
            return 409, 'the box is off'
        number = self._number()
        self.box.loop.post(self._type, number, text)
        return 200, 'ok %d' % number

    def record(self, what):
        if what not in ('on', 'off'):
            return 400, 'record on or off'
        self.box.loop.post(self._record, what == 'on')
        return 200, 'ok'

    def read_panel(self):
        panel = self.box.panel
        if not panel.available:
            self.channel.publish('panel', json.dumps({'available': False}))
            return
        if getattr(self.box, 'off', False):
            # No kernel runs: the panel shows its own clock, the LED is off.
            reply = panel.command('panel').split()
            fields = dict(kv.split('=', 1) for kv in reply[1:] if '=' in kv)
            state = {'available': True, 'off': True, 'rtc': fields.get('rtc', '')}
            self.channel.publish('panel', json.dumps(led_state(state), sort_keys=True))
            return
        state = {'available': True}
        for entry in ('led_color', 'led_brightness', 'rtc'):
            state[entry] = panel.value(entry)
        self.channel.publish('panel', json.dumps(led_state(state), sort_keys=True))

    def panel_loop(self):
        while not self.stopped.wait(PANEL_PERIOD):
            try:
                self.read_panel()
            except (IOError, OSError) as e:
                self.channel.publish('panel', json.dumps({'available': False,
                                                          'error': str(e)}))
                return


def led_state(state):
    """The front panel as the page shows it: the LED's colour scaled by its
    brightness, and the clock's seconds as a time of day (UTC)."""
    out = dict(state)
    try:
        if state.get('off'):
            raise ValueError('the LED is off')
        color = int(state.get('led_color', '0'), 16)
        brightness = max(0, min(255, int(state.get('led_brightness', '255'), 0)))
        # Rounded as the driver scales what it sends to the LED.
        out['led'] = '#%02x%02x%02x' % tuple((((color >> s) & 0xff) * brightness + 127) // 255
                                             for s in (16, 8, 0))
        out['brightness'] = brightness
    except ValueError:
        out['led'] = None
    try:
        seconds = int(state.get('rtc', '').split()[0])
        out['clock'] = time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(seconds))
    except (ValueError, IndexError):
        out['clock'] = None
    return out
