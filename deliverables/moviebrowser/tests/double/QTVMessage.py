"""Contract double of QTVMessage: the notice dialog with start, stop and
Shown. The title, text, kind and flag of the last start stay readable for
the tests."""
from Components.Label import Label
from Screens.Screen import Screen
from vesta import eTimer

import recorder


class QTVMessage(Screen):
    skin = """
<screen name="QTVMessage" position="center,center" size="900,260" flags="wfNoBorder">
	<widget name="message_title" position="30,20" size="840,50" font="Regular;34" />
	<widget name="message_text" position="30,80" size="840,160" font="Regular;28" />
</screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self['message_title'] = Label('')
        self['message_text'] = Label('')
        self.Shown = False
        self.kind = ''
        self.flag = False
        self._timer = eTimer()
        self._timer.callback.append(self.stop)

    def start(self, timeout, title, text, kind='information', flag=False):
        recorder.record('QTVMessage.start', timeout, title, text, kind, flag)
        self._timer.stop()
        self.kind = kind
        self.flag = flag
        self['message_title'].setText(title)
        self['message_text'].setText(text)
        self.show()
        self.Shown = True
        if timeout > 0:
            self._timer.start(int(timeout), True)

    def stop(self):
        recorder.record('QTVMessage.stop')
        self._timer.stop()
        if self.Shown:
            self.hide()
            self.Shown = False
