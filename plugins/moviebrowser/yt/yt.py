"""Trailer streams: resolves a trailer id through the catalogue service and
plays it in the framework's movie player."""
import requests

from Screens.InfoBar import MoviePlayer

from .. import settings

TIMEOUT = (3.05, 10)


def getTrailerURL(code):
    """The stream address of a trailer id, or None when it cannot be
    resolved."""
    if not code:
        return None
    try:
        reply = requests.get(settings.api_base() + 'trailer.json',
                             params={'code': code}, timeout=TIMEOUT)
        if reply.status_code != 200:
            return None
        url = reply.json().get('url')
    except (requests.RequestException, ValueError, AttributeError):
        return None
    if isinstance(url, unicode):
        url = url.encode('utf-8')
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
