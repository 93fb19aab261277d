"""Message and question boxes."""
import vesta
from Components.ActionMap import ActionMap
from Components.Label import Label
from Components.MenuList import MenuList
from Screens.Screen import Screen


class MessageBox(Screen):
    TYPE_YESNO = 0
    TYPE_INFO = 1
    TYPE_WARNING = 2
    TYPE_ERROR = 3
    TYPE_MESSAGE = 4

    TYPE_NAMES = {0: 'yes/no', 1: 'info', 2: 'warning', 3: 'error', 4: 'message'}

    skin = """
    <screen name="MessageBox" position="center,center" size="800,300" title="Message">
      <widget name="text" position="20,20" size="760,180" font="Regular;26"/>
      <widget name="list" position="20,210" size="760,80"/>
    </screen>"""

    def __init__(self, session, text, type=TYPE_YESNO, timeout=-1, close_on_any_key=False,
                 default=True, enable_input=True, msgBoxID=None, title=None, list=None,
                 timeout_default=None, simple=False):
        Screen.__init__(self, session)
        if not isinstance(text, str):
            raise TypeError('MessageBox text must be str, not %r' % (text,))
        if type not in self.TYPE_NAMES:
            raise ValueError('unknown MessageBox type %r' % (type,))
        self.type = type
        self.text = text
        self.timeout = timeout
        self.default = default
        self.close_on_any_key = close_on_any_key
        self.msgBoxID = msgBoxID
        self.timeout_default = timeout_default
        self["text"] = Label(text)
        if type == self.TYPE_YESNO:
            choices = list or [("Yes", True), ("No", False)]
            start = 0 if default else 1
        else:
            choices = list or []
            start = 0
        self["list"] = MenuList(choices)
        self._start = start
        self.answered = None
        self["actions"] = ActionMap(["MsgBoxActions", "DirectionActions"], {
            "ok": self.ok,
            "cancel": self.cancel,
            "up": self.up,
            "down": self.down,
            "left": self.up,
            "right": self.down,
        }, -1)
        self.setTitle(title if title is not None else
                      {0: "Question", 1: "Information", 2: "Warning", 3: "Error",
                       4: "Message"}[type])
        self.timer = None
        if timeout > 0:
            self.timer = vesta.eTimer()
            self.timer.callback.append(self.timeoutTick)
            self.onShown.append(self._start_timer)
        self.onLayoutFinish.append(self._select_default)

    def _select_default(self):
        if self["list"].count():
            self["list"].moveToIndex(self._start)

    def _start_timer(self):
        if self.timer is not None and not self.timer.isActive() and self.timeout > 0:
            self.timer.start(1000, False)

    def timeoutTick(self):
        self.timeout -= 1
        if self.timeout <= 0:
            self.timer.stop()
            self.timeoutCallback()

    def timeoutCallback(self):
        if self.timeout_default is not None:
            self.close(self.timeout_default)
        elif self.type == self.TYPE_YESNO:
            self.ok()
        else:
            self.close(True)

    def stopTimer(self):
        if self.timer is not None:
            self.timer.stop()

    def ok(self):
        self.stopTimer()
        cur = self["list"].getCurrent()
        if cur is not None:
            self.close(cur[1])
        else:
            self.close(True)

    def cancel(self):
        self.stopTimer()
        self.close(False)

    def up(self):
        self.stopTimer()
        self["list"].up()

    def down(self):
        self.stopTimer()
        self["list"].down()

    def answer(self, yes):
        """Picks yes (True) or no (False) and confirms, as a person would."""
        for i, row in enumerate(self["list"].list):
            if row[1] is yes:
                self["list"].moveToIndex(i)
                return self.ok()
        raise ValueError('this box has no %r answer' % (yes,))
