"""Shorthand for the stand-ins of outside screens: screen(name, doc) makes
a RecordingScreen subclass called `name`."""
import sys

from Screens.RecordingScreen import RecordingScreen


def screen(name, doc):
    # The class belongs to the module that asks for it.
    module = sys._getframe(1).f_globals.get('__name__')
    return type(name, (RecordingScreen,), {'__doc__': doc, '__module__': module})
