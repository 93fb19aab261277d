#!/usr/bin/python2.7
"""The emulated box: the add-ons of the firmware image running on this PC.

Starts the catalogue service with sample data, lighttpd with filegate, and
the front panel (the driver on the simulated microcontroller, vestafp), all
on 127.0.0.1 or a Unix socket in the run folder; then runs the framework
stand-in with both plugins, in a private mount namespace that shows the
box's files at the box's paths (needs root; nothing outside the run folder
changes). The UI is drawn in the terminal and the keyboard is the remote
control, and the TV picture is drawn in a browser page beside a remote
control and the front panel; --serve runs the page alone until SIGTERM; with
--script it runs headless, reading keys from a script and printing every
screen as text.

Script lines (headless):
  <key> [<key> ...]   remote keys: ok exit left right up down info menu
                      red green yellow blue 0-9 stop power pageup pagedown
  type <text>         types text into the current text-entry screen
  wait <ms>           lets time pass (timers fire, threads run)
  fp <command>        a front-panel command (get rtc, set led_color 0xFF0000,
                      press power)
  download <path>     fetches the file through lighttpd and filegate
  expect <text>       fails the run unless the screen shows text
  show                prints the screen
  # ...               a comment
"""
import argparse
import errno
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib2

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = os.path.dirname(HERE)
TOP = os.path.dirname(HOST)
sys.path.insert(0, os.path.join(HOST, 'testing'))
import vestatest  # noqa: E402
import page  # noqa: E402
import render  # noqa: E402

CATALOGUE = os.path.join(TOP, 'plugins', 'moviebrowser', 'service', 'catalogue.py')
FILEGATE_CONF = os.path.join(TOP, 'filegate', 'lighttpd', '50-filegate.conf')
EXTENSIONS = 'usr/lib/vesta2/python/Plugins/Extensions'
KEY_POWER = 116

PARTITIONS = ('major minor  #blocks  name\n\n'
              '   8        0  976762584 sda\n'
              '   8        1  976761560 sda1\n'
              ' 179        0    7634944 mmcblk0\n')


def log(text):
    sys.stdout.write(text + '\n')
    sys.stdout.flush()


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(pred, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if pred():
            return
        time.sleep(0.05)
    raise RuntimeError('%s did not come up within %d s' % (what, seconds))


def port_open(port):
    s = socket.socket()
    try:
        s.connect(('127.0.0.1', port))
        return True
    except socket.error:
        return False
    finally:
        s.close()


class Services(object):
    """The box's services, started and stopped by their pids."""

    def __init__(self, run_dir, image, fpd):
        self.run_dir = run_dir
        self.image = image
        self.fpd = fpd
        self.procs = []
        self.env = dict(os.environ)
        # Sanitizer runtimes preloaded for the UI must not reach programs
        # that carry their own.
        self.env.pop('LD_PRELOAD', None)
        self.catalogue_url = None
        self.web_port = None
        self.fp_socket = os.path.join(run_dir, 'fp.sock')

    def _start(self, argv, logname, **kw):
        out = open(os.path.join(self.run_dir, logname), 'w')
        p = subprocess.Popen(argv, stdout=kw.pop('stdout', out), stderr=out, env=self.env,
                             close_fds=True, **kw)
        self.procs.append(p)
        return p

    def start_catalogue(self):
        port_file = os.path.join(self.run_dir, 'catalogue.port')
        if os.path.exists(port_file):
            os.remove(port_file)
        # Enough titles that every genre has several pages.
        self._start([sys.executable, CATALOGUE, '--port', '0', '--port-file', port_file,
                     '--titles', '240'],
                    'catalogue.log')
        wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 10,
                 'the catalogue service')
        port = int(open(port_file).read().strip())
        self.catalogue_url = 'http://127.0.0.1:%d/' % port

    def start_web(self):
        filegate = os.path.join(self.image, 'usr', 'bin', 'filegate')
        lighttpd = '/usr/sbin/lighttpd'
        if not os.path.exists(filegate) or not os.path.exists(lighttpd):
            log('downloads: not available (%s missing)' %
                (filegate if not os.path.exists(filegate) else lighttpd))
            return
        web = os.path.join(self.run_dir, 'web')
        for d in ('www', 'run', 'bin'):
            if not os.path.isdir(os.path.join(web, d)):
                os.makedirs(os.path.join(web, d))
        shutil.copy2(filegate, os.path.join(web, 'bin', 'filegate'))
        with open(os.path.join(web, 'www', 'index.html'), 'w') as f:
            f.write('vesta box\n')
        user = ''
        if os.geteuid() == 0:
            import grp
            import pwd
            try:
                pw = pwd.getpwnam('nobody')
                group = grp.getgrgid(pw.pw_gid).gr_name
                os.chown(os.path.join(web, 'run'), pw.pw_uid, pw.pw_gid)
                user = 'server.username = "nobody"\nserver.groupname = "%s"\n' % group
            except KeyError:
                pass
        gate = open(FILEGATE_CONF).read()
        gate = gate.replace('/usr/bin/filegate', os.path.join(web, 'bin', 'filegate'))
        gate = gate.replace('/run/lighttpd/filegate.sock', os.path.join(web, 'run', 'fg.sock'))
        with open(os.path.join(web, 'filegate.conf'), 'w') as f:
            f.write(gate)
        for _ in range(5):
            port = free_port()
            conf = os.path.join(web, 'lighttpd.conf')
            with open(conf, 'w') as f:
                f.write('server.document-root = "%s"\nserver.bind = "127.0.0.1"\n'
                        'server.port = %d\nserver.errorlog = "%s"\n%s'
                        'include "%s"\n' % (os.path.join(web, 'www'), port,
                                            os.path.join(web, 'run', 'error.log'), user,
                                            os.path.join(web, 'filegate.conf')))
            p = self._start([lighttpd, '-D', '-f', conf], 'lighttpd.log')
            try:
                wait_for(lambda: port_open(port) or p.poll() is not None, 5, 'lighttpd')
            except RuntimeError:
                pass
            if p.poll() is None and port_open(port):
                self.web_port = port
                return
        log('downloads: lighttpd did not start (see %s)' % os.path.join(self.run_dir,
                                                                         'lighttpd.log'))

    def start_front_panel(self):
        if not self.fpd or not os.path.exists(self.fpd):
            log('front panel: not available (no vestafp program)')
            return
        p = self._start([self.fpd, self.fp_socket], 'vestafp.log', stdout=subprocess.PIPE)
        line = p.stdout.readline()
        if line.strip() != 'ready':
            raise RuntimeError('the front panel did not start (see %s)' %
                               os.path.join(self.run_dir, 'vestafp.log'))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            deadline = time.time() + 5
            while p.poll() is None and time.time() < deadline:
                time.sleep(0.05)
            if p.poll() is None:
                p.kill()
                p.wait()


class FrontPanel(object):
    """Client of vestafp's socket; key events go to on_event."""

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

    def watch(self, on_event):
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
        t = threading.Thread(target=reader, name='front-panel events')
        t.daemon = True
        t.start()


def stage_box(root, image, catalogue_url):
    class Folder(object):
        def __init__(self, path):
            self.path = path

        def stage(self, extensions):
            shutil.copytree(self.path, os.path.join(extensions, os.path.basename(self.path)))
    ext = os.path.join(image, EXTENSIONS)
    folders = [Folder(os.path.join(ext, f)) for f in sorted(os.listdir(ext))] \
        if os.path.isdir(ext) else []
    vestatest.build_box(root, folders, PARTITIONS)

    def write(rel, text, mode=0o644):
        path = os.path.join(root, rel)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, mode)
    write('etc/clist.list', 'OSCam 11.7\n')
    write('usr/script/cam/oscam.sh', '#!/bin/sh\necho oscam "$@"\n', 0o755)
    write('usr/share/vesta2/Default/skin.xml', '<skin/>\n')
    write('usr/share/vesta2/Lagune/skin.xml', '<skin/>\n')
    os.makedirs(os.path.join(root, 'media', 'hdd'))
    settings = ['config.plugins.ziruzududi.caching=true',
                'config.plugins.ziruzududi.downloadpath=/media/hdd/',
                'config.plugins.ziruzududi.TempPath=/tmp/',
                'config.plugins.ziruzududi.FavoritePath=/etc/vesta2/']
    if catalogue_url:
        settings.append('config.plugins.ziruzududi.server=%s' % catalogue_url)
    write('etc/vesta2/settings', '\n'.join(settings) + '\n')


class TerminalLog(object):
    def __init__(self, path):
        self.file = open(path, 'a')
        self.last = ''
        self.softspace = 0

    def write(self, text):
        self.file.write(text)
        self.file.flush()
        lines = [l for l in text.split('\n') if l.strip()]
        if lines:
            self.last = lines[-1]

    def flush(self):
        self.file.flush()


class Box(object):
    """The framework with both plugins, inside the box's namespace."""

    def __init__(self, services, desktop):
        os.environ['VESTA_DESKTOP'] = '%dx%d' % desktop
        self.desktop = desktop
        self.page = None
        here = os.path.abspath(HERE)
        site = os.environ.get('VESTA_PY2_SITE', os.path.join(TOP, '.deps', 'py2'))
        sys.path[:] = [vestatest.BOX_PYTHON, site] + [
            p for p in sys.path if p and os.path.abspath(p) not in (here, os.path.join(HOST, 'testing'))]
        # The image's plugins get only what the framework promises.
        outside = os.path.join(vestatest.FRAMEWORK_LAYERS[1], 'Plugins', 'Extensions')
        mine = [f for f in sorted(os.listdir(vestatest.BOX_EXTENSIONS))
                if os.path.isdir(os.path.join(vestatest.BOX_EXTENSIONS, f)) and
                not os.path.exists(os.path.join(outside, f))]
        vestatest.strict.enable(vestatest.BOX_PYTHON, dict(
            ('Plugins.Extensions.' + f, os.path.join(vestatest.BOX_EXTENSIONS, f)) for f in mine),
            vestatest.FRAMEWORK_LAYERS[:2])
        import vesta
        from Session import Session
        from Components.PluginComponent import plugins
        from Screens.Menu import MainMenu, main_menu_entries
        self.vesta = vesta
        self.loop = vesta.getLoop()
        self.session = Session(self.loop)
        self.services = services
        self.panel = FrontPanel(services.fp_socket)
        self.panel.watch(self.front_panel_event)
        self.quit = False
        self.messages = []
        plugins.readPluginList()
        for name, text in plugins.errors:
            self.messages.append('plugin %s failed to load' % name)
        self.session.open(MainMenu, main_menu_entries(plugins))

    # -- front panel -------------------------------------------------------
    def front_panel_event(self, kind, code, value):
        if kind == 1 and code == KEY_POWER and value == 1:
            self.loop.post(self.power_key)

    def power_key(self):
        if self.session.press('power'):
            return
        from Screens.MessageBox import MessageBox
        self.session.openWithCallback(self.shutdown_answer, MessageBox,
                                      'Shut down the box?', MessageBox.TYPE_YESNO,
                                      default=False)

    def shutdown_answer(self, yes):
        if yes is True:
            reply = self.panel.command('poweroff')
            self.messages.append('power off: %s' % reply)
            self.quit = True

    def status_lines(self):
        lines = []
        if self.panel.available:
            lines.append('front panel: LED %s  clock %s' % (self.panel.value('led_color'),
                                                          self.panel.value('rtc')))
        if self.services.web_port:
            lines.append('downloads: http://127.0.0.1:%d/sendfile/?filename=/path' %
                         self.services.web_port)
        if self.services.catalogue_url:
            lines.append('catalogue: %s' % self.services.catalogue_url)
        if self.page is not None:
            lines.append('screen: %s' % self.page.url)
        return lines

    def screen_text(self):
        return '\n'.join(render.session_lines(self.session))

    def download(self, path):
        if not self.services.web_port:
            return 'download: no web server'
        import urllib
        url = 'http://127.0.0.1:%d/sendfile/?filename=%s' % (self.services.web_port,
                                                           urllib.quote(path))
        try:
            reply = urllib2.urlopen(url, timeout=10)
            body = reply.read()
            name = reply.info().getheader('Content-Disposition', '')
            return 'download: %d %s, %d bytes' % (reply.getcode(), name, len(body))
        except urllib2.HTTPError as e:
            return 'download: %d' % e.code
        except (urllib2.URLError, socket.error) as e:
            return 'download: failed (%s)' % e

    # -- headless ----------------------------------------------------------
    def wait(self, ms):
        step = 10
        for _ in range(max(1, int(ms) // step)):
            time.sleep(step / 1000.0)
            self.loop.advance(step)

    def run_script(self, lines):
        failures = 0
        self.wait(50)
        print self.screen_text()
        for number, raw in enumerate(lines, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            word, _, rest = line.partition(' ')
            print '\n>>> %s' % line
            if word == 'wait':
                self.wait(int(rest))
            elif word == 'type':
                dlg = self.session.current_dialog
                if hasattr(dlg, 'type_text'):
                    dlg.type_text(rest)
                else:
                    print 'script: the screen takes no text'
                    failures += 1
            elif word == 'fp':
                print 'fp: %s' % self.panel.command(rest).replace('\\n', ' ').strip()
                self.wait(300)
            elif word == 'download':
                print self.download(rest)
                continue
            elif word == 'expect':
                if rest not in self.screen_text():
                    print 'script line %d: expected %r on the screen' % (number, rest)
                    failures += 1
                continue
            elif word == 'show':
                pass
            else:
                for key in line.split():
                    try:
                        self.session.press(key)
                    except KeyError:
                        print 'script line %d: no key %r on the remote control' % (number, key)
                        failures += 1
                        break
                    self.wait(20)
            for where, exc, text in self.loop.errors:
                print 'exception in %s: %s' % (where, exc)
            self.loop.errors = []
            while self.messages:
                print self.messages.pop(0)
            print self.screen_text()
            if self.quit:
                break
        print '\n' + '\n'.join(self.status_lines())
        return failures

    # -- the page ----------------------------------------------------------
    def start_page(self, port=0):
        self.page = page.Page(self, self.desktop[0], self.desktop[1], port)
        self.page.start()
        log('screen: %s' % self.page.url)

    def turn(self):
        """One turn of the real-time loop: due work, then the page."""
        self.loop.run_pending()
        if self.page is not None:
            self.page.refresh()

    def run_serve(self):
        """The page alone, until SIGTERM or the box is powered off."""
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, lambda *_: setattr(self, 'quit', True))
        self.loop.set_real_time()
        while not self.quit:
            self.turn()
            time.sleep(0.01)
        while self.messages:
            log(self.messages.pop(0))
        self.page.stop()

    # -- terminal ----------------------------------------------------------
    KEYS = {'\n': 'ok', '\r': 'ok', 'i': 'info', 'm': 'menu', 'r': 'red', 'g': 'green',
            'y': 'yellow', 'b': 'blue', 's': 'stop', 'p': 'power', ' ': 'ok'}

    def run_terminal(self, log_path):
        import curses
        # What the framework and the plugins print goes to the log, and its
        # last line to the bottom of the screen.
        saved = sys.stdout
        sys.stdout = self.log = TerminalLog(log_path)
        try:
            curses.wrapper(self._terminal)
        finally:
            sys.stdout = saved

    def _terminal(self, scr):
        import curses
        curses.curs_set(0)
        # Short enough that keys from the page show within 100 ms.
        scr.timeout(20)
        arrows = {curses.KEY_UP: 'up', curses.KEY_DOWN: 'down', curses.KEY_LEFT: 'left',
                  curses.KEY_RIGHT: 'right', curses.KEY_NPAGE: 'pagedown',
                  curses.KEY_PPAGE: 'pageup', curses.KEY_ENTER: 'ok', 27: 'exit'}
        self.loop.set_real_time()
        last_status = 0
        status = []
        while not self.quit:
            if time.time() - last_status > 1:
                status = self.status_lines()
                last_status = time.time()
            self._draw(scr, status)
            ch = scr.getch()
            if ch == -1:
                self.turn()
                continue
            dlg = self.session.current_dialog
            text_entry = hasattr(dlg, 'type_text')
            if ch == curses.KEY_F10 or (ch == ord('q') and not text_entry):
                break
            if text_entry and 32 <= ch < 127 and ch != 27:
                dlg.type_text(chr(ch))
            elif text_entry and ch in (curses.KEY_BACKSPACE, 127, 8) and \
                    hasattr(dlg, 'backspace'):
                dlg.backspace()
            elif ch in arrows:
                self.session.press(arrows[ch])
            elif 0 <= ch < 256 and chr(ch) in self.KEYS:
                key = self.KEYS[chr(ch)]
                if key == 'power':
                    self.panel.command('press power')
                else:
                    self.session.press(key)
            elif 0 <= ch < 256 and chr(ch).isdigit():
                self.session.press(chr(ch))
            self.turn()

    def _draw(self, scr, status):
        import curses
        try:
            self._draw_lines(scr, status)
        except curses.error:
            pass  # a terminal too small for everything

    def _draw_lines(self, scr, status):
        scr.erase()
        h, w = scr.getmaxyx()
        lines = render.session_lines(self.session)
        for i, line in enumerate(lines[:h - len(status) - 3]):
            scr.addnstr(i, 0, line, w - 1)
        y = h - len(status) - 2
        help_line = ('arrows  Enter=OK  Esc=exit  i=info  m=menu  r/g/y/b=colours  '
                     'p=power key  q=quit')
        scr.addnstr(y, 0, help_line, w - 1)
        for i, line in enumerate(status):
            scr.addnstr(y + 1 + i, 0, line, w - 1)
        if self.log.last:
            scr.addnstr(y - 1, 0, 'log: ' + self.log.last, w - 1)
        for where, exc, _ in self.loop.errors[-1:]:
            scr.addnstr(0, max(0, w - 50), ('! %s' % exc)[:49], 49)
        scr.refresh()


def child(args, services, root):
    lines = None
    if args.script:
        lines = sys.stdin.readlines() if args.script == '-' else open(args.script).readlines()
    vestatest.enter_box(root)
    box = Box(services, args.desktop)
    if lines is not None:
        failures = box.run_script(lines)
        return 1 if failures else 0
    box.start_page(args.port)
    if args.serve:
        box.run_serve()
        return 0
    box.run_terminal(os.path.join(os.path.dirname(root), 'ui.log'))
    box.page.stop()
    return 0


def desktop_size(text):
    sizes = {'720': (1280, 720), '1280x720': (1280, 720),
             '1080': (1920, 1080), '1920x1080': (1920, 1080)}
    if text not in sizes:
        raise argparse.ArgumentTypeError('the desktop is 1280x720 or 1920x1080, not %r' % text)
    return sizes[text]


def wait_child(pid):
    while True:
        try:
            return os.waitpid(pid, 0)[1]
        except OSError as e:
            if e.errno != errno.EINTR:
                raise


def main():
    parser = argparse.ArgumentParser(description='The emulated box.')
    parser.add_argument('--image', default=os.path.join(TOP, 'build', 'pc-image'))
    parser.add_argument('--run-dir', default=os.path.join(TOP, 'build', 'run'))
    parser.add_argument('--fpd', default=os.path.join(TOP, 'build', 'release', 'host',
                                                      'vestafp'))
    parser.add_argument('--imaging', default=os.environ.get('VESTA_IMAGING_SO', os.path.join(
        TOP, 'build', 'release', 'host', 'imaging', '_imaging.so')),
        help='the imaging core under the runtime\'s Image module')
    parser.add_argument('--script', help='headless: key script file, or - for stdin')
    parser.add_argument('--desktop', type=desktop_size, default=(1920, 1080),
                        help='1280x720 or 1920x1080 (the default)')
    parser.add_argument('--serve', action='store_true',
                        help='no terminal UI: the browser page only, until SIGTERM')
    parser.add_argument('--port', type=int, default=0,
                        help='port of the page on 127.0.0.1 (default: a free one)')
    args = parser.parse_args()
    if args.serve and args.script:
        parser.error('--serve and --script exclude each other')
    if not args.script and not args.serve and \
            not (sys.stdin.isatty() and sys.stdout.isatty()):
        args.script = os.path.join(HERE, 'tests', 'walk.script')
        log('vestabox: no terminal, so the box runs headless through %s' % args.script)
    if os.geteuid() != 0:
        sys.exit('vestabox needs root: the box paths are mounted in a private mount '
                 'namespace (nothing outside the run folder changes)')
    os.environ['VESTA_IMAGING_SO'] = os.path.abspath(args.imaging)
    run_dir = os.path.abspath(args.run_dir)
    if run_dir == '/tmp':
        sys.exit('vestabox: the run folder must be a folder of its own, not /tmp itself')
    if not os.path.isdir(run_dir):
        os.makedirs(run_dir)
    root = os.path.join(run_dir, 'box')
    if os.path.exists(root):
        shutil.rmtree(root)
    log('vestabox: run folder %s; the box paths (/usr/lib/vesta2, /etc, /media, ...) are '
        'mounted from %s in a private mount namespace' % (run_dir, root))
    services = Services(run_dir, os.path.abspath(args.image), args.fpd)
    code = 1
    try:
        services.start_catalogue()
        services.start_web()
        services.start_front_panel()
        stage_box(root, os.path.abspath(args.image), services.catalogue_url)
        log('catalogue: %s' % services.catalogue_url)
        if services.web_port:
            log('downloads: curl -OJ "http://127.0.0.1:%d/sendfile/?filename=/path"' %
                services.web_port)
        if os.path.exists(services.fp_socket):
            log('front panel: %s get rtc | set led_color 0xFF0000 | press power' %
                os.path.join(HERE, 'fpctl'))
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            try:
                code = child(args, services, root)
            except BaseException:
                import traceback
                traceback.print_exc()
                code = 1
            sys.stdout.flush()
            os._exit(code)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        # SIGTERM ends the box: the UI child first, then the services.
        signal.signal(signal.SIGTERM, lambda *_: os.kill(pid, signal.SIGTERM))
        status = wait_child(pid)
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 1
    finally:
        services.stop()
    return code


if __name__ == '__main__':
    sys.exit(main())
