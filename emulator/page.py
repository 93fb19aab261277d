"""The box's TV picture in a browser page, with the remote control and the
front panel beside it.

The UI thread calls Page.refresh() after each turn of its loop; a changed
picture goes to every open page at once as a server-sent event. Keys from
the page are posted to the UI thread; the page's power key goes through the
front panel (the simulated microcontroller and the driver), as the real key
does. Pictures are served as the files they are on the box, and only those
that a screen has shown.
"""
import BaseHTTPServer
import SocketServer
import json
import os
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
        """(version, [(kind, text)] newer than version); empty on time-out."""
        deadline = time.time() + timeout
        with self.cond:
            while self.version <= version and not self.closed:
                left = deadline - time.time()
                if left <= 0:
                    break
                self.cond.wait(left)
            fresh = [(k, v[0]) for k, v in sorted(self.values.items()) if v[1] > version]
            return self.version, fresh

    def get(self, kind):
        with self.cond:
            return self.values.get(kind, (None,))[0]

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

    def do_GET(self):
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
        url = urlparse.urlparse(self.path)
        try:
            length = int(self.headers.getheader('Content-Length') or 0)
        except ValueError:
            return self.reply(400, 'bad length\n')
        if length < 0 or length > MAX_BODY:
            return self.reply(413, 'body too large\n')
        body = self.rfile.read(length)
        if url.path == '/key':
            key = body.strip()
            code, text = self.page.key(key)
            return self.reply(code, text + '\n')
        if url.path == '/type':
            code, text = self.page.type(body)
            return self.reply(code, text + '\n')
        return self.reply(404, 'not found\n')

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

    def events(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/event-stream')
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True
        version = 0
        channel = self.page.channel
        try:
            while not channel.closed:
                version, fresh = channel.wait_newer(version, 10)
                if not fresh:
                    self.wfile.write(': still here\n\n')
                for kind, text in fresh:
                    self.wfile.write('event: %s\ndata: %s\n\n' % (kind, text))
                self.wfile.flush()
        except (IOError, OSError):
            pass  # the page went away


class Server(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Page(object):
    """The page's web server on 127.0.0.1 and what it shows."""

    def __init__(self, box, width, height, port=0):
        self.box = box
        self.layout = scene.Layout(width, height)
        self.channel = Channel()
        self.server = Server(('127.0.0.1', port), Handler)
        self.server.page = self
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.stopped = threading.Event()
        self.threads = []
        self.failure = None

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

    # -- the UI thread -------------------------------------------------------
    def refresh(self):
        """Publishes the TV picture when it changed (UI thread). A screen
        that cannot be drawn is logged once and leaves the last picture; the
        UI goes on."""
        try:
            if getattr(self.box, 'off', False):
                data = {'desktop': [self.layout.width, self.layout.height], 'screens': [],
                        'textEntry': False, 'off': True}
            else:
                data = self.layout.scene(self.box.session)
            data['log'] = [scene.as_text(m) for m in self.box.messages[-3:]]
            text = json.dumps(data, sort_keys=True)
        except Exception as e:  # the page must never stop the box's UI
            message = 'page: cannot draw the screen: %s: %s' % (type(e).__name__, e)
            if message != self.failure:
                self.failure = message
                sys.stdout.write(message + '\n')
            return
        self.failure = None
        self.channel.publish('scene', text)

    # -- other threads -------------------------------------------------------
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
        self.box.loop.post(self._type, text)
        return 200, 'ok'

    def _type(self, text):
        dlg = self.box.session.current_dialog
        if not hasattr(dlg, 'type_text'):
            return  # the text field closed before the characters came
        for i, part in enumerate(text.split(u'\b')):
            if i and hasattr(dlg, 'backspace'):
                dlg.backspace()
            if part:
                dlg.type_text(part.encode('utf-8'))

    def key(self, key):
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
        self.box.loop.post(self.box.session.press, key)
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
