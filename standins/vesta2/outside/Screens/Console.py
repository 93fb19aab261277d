"""A console screen that runs shell commands and shows what they print.

The commands run one after another on a worker thread, each in a process
group (and session) of its own; their output is handed to the UI loop line
by line and appended to the "text" widget. `finished` turns True and
`exit_codes` holds each command's status once the last one has ended.

A command ends with everything it started: closing the screen ends the
group of the command that still runs (SIGTERM, then SIGKILL after
`killGrace` seconds) and runs no further command; a command still running
after `timeLimit` seconds is ended the same way and shows a note. end_all()
ends the commands of every console still running; the box calls it when it
ends.
"""
import errno
import os
import signal
import subprocess
import threading
import time

import vesta
from Components.ActionMap import ActionMap
from Components.Label import ScrollLabel
from Screens.RecordingScreen import RecordingScreen
from Screens.Screen import Screen

_running = set()
_running_lock = threading.Lock()


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
    except OSError as e:
        return e.errno == errno.EPERM
    return True


def end_group(pgid, grace):
    """SIGTERM to the process group, SIGKILL to what is left of it after
    grace seconds. Returns once the group is gone (its leader may stay a
    zombie until its parent waits for it) or SIGKILL was sent."""
    try:
        os.killpg(pgid, signal.SIGTERM)
    except OSError:
        return
    deadline = time.time() + grace
    while time.time() < deadline:
        if not _group_alive(pgid):
            return
        time.sleep(0.02)
    try:
        os.killpg(pgid, signal.SIGKILL)
    except OSError:
        pass


def end_all():
    """Ends the commands of every console still running, and waits for
    them."""
    with _running_lock:
        consoles = list(_running)
    for console in consoles:
        console._stop(wait=True)


class myConsole(Screen):
    skin = """
    <screen name="myConsole" position="center,center" size="1100,620" title="Console">
      <widget name="text" position="10,10" size="1080,600" font="Console;20"/>
    </screen>"""

    # Seconds a command may run before it is ended.
    timeLimit = 300
    # Seconds between SIGTERM and SIGKILL when a command is ended.
    killGrace = 2.0

    def __init__(self, session, title='Console', cmdlist=None, finishedCallback=None,
                 closeOnSuccess=False):
        Screen.__init__(self, session)
        self.args = (title, cmdlist)
        self.kwargs = {}
        RecordingScreen.log.append(('myConsole', self.args, {}))
        self.setTitle(title)
        self.cmdlist = list(cmdlist or [])
        self.finishedCallback = finishedCallback
        self.closeOnSuccess = closeOnSuccess
        self.finished = False
        self.exit_codes = []
        self._lock = threading.Lock()
        self._proc = None
        self._stopped = False
        self['text'] = ScrollLabel('')
        self['actions'] = ActionMap(['OkCancelActions', 'DirectionActions'], {
            'ok': self.cancel, 'cancel': self.cancel,
            'up': self['text'].pageUp, 'down': self['text'].pageDown}, -1)
        self._loop = vesta.getLoop()
        self.onLayoutFinish.append(self._start)
        self.onClose.append(self._stop)

    def _start(self):
        with _running_lock:
            _running.add(self)
        worker = threading.Thread(target=self._run, name='myConsole')
        worker.daemon = True
        worker.start()

    def _run(self):
        try:
            for cmd in self.cmdlist:
                with self._lock:
                    if self._stopped:
                        break
                    try:
                        proc = subprocess.Popen(cmd, shell=True, stdout=subprocess.PIPE,
                                                stderr=subprocess.STDOUT, close_fds=True,
                                                preexec_fn=os.setsid)
                    except OSError as e:
                        self._loop.post(self._append, 'cannot run %s: %s\n' % (cmd, e))
                        self._loop.post(self.exit_codes.append, -1)
                        continue
                    self._proc = proc
                watchdog = threading.Timer(self.timeLimit, self._overrun, (proc,))
                watchdog.daemon = True
                watchdog.start()
                for line in iter(proc.stdout.readline, ''):
                    self._loop.post(self._append, line)
                proc.stdout.close()
                code = proc.wait()
                with self._lock:
                    self._proc = None
                watchdog.cancel()
                self._loop.post(self.exit_codes.append, code)
        finally:
            with _running_lock:
                _running.discard(self)
        self._loop.post(self._done)

    def _overrun(self, proc):
        with self._lock:
            if self._proc is not proc:
                return
        self._loop.post(self._append, '\n[stopped: still running after %d s]\n' %
                        self.timeLimit)
        end_group(proc.pid, self.killGrace)

    def _stop(self, wait=False):
        """Runs no further command and ends the one that runs. The grace
        before SIGKILL is waited for here only with wait; otherwise on a
        thread of its own, so that the UI goes on."""
        with self._lock:
            self._stopped = True
            proc = self._proc
        if proc is None:
            return
        if wait:
            end_group(proc.pid, self.killGrace)
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            return
        ender = threading.Thread(target=end_group, args=(proc.pid, self.killGrace),
                                 name='myConsole end')
        ender.daemon = True
        ender.start()

    def _append(self, text):
        if not self.closed:
            self['text'].appendText(text)

    def _done(self):
        self.finished = True
        if self.closed:
            return
        self['text'].appendText('\n[done]\n')
        if self.finishedCallback is not None:
            self.finishedCallback()
        if self.closeOnSuccess and all(c == 0 for c in self.exit_codes):
            self.close()

    def output(self):
        return self['text'].getText()

    def cancel(self):
        self.close()
