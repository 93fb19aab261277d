"""Stand-ins for screens of the box that lie outside the add-ons (settings
screens, other plugins). Each one records how it was opened and shows, in
words, which of the box's screens stands here and what it was asked to do;
OK or Exit close it, with the result set by a test through close_with
(None when not set).

A stand-in says what it is with its class's doc string (its first line is
the screen's title) and what it was asked with `asked`: a format string
over the arguments ("{0}", "{path}") or a function of (args, kwargs)."""
from Components.ActionMap import ActionMap
from Components.Label import Label, ScrollLabel
from Screens.Screen import Screen


def readable(value):
    """A value as a person reads it: texts quoted, truth as yes/no."""
    if value is True or value is False:
        return 'yes' if value else 'no'
    if value is None:
        return 'nothing'
    if isinstance(value, unicode):
        value = value.encode('utf-8')
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, (int, long, float)):
        return str(value)
    return 'a %s' % type(value).__name__


class RecordingScreen(Screen):
    skin = """
    <screen name="RecordingScreen" position="center,center" size="900,400" title="">
      <widget name="text" position="20,20" size="860,300" font="Regular;24"/>
      <widget name="hint" position="20,340" size="860,40" font="Regular;20"
              foregroundColor="#a0a8b8"/>
    </screen>"""

    # Every RecordingScreen opened in this process: (class name, args, kwargs).
    log = []
    asked = None

    def __init__(self, session, *args, **kwargs):
        Screen.__init__(self, session)
        self.skinName = 'RecordingScreen'
        self.args = args
        self.kwargs = kwargs
        self.result = ()
        RecordingScreen.log.append((type(self).__name__, args, kwargs))
        # Arguments may be long (addresses, paths): the text wraps and
        # scrolls rather than being held to the box's size.
        self["text"] = ScrollLabel(self.describe())
        self["hint"] = Label('OK or Exit goes back.')
        self["actions"] = ActionMap(["OkCancelActions"], {
            "ok": self.finish, "cancel": self.finish}, -1)
        self.setTitle(self.what())

    def what(self):
        """The box's screen in words: the first line of the class's doc."""
        doc = (type(self).__doc__ or '').strip()
        if not doc or type(self).__doc__ == RecordingScreen.__doc__:
            return type(self).__name__
        return doc.split('\n')[0].strip().rstrip('.')

    def request(self):
        """What the screen was asked to do, in words."""
        asked = type(self).asked
        text = None
        try:
            if callable(asked):
                text = asked(self.args, self.kwargs)
            elif asked:
                text = asked.format(*self.args, **self.kwargs)
        except (IndexError, KeyError, ValueError):
            pass  # called otherwise than the stand-in knows: say it plainly
        if text:
            return text
        if not self.args and not self.kwargs:
            return 'open it'
        parts = [readable(a) for a in self.args]
        parts += ['%s %s' % (k, readable(v)) for k, v in sorted(self.kwargs.items())]
        return 'open it with ' + ', '.join(parts)

    def describe(self):
        return ('The box\'s own screen "%s" (%s) opens here. It is not part of the '
                'add-ons; this stand-in shows what it was asked.\n\nAsked to: %s.' %
                (self.what(), type(self).__name__, self.request()))

    def close_with(self, *result):
        self.result = result
        self.close(*result)

    def finish(self):
        self.close(*self.result)
