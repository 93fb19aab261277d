"""Stand-ins for screens of the box that lie outside the add-ons (settings
screens, other plugins). Each one records how it was opened and shows its
name and arguments; OK or Exit close it, with the result set by a test
through close_with (None when not set)."""
from Components.ActionMap import ActionMap
from Components.Label import Label
from Screens.Screen import Screen


class RecordingScreen(Screen):
    skin = """
    <screen name="RecordingScreen" position="center,center" size="900,400" title="">
      <widget name="text" position="20,20" size="860,360" font="Regular;18"/>
    </screen>"""

    # Every RecordingScreen opened in this process: (class name, args, kwargs).
    log = []

    def __init__(self, session, *args, **kwargs):
        Screen.__init__(self, session)
        self.skinName = 'RecordingScreen'
        self.args = args
        self.kwargs = kwargs
        self.result = ()
        RecordingScreen.log.append((type(self).__name__, args, kwargs))
        self["text"] = Label(self.describe())
        self["actions"] = ActionMap(["OkCancelActions"], {
            "ok": self.finish, "cancel": self.finish}, -1)
        self.setTitle(type(self).__name__)

    def describe(self):
        parts = [repr(a) for a in self.args]
        parts += ['%s=%r' % kv for kv in sorted(self.kwargs.items())]
        return '%s(%s)' % (type(self).__name__, ',\n'.join(parts))

    def close_with(self, *result):
        self.result = result
        self.close(*result)

    def finish(self):
        self.close(*self.result)
