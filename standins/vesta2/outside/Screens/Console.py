"""A console screen that runs shell commands and shows what they print.

The commands run one after another on a worker thread; their output is
handed to the UI loop line by line and appended to the "text" widget.
`finished` turns True and `exit_codes` holds each command's status once
the last one has ended.
"""
import subprocess
import threading

import vesta
from Components.ActionMap import ActionMap
from Components.Label import ScrollLabel
from Screens.RecordingScreen import RecordingScreen
from Screens.Screen import Screen


class myConsole(Screen):
    skin = """
    <screen name="myConsole" position="center,center" size="1100,620" title="Console">
      <widget name="text" position="10,10" size="1080,600" font="Console;20"/>
    </screen>"""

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
        self['text'] = ScrollLabel('')
        self['actions'] = ActionMap(['OkCancelActions', 'DirectionActions'], {
            'ok': self.cancel, 'cancel': self.cancel,
            'up': self['text'].pageUp, 'down': self['text'].pageDown}, -1)
        self._loop = vesta.getLoop()
        self.onLayoutFinish.append(self._start)

    def _start(self):
        worker = threading.Thread(target=self._run, name='myConsole')
        worker.daemon = True
        worker.start()

    def _run(self):
        for cmd in self.cmdlist:
            try:
                proc = subprocess.Popen(cmd, shell=True, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, close_fds=True)
            except OSError as e:
                self._loop.post(self._append, 'cannot run %s: %s\n' % (cmd, e))
                self._loop.post(self.exit_codes.append, -1)
                continue
            for line in iter(proc.stdout.readline, ''):
                self._loop.post(self._append, line)
            proc.stdout.close()
            self._loop.post(self.exit_codes.append, proc.wait())
        self._loop.post(self._done)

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
