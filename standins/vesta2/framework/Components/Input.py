"""A text input line."""
from Components.Label import Label


class Input(Label):
    TEXT = 0
    PIN = 1
    NUMBER = 2

    def __init__(self, text='', maxSize=False, visible_width=False, type=TEXT,
                 currPos=0, allMarked=True):
        Label.__init__(self, text)
        self.type = type
        self.maxSize = maxSize
        self.currPos = len(text) if currPos == 0 else currPos

    def getText(self):
        return self.text

    def insertChar(self, ch):
        if self.type == self.NUMBER and not ch.isdigit():
            return
        self.setText(self.text[:self.currPos] + ch + self.text[self.currPos:])
        self.currPos += len(ch)

    def deleteBackward(self):
        """Deletes the character before the cursor: all bytes of it, as
        the text is UTF-8."""
        start = self.currPos - 1
        while start > 0 and 0x80 <= ord(self.text[start]) < 0xc0:
            start -= 1
        if start >= 0:
            self.setText(self.text[:start] + self.text[self.currPos:])
            self.currPos = start

    def left(self):
        self.currPos = max(0, self.currPos - 1)

    def right(self):
        self.currPos = min(len(self.text), self.currPos + 1)

    def number(self, digit):
        self.insertChar(str(digit))
