"""The TV screen and the media player."""
from Screens.RecordingScreen import RecordingScreen


class InfoBar(RecordingScreen):
    """TV screen with the info bar."""
    instance = None

    def __init__(self, session, *args, **kwargs):
        RecordingScreen.__init__(self, session, *args, **kwargs)
        InfoBar.instance = self


class MoviePlayer(RecordingScreen):
    """Media player.

    Plays a service reference; here it records the reference."""

    def __init__(self, session, service, *args, **kwargs):
        RecordingScreen.__init__(self, session, service, *args, **kwargs)
        self.service = service

    def describe(self):
        name = getattr(self.args[0], 'getName', lambda: '')()
        path = getattr(self.args[0], 'getPath', lambda: repr(self.args[0]))()
        return 'Playing %s\n%s' % (name, path)

    def leavePlayer(self):
        self.close()
