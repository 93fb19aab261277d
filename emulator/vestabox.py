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
--script it runs headless, reading keys from a script (script.py says what
a script holds) and printing every screen as text.

--shots DIR walks a script (tour.script by default) at each desktop size
given (--desktop 1280x720,1920x1080) and writes a PNG of every distinct
screen it reaches into DIR/WxH/, and DIR/index.html, a gallery with each
screen's class name and skin warnings (shots.py).

The units: services.py (the services and their processes), boxfolder.py
(the box's folder), session.py (the framework with the plugins and the power
key), frontpanel.py (the front panel's socket), page.py (the browser page),
terminal.py (the text UI), script.py (the headless runner), downloads.py,
shots.py and camera.py (pictures of the TV).

With --arch arm64 --serve the box runs instead in an arm64 virtual machine,
installed from the feeds of 'make image' (boxvm.py, the README's second way
to run the box): it prints the same screen: and downloads: lines and runs
until SIGTERM or until the guest powers off.
"""
import argparse
import errno
import os
import shutil
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
import boxfolder  # noqa: E402
import page  # noqa: E402
import script  # noqa: E402
from services import Services, log  # noqa: E402
from session import BoxSession  # noqa: E402
import shots  # noqa: E402
import terminal  # noqa: E402

TOUR = os.path.join(HERE, 'tour.script')
# The page's picture is drawn again after work ran on the UI loop, and this
# often anyway (seconds).
REDRAW_IDLE = 0.25


class Runner(object):
    """One run of the box's UI: the session, and the page beside the
    terminal, the serve loop or the script."""

    def __init__(self, services, desktop):
        self.box = BoxSession(services, desktop)
        self.page = None

    def status_lines(self):
        return self.box.status_lines(self.page.url if self.page else None)

    def start_page(self, port=0):
        self.page = page.Page(self.box, self.box.desktop[0], self.box.desktop[1], port,
                              run_dir=self.box.services.run_dir)
        self.page.start()
        log('screen: %s' % self.page.url)

    def turn(self):
        """One turn of the real-time loop: due work, then the page. Once
        the box is off its UI runs no more; the page shows the TV off and
        the front panel in standby."""
        if not self.box.off:
            self.box.loop.run_pending()
            self.box.tidy()
        if self.page is not None:
            self.page.refresh()

    def serve(self):
        """The page alone, until SIGTERM; a box powered off stays in
        standby until then."""
        box = self.box
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, lambda *_: setattr(box, 'quit', True))
        box.loop.set_real_time()
        drawn = 0
        while not box.quit:
            if box.off:
                # Standby: the UI runs no more; the page shows the TV off.
                self.page.refresh()
                time.sleep(REDRAW_IDLE)
                continue
            # A key from the page wakes the loop at once.
            posted = box.loop.wait_posted(0.01)
            due = box.loop.next_due()
            busy = posted or (due is not None and due <= box.loop.now())
            box.loop.run_pending()
            if busy or time.time() - drawn > REDRAW_IDLE:
                box.tidy()
                self.page.refresh()
                drawn = time.time()
        for message in box.take_messages():
            log(message)
        self.page.stop()

    def script(self, lines, shots_dir=None):
        """Runs a key script; the number of failed lines. Pictures of the
        TV (the script's own, or with shots_dir one of every screen
        reached) come from the page, drawn by headless Chromium."""
        camera = book = None
        if shots_dir is not None or any(l.split()[:1] == ['picture'] for l in lines):
            self.start_page()
            camera = shots.Camera(self.page.url, self.box.desktop,
                                  os.path.join(self.box.services.run_dir, 'camera.log'))
        try:
            if shots_dir is not None:
                book = shots.Shots(shots_dir, self.box.desktop, self.page, camera)
            failures = script.ScriptRunner(self.box, self.page, camera, book).run(lines)
            if book is not None:
                book.save()
                for failure in book.failures:
                    print 'shots: no picture of %s' % failure
                failures += len(book.failures)
            return failures
        finally:
            if camera is not None:
                camera.stop()
            if self.page is not None:
                self.page.stop()

    def terminal(self, log_path):
        terminal.Terminal(self.box, self.turn, self.status_lines).run(log_path)
        self.page.stop()


def child(args, services, root, desktop, shots_dir=None):
    lines = None
    if args.script:
        lines = sys.stdin.readlines() if args.script == '-' else open(args.script).readlines()
    boxfolder.boxroot.enter_box(root)
    os.environ['NETINFO_SPEED_URL'] = services.speed_url()
    # The sanitizer runtime preloaded for the UI must not reach the
    # commands that its consoles run.
    os.environ.pop('LD_PRELOAD', None)
    try:
        runner = Runner(services, desktop)
        if lines is not None:
            return 1 if runner.script(lines, shots_dir) else 0
        runner.start_page(args.port)
        if args.serve:
            runner.serve()
        else:
            runner.terminal(os.path.join(os.path.dirname(root), 'ui.log'))
        return 0
    finally:
        # What the consoles still run ends with the box.
        boxfolder.boxroot.end_consoles()


def desktop_sizes(text):
    """One desktop size or several, comma-separated."""
    sizes = {'720': (1280, 720), '1280x720': (1280, 720),
             '1080': (1920, 1080), '1920x1080': (1920, 1080)}
    out = []
    for part in text.split(','):
        if part.strip() not in sizes:
            raise argparse.ArgumentTypeError('a desktop is 1280x720 or 1920x1080, not %r' % part)
        out.append(sizes[part.strip()])
    return out


def wait_child(pid):
    while True:
        try:
            return os.waitpid(pid, 0)[1]
        except OSError as e:
            if e.errno != errno.EINTR:
                raise


def run_box(args, run_dir, desktop, shots_dir=None):
    """One run of the box in run_dir: the services, then the UI in a child
    process in the box's namespace. Its exit status."""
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
        boxfolder.stage_box(root, os.path.abspath(args.image), services.catalogue_url)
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
                code = child(args, services, root, desktop, shots_dir)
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
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        services.stop()
    return code


def main():
    parser = argparse.ArgumentParser(description='The emulated box.')
    parser.add_argument('--image', default=os.path.join(TOP, 'build', 'pc-image'))
    parser.add_argument('--run-dir', default=os.path.join(TOP, 'build', 'run'))
    parser.add_argument('--fpd', default=os.path.join(TOP, 'build', 'release', 'emulator',
                                                      'vestafp'))
    parser.add_argument('--imaging', default=os.environ.get('VESTA_IMAGING_SO', os.path.join(
        TOP, 'build', 'release', 'standins', 'imaging', '_imaging.so')),
        help='the imaging core under the runtime\'s Image module')
    parser.add_argument('--script', help='headless: key script file, or - for stdin')
    parser.add_argument('--desktop', type=desktop_sizes, default=None,
                        help='1280x720 or 1920x1080 (the default); with --shots also '
                        'several, comma-separated (default: both)')
    parser.add_argument('--serve', action='store_true',
                        help='no terminal UI: the browser page only, until SIGTERM')
    parser.add_argument('--port', type=int, default=0,
                        help='port of the page on 127.0.0.1 (default: a free one)')
    parser.add_argument('--shots', metavar='DIR',
                        help='a picture of every screen that the script (default: the '
                        'tour of both plugins) reaches at each desktop, and a gallery, '
                        'DIR/index.html')
    parser.add_argument('--arch', choices=('amd64', 'arm64'), default='amd64',
                        help='arm64: the box in an arm64 virtual machine (with --serve)')
    parser.add_argument('--feed', default=os.path.join(TOP, 'build', 'feed'),
                        help='arm64: the deliverables\' feed')
    parser.add_argument('--standin-feed', default=os.path.join(TOP, 'build', 'feed-standins'),
                        help='arm64: the stand-ins\' feed')
    parser.add_argument('--clash-feed',
                        help='arm64: a feed whose packages dpkg must refuse (a test\'s)')
    args = parser.parse_args()
    if args.arch == 'arm64':
        if not args.serve or args.script or args.shots:
            parser.error('--arch arm64 runs the page only: --serve, without --script or '
                         '--shots')
        if args.desktop and len(args.desktop) > 1:
            parser.error('one desktop for the virtual machine')
        args.desktop = (args.desktop or [(1920, 1080)])[0]
        if args.run_dir == parser.get_default('run_dir'):
            args.run_dir = os.path.join(TOP, 'build', 'run-arm64')
        import boxvm
        return boxvm.serve(args)
    if args.serve and (args.script or args.shots):
        parser.error('--serve excludes --script and --shots')
    desktops = args.desktop or ([(1280, 720), (1920, 1080)] if args.shots else [(1920, 1080)])
    if len(desktops) > 1 and not args.shots:
        parser.error('several desktops only with --shots')
    if args.shots and not args.script:
        args.script = TOUR
    if args.shots and args.script == '-':
        parser.error('--shots reads its script from a file')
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
    if not args.shots:
        return run_box(args, run_dir, desktops[0])
    out = os.path.abspath(args.shots)
    code = 0
    for desktop in desktops:
        folder = os.path.join(out, '%dx%d' % desktop)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        code |= run_box(args, os.path.join(run_dir, 'shots-%dx%d' % desktop), desktop, folder)
    shots.gallery(out, desktops)
    log('shots: %s' % os.path.join(out, 'index.html'))
    return code


if __name__ == '__main__':
    sys.exit(main())
