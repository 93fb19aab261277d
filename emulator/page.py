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
import sys
import threading
import time
import urlparse

import scene

HERE = os.path.dirname(os.path.abspath(__file__))
STATIC = os.path.join(HERE, 'page')
FONT_DIR = '/usr/share/fonts/truetype/dejavu'
FONTS = {'Regular': 'DejaVuSans.ttf', 'Bold': 'DejaVuSans-Bold.ttf'}
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'application/javascript',
         '.css': 'text/css', '.ttf': 'font/ttf'}
PANEL_PERIOD = 0.5
MAX_BODY = 4096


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
            name = FONTS.get(url.path[len('/font/'):])
            if name is None:
                return self.reply(404, 'no such font\n')
            return self.file(os.path.join(FONT_DIR, name), 'font/ttf')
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
    def key(self, key):
        from Components.ActionMap import KEYMAP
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
