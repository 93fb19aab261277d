"""Non-modal notice of the movie browser: a title and a text shown over the
current screen for a while (or until stopped)."""
from Components.Label import Label
from Screens.Screen import Screen
from vesta import eTimer


class QTVMessage(Screen):
    skin = """
<screen name="QTVMessage" position="center,center" size="900,260" flags="wfNoBorder" backgroundColor="#25253a">
	<widget name="message_title" position="30,20" size="840,50" font="Regular;34" foregroundColor="#f09620" backgroundColor="#25253a" />
	<widget name="message_text" position="30,80" size="840,160" font="Regular;28" backgroundColor="#25253a" />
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
        """Shows the notice; timeout in milliseconds, -1 (or 0) keeps it
        until stop(). kind is "information" or "error"."""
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
        self._timer.stop()
        if self.Shown:
            self.hide()
            self.Shown = False
