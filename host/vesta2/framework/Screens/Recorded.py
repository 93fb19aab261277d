"""Shorthand for the stand-ins of outside screens: screen(name, doc) makes
a RecordingScreen subclass called `name`."""
from Screens.RecordingScreen import RecordingScreen


def screen(name, doc):
    return type(name, (RecordingScreen,), {'__doc__': doc})
