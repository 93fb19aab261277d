"""On-screen keyboard worked with the remote: the arrows choose a key, OK
presses it, and the digit keys type their digit. "Done" (or green) returns
the typed text, Exit returns None; red deletes the last character, yellow
switches capitals. The selection
starts on "Done", so OK alone keeps the text as it was given. Text typed
on a real keyboard (type_text) goes into the line directly and leaves the
selection on "Done"."""
from Components.ActionMap import ActionMap
from Components.Input import Input
from Components.KeyGrid import KeyGrid
from Components.Label import Label
from Screens.Screen import Screen

HINT = 'OK presses the key   red: delete   green: done   yellow: capitals   Exit: cancel'


def _keys(chars):
    return [(c, c, 1) for c in chars]


ROWS = [_keys('1234567890-'), _keys('qwertyuiop/'), _keys('asdfghjkl:.'),
        _keys("zxcvbnm,_@'"),
        [('Capitals', 'shift', 2), ('Space', ' ', 4), ('Delete', 'delete', 2),
         ('Done', 'done', 2)]]


class VirtualKeyBoard(Screen):
    skin = """
    <screen name="VirtualKeyBoard" position="center,center" size="1000,520" title="">
      <widget name="header" position="20,12" size="960,40" font="Regular;26"/>
      <widget name="text" position="20,60" size="960,56" font="Regular;32" valign="center"
              backgroundColor="#0b0e14"/>
      <widget name="keys" position="20,134" size="966,316" font="Regular;26"
              backgroundColor="#2b3442" backgroundColorSelected="#2a5a8a"/>
      <widget name="hint" position="20,462" size="960,40" font="Regular;20"
              foregroundColor="#a0a8b8"/>
    </screen>"""

    def __init__(self, session, title='', text='', **kwargs):
        Screen.__init__(self, session)
        if not isinstance(title, str) or not isinstance(text, str):
            raise TypeError('VirtualKeyBoard title and text are str')
        self.kwargs = kwargs
        self["header"] = Label(title)
        self["text"] = Input(text)
        self["keys"] = KeyGrid(ROWS)
        self["keys"].select('done')
        self["hint"] = Label(HINT)
        actions = {
            "ok": self.ok, "cancel": self.cancel,
            "left": self["keys"].left, "right": self["keys"].right,
            "up": self["keys"].up, "down": self["keys"].down,
            "red": self.backspace, "green": self.done, "yellow": self.shift}
        for digit in "0123456789":
            actions[digit] = (lambda d=digit: self["text"].insertChar(d))
        self["actions"] = ActionMap(["VirtualKeyboardActions", "OkCancelActions",
                                     "NumberActions"], actions, -1)
        self.setTitle(title)

    def type_text(self, text):
        """Types characters, as keys of a real keyboard would."""
        for ch in text:
            self["text"].insertChar(ch)
        self["keys"].select('done')

    def backspace(self):
        self["text"].deleteBackward()

    def shift(self):
        self["keys"].shifted = not self["keys"].shifted

    def ok(self):
        what = self["keys"].current()[1]
        if what == 'done':
            self.done()
        elif what == 'delete':
            self.backspace()
        elif what == 'shift':
            self.shift()
        else:
            self["text"].insertChar(what.upper() if self["keys"].shifted else what)

    def done(self):
        self.close(self["text"].getText())

    def cancel(self):
        self.close(None)
