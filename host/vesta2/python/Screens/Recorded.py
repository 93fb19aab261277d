"""Stand-ins of screens from other plugins and parts of the image.

Each one is a plain screen that remembers how it was opened: the session,
the positional and the keyword arguments, in the instance and in the
module-wide log `opened` (class name, args, kwargs) that tests read.
"""
from Components.ActionMap import ActionMap
from Screens.Screen import Screen

opened = []


class RecordedScreen(Screen):
    needs_layout = False

    def __init__(self, session, *args, **kwargs):
        Screen.__init__(self, session)
        self.args = args
        self.kwargs = kwargs
        opened.append((type(self).__name__, args, kwargs))
        self['actions'] = ActionMap(['OkCancelActions'],
                                    {'ok': self.close, 'cancel': self.close}, -1)


def screen(name, doc):
    """A RecordedScreen subclass called `name`."""
    return type(name, (RecordedScreen,), {'__doc__': doc})
