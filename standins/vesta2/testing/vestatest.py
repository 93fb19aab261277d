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

Usage (see standins/vesta2/README.md):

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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                'box'))
from boxroot import (BOX_EXTENSIONS, BOX_PYTHON, DEFAULT_PARTITIONS,  # noqa: E402,F401
                     FRAMEWORK_LAYERS, BoxError, Plugin, build_box, compose_framework,
                     end_consoles, enable_strict, enter_box)
import strict  # noqa: E402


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
    # Plugins may use only what the framework promises (standins/vesta2/contract.txt)
    # and their compiled modules only what their sibling modules promise
    # (standins/siblings/contract.txt).
    strict = True
    # Another contract (strict.Contract) for the test; None: the files.
    contract = None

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
            enable_strict(self.plugins, contract=self.contract)
        self._capture = StringIO.StringIO()
        saved = sys.stdout
        sys.stdout = self._capture
        result = _ChildResult(self)
        try:
            unittest.TestCase.run(self, result)
        finally:
            sys.stdout = saved
            # The box ends with the test, and so does what it started.
            end_consoles()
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
