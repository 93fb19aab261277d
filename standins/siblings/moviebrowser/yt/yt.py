"""Trailer streams: resolves a trailer id through the catalogue service and
plays it in the framework's movie player."""
from Screens.InfoBar import MoviePlayer

from .. import client
from .. import settings


def getTrailerURL(code):
    """The stream address of a trailer id, or None when it cannot be
    resolved."""
    if not code:
        return None
    try:
        data = client.get_json(settings.api_base() + 'trailer.json',
                               {'code': client.utf8(code)})
    except client.CatalogueError:
        return None
    url = client.utf8(data.get('url'))
    if not isinstance(url, str) or not url.startswith(('http://',
                                                       'https://')):
        return None
    return url


class TubePlayer(MoviePlayer):
    """The movie player for a trailer reference; Exit returns to the list."""

    def __init__(self, session, service):
        MoviePlayer.__init__(self, session, service)

    def leavePlayer(self):
        self.close()
