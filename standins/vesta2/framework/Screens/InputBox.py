"""A one-line input box: OK returns the text, Exit returns None."""
from Components.ActionMap import ActionMap
from Components.Input import Input
from Components.Label import Label
from Screens.Screen import Screen


class InputBox(Screen):
    skin = """
    <screen name="InputBox" position="center,center" size="800,200" title="">
      <widget name="text" position="20,20" size="760,40" font="Regular;26"/>
      <widget name="input" position="20,90" size="760,50" font="Regular;30"/>
    </screen>"""

    def __init__(self, session, title='', windowTitle='Input', useableChars=None, **kwargs):
        Screen.__init__(self, session)
        self["text"] = Label(title)
        self["input"] = Input(**kwargs)
        self.useableChars = useableChars
        self["actions"] = ActionMap(["OkCancelActions", "NumberActions"], dict(
            [("ok", self.go), ("cancel", self.cancel)] +
            [(d, (lambda d=d: self["input"].number(int(d)))) for d in "0123456789"]), -1)
        self.setTitle(windowTitle)

    def type_text(self, text):
        for ch in text:
            if self.useableChars is None or ch in self.useableChars:
                self["input"].insertChar(ch)

    def go(self):
        self.close(self["input"].getText())

    def cancel(self):
        self.close(None)
