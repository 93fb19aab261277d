"""Shorthand for the stand-ins of outside screens: screen(name, doc, asked)
makes a RecordingScreen subclass called `name`, whose title is `doc` and
whose request is `asked` (see RecordingScreen)."""
import sys

from Screens.RecordingScreen import RecordingScreen


def screen(name, doc, asked=None):
    # The class belongs to the module that asks for it.
    module = sys._getframe(1).f_globals.get('__name__')
    attrs = {'__doc__': doc, '__module__': module}
    if asked is not None:
        attrs['asked'] = staticmethod(asked) if callable(asked) else asked
    return type(name, (RecordingScreen,), attrs)
