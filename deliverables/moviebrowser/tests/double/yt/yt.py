"""Contract double of yt.yt: getTrailerURL and the TubePlayer screen.

A trailer id "yt<digits>" resolves to a stream address on the "server"
setting, except ids ending in 9, which cannot be played."""
from Screens.InfoBar import MoviePlayer

from .. import recorder
from .. import settings


def getTrailerURL(code):
    recorder.record('yt.getTrailerURL', code)
    if isinstance(code, unicode):
        code = code.encode('utf-8')
    if not code or not code.startswith('yt') or code.endswith('9'):
        return None
    return '%strailers/%s.ts' % (settings.server_base(), code)


class TubePlayer(MoviePlayer):
    def __init__(self, session, service):
        recorder.record('yt.TubePlayer', service)
        MoviePlayer.__init__(self, session, service)

    def leavePlayer(self):
        self.close()
