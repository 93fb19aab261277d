"""Catalogue calls of the list screens.

Every call is one request through the plugin's HTTP client (client.py): one
kept-alive session, a total deadline, one retry on 429 and 5xx, the answer's
envelope checked. Failures raise CatalogueError with a text fit for the
user. Returned rows are tuples of UTF-8 byte strings, laid out as the list
screens read them by position (see util.movie_row).
"""
import threading

import client
import settings
import util
from client import CatalogueError  # noqa: F401 (part of this interface)

PAGE_LIMIT = 20

# Headers of the cover downloads; download() sends them on the plugin's
# session.
headersHOST = dict(client.HEADERS, **{
    'User-Agent': 'Mozilla/5.0 (vesta2; %s %s)' % (settings._PLUGIN_NAME,
                                                  settings._PLUGIN_VERSION),
})
client.session().headers.update(headersHOST)

_lock = threading.Lock()
_state = {'pages': 1}
_languages = {'subtitles': [], 'translate': []}


def to_bytes(value):
    """JSON values as byte strings (lists joined with ", ")."""
    if value is None:
        return ''
    if isinstance(value, unicode):
        return value.encode('utf-8')
    if isinstance(value, (list, tuple)):
        try:
            # The usual list (genres): JSON texts, joined in one go.
            return u', '.join(value).encode('utf-8')
        except (TypeError, UnicodeDecodeError):
            return ', '.join(to_bytes(v) for v in value)
    if isinstance(value, bool):
        return 'true' if value else ''
    if isinstance(value, float):
        return repr(value)
    return str(value)


def _get_json(url, params=None):
    return client.get_json(url, params)


def download(url):
    """The body of a cover (or any file) address, as a byte string; raises
    CatalogueError. Same session and deadline as the catalogue calls."""
    return client.get(client.utf8(url))


def request_address(url):
    """A full request address made with an earlier service address (the
    similar-movies address joins _TLD_API as it was at load) follows the
    current "server" setting."""
    url = client.utf8(url)
    old = settings._TLD_API
    if url.startswith(old):
        return settings.api_base() + url[len(old):]
    return url


def _field(data, key, kind):
    value = data.get(key)
    if not isinstance(value, kind):
        raise CatalogueError('Catalogue service sent an invalid answer')
    return value


def _paged_rows(url, params):
    data = _get_json(url, params)
    items = _field(data, 'items', list)
    try:
        pages = max(1, int(data.get('pages', 1)))
    except (TypeError, ValueError):
        raise CatalogueError('Catalogue service sent an invalid answer')
    pic = util.row_picture()
    rows = [util.movie_row(item, to_bytes, pic) for item in items
            if isinstance(item, dict)]
    with _lock:
        _state['pages'] = pages
    return rows


def _page_number(page):
    try:
        return max(1, int(page))
    except (TypeError, ValueError):
        return 1


def _get_number_of_pages():
    with _lock:
        return _state['pages']


def _get_kategorije():
    data = _get_json(settings.api_base() + 'genres.json')
    return [util.buildListWithImage(settings.unwatched_image(),
                                    to_bytes(g.get('name')),
                                    to_bytes(g.get('id')), 'id_genres.png')
            for g in _field(data, 'genres', list) if isinstance(g, dict)]


def _get_godine():
    data = _get_json(settings.api_base() + 'years.json')
    return [util.buildListWithImage(settings.unwatched_image(),
                                    to_bytes(y.get('name')),
                                    to_bytes(y.get('id')), 'id_genres.png')
            for y in _field(data, 'years', list) if isinstance(y, dict)]


def _get_movies(what, page=1, genre=None, publish_year=None,
                minimal_rating=None, order=None, searchtext=''):
    """One page of titles. A genre that is a full request address (the
    similar-movies list) is fetched as it stands, with the page added."""
    page = _page_number(page)
    genre = client.utf8(genre)
    if genre and str(genre).startswith(('http://', 'https://')):
        return _paged_rows(request_address(genre),
                           {'page': page, 'limit': PAGE_LIMIT})
    params = {'what': what or 'movies', 'page': page, 'limit': PAGE_LIMIT}
    for key, value in (('genre', genre), ('year', publish_year),
                       ('minimum_rating', minimal_rating), ('sort', order),
                       ('query_term', searchtext)):
        if value:
            params[key] = value
    return _paged_rows(settings.api_base() + 'list_movies.json', params)


def _get_new_episodes(page):
    return _paged_rows(settings.api_base() + 'latest_episodes.json',
                       {'page': _page_number(page), 'limit': PAGE_LIMIT})


def _get_movie_metadata_summary_trailer_id(url):
    """(information text, trailer video id, plot text) of a title page."""
    data = _get_json(client.utf8(url))
    return (to_bytes(data.get('info')), to_bytes(data.get('trailer')),
            to_bytes(data.get('summary')))


def _saveSublangToPy():
    """Refreshes the language tables. Runs on a background thread while list
    requests may run; it touches only the language tables, under the lock,
    and never raises."""
    try:
        data = _get_json(settings.api_base() + 'languages.json')
        tables = dict((key, [to_bytes(v) for v in data.get(key) or []
                             if isinstance(v, basestring)])
                      for key in ('subtitles', 'translate'))
    except Exception as e:
        print '%s language tables not refreshed: %s' % (
            settings._PLUGIN_NAME, e)
        return
    with _lock:
        _languages.update(tables)


def languages(kind):
    with _lock:
        return list(_languages.get(kind, []))
