"""Native layer of the vesta2 framework: main loop, timers, desktop, pictures
and service references.

The UI runs on one thread (the one that first uses the loop). Timers,
widgets and screens belong to it; other threads hand work over with
MainLoop.post. The loop keeps either real time or virtual time; in virtual
time nothing happens until advance() moves the clock, so runs repeat exactly.
"""
import collections
import heapq
import itertools
import os
import sys
import thread
import threading
import time
import traceback


class UIThreadError(RuntimeError):
    pass


class MainLoop(object):
    def __init__(self, virtual=True):
        self.virtual = virtual
        self.errors = []
        self._cond = threading.Condition(threading.Lock())
        self._posted = collections.deque()
        self._timers = []
        self._seq = itertools.count()
        self._now = 0
        self._t0 = time.time()
        self._quit = None
        self.ui_thread = threading.current_thread()
        self._ui_ident = thread.get_ident()

    # -- time ------------------------------------------------------------
    def now(self):
        """Milliseconds since the loop started."""
        if self.virtual:
            return self._now
        return int((time.time() - self._t0) * 1000)

    def set_real_time(self):
        """Switches to the wall clock (the emulated box runs this way)."""
        self._t0 = time.time() - self.now() / 1000.0
        self.virtual = False

    # -- threads ---------------------------------------------------------
    def check_thread(self, what):
        if thread.get_ident() != self._ui_ident:
            raise UIThreadError('%s used outside the UI thread (%s)' %
                                (what, threading.current_thread().name))

    def post(self, fn, *args):
        """Runs fn(*args) on the UI thread at the loop's next turn; may be
        called from any thread."""
        with self._cond:
            self._posted.append((fn, args))
            self._cond.notify()

    def wait_posted(self, timeout):
        """Waits up to timeout seconds for work posted from another thread;
        True when some is waiting."""
        with self._cond:
            if not self._posted:
                self._cond.wait(timeout)
            return bool(self._posted)

    # -- errors ----------------------------------------------------------
    def report(self, where):
        """Logs the exception being handled, as the framework's log does,
        and keeps it for inspection."""
        text = ''.join(traceback.format_exception(*sys.exc_info()))
        self.errors.append((where, sys.exc_info()[1], text))
        sys.stderr.write('[vesta] exception in %s:\n%s' % (where, text))

    def guarded(self, where, fn, *args):
        """Runs fn(*args), reporting an exception instead of raising it.
        where says what ran: a text, or a format and its values, which are
        put together only for a report (a repr on every call costs)."""
        try:
            fn(*args)
        except Exception:
            if not isinstance(where, str):
                where = where[0] % tuple(where[1:])
            self.report(where)

    # -- timers ----------------------------------------------------------
    def _schedule(self, timer, due, generation):
        heapq.heappush(self._timers, (due, next(self._seq), timer, generation))

    def next_due(self):
        while self._timers:
            due, _, timer, gen = self._timers[0]
            if timer._generation == gen and timer._active:
                return due
            heapq.heappop(self._timers)
        return None

    def _run_posted(self):
        with self._cond:
            work = list(self._posted)
            self._posted.clear()
        for fn, args in work:
            self.guarded(('posted call %r', fn), fn, *args)
        return len(work)

    def run_pending(self, limit=10000):
        """Runs posted work and every timer due at the current time."""
        for _ in xrange(limit):
            ran = self._run_posted()
            due = self.next_due()
            if due is not None and due <= self.now():
                _, _, timer, _ = heapq.heappop(self._timers)
                timer._fire()
                continue
            if not ran:
                return
        raise RuntimeError('UI loop does not settle (a timer or posted call re-arms itself)')

    def advance(self, ms):
        """Virtual time: moves the clock forward by ms, firing timers in
        order of their due times."""
        if not self.virtual:
            raise RuntimeError('advance() needs virtual time')
        self.check_thread('MainLoop.advance')
        target = self._now + int(ms)
        self.run_pending()
        while True:
            due = self.next_due()
            if due is None or due > target:
                break
            self._now = max(self._now, due)
            self.run_pending()
        self._now = target
        self.run_pending()

    def quit(self, code=0):
        with self._cond:
            self._quit = code
            self._cond.notify()

    def run(self):
        """Real time: runs until quit(); returns its code."""
        self.set_real_time()
        self.check_thread('MainLoop.run')
        while True:
            self.run_pending()
            with self._cond:
                if self._quit is not None:
                    code, self._quit = self._quit, None
                    return code
                if self._posted:
                    continue
                due = self.next_due()
                wait = 0.5 if due is None else max(0.0, (due - self.now()) / 1000.0)
                self._cond.wait(min(wait, 0.5))


_loop = [None]


def getLoop():
    if _loop[0] is None:
        _loop[0] = MainLoop()
    return _loop[0]


def setLoop(loop):
    _loop[0] = loop
    return loop


class _Signal(object):
    """timer.timeout: .get() gives the callback list, .connect(f) adds f."""

    def __init__(self, callbacks):
        self._callbacks = callbacks

    def get(self):
        return self._callbacks

    def connect(self, fn):
        self._callbacks.append(fn)
        return _Connection(self._callbacks, fn)


class _Connection(object):
    def __init__(self, callbacks, fn):
        self._callbacks, self._fn = callbacks, fn

    def disconnect(self):
        if self._fn in self._callbacks:
            self._callbacks.remove(self._fn)


class eTimer(object):
    """A timer of the UI loop: callback is the list of callables to run;
    start(ms, singleShot) arms it, stop() disarms it. Restarting an active
    timer moves its due time."""

    def __init__(self):
        self._loop = getLoop()
        self._loop.check_thread('eTimer()')
        self.callback = []
        self.timeout = _Signal(self.callback)
        self._active = False
        self._generation = 0
        self._interval = 0
        self._single = False

    def start(self, msec, singleShot=False):
        self._loop.check_thread('eTimer.start')
        msec = int(msec)
        if msec < 0:
            raise ValueError('negative timer interval %d' % msec)
        self._generation += 1
        self._active = True
        self._interval = msec
        self._single = bool(singleShot)
        self._loop._schedule(self, self._loop.now() + msec, self._generation)

    def startLongTimer(self, seconds):
        self.start(int(seconds) * 1000, True)

    def changeInterval(self, msec):
        self.start(msec, self._single)

    def stop(self):
        self._loop.check_thread('eTimer.stop')
        self._generation += 1
        self._active = False

    def isActive(self):
        return self._active

    def _fire(self):
        if self._single:
            self._active = False
        else:
            # A repeating timer of 0 ms still lets virtual time move on.
            self._generation += 1
            self._loop._schedule(self, self._loop.now() + max(1, self._interval),
                                 self._generation)
        for fn in list(self.callback):
            self._loop.guarded(('timer callback %r', fn), fn)


# -- geometry and desktop ------------------------------------------------
class eSize(object):
    def __init__(self, width=0, height=0):
        self._w, self._h = int(width), int(height)

    def width(self):
        return self._w

    def height(self):
        return self._h

    def isEmpty(self):
        return self._w <= 0 or self._h <= 0

    def __eq__(self, other):
        return isinstance(other, eSize) and (self._w, self._h) == (other._w, other._h)

    def __ne__(self, other):
        return not self == other

    def __repr__(self):
        return 'eSize(%d, %d)' % (self._w, self._h)


class ePoint(object):
    def __init__(self, x=0, y=0):
        self._x, self._y = int(x), int(y)

    def x(self):
        return self._x

    def y(self):
        return self._y

    def __repr__(self):
        return 'ePoint(%d, %d)' % (self._x, self._y)


def _desktop_from_env():
    spec = os.environ.get('VESTA_DESKTOP', '1920x1080')
    try:
        w, h = [int(v) for v in spec.lower().split('x')]
    except ValueError:
        raise ValueError('VESTA_DESKTOP must look like 1280x720, not %r' % spec)
    return w, h


class eDesktop(object):
    def __init__(self, width, height):
        self._size = eSize(width, height)

    def size(self):
        return self._size

    def resize(self, size):
        self._size = size


_desktops = {}


def getDesktop(which):
    if which not in (0, 1):
        raise ValueError('no desktop %r' % (which,))
    if which not in _desktops:
        w, h = _desktop_from_env() if which == 0 else (400, 240)
        _desktops[which] = eDesktop(w, h)
    return _desktops[which]


def setDesktopSize(width, height):
    """Framework set-up: the primary desktop's size (before plugins load)."""
    getDesktop(0).resize(eSize(width, height))


# -- pictures --------------------------------------------------------------
class gPixmap(object):
    """A decoded picture: its file, format and size (drawn by the display)."""

    def __init__(self, path, fmt, width, height):
        self.path, self.format = path, fmt
        self._size = eSize(width, height)

    def size(self):
        return self._size

    def __repr__(self):
        return '<gPixmap %s %dx%d>' % (self.path, self._size.width(), self._size.height())


def decode_picture(path):
    """The picture in a JPEG or PNG file, decoded in full with the runtime's
    imaging library, so that a file cut short or corrupt is refused here
    and not drawn half grey."""
    import Image
    picture = Image.open(path)
    picture.load()
    return gPixmap(path, picture.format.lower(), picture.size[0], picture.size[1])


def loadPic(path):
    try:
        return decode_picture(path)
    except (IOError, OSError) as e:
        sys.stdout.write('[vesta] cannot load picture %s: %s\n' % (path, e))
        return None


def loadPNG(path, cached=False):
    pic = loadPic(path)
    if pic is not None and pic.format != 'png':
        sys.stdout.write('[vesta] %s is not a PNG\n' % path)
        return None
    return pic


def loadJPG(path, cached=False):
    return loadPic(path)


class ePicLoad(object):
    """Decodes a picture and scales it to the size given by setPara; the
    result is announced through PictureData (a signal with .get() giving
    the callback list) on the UI loop's next turn."""

    def __init__(self):
        self._callbacks = []
        self.PictureData = _Signal(self._callbacks)
        self._para = (0, 0, 1, 1, False, 1, '#00000000')
        self._data = None

    def setPara(self, para):
        para = tuple(para)
        if len(para) < 2 or int(para[0]) < 0 or int(para[1]) < 0:
            raise ValueError('setPara needs (width, height, ...)')
        self._para = para

    def getInfo(self, path):
        pic = loadPic(path)
        if pic is None:
            return []
        return [path, pic.size().width(), pic.size().height()]

    def startDecode(self, path, x=0, y=0, async=True):
        pic = loadPic(path)
        if pic is None:
            self._data = None
            return 1
        w, h = pic.size().width(), pic.size().height()
        bw, bh = int(self._para[0]), int(self._para[1])
        if bw and bh:
            scale = min(float(bw) / w, float(bh) / h)
            w, h = max(1, int(w * scale)), max(1, int(h * scale))
        self._data = gPixmap(path, pic.format, w, h)
        if async:
            getLoop().post(self._announce, path)
        else:
            self._announce(path)
        return 0

    def _announce(self, path):
        for fn in list(self._callbacks):
            fn('%s' % path)

    def getData(self):
        return self._data


# -- playback ----------------------------------------------------------------
class iPlayableService(object):
    evStart = 0
    evEnd = 1
    evEOF = 2
    evSOF = 3
    evUpdatedInfo = 4
    evUser = 100


class eServiceReference(object):
    idDVB = 1
    idFile = 2
    idGST = 4097

    def __init__(self, *args):
        self.type, self.flags, self.path = 0, 0, ''
        self._name = ''
        if len(args) == 1 and isinstance(args[0], str):
            parts = args[0].split(':')
            self.type = int(parts[0]) if parts[0].isdigit() else 0
            self.path = parts[10] if len(parts) > 10 else args[0]
        elif len(args) == 3:
            self.type, self.flags, self.path = int(args[0]), int(args[1]), args[2]
        elif args:
            raise TypeError('eServiceReference(type, flags, path) or (string)')

    def setName(self, name):
        self._name = name

    def getName(self):
        return self._name

    def getPath(self):
        return self.path

    def toString(self):
        return '%d:%d:0:0:0:0:0:0:0:0:%s:%s' % (self.type, self.flags, self.path, self._name)

    def valid(self):
        return bool(self.path) or self.type != 0

    def __repr__(self):
        return '<eServiceReference %s>' % self.toString()
