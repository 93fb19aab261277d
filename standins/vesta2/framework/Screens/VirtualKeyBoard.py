"""On-screen keyboard: OK returns the typed text, Exit returns None."""
from Components.ActionMap import ActionMap
from Components.Input import Input
from Components.Label import Label
from Screens.Screen import Screen


class VirtualKeyBoard(Screen):
    skin = """
    <screen name="VirtualKeyBoard" position="center,center" size="900,300" title="">
      <widget name="header" position="20,20" size="860,40" font="Regular;26"/>
      <widget name="text" position="20,80" size="860,60" font="Regular;30"/>
    </screen>"""

    def __init__(self, session, title='', text='', **kwargs):
        Screen.__init__(self, session)
        if not isinstance(title, str) or not isinstance(text, str):
            raise TypeError('VirtualKeyBoard title and text are str')
        self.kwargs = kwargs
        self["header"] = Label(title)
        self["text"] = Input(text)
        self["actions"] = ActionMap(["VirtualKeyboardActions", "OkCancelActions"], {
            "ok": self.ok, "cancel": self.cancel}, -1)
        self.setTitle(title)

    def type_text(self, text):
        """Types characters, as keys of the keyboard would."""
        for ch in text:
            self["text"].insertChar(ch)

    def backspace(self):
        self["text"].deleteBackward()

    def ok(self):
        self.close(self["text"].getText())

    def cancel(self):
        self.close(None)
