"""Test harness for plugins on the vesta2 framework stand-in.

Each test method runs in a forked child process inside a private mount
namespace, with its own box: a fresh folder whose contents are shown at the
box's fixed paths, so the plugin code uses "/usr/lib/vesta2/...",
"/etc/clist.list", "/proc/partitions" and the like as on the box while the
machine's real files stay untouched:

  /usr   overlay: the real /usr plus the box's /usr (framework, plugins,
         /usr/script, /usr/share/vesta2); writes stay in the box
  /etc   overlay: the real /etc plus the box's files (/etc/vesta2, ...)
  /home  overlay (/home/root exists)
  /media, /tmp   the box's own empty folders
  /proc/partitions   the box's file (class attribute `partitions`)

The framework's python folder is /usr/lib/vesta2/python and the only
framework entry on sys.path; staged plugins live in
/usr/lib/vesta2/python/Plugins/Extensions/<folder>. Each test also gets a
fresh plugin import, so class-level choices (desktop width) can differ.

Usage (see host/README.md):

  sys.path.insert(0, os.environ['VESTA_TESTING'])
  import vestatest

  class PanelTest(vestatest.TestCase):
      plugins = [vestatest.Plugin('tuneDeck', SRC, files=['imports.py', 'skins'],
                                  built={'plugin.so': os.environ['PLUGIN_SO']})]
      desktop = (1280, 720)
      files = {'/etc/clist.list': 'OSCam\\n'}

      def test_open(self):
          module = self.import_plugin('tuneDeck')
          screen = self.session.open(module.tuneDeck)
          self.press('down', 'ok')
          self.assertIn('...', self.output())

  if __name__ == '__main__':
      vestatest.main()
"""
import cPickle
import ctypes
import errno
import os
import select
import shutil
import signal
import StringIO
import sys
import tempfile
import threading
import time
import traceback
import unittest

import strict

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(os.path.dirname(HERE), 'vesta2')
# The box's python folder is composed of three layers (see host/README.md):
# the framework itself, stand-ins of outside screens and plugins, and
# stand-ins of the runtime's own libraries.
FRAMEWORK_LAYERS = tuple(os.path.join(STANDIN, layer)
                         for layer in ('framework', 'outside', 'runtime'))
BOX_PYTHON = '/usr/lib/vesta2/python'
BOX_EXTENSIONS = BOX_PYTHON + '/Plugins/Extensions'

DEFAULT_PARTITIONS = ('major minor  #blocks  name\n\n'
                      ' 179        0    7634944 mmcblk0\n'
                      ' 179        1      65536 mmcblk0p1\n')

CLONE_NEWNS = 0x00020000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18


class BoxError(Exception):
    pass


class Plugin(object):
    """A plugin folder to stage: `files` are paths relative to `source`
    (files or whole folders), `built` maps names in the plugin folder to
    build outputs (files or folders)."""

    def __init__(self, folder, source, files=(), built=None):
        if not folder or '/' in folder or folder in ('.', '..'):
            raise ValueError('bad plugin folder name %r' % (folder,))
        self.folder = folder
        self.source = source
        self.files = list(files)
        self.built = dict(built or {})

    def stage(self, extensions_dir):
        target = os.path.join(extensions_dir, self.folder)
        if not os.path.isdir(target):
            os.makedirs(target)
        items = [(os.path.join(self.source, f), f) for f in self.files]
        items += [(src, name) for name, src in sorted(self.built.items())]
        for src, name in items:
            if not os.path.exists(src):
                raise BoxError('plugin %s: %s does not exist' % (self.folder, src))
            dst = os.path.join(target, name)
            if not os.path.isdir(os.path.dirname(dst)):
                os.makedirs(os.path.dirname(dst))
            if os.path.isdir(src):
                shutil.copytree(src, dst, ignore=shutil.ignore_patterns('*.pyc', 'tests'))
            else:
                shutil.copy2(src, dst)
        return target


def _libc():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    libc.unshare.argtypes = [ctypes.c_int]
    return libc


def _mount(libc, source, target, fstype, flags, data):
    if libc.mount(source, target, fstype, flags, data) != 0:
        e = ctypes.get_errno()
        raise BoxError('mount %s on %s failed: %s' % (source or fstype, target,
                                                      os.strerror(e)))


def compose_framework(target):
    """Copies the layers of the stand-in into one python folder, as the
    box has it. A file may come from one layer only."""
    origin = {}
    for layer in FRAMEWORK_LAYERS:
        for folder, dirs, files in os.walk(layer):
            dirs.sort()
            rel = os.path.relpath(folder, layer)
            dest = os.path.normpath(os.path.join(target, rel))
            if not os.path.isdir(dest):
                os.makedirs(dest)
            for name in sorted(files):
                if name.endswith('.pyc'):
                    continue
                key = os.path.normpath(os.path.join(rel, name))
                if key in origin:
                    raise BoxError('%s is in both %s and %s' % (key, origin[key], layer))
                origin[key] = layer
                shutil.copy2(os.path.join(folder, name), os.path.join(dest, name))
    return target


def enable_strict(plugins, python=BOX_PYTHON):
    """Strict mode for the staged plugins (call before the framework is
    imported)."""
    strict.enable(python, dict(('Plugins.Extensions.' + p.folder,
                                os.path.join(python, 'Plugins', 'Extensions', p.folder))
                               for p in plugins), FRAMEWORK_LAYERS[:2])


def build_box(root, plugins, partitions):
    """Lays out the box folder under root (before it is mounted)."""
    for d in ('usr/lib/vesta2', 'usr/share/vesta2', 'etc/vesta2', 'home/root', 'media',
              'tmp', 'proc', '.work/usr', '.work/etc', '.work/home'):
        os.makedirs(os.path.join(root, d))
    os.chmod(os.path.join(root, 'tmp'), 0o1777)
    python = os.path.join(root, 'usr/lib/vesta2/python')
    compose_framework(python)
    for p in plugins:
        p.stage(os.path.join(python, 'Plugins', 'Extensions'))
    with open(os.path.join(root, 'proc/partitions'), 'w') as f:
        f.write(partitions)


def enter_box(root):
    """Moves this process into a private mount namespace showing the box
    at the fixed paths. Needs root; the process must be single-threaded."""
    libc = _libc()
    if libc.unshare(CLONE_NEWNS) != 0:
        raise BoxError('unshare of the mount namespace failed (%s); the harness needs root' %
                       os.strerror(ctypes.get_errno()))
    _mount(libc, None, '/', None, MS_REC | MS_PRIVATE, None)
    for top in ('usr', 'etc', 'home'):
        _mount(libc, 'overlay', '/' + top, 'overlay', 0,
               'lowerdir=/%s,upperdir=%s/%s,workdir=%s/.work/%s' % (top, root, top, root, top))
    _mount(libc, os.path.join(root, 'media'), '/media', None, MS_BIND, None)
    _mount(libc, os.path.join(root, 'proc/partitions'), '/proc/partitions', None, MS_BIND,
           None)
    # The box's /tmp is its own, but a checkout or build tree of this run
    # that lives under the real /tmp stays where it is.
    for name in _outer_tmp_entries(root):
        inside = os.path.join(root, 'tmp', name)
        os.mkdir(inside)
        _mount(libc, os.path.join('/tmp', name), inside, None, MS_BIND | MS_REC, None)
    # Last: the box folder itself lives under the real /tmp.
    _mount(libc, os.path.join(root, 'tmp'), '/tmp', None, MS_BIND | MS_REC, None)


def _outer_tmp_entries(root):
    """Names of the folders right under /tmp that hold this run's own
    files: the sources and the paths on sys.path or in the environment."""
    tmp = os.path.realpath('/tmp') + os.sep
    box = os.path.realpath(root) + os.sep
    names = set()
    paths = [HERE] + list(sys.path) + [v for v in os.environ.values() if v.startswith('/')]
    for path in paths:
        for part in path.split(os.pathsep):
            real = os.path.realpath(part) + os.sep if part.startswith('/') else ''
            if real.startswith(tmp) and not real.startswith(box) and os.path.exists(part):
                names.add(real[len(tmp):].split(os.sep)[0])
    return sorted(n for n in names if n and os.path.isdir(os.path.join(tmp, n)))


class _RemoteFailure(Exception):
    """A failure reported by the test's child process (its text holds the
    child's traceback)."""


class _ChildResult(unittest.TestResult):
    def __init__(self, test):
        unittest.TestResult.__init__(self)
        self.test = test
        self.outcome = []

    def _text(self, err):
        text = ''.join(traceback.format_exception(*err))
        out = self.test._capture.getvalue() if self.test._capture else ''
        if out:
            text += '\n--- printed by the test ---\n' + out
        return text

    def addError(self, test, err):
        self.outcome.append(('error', self._text(err)))

    def addFailure(self, test, err):
        self.outcome.append(('failure', self._text(err)))

    def addSkip(self, test, reason):
        self.outcome.append(('skip', reason))

    def addSuccess(self, test):
        self.outcome.append(('success', ''))

    def addExpectedFailure(self, test, err):
        self.outcome.append(('expected', ''))

    def addUnexpectedSuccess(self, test):
        self.outcome.append(('unexpected', ''))


class TestCase(unittest.TestCase):
    plugins = []
    desktop = (1920, 1080)
    # Absolute path -> text, written inside the box before setUp.
    files = {}
    partitions = DEFAULT_PARTITIONS
    timeout = 120
    keep_box = False
    # Plugins may use only what the framework promises (host/contract.txt).
    strict = True

    _capture = None

    # -- process and box ---------------------------------------------------
    def run(self, result=None):
        if result is None:
            result = self.defaultTestResult()
        result.startTest(self)
        try:
            outcome = self._run_forked()
        except Exception:
            result.addError(self, sys.exc_info())
            result.stopTest(self)
            return
        for kind, text in outcome:
            err = (_RemoteFailure, _RemoteFailure(text), None)
            if kind == 'error':
                result.addError(self, err)
            elif kind == 'failure':
                result.addFailure(self, err)
            elif kind == 'skip':
                result.addSkip(self, text)
            elif kind == 'success':
                result.addSuccess(self)
            elif kind == 'expected':
                result.addExpectedFailure(self, err)
            elif kind == 'unexpected':
                result.addUnexpectedSuccess(self)
        result.stopTest(self)

    def _run_forked(self):
        root = tempfile.mkdtemp(prefix='vestabox-')
        read_fd, write_fd = os.pipe()
        sys.stdout.flush()
        sys.stderr.flush()
        pid = os.fork()
        if pid == 0:
            os.close(read_fd)
            code = 0
            try:
                outcome = self._child(root)
            except BaseException:
                outcome = [('error', 'box set-up failed:\n' + traceback.format_exc())]
            try:
                data = cPickle.dumps(outcome, 2)
                view = 0
                while view < len(data):
                    view += os.write(write_fd, data[view:view + 65536])
            except BaseException:
                code = 3
            os._exit(code)
        os.close(write_fd)
        try:
            data = self._collect(read_fd, pid)
        finally:
            os.close(read_fd)
            if self.keep_box:
                sys.stderr.write('box of %s kept in %s\n' % (self.id(), root))
            else:
                shutil.rmtree(root, ignore_errors=True)
        return data

    def _collect(self, fd, pid):
        chunks = []
        deadline = time.time() + self.timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                return [('error', 'test did not finish within %d s (killed)' % self.timeout)]
            ready, _, _ = select.select([fd], [], [], min(left, 1.0))
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            chunks.append(chunk)
        _, status = os.waitpid(pid, 0)
        data = ''.join(chunks)
        if os.WIFSIGNALED(status):
            return [('error', 'test process died of signal %d' % os.WTERMSIG(status))]
        if not data:
            return [('error', 'test process exited (status %d) without a result' %
                     os.WEXITSTATUS(status))]
        return cPickle.loads(data)

    def _child(self, root):
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        build_box(root, self.plugins, self.partitions)
        enter_box(root)
        self.root = root
        os.environ['VESTA_DESKTOP'] = '%dx%d' % tuple(self.desktop)
        os.environ['HOME'] = '/home/root'
        test_dir = os.path.dirname(os.path.abspath(sys.argv[0]))
        keep = [p for p in sys.path
                if p and os.path.abspath(p) not in (test_dir,) + FRAMEWORK_LAYERS]
        site = os.environ.get('VESTA_PY2_SITE')
        sys.path[:] = [BOX_PYTHON] + ([site] if site else []) + keep
        for path, text in sorted(self.files.items()):
            self.write(path, text)
        if self.strict:
            enable_strict(self.plugins)
        self._capture = StringIO.StringIO()
        saved = sys.stdout
        sys.stdout = self._capture
        result = _ChildResult(self)
        try:
            unittest.TestCase.run(self, result)
        finally:
            sys.stdout = saved
        return result.outcome

    # -- the framework inside the box --------------------------------------
    def setUp(self):
        import vesta
        from Session import Session
        self.loop = vesta.getLoop()
        self.session = Session(self.loop)
        self.addCleanup(self._check_loop_errors)
        self.addCleanup(self._check_violations)
        self.addCleanup(self._check_skin_warnings)

    def _check_skin_warnings(self):
        import skin
        found = skin.take_warnings()
        if found:
            self.fail('the layouts show wrongly:\n  ' + '\n  '.join(found))

    def take_skin_warnings(self):
        """Skin warnings (geometry, texts that do not fit) since the last
        call; the test is failed for any that it does not take."""
        import skin
        return skin.take_warnings()

    def _check_violations(self):
        found = strict.take_violations()
        if found:
            self.fail('the plugin used what the framework does not promise:\n  ' +
                      '\n  '.join(found))

    def take_violations(self):
        """Uses outside the framework contract that strict mode refused
        since the last call; the test is failed for any that it does not
        take."""
        return strict.take_violations()

    def _check_loop_errors(self):
        errors = self.loop.errors
        if errors:
            texts = '\n'.join(text for _, _, text in errors)
            self.loop.errors = []
            self.fail('exceptions in the UI loop that the test did not take:\n' + texts)

    def take_errors(self):
        """The exceptions logged by the UI loop (key actions, timers) since
        the last call; the test is failed for any that it does not take."""
        errors, self.loop.errors = self.loop.errors, []
        return [(where, exc) for where, exc, _ in errors]

    def import_plugin(self, folder, module='plugin'):
        """Imports Plugins.Extensions.<folder>.<module> as the framework
        does."""
        return __import__('Plugins.Extensions.%s.%s' % (folder, module), fromlist=['Plugins'])

    def load_plugins(self):
        """Runs the framework's plugin loader; returns the component."""
        from Components.PluginComponent import plugins
        plugins.readPluginList()
        return plugins

    def press(self, *keys):
        """Remote-control keys for the current screen ('ok', 'exit',
        'left', 'red', '1', ...). Returns whether the last one was taken."""
        handled = False
        for k in keys:
            handled = self.session.press(k)
        return handled

    def advance(self, ms):
        """Moves the UI loop's virtual clock forward, running timers."""
        self.loop.advance(ms)

    def wait_threads(self, timeout=10.0, step_ms=10):
        """Waits for every other thread to end, turning the UI loop (posted
        work, timers in virtual steps of step_ms) meanwhile."""
        deadline = time.time() + timeout
        me = threading.current_thread()
        while True:
            others = [t for t in threading.enumerate() if t is not me and t.is_alive()]
            if not others:
                self.loop.run_pending()
                return
            if time.time() > deadline:
                self.fail('threads still running after %.0f s: %s' %
                          (timeout, ', '.join(t.name for t in others)))
            time.sleep(0.005)
            self.loop.run_pending()

    def output(self):
        """What the test's code printed to sys.stdout so far."""
        return self._capture.getvalue()

    def clear_output(self):
        self._capture.seek(0)
        self._capture.truncate()

    def write(self, path, text, mode=0o644):
        folder = os.path.dirname(path)
        if folder and not os.path.isdir(folder):
            os.makedirs(folder)
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, mode)

    def read(self, path):
        with open(path) as f:
            return f.read()

    def current(self):
        return self.session.current_dialog


def main(*args, **kwargs):
    unittest.main(*args, **kwargs)
